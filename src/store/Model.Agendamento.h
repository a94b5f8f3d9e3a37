#pragma once

#include "store/Util.EnumBackup.h"
#include "runtime/Util.Relogio.h"

#include <QDateTime>
#include <QString>

// A schedule entry of a plan. Daily entries: Dia is the weekday (0 = Sunday); monthly entries:
// Mes is month - 1 and Dia is day - 1, 31 standing for the last day of the month.
struct TAgendamento {
    int ID = 0;
    int ID_Backup = 0;
    TTipoAgendamentoBkp Tipo = taDiario;
    int Mes = 0;
    int Dia = 0;
    QString Horario; // "hh:mm"
    bool Ativo = true;
    bool DataManual = false;
    QDateTime DataArmazenada = QDateTime(TRelogio::Hoje(), QTime(0, 0));

    // The entry's next moment as seen at pAgora: the stored date when DataManual; none (invalid)
    // for hourly entries, invalid entries and a monthly day that does not exist in its month.
    QDateTime Data(const QDateTime& pAgora) const;
    QDateTime Data() const { return Data(TRelogio::Agora()); }
    // The time of "HH:MM" (or "H:MM"); invalid when it cannot be read.
    QTime Hora() const;
    // Why the entry cannot be scheduled (type, time, weekday, month or day out of range);
    // empty when it can.
    QString Invalidez() const;
};
