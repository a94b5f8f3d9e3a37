#include "runtime/Util.Interrupcao.h"

#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Funcoes.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {
std::atomic<bool> gSolicitada{false};
std::atomic<int> gEscopos{0};
std::mutex gMutexAviso;
std::function<void()> gAviso;
thread_local int tIninterruptos = 0;
thread_local const std::atomic<bool>* tPedido = nullptr;

void Avisa()
{
    const std::lock_guard<std::mutex> trava(gMutexAviso);
    if (gAviso)
        gAviso();
}

sigset_t Sinais()
{
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    return sinais;
}

// A run that does not end within its grace after a stop request (a call that never returns: a
// local database server that stopped answering) does not keep the process: it ends, and its next
// start ends the run's record as interrupted.
void VigiaInterrupcao()
{
    static std::atomic<bool> vigiando{false};
    if (vigiando.exchange(true))
        return;
    int prazo = 60;
    try {
        prazo = TAjustesInstalacao::Inteiro(QStringLiteral("TempoLimiteInterrupcaoSeg"), prazo, 1, 3600);
    } catch (const std::exception&) {
        // the default grace
    }
    std::thread([prazo] {
        for (int decorrido = 0; decorrido < prazo * 10; ++decorrido) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (gEscopos.load() == 0) {
                vigiando.store(false);
                return;
            }
        }
        static const char texto[] = "A execução não terminou no prazo após o pedido para terminar: o processo foi encerrado. "
                                    "O registro da execução será encerrado no próximo início.\n";
        (void)!::write(STDERR_FILENO, texto, sizeof(texto) - 1);
        // the tools it started go with it: one told to stop may hang in its own shutdown, and
        // nothing would be left to end it
        for (const auto& ferramenta : TFuncoes::get().ProcessosEmExecucao())
            ::kill(static_cast<pid_t>(ferramenta.ProcessId), SIGKILL);
        std::_Exit(1);
    }).detach();
}

// Takes the blocked signals for the whole process: a request inside a run, the usual end outside.
void Recebe(sigset_t pSinais)
{
    for (;;) {
        int sinal = 0;
        if (sigwait(&pSinais, &sinal) != 0)
            continue;
        if (gEscopos.load() > 0) {
            gSolicitada.store(true);
            Avisa();
            VigiaInterrupcao();
            continue;
        }
        std::signal(sinal, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &pSinais, nullptr);
        std::raise(sinal);
    }
}
} // namespace

void TInterrupcao::InstalaSinais()
{
    const sigset_t sinais = Sinais();
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    std::thread(Recebe, sinais).detach();
}

void TInterrupcao::DesbloqueiaSinais()
{
    const sigset_t sinais = Sinais();
    sigprocmask(SIG_UNBLOCK, &sinais, nullptr);
}

void TInterrupcao::setAviso(std::function<void()> pAviso)
{
    const std::lock_guard<std::mutex> trava(gMutexAviso);
    gAviso = std::move(pAviso);
}

bool TInterrupcao::Solicitada()
{
    return tIninterruptos == 0 && (gSolicitada.load() || (tPedido && tPedido->load()));
}

void TInterrupcao::ExigeContinuacao()
{
    if (Solicitada())
        throw Exception(QStringLiteral("Operação interrompida."));
}

void TInterrupcao::Solicita()
{
    gSolicitada.store(true);
}

void TInterrupcao::Limpa()
{
    gSolicitada.store(false);
}

bool TInterrupcao::EmEscopo()
{
    return gEscopos.load() > 0;
}

TEscopoInterrupcao::TEscopoInterrupcao()
{
    ++gEscopos;
}

TEscopoInterrupcao::~TEscopoInterrupcao()
{
    if (--gEscopos == 0)
        gSolicitada.store(false);
}

TEscopoIninterrupto::TEscopoIninterrupto()
{
    ++tIninterruptos;
}

TEscopoIninterrupto::~TEscopoIninterrupto()
{
    --tIninterruptos;
}

TEscopoParada::TEscopoParada(TPedidoParada pPedido) : vPedido(std::move(pPedido)), vAnterior(tPedido)
{
    tPedido = vPedido.vSolicitada.get();
}

TEscopoParada::~TEscopoParada()
{
    tPedido = vAnterior;
}
