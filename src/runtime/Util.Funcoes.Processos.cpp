#include "Util.Funcoes.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTextStream>

namespace {
constexpr int cEsperaMs = 100;

bool OpcaoDeSenha(const QString& pArgumento)
{
    static const QStringList opcoes = {QStringLiteral("-password"), QStringLiteral("-pas"), QStringLiteral("-pa"),
                                       QStringLiteral("--password")};
    return opcoes.contains(pArgumento, Qt::CaseInsensitive);
}

QString Citado(const QString& pTexto)
{
    return pTexto.contains(' ') || pTexto.isEmpty() ? '"' + pTexto + '"' : pTexto;
}
} // namespace

QString TComando::TextoParaLog() const
{
    QStringList partes{Citado(Programa)};
    bool mascarar = false;
    for (const QString& argumento : Argumentos) {
        partes << (mascarar ? QStringLiteral("*****") : Citado(argumento));
        mascarar = OpcaoDeSenha(argumento);
    }
    return partes.join(' ');
}

bool TFuncoes::ExecComandoECapturaSaida(const TComando& pComando,
                                        const TCallBackSaida_ExecComando& pCallBackSaida_ExecComando,
                                        const QString& pCaminhoArquivoSaida_ExecComando)
{
    QProcess processo;
    {
        QMutexLocker trava(&vTrava);
        if (vBloqueiaNovosProcessos_ExecComando)
            return false;
    }
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    for (auto it = pComando.Ambiente.cbegin(); it != pComando.Ambiente.cend(); ++it)
        ambiente.insert(it.key(), it.value());
    processo.setProcessEnvironment(ambiente);
    processo.setProcessChannelMode(QProcess::MergedChannels);
    processo.start(pComando.Programa, pComando.Argumentos, QIODevice::ReadWrite);
    if (!processo.waitForStarted(-1))
        return false;
    processo.closeWriteChannel();

    const qint64 pid = processo.processId();
    {
        QMutexLocker trava(&vTrava);
        vInfoProcessos_ExecComando.append({QFileInfo(pComando.Programa).absoluteFilePath(), pid});
    }

    QFile saida(pCaminhoArquivoSaida_ExecComando);
    const bool gravaSaida = !pCaminhoArquivoSaida_ExecComando.trimmed().isEmpty()
        && saida.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QStringDecoder decodificador(QStringDecoder::System);

    const auto repassa = [&] {
        const QByteArray bytes = processo.readAll();
        if (bytes.isEmpty())
            return;
        const QString texto = decodificador(bytes);
        if (gravaSaida) {
            saida.write(texto.toUtf8());
            saida.flush();
        }
        if (pCallBackSaida_ExecComando && !texto.isEmpty())
            pCallBackSaida_ExecComando(texto);
    };
    while (processo.state() != QProcess::NotRunning) {
        processo.waitForReadyRead(cEsperaMs);
        repassa();
    }
    processo.waitForFinished(-1);
    repassa();
    if (gravaSaida)
        saida.close();

    {
        QMutexLocker trava(&vTrava);
        vInfoProcessos_ExecComando.removeIf([pid](const TInfoProcesso_ExecComando& pInfo) { return pInfo.ProcessId == pid; });
    }
    return processo.exitStatus() == QProcess::NormalExit && processo.exitCode() == 0;
}

QString TFuncoes::RetornaUltimasLinhasArquivo(const QString& pCaminhoArquivo, int pNumLinhas) const
{
    QFile arquivo(pCaminhoArquivo);
    if (!arquivo.exists() || !arquivo.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QStringList linhas;
    QTextStream leitor(&arquivo);
    while (!leitor.atEnd())
        linhas << leitor.readLine();
    const qsizetype inicio = pNumLinhas == -1 || pNumLinhas >= linhas.size() ? 0 : linhas.size() - pNumLinhas;
    QString resultado;
    for (qsizetype i = inicio; i < linhas.size(); ++i)
        resultado += linhas[i].trimmed() + QStringLiteral(" | ");
    return resultado;
}

QList<TInfoProcesso_ExecComando> TFuncoes::ProcessosEmExecucao() const
{
    QMutexLocker trava(&vTrava);
    return vInfoProcessos_ExecComando;
}

void TFuncoes::setBloqueiaNovosProcessos(bool pBloqueia)
{
    QMutexLocker trava(&vTrava);
    vBloqueiaNovosProcessos_ExecComando = pBloqueia;
}
