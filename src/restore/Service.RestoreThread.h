#pragma once

#include "backup/Util.ObservadorExecucao.h"
#include "store/Model.BackupExecucao.h"

#include <QString>
#include <thread>

// One restore run: registers the restore in the cloud, downloads the backup, deciphers and
// unpacks it, builds the database with gbak in the restore folder, confirms the restore in the
// cloud, records every step and leaves "RESTORE_" + identifier + ".FB". It works on a connection
// of its own, reports through the observer and never raises. The execution is the one the caller
// prepared and recorded (TRestoreController::PreparaExecucao).
class TRestoreThread {
public:
    // pObservador is not owned and may be none.
    explicit TRestoreThread(TExecucaoRestore pExecucao, IObservadorExecucao* pObservador = nullptr);
    ~TRestoreThread();
    TRestoreThread(const TRestoreThread&) = delete;
    TRestoreThread& operator=(const TRestoreThread&) = delete;

    // The whole run on the calling thread.
    void Execute();
    // The run on a worker thread of its own; Aguarda waits for its end.
    void Inicia();
    void Aguarda();

    const TExecucaoRestore& ExecRestore() const { return vExecucaoRestore; }
    bool Sucesso() const;
    const QString& Mensagem() const { return vMensagem; }
    // Full path of the restored database; empty until the run succeeded.
    const QString& ArquivoBanco() const { return vArquivoBanco; }

private:
    TExecucaoRestore vExecucaoRestore;
    IObservadorExecucao* vObservador;
    QString vErro;
    QString vMensagem;
    QString vArquivoBanco;
    std::thread vThread;
};
