/*
 * Gathers the machine name, the Firebird client's version and whether a server process runs. The
 * version is parsed out of the client library's own text, so it needs no database connection, and
 * its result has the form VersaoFBAceita reads.
 */
#include "platform/Platform.FuncoesBD.h"

#include "platform/Platform.ProcessList.h"

#include <QRegularExpression>
#include <ibase.h>
#include <unistd.h>

QString TFuncoesBD::NomeMaquina()
{
    char nome[256] = {};
    // The last byte stays zero, so even a truncated name is terminated.
    if (::gethostname(nome, sizeof nome - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(nome).left(15);
}

QString TFuncoesBD::VersaoDoTextoCliente(const QString& pTexto)
{
    static const QRegularExpression formato(
        QStringLiteral(R"(V\d+\.\d+\.(\d+)\.(\d+)\s+Firebird\s+(\d+)\.(\d+))"));
    const auto achado = formato.match(pTexto);
    if (!achado.hasMatch())
        return QString();
    // The product's major and minor, found after "Firebird", come first; release and build come
    // from the "V" part.
    return QStringLiteral("%1.%2.%3.%4").arg(achado.captured(3), achado.captured(4), achado.captured(1),
                                             achado.captured(2));
}

QString TFuncoesBD::RetornaVersaoFB()
{
    char texto[256] = {};
    isc_get_client_version(texto);
    return VersaoDoTextoCliente(QString::fromLatin1(texto));
}

bool TFuncoesBD::FireBirdRodando()
{
    static const QStringList servidores = {QStringLiteral("FIREBIRD"), QStringLiteral("FBGUARD"),
                                           QStringLiteral("FBSERVER"), QStringLiteral("FB_INET_SERVER")};
    // Names are compared whole, in capitals.
    for (const QString& nome : TProcessList::NomesExecutaveis())
        if (servidores.contains(nome.toUpper()))
            return true;
    return false;
}

bool TFuncoesBD::VersaoFBAceita(const QString& pVersao)
{
    // A missing part reads as empty and fails the conversion, so "3" alone passes; "2.1.7" reads
    // 2.1 and is refused.
    const QStringList partes = pVersao.split('.');
    bool maiorOk = false, menorOk = false;
    const int maior = partes.value(0).toInt(&maiorOk);
    const int menor = partes.value(1).toInt(&menorOk);
    if (!maiorOk || !menorOk)
        return true; // unreadable counts as a recent version
    // major.minor read as a decimal number, so 2.10 would read 2.1
    const double numero = QStringLiteral("%1.%2").arg(maior).arg(menor).toDouble();
    return numero >= 2.5;
}
