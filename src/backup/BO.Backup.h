#pragma once

#include "Model.PlanoBackup.h"
#include "Store.SQLConnection.h"
#include "Util.EnumBackup.h"

// Plan rules: the summary status of a plan's executions.
class TBackupBO {
public:
    // Raises when no connection is given.
    explicit TBackupBO(TSQLConnection* pConexao);

    // 1 concluded, 2 failed, 3 waiting for transfer, 4 transferring, 5 queued, 6 running.
    static int ConverteStatusBackupEmStatusResumidoBackup(TStatusExecucao pStatusExecucaoBackup,
                                                          TStatusTransferencia pStatusTransferencia);
    // The code of the newest execution still queued or running, else of the newest one;
    // 0 when the plan has none.
    int RetornaStatusBackup(int pID_Backup);
    int RetornaStatusBackup(const TPlanoBackup* pBackup) { return pBackup ? RetornaStatusBackup(pBackup->ID) : 0; }

private:
    TSQLConnection& vConexao;
};
