#pragma once

#include "backup/Util.ObservadorExecucao.h"
#include "store/Model.Verificacao.h"

#include <QString>

// Proves a backup kept in the cloud by restoring it: download, MD5, decipher, unzip and gbak into
// a scratch database of the working folder, whose records of each table must be those gbak
// counted in the copy when the backup was made (a physical backup: its chain restored with nbackup,
// checked by gfix and its tables counted, against what its run counted). Each verification is recorded, with its outcome
// and reason, and in the plan's activities; a failed one sends the failure e-mail. The scratch
// database never stays. Its open record holds the plan as a restore's does: never beside a
// backup, a restore or another verification of the same plan; other plans are not held.
class TVerificacaoBackupService {
public:
    // pID_Backup_Cloud: the cloud's number of the backup; 0 for the plan's newest. pObservador is
    // not owned and may be none.
    explicit TVerificacaoBackupService(int pID_Backup, qint64 pID_Backup_Cloud = 0, IObservadorExecucao* pObservador = nullptr);

    // Verifies; never raises. False when it failed or could not start (Recusada).
    bool Executa();

    // It did not start (a backup, restore or other verification of the plan under way, no backup in
    // the cloud, the cloud out of reach): nothing was recorded.
    bool Recusada() const { return vRecusada; }
    const TVerificacaoBackup& Verificacao() const { return vVerificacao; }
    const QString& Mensagem() const { return vMensagem; }

private:
    bool Recusa(const QString& pMotivo);

    int vID_Backup;
    qint64 vID_Backup_Cloud;
    IObservadorExecucao* vObservador;
    TVerificacaoBackup vVerificacao;
    bool vRecusada = false;
    QString vMensagem;
};
