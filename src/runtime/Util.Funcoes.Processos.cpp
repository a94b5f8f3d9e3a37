#include "runtime/Util.Funcoes.h"
#include "runtime/Util.ProcessoFluxo.h"

#include "runtime/Util.Interrupcao.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTextStream>

#include <linux/close_range.h>
#include <unistd.h>

namespace {
constexpr int cEsperaMs = 100;
constexpr int cEsperaTerminoMs = 5000; // from SIGTERM to SIGKILL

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

QString TInterpretadorSaida::Falha(const TResultadoProcesso& pResultado) const
{
    return pResultado.CodigoSaida == 0 ? QString()
                                       : QStringLiteral("O programa terminou com o código %1.").arg(pResultado.CodigoSaida);
}

TRegistroProcesso::TRegistroProcesso(TFuncoes& pFuncoes, const TInfoProcesso_ExecComando& pInfo)
    : vFuncoes(pFuncoes), vPid(pInfo.ProcessId)
{
    QMutexLocker trava(&vFuncoes.vTrava);
    vFuncoes.vInfoProcessos_ExecComando.append(pInfo);
}

TRegistroProcesso::~TRegistroProcesso()
{
    QMutexLocker trava(&vFuncoes.vTrava);
    vFuncoes.vInfoProcessos_ExecComando.removeIf([this](const TInfoProcesso_ExecComando& pInfo) { return pInfo.ProcessId == vPid; });
}

TResultadoProcesso TFuncoes::ExecComandoECapturaSaida(const TComando& pComando,
                                                      const TCallBackSaida_ExecComando& pCallBackSaida_ExecComando,
                                                      const QString& pCaminhoArquivoSaida_ExecComando,
                                                      TInterpretadorSaida* pInterpretador)
{
    TResultadoProcesso resultado;
    if (NovosProcessosBloqueados()) {
        resultado.Motivo = QStringLiteral("O início de novos programas está bloqueado.");
        return resultado;
    }
    QProcess processo;
    processo.setProcessEnvironment(AmbienteFilho(pComando));
    processo.setProcessChannelMode(QProcess::MergedChannels);
    // The tool takes signals as usual and gets no descriptor of ours (the embedded database
    // engine's lock and monitoring files among them).
    processo.setChildProcessModifier([] {
        TInterrupcao::DesbloqueiaSinais();
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    });
    processo.start(pComando.Programa, pComando.Argumentos, QIODevice::ReadWrite);
    if (!processo.waitForStarted(-1)) {
        resultado.Motivo = QStringLiteral("Não foi possível iniciar %1: %2").arg(pComando.Programa, processo.errorString());
        return resultado;
    }
    resultado.Iniciado = true;
    processo.closeWriteChannel();
    const TRegistroProcesso registro(*this, {QFileInfo(pComando.Programa).absoluteFilePath(), processo.processId()});

    TTextoProcesso texto(pComando, pCallBackSaida_ExecComando, pCaminhoArquivoSaida_ExecComando, pInterpretador);
    QElapsedTimer semSaida;
    semSaida.start();
    const auto repassa = [&] {
        const QByteArray bytes = processo.readAll();
        if (bytes.isEmpty())
            return;
        semSaida.restart();
        texto.Recebe(bytes);
    };
    const auto encerra = [&] {
        processo.terminate();
        if (!processo.waitForFinished(cEsperaTerminoMs)) {
            processo.kill();
            processo.waitForFinished(-1);
        }
    };
    while (processo.state() != QProcess::NotRunning) {
        processo.waitForReadyRead(cEsperaMs);
        repassa();
        if (TInterrupcao::Solicitada()) {
            resultado.Interrompido = true;
            encerra();
        } else if (pComando.LimiteSemSaidaMs > 0 && semSaida.hasExpired(pComando.LimiteSemSaidaMs)) {
            resultado.Travado = true;
            encerra();
        }
    }
    processo.waitForFinished(-1);
    repassa();
    const bool porSinal = processo.exitStatus() != QProcess::NormalExit;
    texto.Julga(resultado, porSinal, processo.exitCode());
    return resultado;
}

TTextoProcesso::TTextoProcesso(const TComando& pComando, TCallBackSaida_ExecComando pCallback, const QString& pArquivoSaida,
                               TInterpretadorSaida* pInterpretador)
    : vComando(pComando), vCallback(std::move(pCallback)), vInterpretador(pInterpretador), vCaminhoSaida(pArquivoSaida),
      vSaida(pArquivoSaida), vGravaSaida(!pArquivoSaida.trimmed().isEmpty())
{
    // the output file: private to this user, its failures kept to be told
    if (!vGravaSaida)
        return;
    vGravaSaida = vSaida.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    if (vGravaSaida)
        vSaida.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    else
        vFalhaSaida = vSaida.errorString();
}

void TTextoProcesso::Recebe(const QByteArray& pBytes)
{
    const QString texto = vDecodificador(pBytes);
    if (vGravaSaida && vSaida.write(texto.toUtf8()) < 0) {
        vFalhaSaida = vSaida.errorString();
        vGravaSaida = false;
    }
    if (vCallback && !texto.isEmpty())
        vCallback(texto);
    if (!vInterpretador)
        return;
    vLinhaIncompleta += texto;
    qsizetype fim;
    while ((fim = vLinhaIncompleta.indexOf('\n')) >= 0) {
        vInterpretador->Linha(vLinhaIncompleta.left(fim).remove('\r'));
        vLinhaIncompleta.remove(0, fim + 1);
    }
}

void TTextoProcesso::Julga(TResultadoProcesso& pResultado, bool pPorSinal, int pCodigo)
{
    if (vInterpretador && !vLinhaIncompleta.isEmpty())
        vInterpretador->Linha(vLinhaIncompleta.remove('\r'));
    vLinhaIncompleta.clear();
    const QString programa = QFileInfo(vComando.Programa).fileName();
    if (pResultado.Interrompido)
        pResultado.Motivo = QStringLiteral("Execução de %1 interrompida.").arg(programa);
    else if (pResultado.Travado)
        pResultado.Motivo = QStringLiteral("%1 ficou %2 s sem responder e foi encerrado.").arg(programa).arg(vComando.LimiteSemSaidaMs / 1000.0);
    else if (pPorSinal) {
        pResultado.EncerradoPorSinal = true;
        pResultado.Motivo = QStringLiteral("%1 foi encerrado pelo sinal %2.").arg(programa).arg(pCodigo);
    } else {
        pResultado.CodigoSaida = pCodigo;
        pResultado.Motivo = vInterpretador ? vInterpretador->Falha(pResultado) : TInterpretadorSaida().Falha(pResultado);
    }
    if (!vFalhaSaida.isEmpty()) {
        const QString motivo = QStringLiteral("Não foi possível gravar a saída de %1 em %2: %3").arg(programa, vCaminhoSaida, vFalhaSaida);
        pResultado.Motivo = pResultado.Motivo.isEmpty() ? motivo : pResultado.Motivo + QStringLiteral(" | ") + motivo;
    }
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

bool TFuncoes::NovosProcessosBloqueados() const
{
    QMutexLocker trava(&vTrava);
    return vBloqueiaNovosProcessos_ExecComando;
}

void TFuncoes::setBloqueiaNovosProcessos(bool pBloqueia)
{
    QMutexLocker trava(&vTrava);
    vBloqueiaNovosProcessos_ExecComando = pBloqueia;
}
