#include "runtime/Util.Funcoes.h"

#include "platform/Platform.ApplicationFolder.h"
#include "platform/Platform.ProcessList.h"
#include "runtime/Util.Excecao.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>

TFuncoes::TFuncoes()
{
    // The variable is read once, here; a later change of address goes through setUrlTesteInternet.
    // The default applies only when the variable is unset.
    vUrlTesteInternet = qEnvironmentVariable("VELMORSALVEX_PROBE_URL", QStringLiteral("https://www.debian.org/"));
}

TFuncoes& TFuncoes::get()
{
    // A local static is built on the first call, and the language makes that safe when threads
    // race for it.
    static TFuncoes instancia;
    return instancia;
}

QString TFuncoes::RetornaEspaco(int pTamanho) const
{
    return pTamanho > 0 ? QString(pTamanho, ' ') : QString();
}

QString TFuncoes::PadR(const QString& pString, int pTamanho) const
{
    // Cuts before trimming, so spaces at the start use up width: "  abcdef" at 5 is cut to "  abc"
    // and ends as "abc  ".
    return pString.left(std::max(pTamanho, 0)).trimmed().leftJustified(std::max(pTamanho, 0), ' ', true);
}

QString TFuncoes::PadL(const QString& pString, int pTamanho) const
{
    // Keeps the right end of a long text: "abcdef" at 4 gives "cdef".
    return pString.right(std::max(pTamanho, 0)).rightJustified(std::max(pTamanho, 0), ' ');
}

QString TFuncoes::PadC(const QString& pString, int pTamanho) const
{
    QString texto = pString;
    // Each turn adds two spaces, so the text may pass the width by one and the cut below takes it
    // off the right: "ab" at 5 grows to 4, then 6, and ends with two spaces before and one after.
    while (texto.size() < pTamanho)
        texto = ' ' + texto + ' ';
    return texto.left(std::max(pTamanho, 0));
}

QString TFuncoes::StrZero(const QString& pValor, int pTamanho) const
{
    QString texto = pValor.trimmed();
    // A long value loses its leading characters: "12345" at 3 gives "345", while "7" gives "007".
    if (texto.size() > pTamanho)
        texto = texto.right(std::max(pTamanho, 0));
    return texto.rightJustified(pTamanho, '0');
}

QString TFuncoes::JuntaTextos(const QStringList& pTextos)
{
    QStringList partes;
    for (const QString& texto : pTextos)
        if (!texto.trimmed().isEmpty())
            partes << texto.trimmed();
    return partes.join(' ');
}

QString TFuncoes::SoNumero(const QString& pValor) const
{
    QString digitos;
    for (const QChar c : pValor)
        if (c >= '0' && c <= '9')
            digitos += c;
    return digitos;
}

bool TFuncoes::isNumero(const QString& pValor) const
{
    // Holds only when nothing was filtered out, so a sign, space or decimal point answers false
    // and an empty text answers true.
    return SoNumero(pValor).size() == pValor.size();
}

int TFuncoes::CharToInt(QChar pDigito) const
{
    // Expects '0' to '9' and does not check: 'A' gives 17.
    return pDigito.unicode() - '0';
}

QChar TFuncoes::IntToChar(int pValor) const
{
    return QChar('0' + pValor);
}

QString TFuncoes::ExtractFileNameFromURL(const QString& FileName) const
{
    // With neither separator both searches give -1, and mid(0) returns the whole text.
    const qsizetype posicao = std::max(FileName.lastIndexOf('/'), FileName.lastIndexOf(':'));
    return FileName.mid(posicao + 1);
}

QString TFuncoes::ReduzTamanhoPatchFile(const QString& pCaminho, int pTamanho) const
{
    if (pCaminho.size() <= pTamanho + 3)
        return pCaminho;
    // an ellipsis where the folder is cut: "../" would read as the parent folder
    const QString marcador = QStringLiteral("…/");
    const qsizetype barra = pCaminho.lastIndexOf('/');
    const QString nome = pCaminho.mid(barra + 1);
    const QString pasta = pCaminho.left(barra + 1);
    const qsizetype manter = std::max<qsizetype>(0, pTamanho - (marcador.size() + nome.size()));
    return pasta.left(manter) + marcador + nome;
}

