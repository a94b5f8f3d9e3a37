#pragma once

#include "runtime/Util.Relogio.h"

#include <QMutex>

// A clock that stands where the test puts it; in place while the object lives.
class TRelogioTeste : public IRelogio {
public:
    explicit TRelogioTeste(const QDateTime& pAgora) : vAgora(pAgora) { TRelogio::Define(this); }
    ~TRelogioTeste() override { TRelogio::Define(nullptr); }
    TRelogioTeste(const TRelogioTeste&) = delete;
    TRelogioTeste& operator=(const TRelogioTeste&) = delete;

    void Define(const QDateTime& pAgora)
    {
        QMutexLocker trava(&vTrava);
        vAgora = pAgora;
    }
    QDateTime Agora() const override
    {
        QMutexLocker trava(&vTrava);
        return vAgora;
    }

private:
    mutable QMutex vTrava;
    QDateTime vAgora;
};
