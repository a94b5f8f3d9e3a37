/*
 * Serves the date and the elapsed time from the clock given to Define, or from the system when
 * there is none.
 */
#include "runtime/Util.Relogio.h"

#include <QElapsedTimer>
#include <atomic>

namespace {
std::atomic<const IRelogio*> gRelogio{nullptr};
}

QDateTime TRelogio::Agora()
{
    const IRelogio* relogio = gRelogio.load();
    return relogio ? relogio->Agora() : QDateTime::currentDateTime();
}

qint64 TRelogio::DecorridoMs()
{
    const IRelogio* relogio = gRelogio.load();
    if (relogio)
        return relogio->DecorridoMs();
    // Starts at the first call that needs it, so only differences between readings mean anything.
    static const QElapsedTimer inicio = [] {
        QElapsedTimer relogioMonotonico;
        relogioMonotonico.start();
        return relogioMonotonico;
    }();
    return inicio.elapsed();
}

void TRelogio::Define(const IRelogio* pRelogio)
{
    gRelogio = pRelogio;
}
