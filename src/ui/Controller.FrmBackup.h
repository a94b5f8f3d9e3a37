#pragma once

#include "store/DAO.PlanoBackup.h"
#include "store/Store.TabelaMemoria.h"

#include <optional>

class QWidget;

// What a plan card and the dashboard need besides their own widgets: the plan, the manual
// backup and restore windows, and the plan's recent activities. The data-access objects use the
// program's shared connection.
class TFrmBackupController {
public:
    TFrmBackupController();

    // The plan with that identifier; none for an identifier of 0 or less or a plan not stored.
    std::optional<TPlanoBackup> BuscaPlanoBackup(int pID);
    // Opens the manual backup window for the plan (modal); true when its run concluded.
    bool RealizaBackupManual(const TPlanoBackup& pBackup, QWidget* pPai = nullptr);
    // Opens the restore window for the plan.
    void RealizaRestore(const TPlanoBackup& pBackup, QWidget* pPai = nullptr);
    // Empties the table and fills it with at most 20 activities of the plan (ID, TIPO, OBSERVACAO,
    // DATA), on a connection of its own; false when they could not be read.
    static bool CarregaCDSAtividades(TTabelaMemoria* pCDS, int pId_Backup);

private:
    TPlanoBackupDAO vPlanoDAO;
    TAgendamentoDAO vAgendamentoDAO;
};
