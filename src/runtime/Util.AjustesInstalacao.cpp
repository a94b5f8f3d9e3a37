/*
 * Reads installation settings from the registry, falling back to the caller's default; Inteiro
 * builds on Texto and adds the number and range checks.
 */
#include "runtime/Util.AjustesInstalacao.h"

#include "runtime/Util.Excecao.h"
#include "runtime/Util.WindowsRegistry.h"

QString TAjustesInstalacao::Texto(const QString& pNome, const QString& pPadrao)
{
    const auto& registro = TWindowsRegistryUtil::get();
    // The default covers a missing value only; one stored empty is read as it is, and Inteiro then
    // refuses it.
    return registro.ValueExists(NomeChave(), pNome) ? registro.ReadString(NomeChave(), pNome) : pPadrao;
}

int TAjustesInstalacao::Inteiro(const QString& pNome, int pPadrao, int pMinimo, int pMaximo)
{
    // The default takes the same path as a stored value, so it must lie within the range too.
    const QString texto = Texto(pNome, QString::number(pPadrao)).trimmed();
    bool ok = false;
    const int valor = texto.toInt(&ok);
    if (!ok || valor < pMinimo || valor > pMaximo)
        throw Exception(QStringLiteral("O parâmetro \"%1\" da instalação tem o valor inválido \"%2\"; "
                                       "informe um número inteiro de %3 a %4.")
                            .arg(pNome, texto)
                            .arg(pMinimo)
                            .arg(pMaximo));
    return valor;
}
