/*
 * Upgrades the installed Debian package through APT, in two halves that meet at a request file.
 * RegistraPedido creates that file; Instala removes it, notes the installed version, has Atualiza
 * run apt-get, and words the outcome from the version found before and after. Child programs run
 * through Roda, whose captured output feeds the log and the error messages. Once an installed
 * version has been found, the success path and the failure path both look at the companion
 * service, starting it if it is not running, before Instala returns or raises.
 */
#include "maintenance/Service.AtualizacaoPacote.h"

#include "platform/Platform.ServiceControl.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Log.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// another package manager (an unattended upgrade) may hold the lock for a while
constexpr int cEsperaTravaDpkgS = 300;
// Keeps an exception's text short; Atualiza writes the complete output of the install step to the
// log.
constexpr int cLinhasMotivo = 6;

// Runs a program; its exit code and its output.
TResultadoProcesso Roda(const QString& pPrograma, const QStringList& pArgumentos, QString& pSaida)
{
    // The noninteractive front end keeps debconf from asking questions that nobody is there to
    // answer.
    TComando comando;
    comando.Programa = pPrograma;
    comando.Argumentos = pArgumentos;
    comando.Ambiente.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    // Atualiza passes the same string for both apt-get calls; without this the output of "install"
    // would follow that of "update".
    pSaida.clear();
    return TFuncoes::get().ExecComandoECapturaSaida(comando, [&](const QString& pTexto) { pSaida += pTexto; }, QString());
}

// An empty result stands for a failed dpkg-query, which Instala takes as "not installed".
QString VersaoInstalada()
{
    QString saida;
    if (!Roda(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), TAtualizacaoPacote::NomePacote()},
              saida)
             .Sucesso())
        return {};
    return saida.trimmed();
}

// The last lines of a tool's output: where APT says why.
QString Final(const QString& pSaida)
{
    // With 10 lines mid(4) leaves the last 6; with 3 lines qMax turns -3 into 0 and all of them
    // stay.
    const QStringList linhas = pSaida.trimmed().split('\n');
    return linhas.mid(qMax(0, linhas.size() - cLinhasMotivo)).join('\n');
}

// The request only wakes the unit up (and would wake it again): removed, never followed or read.
// Its folder sits in root's spool, so no link can stand for the folder either.
void RemovePedido(const QString& pPedido)
{
    const QByteArray caminho = QFile::encodeName(pPedido);
    // unlink removes a symbolic link itself, not its target. ENOENT is already the wanted state,
    // so it counts as done.
    if (::unlink(caminho.constData()) == 0 || errno == ENOENT)
        return;
    // A directory with the request's name makes unlink fail with EISDIR on Linux or EPERM under
    // POSIX. rmdir takes it only when empty; otherwise the warning below reports rmdir's errno,
    // and the upgrade goes on.
    if ((errno == EISDIR || errno == EPERM) && ::rmdir(caminho.constData()) == 0)
        return;
    Log().Alerta(nullptr, QStringLiteral("O pedido de atualização %1 não pôde ser removido: %2")
                              .arg(pPedido, QString::fromLocal8Bit(std::strerror(errno))));
}

// The package's own source alone is read again: other sources (and their failures) stay as
// they are, and the lists of the others are kept.
QStringList SomenteFonte(const QString& pFonteApt)
{
    // SourceList names the single file to read and SourceParts=- leaves out the sources.list.d
    // folder. The install call does not get these options, so new dependencies can still come from
    // the other sources.
    return {QStringLiteral("-o"), QStringLiteral("Dir::Etc::SourceList=") + pFonteApt, QStringLiteral("-o"),
            QStringLiteral("Dir::Etc::SourceParts=-"), QStringLiteral("-o"), QStringLiteral("APT::Get::List-Cleanup=false")};
}

