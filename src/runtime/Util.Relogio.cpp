#include "runtime/Util.Relogio.h"

#include <atomic>

namespace {
std::atomic<const IRelogio*> gRelogio{nullptr};
}

QDateTime TRelogio::Agora()
{
    const IRelogio* relogio = gRelogio.load();
    return relogio ? relogio->Agora() : QDateTime::currentDateTime();
}

void TRelogio::Define(const IRelogio* pRelogio)
{
    gRelogio = pRelogio;
}
