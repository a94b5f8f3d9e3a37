#pragma once

#include "store/Model.BackupExecucao.h"
#include "store/Model.PlanoBackup.h"
#include "store/Store.SQLConnection.h"
#include "store/Util.EnumBackup.h"
#include "runtime/Util.Relogio.h"

#include <QDateTime>
#include <optional>

// Plan rules: the summary status of a plan's executions and its next and last runs.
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

    // Writes the plan's summary code (of the two statuses when both are set, else of its
    // executions) into the source database's PARADIV; false, logged, on failure.
    bool AtualizaStatusBackupNoBancoDeOrigem(const TPlanoBackup* pBackup, TStatusExecucao pStatusExecucaoBackup,
                                             TStatusTransferencia pStatusTransferencia, TSQLConnection* pConexaoBancoOrigem);

    // The plan's next run as seen at pAgora (times compared to the minute); holidays are passed
    // over when pVerificaFeriado. Invalid (zero) when the plan has no schedule entry.
    QDateTime RetornaDataProximoBackup(const TPlanoBackup& pBackup, bool pVerificaFeriado,
                                       const QDateTime& pAgora = TRelogio::Agora());
    // The same for the active plan with that id; invalid when there is none.
    QDateTime RetornaDataProximoBackupID(int pID, bool pVerificaFeriado, const QDateTime& pAgora = TRelogio::Agora());
    // The plan's newest fully successful execution (concluded and transferred); none when there
    // is none.
    std::optional<TExecucaoBackup> RetornaUltimoBackup(const TPlanoBackup& pBackup);
    // Its end; invalid when there is none.
    QDateTime RetornaDataUltimoBackup(const TPlanoBackup& pBackup);

    // The alert that the plan's run starts at pInicio (an hour from now unless given), sent only
    // when the plan asks for it, on a connection of its own. True when it went out.
    static bool EnviaEmailAvisoBkp(int pID, const QDateTime& pInicio = TRelogio::Agora().addSecs(3600));

private:
    bool Feriado(const QDate& pData);
    TSQLConnection& vConexao;
};
