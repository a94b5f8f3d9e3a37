#pragma once

#include <QString>

// One row of the settings table.
struct TConfiguracoes {
    QString Nome;
    QString Valor;
};
