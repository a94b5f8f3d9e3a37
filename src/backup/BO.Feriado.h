#pragma once

#include "store/Store.SQLConnection.h"
#include "runtime/Util.Relogio.h"

#include <QDate>

class TFeriadoBO {
public:
    explicit TFeriadoBO(TSQLConnection& pConexao) : vConexao(pConexao) {}
    // A holiday is registered on that date; raises when it cannot be read.
    bool VerificaFeriado(const QDate& pData);
    // Once a year: fetches the national holidays, stores them, and only then marks the year.
    // Failures are logged; the year stays unmarked, so the next chance tries again.
    void AtualizaFeriadosNacionais(const QDate& pHoje = TRelogio::Hoje());

private:
    TSQLConnection& vConexao;
};
