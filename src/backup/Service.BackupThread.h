#pragma once

#include "backup/Util.ObservadorExecucao.h"
#include "store/Model.BackupExecucao.h"
#include "store/Store.SQLConnection.h"

#include <QString>
#include <memory>
#include <optional>

// One backup run of a plan: check, gbak copy (or a physical plan's nbackup level), proof restore,
// zip and .zarv, upload, cloud confirmation and registration, retention, the execution record at
// every step and the e-mail of its outcome. It works on a connection of its own (opened from the program's
// connection parameters), reports through the observer and never raises. One run at a time:
// a run refused because another one is in progress records nothing.
class TBackupThread : public TRotinaSegundoPlano {
public:
    // pObservador is not owned and may be none.
    explicit TBackupThread(TExecucaoBackup pExecucao, IObservadorExecucao* pObservador = nullptr);
    ~TBackupThread() override;
    TBackupThread(const TBackupThread&) = delete;
    TBackupThread& operator=(const TBackupThread&) = delete;

    // A new execution of the plan, started by hand or by the timetable.
    static TExecucaoBackup NovaExecucao(int pID_Backup, TTipoExecucaoBackup pTipo = ebManual);
    // The recorded execution of the plan whose transfer failed, for a run that only transfers
    // its file again; none with the reason in pErro when there is no such execution.
    static std::optional<TExecucaoBackup> ExecucaoParaTransferir(TSQLConnection& pConexao, int pID_Backup,
                                                                 int pID_Execucao, QString& pErro);

    void setApenasTransferir(bool pApenasTransferir) { vApenasTransferir = pApenasTransferir; }
    bool ApenasTransferir() const { return vApenasTransferir; }
    // The level a physical plan's run makes instead of its schedule's (lowered when its parent is
    // missing); -1, the default: the schedule's.
    void setNivel(int pNivel) { vNivel = pNivel; }

    void Execute() override;

    const TExecucaoBackup& ExecBackup() const { return vExecucaoBackup; }
    // Concluded and transferred.
    bool Sucesso() const { return !vErro; }
    const QString& Mensagem() const { return vMensagem; }
    // Only the transfer failed: the file stays for a run with ApenasTransferir.
    bool TransferirNovamente() const { return vTransferirNovamente; }
    // Not started because another run was in progress: nothing was recorded.
    bool Recusada() const { return vRecusada; }

private:
    class TExecucao;

    TExecucaoBackup vExecucaoBackup;
    IObservadorExecucao* vObservador;
    bool vApenasTransferir = false;
    int vNivel = -1;
    bool vErro = true;
    bool vTransferirNovamente = false;
    bool vRecusada = false;
    QString vMensagem;
};