// Raises when either apt-get call fails; otherwise returns the sentence that tells what happened.
// pAntes is the version found before the call.
QString Atualiza(const QString& pFonteApt, const QString& pAntes)
{
    QString saida;
    const TResultadoProcesso lista = Roda(QStringLiteral("apt-get"), SomenteFonte(pFonteApt) << QStringLiteral("-q") << QStringLiteral("update"), saida);
    // A source that can't be read stops here, before anything is installed.
    if (!lista.Sucesso())
        throw Exception(QStringLiteral("A fonte de pacotes %1 não pôde ser lida (%2):\r%3").arg(pFonteApt, lista.Motivo, Final(saida)));
    Log().Info(nullptr, QStringLiteral("Fonte de pacotes lida: %1").arg(pFonteApt));
    // force-confdef with force-confold settles changed configuration files without a prompt: the
    // package's default action where there is one, otherwise the installed file stays.
    // only-upgrade keeps APT from installing a package that is absent.
    const TResultadoProcesso instalacao =
        Roda(QStringLiteral("apt-get"),
             {QStringLiteral("-q"), QStringLiteral("-y"), QStringLiteral("-o"),
              QStringLiteral("DPkg::Lock::Timeout=%1").arg(cEsperaTravaDpkgS), QStringLiteral("-o"),
              QStringLiteral("Dpkg::Options::=--force-confdef"), QStringLiteral("-o"), QStringLiteral("Dpkg::Options::=--force-confold"),
              QStringLiteral("install"), QStringLiteral("--only-upgrade"), TAtualizacaoPacote::NomePacote()},
             saida);
    // Logged ahead of the exit code check, so a failed install leaves its whole output too.
    Log().Info(nullptr, QStringLiteral("apt-get install --only-upgrade %1:\r%2").arg(TAtualizacaoPacote::NomePacote(), saida.trimmed()));
    if (!instalacao.Sucesso())
        throw Exception(QStringLiteral("A instalação da nova versão do pacote falhou (%1):\r%2").arg(instalacao.Motivo, Final(saida)));
    // apt-get also exits with 0 when there was nothing newer, so the versions have to be compared
    // to tell the two outcomes apart.
    const QString depois = VersaoInstalada();
    if (depois == pAntes)
        return QStringLiteral("A versão instalada (%1) é a mais nova publicada.").arg(pAntes);
    return QStringLiteral("Versão %1 instalada.").arg(depois);
}

// The service asked for the update while running: whatever happened, it runs afterwards.
bool ServicoEmExecucao()
{
    const QString servico = TServiceControl::NomeServicoVelmor();
    if (TServiceControl::Status(servico) == ssEmExecucao)
        return true;
    return TServiceControl::Start(servico);
}
} // namespace

QString TAtualizacaoPacote::ArquivoPedido()
{
    return TAjustesInstalacao::Texto(QStringLiteral("ArquivoPedidoAtualizacao"),
                                     QStringLiteral("/var/spool/velmorsalvex/pedido/ATUALIZAR"));
}

bool TAtualizacaoPacote::RegistraPedido()
{
    const QString pedido = ArquivoPedido();
    // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps the call from
    // hanging on a FIFO without a reader. Without O_EXCL, a request that is already there counts
    // as registered.
    const int fd = ::open(QFile::encodeName(pedido).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        Log().Erro(nullptr, QStringLiteral("Não foi possível registrar o pedido de atualização em %1: %2")
                                .arg(pedido, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    ::close(fd);
    return true;
}

QString TAtualizacaoPacote::Instala(const QString& pPedido, const QString& pFonteApt)
{
    // Removed before the upgrade and not after it, so a request registered while APT works is a
    // new file and is not lost.
    if (!pPedido.isEmpty())
        RemovePedido(pPedido);
    const QString antes = VersaoInstalada();
    // Raised outside the try block: without an installed package the service is neither checked
    // nor started.
    if (antes.isEmpty())
        throw Exception(QStringLiteral("O pacote %1 não está instalado: nada a atualizar.").arg(NomePacote()));
    try {
        const QString resultado = Atualiza(pFonteApt, antes);
        Log().Info(nullptr, resultado);
        // A service that does not start is logged but does not turn a finished upgrade into a
        // failure.
        if (!ServicoEmExecucao())
            Log().Erro(nullptr, QStringLiteral("O Serviço Velmor Salvex não pôde ser iniciado após a atualização."));
        return resultado;
    } catch (const std::exception& e) {
        // The reason is taken first, then the service is brought up, and one new exception carries
        // both texts, separated by a carriage return.
        const QString motivo = MensagemExcecao(e);
        const QString servico = ServicoEmExecucao()
            ? QStringLiteral("O Serviço Velmor Salvex foi iniciado novamente pois a atualização automática não pôde ser concluída.")
            : QStringLiteral("O Serviço Velmor Salvex não pôde ser iniciado e a atualização automática não pôde ser concluída.");
        Log().Erro(nullptr, servico + QStringLiteral(" Motivo: ") + motivo);
        throw Exception(servico + QStringLiteral("\r") + motivo);
    }
}
