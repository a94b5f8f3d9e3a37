#pragma once

#include <QDateTime>
#include <QString>

// One step of a plan's activity trail, as the operator reads it.
struct TAtividadeModel {
    int Id = -1;
    int Id_Backup = 0;
    int Tipo = 0;    // ordinal of the step's TStatusExecucao
    QString Acao;    // display text of the TTipoAcao
    QDateTime Data_Hora;
    QString Observacao;
};
