#pragma once

#include <QObject>
#include <QTimer>

// Raises OnIdle while no keyboard or mouse input reached the program for more than IdleTime
// seconds. Input is seen by an application-wide event filter; time is counted on the program's
// monotonic clock, so a change of the date and time neither ends nor lengthens a session.
// Polls once a second while enabled with an idle time above 0.
class TIdleTimer : public QObject {
    Q_OBJECT
public:
    explicit TIdleTimer(QObject* pPai = nullptr);

    bool Enabled() const { return vEnabled; }
    void setEnabled(bool pEnabled);
    qint64 IdleTime() const { return vIdleTime; }
    void setIdleTime(qint64 pSegundos);
    // Whole seconds since the last input.
    qint64 SegundosOcioso() const;
    // The poll, also for tests that move the clock.
    void Verifica();

signals:
    void OnIdle();

protected:
    bool eventFilter(QObject* pObjeto, QEvent* pEvento) override;

private:
    void Reprograma();

    bool vEnabled = false;
    qint64 vIdleTime = 60;
    qint64 vUltimaEntradaMs;
    QTimer vTimer;
};
