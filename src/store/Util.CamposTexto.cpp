#include "store/Util.CamposTexto.h"

#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Excecao.h"

#include <QStringEncoder>
#include <optional>

namespace {
constexpr int cTamanhoSenha = 30;

// The first character of pTexto that the database's character set (Windows-1252) cannot hold.
std::optional<QString> CaractereNaoGuardado(const QString& pTexto)
{
    for (qsizetype i = 0; i < pTexto.size(); ++i) {
        const qsizetype tamanho = pTexto[i].isHighSurrogate() && i + 1 < pTexto.size() ? 2 : 1;
        const QString caractere = pTexto.mid(i, tamanho);
        QStringEncoder codificador("Windows-1252");
        const QByteArray codificado = codificador.encode(caractere); // encodes only when taken as bytes
        if (codificador.hasError() || codificado.isEmpty())
            return caractere;
        i += tamanho - 1;
    }
    return std::nullopt;
}

// No line break, tabulation or other control character.
void ExigeUmaLinha(const QString& pCampo, const QString& pValor)
{
    for (const QChar c : pValor)
        if (c.category() == QChar::Other_Control)
            throw Exception(QStringLiteral("%1 deve ter uma só linha, sem quebras de linha nem tabulações.").arg(pCampo));
}
} // namespace

void TCamposTexto::ExigeTamanho(const QString& pCampo, const QString& pValor, int pTamanhoMaximo)
{
    if (pValor.size() > pTamanhoMaximo)
        throw Exception(QStringLiteral("%1 pode ter até %2 caracteres (tem %3).")
                            .arg(pCampo)
                            .arg(pTamanhoMaximo)
                            .arg(pValor.size()));
}

void TCamposTexto::ExigeTexto(const QString& pCampo, const QString& pValor, int pTamanhoMaximo)
{
    ExigeTamanho(pCampo, pValor, pTamanhoMaximo);
    // every such field is one line: a break would split every listing and log line it shows in
    ExigeUmaLinha(pCampo, pValor);
    if (const auto caractere = CaractereNaoGuardado(pValor))
        throw Exception(QStringLiteral("%1 tem o caractere \"%2\", que o banco de dados não guarda; use letras, "
                                       "números e símbolos comuns (sem emojis nem outros alfabetos).")
                            .arg(pCampo, *caractere));
}

QString TCamposTexto::SenhaGuardada(const QString& pCampo, const QString& pSenha)
{
    ExigeTamanho(pCampo, pSenha, cTamanhoSenha);
    ExigeUmaLinha(pCampo, pSenha);
    TCriptografia::ExigeTextoAceito(pCampo, pSenha);
    return TCriptografia::get().encriptaString(pSenha, pSenha.size());
}
