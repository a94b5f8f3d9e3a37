/*
 * Runs systemctl, or the executable that an environment variable names instead, as a child process
 * and turns its answer into a service state or a yes or no. Status parses the text of the answer,
 * while Start and Stop share Pede, which looks only at how the process ended. The calls block
 * until the child ends or a time limit passes. Nothing is kept between calls: the variable is read
 * again each time, and it decides both the program and the form of its arguments.
 */
#include "platform/Platform.ServiceControl.h"

#include <QProcess>

namespace {
// Applies to starting and to finishing separately, so a call may wait 15 s for each.
constexpr int cEsperaMs = 15000;

QString Controlador()
{
    return qEnvironmentVariable("VELMORSALVEX_SERVICE_CTL");
}

QString NomeUnidade(const QString& pNomeServico)
{
    // "VelmorSalvexService" becomes "VelmorSalvexService.service". Only systemctl gets this form;
    // another controller receives the name as given.
    return pNomeServico.endsWith(QStringLiteral(".service")) ? pNomeServico
                                                             : pNomeServico + QStringLiteral(".service");
}

TStatusServico StatusDaPalavra(const QString& pPalavra)
{
    if (pPalavra == QStringLiteral("running"))
        return ssEmExecucao;
    if (pPalavra == QStringLiteral("stopped"))
        return ssParado;
    if (pPalavra == QStringLiteral("paused"))
        return ssPausado;
    if (pPalavra == QStringLiteral("not-installed"))
        return ssNaoInstalado;
    // "pending", an empty answer and unknown words end here, as does a word in other letter case.
    return ssIndefinido;
}

// "systemctl show" answers with KEY=value lines.
TStatusServico StatusDoSystemd(const QString& pSaida)
{
    QString carga, ativo, congelado;
    for (const QString& linha : pSaida.split('\n', Qt::SkipEmptyParts)) {
        const QString chave = linha.section('=', 0, 0).trimmed();
        // Takes all that follows the first '=', so a value that itself holds '=' stays whole.
        const QString valor = linha.section('=', 1).trimmed();
        if (chave == QStringLiteral("LoadState"))
            carga = valor;
        else if (chave == QStringLiteral("ActiveState"))
            ativo = valor;
        else if (chave == QStringLiteral("FreezerState"))
            congelado = valor;
    }
    // FreezerState may be missing: an active unit then counts as running.
    if (carga.isEmpty() || ativo.isEmpty())
        return ssIndefinido;
    // Must come before the ActiveState tests: systemd reports a unit it cannot find as inactive,
    // which would read as stopped.
    if (carga == QStringLiteral("not-found"))
        return ssNaoInstalado;
    if (ativo == QStringLiteral("active"))
        return congelado == QStringLiteral("frozen") ? ssPausado : ssEmExecucao;
    if (ativo == QStringLiteral("inactive") || ativo == QStringLiteral("failed"))
        return ssParado;
    if (ativo == QStringLiteral("activating") || ativo == QStringLiteral("deactivating")
        || ativo == QStringLiteral("reloading"))
        return ssIndefinido;
    return ssNaoInstalado;
}
} // namespace

TServiceControl::TResposta TServiceControl::Executa(const QStringList& pArgumentos)
{
    const QString controlador = Controlador();
    QProcess processo;
    processo.setProcessChannelMode(QProcess::SeparateChannels);
    processo.start(controlador.isEmpty() ? QStringLiteral("systemctl") : controlador, pArgumentos);
    TResposta resposta;
    if (!processo.waitForStarted(cEsperaMs))
        return resposta;
    // The child sees the end of its input at once instead of waiting for some.
    processo.closeWriteChannel();
    if (!processo.waitForFinished(cEsperaMs)) {
        processo.kill();
        // Collects the killed child before processo is destroyed; the answer keeps Executou false.
        processo.waitForFinished();
        return resposta;
    }
    resposta.Executou = processo.exitStatus() == QProcess::NormalExit;
    resposta.CodigoSaida = processo.exitCode();
    resposta.Saida = QString::fromLocal8Bit(processo.readAllStandardOutput());
    return resposta;
}

TStatusServico TServiceControl::Status(const QString& pNomeServico)
{
    if (!Controlador().isEmpty()) {
        const TResposta resposta = Executa({QStringLiteral("status"), pNomeServico});
        // The exit code is not looked at here; the word alone decides.
        return resposta.Executou ? StatusDaPalavra(resposta.Saida.trimmed()) : ssIndefinido;
    }
    const TResposta resposta = Executa({QStringLiteral("show"),
                                        QStringLiteral("--property=LoadState,ActiveState,FreezerState"),
                                        NomeUnidade(pNomeServico)});
    return resposta.Executou && resposta.CodigoSaida == 0 ? StatusDoSystemd(resposta.Saida) : ssIndefinido;
}

bool TServiceControl::Pede(const QString& pVerbo, const QString& pNomeServico)
{
    // With --no-block systemctl returns once the job is queued. Another controller has no such
    // argument and must itself return within the time limit, or the request counts as failed.
    const TResposta resposta = Controlador().isEmpty()
        ? Executa({pVerbo, QStringLiteral("--no-block"), NomeUnidade(pNomeServico)})
        : Executa({pVerbo, pNomeServico});
    return resposta.Executou && resposta.CodigoSaida == 0;
}

bool TServiceControl::Start(const QString& pNomeServico)
{
    return Pede(QStringLiteral("start"), pNomeServico);
}

bool TServiceControl::Stop(const QString& pNomeServico)
{
    return Pede(QStringLiteral("stop"), pNomeServico);
}