QString TFuncoes::retornaDescricaoDiaSemana(int pDia) const
{
    static const QStringList dias = {QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                                     QStringLiteral("Quarta"), QStringLiteral("Quinta"), QStringLiteral("Sexta"),
                                     QStringLiteral("Sábado")};
    // Days count from 0 for Sunday to 6 for Saturday.
    return pDia >= 0 && pDia < dias.size() ? dias[pDia] : QStringLiteral("Indefinido");
}

qint64 TFuncoes::VersaoEmNumero(const QString& pVersao) const
{
    QString rotulo = pVersao.trimmed();
    if (rotulo.isEmpty())
        return 0;
    // What follows the first parenthesis must not add digits to the number.
    const qsizetype parentese = rotulo.indexOf('(');
    if (parentese >= 0)
        rotulo.truncate(parentese);
    QString digitos;
    for (const QChar c : rotulo) {
        // At most seven digits are gathered. Letters A to F count as 1 to 6 and G as 0; other
        // characters are skipped, so "10.5.12a" gives "105121".
        if (digitos.size() == 7)
            break;
        const QChar maiuscula = c.toUpper();
        if (c >= '0' && c <= '9')
            digitos += c;
        else if (maiuscula >= 'A' && maiuscula <= 'F')
            digitos += QChar('1' + (maiuscula.unicode() - 'A'));
        else if (maiuscula == 'G')
            digitos += '0';
    }
    if (digitos.isEmpty())
        return 0;
    // A label that gave six digits gets a zero as its seventh, so it compares with those that gave
    // seven: "105121" becomes 1051210, just below 1051211.
    if (digitos.size() == 6)
        digitos += '0';
    return digitos.toLongLong();
}

QString TFuncoes::Descripta(const QString& pString, int pTamanho) const
{
    QString resultado;
    for (int i = 0; i < pTamanho; ++i) {
        // Groups of three digits are read from the last to the first: "066065" with pTamanho 2
        // takes "065" (A), then "066" (B), and gives "AB". A text too short yields an incomplete
        // group, which raises below.
        const QString grupo = pString.mid(3 * (pTamanho - i) - 3, 3);
        bool ok = false;
        const int codigo = grupo.toInt(&ok);
        // toInt alone would accept a sign or spaces, as in "-12"; isNumero rejects them.
        if (!ok || grupo.size() != 3 || !isNumero(grupo))
            throw EConvertError(QStringLiteral("'%1' não é um valor inteiro válido").arg(grupo));
        resultado += QChar(codigo);
    }
    return resultado;
}

double TFuncoes::Round(int pDecimais, double pValor) const
{
    const double potencia = std::pow(10.0, pDecimais);
    bool ok = false;
    // Through text and back, as 15 significant digits, to drop conversion noise.
    double produto = QString::number(pValor * potencia, 'g', 15).toDouble(&ok);
    if (!ok)
        produto = 0;
    // Halves go away from zero: -2.5 gives -3. With two decimals, 1.005 * 100 is slightly under
    // 100.5 in binary, the text step restores 100.5, and the result is 1.01.
    double inteiro = std::trunc(produto);
    const double fracao = produto - inteiro;
    if (fracao >= 0.5)
        inteiro += 1;
    else if (fracao <= -0.5)
        inteiro -= 1;
    return inteiro / potencia;
}

