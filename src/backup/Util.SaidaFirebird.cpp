#include "backup/Util.SaidaFirebird.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {
constexpr int cUltimasLinhas = 5;

const QRegularExpression& AvisoGbak()
{
    static const QRegularExpression aviso(QStringLiteral("^gbak:\\s*(ERROR|WARNING):"));
    return aviso;
}

// gbak's own lines: its errors and warnings, and its closing line after errors.
bool LinhaPropriaGbak(const QString& pLinha, bool& pAviso)
{
    pAviso = AvisoGbak().match(pLinha).hasMatch();
    return pAviso || pLinha.startsWith(QStringLiteral("gbak:Exiting before completion due to errors"));
}

// The engine's messages of a damaged database (also a page whose flags say it is enciphered where
// nothing is) and of a file it could not open or lock (in use elsewhere), each from its start.
const QRegularExpression& MensagemDanificado()
{
    static const QRegularExpression danificado(
        QStringLiteral("^(database file appears corrupt|Missing crypt plugin, but page appears encrypted|page \\d+ is of "
                       "wrong type|checksum error on database page|internal Firebird consistency check|Summary of "
                       "validation errors)"));
    return danificado;
}

const QRegularExpression& MensagemNaoAberto()
{
    static const QRegularExpression naoAberto(
        QStringLiteral("^(I/O error during \"(open|lock)\" operation|Database already opened with engine instance|Error "
                       "while trying to open file|cannot open (backup )?file)"));
    return naoAberto;
}
} // namespace

TSaidaFirebird::TSaidaFirebird(TFerramenta pFerramenta, QStringList pArquivos) : vFerramenta(pFerramenta)
{
    for (const QString& arquivo : pArquivos) {
        if (arquivo.isEmpty())
            continue;
        // the tools echo a file as given, as an absolute path, or without the server part
        vArquivos << arquivo << QFileInfo(arquivo).absoluteFilePath();
        const qsizetype servidor = arquivo.indexOf(':');
        if (servidor > 1)
            vArquivos << arquivo.mid(servidor + 1);
    }
    // the longest first, so that a path is never cut by a shorter one it holds
    std::sort(vArquivos.begin(), vArquivos.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

QString TSaidaFirebird::SemArquivos(QString pLinha) const
{
    for (const QString& arquivo : vArquivos)
        pLinha.replace(arquivo, QStringLiteral("<arquivo>"));
    return pLinha;
}

void TSaidaFirebird::Linha(const QString& pLinha)
{
    vUltimas << pLinha.trimmed();
    if (vUltimas.size() > cUltimasLinhas)
        vUltimas.removeFirst();
    if (vFerramenta == sfGbak) {
        bool aviso = false;
        if (LinhaPropriaGbak(pLinha, aviso))
            vErros << SemArquivos(pLinha);
        if (aviso) {
            if (vAviso.isEmpty())
                vAviso = pLinha.trimmed();
            Diagnostica(pLinha.mid(AvisoGbak().match(pLinha).capturedEnd()));
        }
        vContagem.Linha(pLinha);
        return;
    }
    // gfix and nbackup write nothing but their own messages
    vErros << SemArquivos(pLinha);
    if (vAviso.isEmpty() && pLinha.contains(QStringLiteral("Summary of validation errors")))
        vAviso = pLinha.trimmed();
    Diagnostica(pLinha);
}

void TSaidaFirebird::Diagnostica(const QString& pMensagem)
{
    const QString mensagem = pMensagem.trimmed();
    vDanificado |= MensagemDanificado().match(mensagem).hasMatch();
    vNaoAberto |= MensagemNaoAberto().match(mensagem).hasMatch();
}

QString TSaidaFirebird::Falha(const TResultadoProcesso& pResultado) const
{
    const QString falha = TInterpretadorSaida::Falha(pResultado);
    return falha.isEmpty() ? vAviso : falha;
}

bool TSaidaFirebird::LinhaFinal(const QString& pLinha) const
{
    if (vFerramenta == sfNbackup)
        return false; // it ends without a closing line
    if (vFerramenta == sfGfix)
        return pLinha.trimmed().startsWith(QStringLiteral("Summary of validation errors"));
    static const QRegularExpression ultima(QStringLiteral("^gbak:(closing file, committing, and finishing\\.|finishing, "
                                                         "closing, and going home$|Exiting before completion due to errors)"));
    return ultima.match(pLinha).hasMatch();
}

QString TSaidaFirebird::UltimasLinhas() const
{
    QString texto;
    for (const QString& linha : vUltimas)
        texto += linha + QStringLiteral(" | ");
    return texto;
}

QString TSaidaFirebird::LinhasDeErro() const
{
    return vErros.join(QStringLiteral(" | "));
}
