#pragma once

#include "store/Store.TabelaMemoria.h"

// Data loading of the main window's pages.
class TPrincipalController {
public:
    TPrincipalController();

    // Empties the table and fills it with one row per stored plan (ID, DESCRICAO, ATIVO), in the
    // store's order; only active plans with pSomenteAtivos. False when the plans could not be read.
    bool CarregaCdsBackups(TTabelaMemoria& pCDSBackup, bool pSomenteAtivos);
};