qint64 TFuncoes::TamanhoArquivo(const QString& pNomeArquivo) const
{
    // A missing file answers 0, the same as an empty one; a file that exists but cannot be opened
    // raises.
    if (!QFileInfo::exists(pNomeArquivo))
        return 0;
    QFile arquivo(pNomeArquivo);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Falha ao capturar tamanho do arquivo: ") + arquivo.errorString());
    const qint64 tamanho = arquivo.size();
    arquivo.close();
    if (arquivo.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Exceção ao liberar o arquivo da memória."));
    return tamanho;
}

QLocale TFuncoes::Localidade()
{
    QLocale localidade(QLocale::Portuguese, QLocale::Brazil);
    localidade.setNumberOptions(QLocale::OmitGroupSeparator);
    return localidade;
}

QString TFuncoes::TextoNumero(double pValor, int pDecimais)
{
    return Localidade().toString(pValor, 'f', pDecimais);
}

QString TFuncoes::TextoTamanho(double pValor, const char* pUnidade) const
{
    return TextoNumero(pValor) + QLatin1Char(' ') + QLatin1String(pUnidade);
}

QString TFuncoes::TamanhoArquivoFromBytesToString(bool pValorArredondado, qint64 pTamanhoEmBytes) const
{
    if (pTamanhoEmBytes == 0)
        return QStringLiteral("Nenhum");
    const double b = static_cast<double>(pTamanhoEmBytes);
    if (pValorArredondado) {
        // Bytes have no unit of their own: 500 shows as 0.50 KB. The limits are whole bytes, so
        // 1000000 is the first value shown in MB.
        if (pTamanhoEmBytes <= 999999)
            return TextoTamanho(b / 1000, "KB");
        if (pTamanhoEmBytes > 999999999)
            return TextoTamanho(b / 1e9, "GB");
        return TextoTamanho(b / 1e6, "MB");
    }
    if (pTamanhoEmBytes <= 1048575)
        return TextoTamanho(b / 1024, "KB");
    if (pTamanhoEmBytes > 1073741823)
        return TextoTamanho(b / 1073741824.0, "GB");
    return TextoTamanho(b / 1048576.0, "MB");
}

QString TFuncoes::TamanhoArquivoFromKilobytesToString(bool pValorArredondado, double pTamanhoEmKilobytes) const
{
    // pValorArredondado also decides what a kilobyte is, 1000 or 1024 bytes: 1500 gives 1.50 MB
    // when set and 1.46 MB otherwise.
    const double k = pTamanhoEmKilobytes;
    if (k == 0)
        return QStringLiteral("Nenhum");
    if (pValorArredondado) {
        if (k * 1000 < 1e6)
            return TextoTamanho(k, "KB");
        if (k * 1000 >= 1e9)
            return TextoTamanho(k * 1000 / 1e9, "GB");
        return TextoTamanho(k * 1000 / 1e6, "MB");
    }
    if (k * 1024 < 1048576.0)
        return TextoTamanho(k, "KB");
    if (k * 1024 >= 1073741824.0)
        return TextoTamanho(k * 1024 / 1073741824.0, "GB");
    return TextoTamanho(k * 1024 / 1048576.0, "MB");
}

QString TFuncoes::TamanhoArquivoFromMegabytesToString(bool pValorArredondado, double pTamanhoEmMegabytes) const
{
    const double m = pTamanhoEmMegabytes;
    if (m == 0)
        return QStringLiteral("Nenhum");
    if (pValorArredondado)
        return m * 1e6 >= 1e9 ? TextoTamanho(m * 1e6 / 1e9, "GB") : TextoTamanho(m, "MB");
    // Megabytes are never shown in a smaller unit. 2048 gives 2.00 GB here and 2.05 GB in the
    // decimal branch.
    return m * 1048576.0 >= 1073741824.0 ? TextoTamanho(m * 1048576.0 / 1073741824.0, "GB") : TextoTamanho(m, "MB");
}

int TFuncoes::QuantidaProcessoRodando(const QString& pNome) const
{
    // Whole names are compared without regard to case; part of a name does not count.
    const QString procurado = pNome.toUpper();
    int quantidade = 0;
    for (const QString& nome : TProcessList::NomesExecutaveis())
        if (nome.toUpper() == procurado)
            ++quantidade;
    return quantidade;
}

TStatusServico TFuncoes::VerificaServico(const QString& pNomeServico) const
{
    return TServiceControl::Status(pNomeServico);
}

bool TFuncoes::IniciarServico(const QString& pNomeServico) const
{
    return TServiceControl::Start(pNomeServico);
}

QString TFuncoes::RetornaCaminhoAplicacaoAtual() const
{
    return TApplicationFolder::Pasta();
}
