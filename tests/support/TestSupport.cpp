/*
 * Shared helpers for the tests: reading and writing files, running child processes to a known
 * state, and standing in for message boxes. Starting a simulator redirects its warnings to a file,
 * launches it and hands over to LePortaSimulador, which waits for the labelled port line and
 * quotes that file when it does not come. TMensagensGravadas registers itself as the presenter
 * while it lives, and Espera gives each recorded box an event loop when the test asks for one.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.WindowsRegistry.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

QString LeArquivo(const QString& pCaminho)
{
    QFile arquivo(pCaminho);
    return arquivo.open(QIODevice::ReadOnly) ? QString::fromUtf8(arquivo.readAll()) : QString();
}

QByteArray LeArquivoBytes(const QString& pCaminho)
{
    QFile arquivo(pCaminho);
    return arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray();
}

QStringList LinhasLog(const QString& pCaminho)
{
    // A text of "a", CR LF, "b", CR LF splits into "a", "b" and an empty piece, which is dropped
    // to leave two lines. A missing or empty file gives one empty piece and so no lines.
    QStringList linhas = LeArquivo(pCaminho).split(QStringLiteral("\r\n"));
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    return linhas;
}

void GravaArquivo(const QString& pCaminho, const QByteArray& pConteudo)
{
    QFile arquivo(pCaminho);
    if (arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        arquivo.write(pConteudo);
}

TMensagensGravadas::TMensagensGravadas()
{
    TMensagemUtilFMX::setApresentador(this);
}

TMensagensGravadas::~TMensagensGravadas()
{
    TMensagemUtilFMX::setApresentador(nullptr);
}

void TMensagensGravadas::Espera(const QString& pTexto)
{
    // With neither option set the box is answered at once and no queued work runs.
    if (LacoMs <= 0 && !DuranteCaixa)
        return;
    QEventLoop laco;
    // The loop is the timer's context, so the callback cannot run after laco is gone.
    if (DuranteCaixa)
        QTimer::singleShot(0, &laco, [this, pTexto] { DuranteCaixa(pTexto); });
    // At least 1 ms, so that with LacoMs at 0 the loop still runs and the zero timer of
    // DuranteCaixa falls due first.
    QTimer::singleShot(std::max(LacoMs, 1), &laco, &QEventLoop::quit);
    laco.exec();
}

std::pair<qint64, QString> ProcessoTerminado()
{
    QProcess processo;
    processo.start("sleep", {"60"});
    processo.waitForStarted();
    const qint64 pid = processo.processId();
    // The start can only be read while the process lives, so it is taken before the kill. The wait
    // afterwards reaps the process, so its number no longer names a live or zombie one.
    const QString inicio = TProcessoDono::Inicio(pid);
    processo.kill();
    processo.waitForFinished();
    return {pid, inicio};
}

QString UrlServicoVersoesFechado()
{
    return QStringLiteral("http://127.0.0.1:1/integradoronline/services/WebServiceIntegrador?wsdl");
}

void FechaServicoVersoes()
{
    TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), QStringLiteral("URLServicoVersoes"),
                                            UrlServicoVersoesFechado());
}

QString MensagemDe(const std::function<void()>& pAcao)
{
    try {
        pAcao();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(nenhuma exceção)");
}

void ParaSimulador(QProcess& pProcesso)
{
    if (pProcesso.state() == QProcess::NotRunning)
        return;
    pProcesso.terminate();
    if (!pProcesso.waitForFinished(10000)) {
        pProcesso.kill();
        pProcesso.waitForFinished();
    }
}

int IniciaSimulador(QProcess& pProcesso, const QString& pNome, const QString& pPrograma, const QStringList& pArgumentos,
                    const QString& pAvisos)
{
    // Must come before start, as a redirection set later does not affect a running process.
    pProcesso.setStandardErrorFile(pAvisos);
    pProcesso.start(pPrograma, pArgumentos);
    return LePortaSimulador(pProcesso, pNome, "PORTA", pAvisos);
}

int LePortaSimulador(QProcess& pProcesso, const QString& pNome, const QByteArray& pRotulo, const QString& pAvisos)
{
    // a line already received waits in the buffer: no new data will announce it
    QByteArray linha;
    // readLine may return only part of a line, so pieces are joined until the newline comes. Each
    // wait lasts up to ten seconds; a timeout or the end of the process leaves the loop with what
    // was received.
    while (!linha.endsWith('\n') && (pProcesso.canReadLine() || pProcesso.waitForReadyRead(10000)))
        linha += pProcesso.readLine();
    if (!linha.startsWith(pRotulo + ' ')) {
        pProcesso.kill();
        pProcesso.waitForFinished();
        throw std::runtime_error(
            (pNome + ": não iniciou: " + QString::fromUtf8(linha + LeArquivoBytes(pAvisos))).toStdString());
    }
    // For the label PORTA and the line "PORTA 4567", mid(6) skips the label and the space, and
    // trimmed drops the newline, giving 4567.
    return linha.mid(pRotulo.size() + 1).trimmed().toInt();
}

QString Isql(const QString& pBanco, const QByteArray& pComandos)
{
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start("isql-fb", {"-q", "-ch", "UTF8", pBanco});
    isql.write(pComandos);
    // Marks the end of the input: isql-fb would otherwise keep waiting for commands until the time
    // limit.
    isql.closeWriteChannel();
    if (!isql.waitForFinished(120000) || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0)
        ADD_FAILURE() << "isql-fb " << pBanco.toStdString() << ": " << isql.readAll().toStdString();
    return QString::fromUtf8(isql.readAll());
}
