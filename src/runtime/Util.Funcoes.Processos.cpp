#include "runtime/Util.Funcoes.h"
#include "runtime/Util.ProcessoFluxo.h"

#include "runtime/Util.Interrupcao.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTextStream>

#include <csignal>
#include <utility>
#include <linux/close_range.h>
#include <unistd.h>

namespace {
// Bounds how late a stop request or the silence limit is noticed while the program prints nothing.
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

// The option itself is shown and the argument after it masked: prog -pas abc "a b" gives prog -pas
// ***** "a b".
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

// An empty text means success. Julga uses this version when no interpreter is given.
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
    // Matched by the process number kept from the constructor, so the entry goes whichever way the
    // owner of this object returns.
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
    // The tool takes signals as usual, in a process group of its own that is ended with it, and
    // gets no descriptor of ours (the embedded database engine's lock and monitoring files among them).
    processo.setChildProcessModifier([] {
        ::setpgid(0, 0);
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
    const qint64 pid = processo.processId();
    const TRegistroProcesso registro(*this, {QFileInfo(pComando.Programa).absoluteFilePath(), pid});

    TTextoProcesso texto(pComando, pCallBackSaida_ExecComando, pCaminhoArquivoSaida_ExecComando, pInterpretador);
    const auto repassa = [&] {
        const QByteArray bytes = processo.readAll();
        if (!bytes.isEmpty())
            texto.Recebe(bytes);
    };
    // the program and whatever it started; its group lives while the program is not reaped
    const auto encerra = [&] {
        if (processo.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(-pid), SIGTERM);
        if (!processo.waitForFinished(cEsperaTerminoMs)) {
            ::kill(static_cast<pid_t>(-pid), SIGKILL);
            processo.waitForFinished(-1);
        }
    };
    while (processo.state() != QProcess::NotRunning) {
        processo.waitForReadyRead(cEsperaMs);
        repassa();
        if (TInterrupcao::Solicitada()) {
            resultado.Interrompido = true;
            encerra();
        } else if (texto.Vigia().Esgotado()) {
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
      vSaida(pArquivoSaida), vGravaSaida(!pArquivoSaida.trimmed().isEmpty()),
      vVigia(pComando.LimiteSemProgressoMs, pComando.LimiteAposFinalMs)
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
    vVigia.Progresso();
    const QString texto = vDecodificador(pBytes);
    if (vGravaSaida && vSaida.write(texto.toUtf8()) < 0) {
        vFalhaSaida = vSaida.errorString();
        vGravaSaida = false;
    }
    // a tool may write a line in pieces ("gbak:", then the rest): the callback and the interpreter
    // get whole lines, the callback with their line ends
    vLinhaIncompleta += texto;
    const qsizetype inteiras = vLinhaIncompleta.lastIndexOf('\n') + 1;
    if (inteiras == 0)
        return;
    const QString linhas = vLinhaIncompleta.left(inteiras);
    vLinhaIncompleta.remove(0, inteiras);
    if (vCallback)
        vCallback(linhas);
    if (!vInterpretador)
        return;
    for (const QStringView inteira : QStringView(linhas).chopped(1).split('\n')) {
        const QString linha = inteira.toString().remove('\r');
        vInterpretador->Linha(linha);
        if (vInterpretador->LinhaFinal(linha))
            vVigia.Final();
    }
}

void TTextoProcesso::Julga(TResultadoProcesso& pResultado, bool pPorSinal, int pCodigo)
{
    // the last line, when the tool ended it without a line end
    if (!vLinhaIncompleta.isEmpty()) {
        const QString ultima = std::exchange(vLinhaIncompleta, QString());
        if (vCallback)
            vCallback(ultima);
        if (vInterpretador)
            vInterpretador->Linha(QString(ultima).remove('\r'));
    }
    const QString programa = QFileInfo(vComando.Programa).fileName();
    if (pResultado.Interrompido)
        pResultado.Motivo = QStringLiteral("Execução de %1 interrompida.").arg(programa);
    else if (pResultado.Travado)
        pResultado.Motivo = vVigia.Motivo(programa);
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
    // -1 asks for all lines; 3 of 10 lines start at index 7, and 0 gives an empty text.
    const qsizetype inicio = pNumLinhas == -1 || pNumLinhas >= linhas.size() ? 0 : linhas.size() - pNumLinhas;
    QString resultado;
    for (qsizetype i = inicio; i < linhas.size(); ++i)
        resultado += linhas[i].trimmed() + QStringLiteral(" | ");
    return resultado;
}

QList<TInfoProcesso_ExecComando> TFuncoes::ProcessosEmExecucao() const
{
    QMutexLocker trava(&vTrava);
    // The caller gets the list as it stood under the lock; a program in it may have ended since.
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
    // Consulted only before a start, so programs already running go on.
    vBloqueiaNovosProcessos_ExecComando = pBloqueia;
}
