#include "backup/Util.SaidaFirebird.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {
constexpr int cUltimasLinhas = 5;

// gbak's own lines: its errors and warnings, and its closing line after errors.
bool LinhaPropriaGbak(const QString& pLinha, bool& pAviso)
{
    static const QRegularExpression aviso(QStringLiteral("^gbak:\\s*(ERROR|WARNING):"));
    pAviso = aviso.match(pLinha).hasMatch();
    return pAviso || pLinha.startsWith(QStringLiteral("gbak:Exiting before completion due to errors"));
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
        if (aviso && vAviso.isEmpty())
            vAviso = pLinha.trimmed();
        vContagem.Linha(pLinha);
        return;
    }
    // gfix writes nothing but its own messages
    vErros << SemArquivos(pLinha);
    if (vAviso.isEmpty() && pLinha.contains(QStringLiteral("Summary of validation errors")))
        vAviso = pLinha.trimmed();
}

QString TSaidaFirebird::Falha(const TResultadoProcesso& pResultado) const
{
    const QString falha = TInterpretadorSaida::Falha(pResultado);
    return falha.isEmpty() ? vAviso : falha;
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
