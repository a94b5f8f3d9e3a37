/*
 * Drives the timetable and the update check from one single-shot timer. Each Verifica that does
 * not quit sets the timer again as its last step, so the length of a run never piles up further
 * looks.
 */
#include "service/Service.VelmorSalvexService.h"

#include "platform/Platform.ApplicationFolder.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"

#include <QCoreApplication>
#include <algorithm>

// The update's look ends on its own thread, and a QTimer may only be started from the thread it
// lives in, so the wake-up is queued to this object.
TVelmorSalvexService::TVelmorSalvexService(QObject* pPai)
    : QObject(pPai),
      vAtualizacao(TApplicationFolder::Executavel(),
                   [this] { QMetaObject::invokeMethod(this, [this] { vTimer.start(0); }, Qt::QueuedConnection); })
{
    vTimer.setSingleShot(true);
    connect(&vTimer, &QTimer::timeout, this, &TVelmorSalvexService::Verifica);
}

void TVelmorSalvexService::Inicia()
{
    if (const int encerradas = vAgendador.EncerraInterrompidas())
        Log().Alerta(this, QStringLiteral("%1 execução(ões) interrompida(s) encerrada(s) como falha.").arg(encerradas));
    vTimer.start(0);
}

void TVelmorSalvexService::Verifica()
{
    // an update handed over stops the service soon: no run is started meanwhile
    if (vAtualizacao.Verifica()) {
        // Should the stop not come, the loop goes on after this pause.
        vTimer.start(TAgendadorServico::cSegundosReleitura * 1000);
        return;
    }
    const QDateTime proxima = vAgendador.Verifica();
    if (TInterrupcao::Solicitada()) {
        QCoreApplication::quit();
        return;
    }
    // A moment already past gives 0; one ten minutes away is cut from 600000 to 30000 ms.
    const qint64 espera = std::clamp<qint64>(TRelogio::Agora().msecsTo(proxima), 0,
                                             qint64{TAgendadorServico::cSegundosReleitura} * 1000);
    vTimer.start(static_cast<int>(espera));
}
