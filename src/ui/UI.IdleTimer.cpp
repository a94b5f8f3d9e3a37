/*
 * Watches the application's input events and signals when none has come for longer than the limit.
 * The event filter only stamps the time of the last input; a timer compares that stamp with the
 * clock, so frequent mouse moves cost little.
 */
#include "ui/UI.IdleTimer.h"

#include "runtime/Util.Relogio.h"

#include <QCoreApplication>
#include <QEvent>

TIdleTimer::TIdleTimer(QObject* pPai) : QObject(pPai), vUltimaEntradaMs(TRelogio::DecorridoMs())
{
    vTimer.setInterval(1000);
    connect(&vTimer, &QTimer::timeout, this, &TIdleTimer::Verifica);
    QCoreApplication::instance()->installEventFilter(this);
}

void TIdleTimer::setEnabled(bool pEnabled)
{
    vEnabled = pEnabled;
    // Enabling starts the count afresh, even if it was already enabled; changing the limit does
    // not.
    if (pEnabled)
        vUltimaEntradaMs = TRelogio::DecorridoMs();
    Reprograma();
}

void TIdleTimer::setIdleTime(qint64 pSegundos)
{
    vIdleTime = pSegundos;
    Reprograma();
}

void TIdleTimer::Reprograma()
{
    if (vEnabled && vIdleTime > 0)
        vTimer.start();
    else
        vTimer.stop();
}

qint64 TIdleTimer::SegundosOcioso() const
{
    return (TRelogio::DecorridoMs() - vUltimaEntradaMs) / 1000;
}

void TIdleTimer::Verifica()
{
    // Whole seconds are compared strictly: with a limit of 60, 60,900 ms gives 60 and stays quiet,
    // 61,000 ms raises. It is raised again at each poll until input comes.
    if (vEnabled && vIdleTime > 0 && SegundosOcioso() > vIdleTime)
        emit OnIdle();
}

bool TIdleTimer::eventFilter(QObject* pObjeto, QEvent* pEvento)
{
    switch (pEvento->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        vUltimaEntradaMs = TRelogio::DecorridoMs();
        break;
    default:
        break;
    }
    return QObject::eventFilter(pObjeto, pEvento);
}
