#include "Util.Interrupcao.h"

#include <atomic>
#include <csignal>

namespace {
std::atomic<bool> gSolicitada{false};
std::atomic<int> gEscopos{0};
std::atomic<bool> gInstalados{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void AoReceberSinal(int pSinal)
{
    if (gEscopos.load() > 0) {
        gSolicitada.store(true);
        return;
    }
    std::signal(pSinal, SIG_DFL);
    std::raise(pSinal);
}

void Instala()
{
    struct sigaction acao {};
    acao.sa_handler = AoReceberSinal;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &acao, nullptr);
    ::sigaction(SIGINT, &acao, nullptr);
}
} // namespace

void TInterrupcao::InstalaSinais()
{
    gInstalados.store(true);
    Instala();
}

bool TInterrupcao::Solicitada()
{
    return gSolicitada.load();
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
    if (gEscopos.load() == 0 && gInstalados.load())
        Instala();
    ++gEscopos;
}

TEscopoInterrupcao::~TEscopoInterrupcao()
{
    if (--gEscopos == 0)
        gSolicitada.store(false);
}
