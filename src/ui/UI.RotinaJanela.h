#pragma once

#include "backup/Util.ObservadorExecucao.h"
#include "ui/UI.ObservadorJanela.h"

#include <memory>
#include <utility>

// Lets a run go that its window leaves while it works (the session it was opened under ended):
// the run is told to stop and ends on its own thread, none of its reports reaches a window any
// more, and run and observer are freed on the user-interface thread once its final report has
// come. The user-interface thread never waits for it.
void AbandonaRotina(std::unique_ptr<TRotinaSegundoPlano> pRotina, std::unique_ptr<TObservadorJanela> pObservador);

// A window's run, with the observer that hands the run's reports to the window's thread. The
// window connects to Observador once; each run it starts reports there.
template <class TRotina>
class TRotinaJanela {
public:
    // The destructor waits for a run still kept.
    TRotinaJanela() : vObservador(std::make_unique<TObservadorJanela>()) {}
    TRotinaJanela(const TRotinaJanela&) = delete;
    TRotinaJanela& operator=(const TRotinaJanela&) = delete;

    TObservadorJanela& Observador() const { return *vObservador; }
    // A new run of pExecucao reporting to the observer, not started yet; the previous one, if any,
    // has made its final report.
    template <class TExecucao>
    TRotina& Nova(TExecucao pExecucao)
    {
        vRotina = std::make_unique<TRotina>(std::move(pExecucao), vObservador.get());
        vObservador->Reinicia();
        return *vRotina;
    }
    // The last run; none before the first and after Abandona.
    TRotina* operator->() const { return vRotina.get(); }
    explicit operator bool() const { return vRotina != nullptr; }
    // The window goes: a run it still keeps goes on without it (AbandonaRotina). Its observer
    // goes with it; the window's connections to it end there.
    void Abandona()
    {
        if (vRotina)
            AbandonaRotina(std::move(vRotina), std::exchange(vObservador, std::make_unique<TObservadorJanela>()));
    }

private:
    // declared before the run: it outlives the run's thread
    std::unique_ptr<TObservadorJanela> vObservador;
    std::unique_ptr<TRotina> vRotina;
};
