#include "ui/UI.RotinaJanela.h"

namespace {
// Holds a run let go by its window until its final report, then frees it: the run's thread has
// made its last call by then, so the wait in the run's destructor is over at once.
class TRotinaAbandonada : public QObject {
public:
    TRotinaAbandonada(std::unique_ptr<TRotinaSegundoPlano> pRotina, std::unique_ptr<TObservadorJanela> pObservador)
        : vObservador(std::move(pObservador)), vRotina(std::move(pRotina))
    {
    }

    TObservadorJanela& Observador() const { return *vObservador; }

private:
    // declared before the run: it outlives the run's thread
    std::unique_ptr<TObservadorJanela> vObservador;
    std::unique_ptr<TRotinaSegundoPlano> vRotina;
};
} // namespace

void AbandonaRotina(std::unique_ptr<TRotinaSegundoPlano> pRotina, std::unique_ptr<TObservadorJanela> pObservador)
{
    pRotina->Para();
    // nothing the run reports from now on reaches the window
    pObservador->disconnect();
    auto* abandonada = new TRotinaAbandonada(std::move(pRotina), std::move(pObservador));
    QObject::connect(&abandonada->Observador(), &TObservadorJanela::FinalRecebido, abandonada, &QObject::deleteLater,
                     Qt::QueuedConnection);
    // a final report made before the connection finds it done already
    if (abandonada->Observador().Finalizado())
        abandonada->deleteLater();
}
