#pragma once

#include "service/Service.Agendador.h"
#include "service/Service.AtualizacaoServico.h"

#include <QObject>
#include <QTimer>

// The companion daemon's loop: it sleeps until the timetable's next moment (at most the re-read
// interval) and looks again. Runs go on the loop's own thread, one after another; between them
// it looks for a newer version of the program when one is due.
class TVelmorSalvexService : public QObject {
    Q_OBJECT
public:
    explicit TVelmorSalvexService(QObject* pPai = nullptr);

    // Ends the interrupted runs of this computer and takes the first look at once.
    void Inicia();

private:
    void Verifica();

    TAgendadorServico vAgendador;
    QTimer vTimer;
    // after the timer: its look, which wakes the loop, ends while the timer is still there
    TAtualizacaoServico vAtualizacao;
};
