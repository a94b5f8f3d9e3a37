#pragma once

#include <QDate>
#include <QString>
#include <vector>

struct TFeriado {
    int ID = 0;
    QString Nome;
    QDate Data;

    TFeriado() = default;
    TFeriado(QString pNome, QDate pData) : Nome(std::move(pNome)), Data(pData) {}
};

// A national holiday as the holiday service sends it.
struct TFeriadoNacional {
    QString Date; // ISO 8601
    QString Name;
    QString Tipo;
};
using TFeriadoNacionalList = std::vector<TFeriadoNacional>;
