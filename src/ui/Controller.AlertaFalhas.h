#pragma once

#include "store/Model.BackupExecucao.h"

class TSQLConnection;

// What the acknowledgement of a plan's failures leaves behind: an activity of the plan, the
// setting that stops the alerts, and a line in the cloud's log.
class TAlertaFalhasController {
public:
    // The record (never stored) that tells of the acknowledgement by the user, for the plan.
    static TExecucaoBackup Ciencia(int pIdBackup, const QString& pUsuario);
    // Records the plan's activity and sets CIENCIAFALHA to "1", both or neither, then in the
    // session too. Raises when they cannot be stored.
    static void RegistraCiencia(const TExecucaoBackup& pCiencia, TSQLConnection& pConexao);
    // Sends the record to the cloud's log on a connection of its own, on any thread; a failure
    // is logged, never raised. Waits as long as the cloud takes.
    static void RegistraCienciaNuvem(const TExecucaoBackup& pCiencia);
};
