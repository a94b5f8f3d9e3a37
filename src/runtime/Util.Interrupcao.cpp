#include "runtime/Util.Interrupcao.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {
std::atomic<bool> gSolicitada{false};
std::atomic<int> gEscopos{0};
std::mutex gMutexAviso;
std::function<void()> gAviso;
thread_local int tIninterruptos = 0;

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
    return tIninterruptos == 0 && gSolicitada.load();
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
