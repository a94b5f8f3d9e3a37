#pragma once

#include "runtime/Util.Relogio.h"

#include <QMutex>
#include <algorithm>
#include <atomic>

// A clock that stands where the test puts it; in place while the object lives. Moving it forward
// is time passing (the monotonic count follows); Salta changes the date and time alone, as an
// operator or a time service does.
class TRelogioTeste : public IRelogio {
public:
    explicit TRelogioTeste(const QDateTime& pAgora) : vAgora(pAgora) { TRelogio::Define(this); }
    ~TRelogioTeste() override { TRelogio::Define(nullptr); }
    TRelogioTeste(const TRelogioTeste&) = delete;
    TRelogioTeste& operator=(const TRelogioTeste&) = delete;

    void Define(const QDateTime& pAgora)
    {
        QMutexLocker trava(&vTrava);
        vDecorridoMs += std::max<qint64>(0, vAgora.msecsTo(pAgora));
        vAgora = pAgora;
    }
    void Salta(const QDateTime& pAgora)
    {
        QMutexLocker trava(&vTrava);
        vAgora = pAgora;
    }
    qint64 DecorridoMs() const override
    {
        QMutexLocker trava(&vTrava);
        return vDecorridoMs;
    }
    QDateTime Agora() const override
    {
        QMutexLocker trava(&vTrava);
        return vAgora;
    }

private:
    mutable QMutex vTrava;
    QDateTime vAgora;
    qint64 vDecorridoMs = 0;
};

// A clock that moves pPassoMs forward each time it is read: work that measures its own length
// sees time pass however fast it runs here. In place while the object lives.
class TRelogioAndando : public IRelogio {
public:
    TRelogioAndando(const QDateTime& pInicio, qint64 pPassoMs) : vInicio(pInicio), vPassoMs(pPassoMs)
    {
        TRelogio::Define(this);
    }
    ~TRelogioAndando() override { TRelogio::Define(nullptr); }
    TRelogioAndando(const TRelogioAndando&) = delete;
    TRelogioAndando& operator=(const TRelogioAndando&) = delete;

    QDateTime Agora() const override { return vInicio.addMSecs(DecorridoMs()); }
    qint64 DecorridoMs() const override { return vLeituras.fetch_add(1) * vPassoMs; }

private:
    const QDateTime vInicio;
    const qint64 vPassoMs;
    mutable std::atomic<qint64> vLeituras{0};
};
