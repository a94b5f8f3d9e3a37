#pragma once

#include <QDate>
#include <QDateTime>

// Where the time comes from. The system's clock unless a test puts its own in place.
class IRelogio {
public:
    virtual ~IRelogio() = default;
    virtual QDateTime Agora() const = 0;
};

// The one clock every unit reads.
class TRelogio {
public:
    static QDateTime Agora();
    static QDate Hoje() { return Agora().date(); }
    // Not owned; none restores the system's clock.
    static void Define(const IRelogio* pRelogio);
};
