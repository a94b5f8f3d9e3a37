#pragma once

#include <QDate>
#include <QDateTime>

// Where the time comes from. The system's clock unless a test puts its own in place.
class IRelogio {
public:
    virtual ~IRelogio() = default;
    virtual QDateTime Agora() const = 0;
    // Milliseconds on a clock that only moves forward, whatever is done to the date and time.
    virtual qint64 DecorridoMs() const = 0;
};

// The one clock every unit reads.
class TRelogio {
public:
    static QDateTime Agora();
    static QDate Hoje() { return Agora().date(); }
    // For lengths of time (how long without input): a change of the date and time moves it not.
    static qint64 DecorridoMs();
    // Not owned; none restores the system's clock.
    static void Define(const IRelogio* pRelogio);
};
