#pragma once

#include "backup/BO.Processos.h"
#include "backup/Util.ObservadorExecucao.h"
#include "store/Model.BackupExecucao.h"

#include <QString>
#include <vector>

class TSQLConnection;
class TZarvCloudBO;
class TTransferenciaBO;
struct TPlanoBackup;

// One restore run: registers the restore in the cloud, downloads the backup, deciphers and
// unpacks it, builds the database with gbak in the restore folder (a physical backup: every level
// of its chain, then nbackup), confirms the restore in the cloud, records every step and leaves
// "RESTORE_" + identifier + ".FB". It works on a connection
// of its own, reports through the observer and never raises. The execution is the one the caller
// prepared and recorded (TRestoreController::PreparaExecucao).
class TRestoreThread : public TRotinaSegundoPlano {
public:
    // pObservador is not owned and may be none.
    explicit TRestoreThread(TExecucaoRestore pExecucao, IObservadorExecucao* pObservador = nullptr);
    ~TRestoreThread() override;
    TRestoreThread(const TRestoreThread&) = delete;
    TRestoreThread& operator=(const TRestoreThread&) = delete;

    // The MD5 the cloud lists for the backup: the download must match it. Without it the size
    // is checked.
    void setMD5(const QString& pMD5) { vMD5 = pMD5; }

    // Whether the backup's file name, which comes from the cloud, is a bare file name; otherwise
    // the reason goes to pErro.
    static bool NomeArquivoValido(const QString& pNome, QString* pErro = nullptr);

    void Execute() override;

    const TExecucaoRestore& ExecRestore() const { return vExecucaoRestore; }
    bool Sucesso() const;
    const QString& Mensagem() const { return vMensagem; }
    // Full path of the restored database; empty until the run succeeded.
    const QString& ArquivoBanco() const { return vArquivoBanco; }

private:
    // Steps 1 to the cloud's confirmation; false with the reason in vErro.
    bool Restaura(TSQLConnection& pConexao, TZarvCloudBO& pNuvem, TProcessosBO& pProcessos,
                  TTransferenciaBO& pTransferencia, const TPlanoBackup* pPlano);
    // The levels of the physical backup being restored, from the plan's list in the cloud; false
    // with the reason in vErro when the chain cannot be had.
    bool CadeiaFisica(TZarvCloudBO& pNuvem, TTransferenciaBO& pTransferencia, TProgressoExecucao& pProgresso,
                      const TPlanoBackup& pPlano, std::vector<TProcessosBO::TNivelRestauracao>& pNiveis);
    // Records a failed run with the steps' own reasons and removes its intermediate files.
    void RegistraFalha(TZarvCloudBO& pNuvem, TProcessosBO& pProcessos, TTransferenciaBO& pTransferencia,
                       const TPlanoBackup* pPlano);
    void Mostra(const QString& pTexto, bool pOcupado);

    TExecucaoRestore vExecucaoRestore;
    IObservadorExecucao* vObservador;
    QString vErro;
    QString vMensagem;
    QString vArquivoBanco;
    QString vMD5;
};
