#pragma once

#include "platform/Platform.ProcessList.h"
#include "store/DAO.Mapeado.h"
#include "store/Model.BackupExecucao.h"
#include "store/Model.Atividade.h"

#include <QStringList>

// A record without an owner is owned from now on by this process (host, number and start), as
// the sweep of interrupted runs reads it.
template <class T>
void AssumeDono(T& pRegistro)
{
    if (pRegistro.PID_Processo > 0)
        return;
    const TIdentidadeProcesso dono = TProcessoDono::Atual();
    pRegistro.PID_Processo = static_cast<int>(dono.PID);
    pRegistro.Host_Processo = dono.Host;
    pRegistro.Inicio_Processo = dono.Inicio;
}

// Inside the caller's transaction: holds the plan's row until it ends. Runs of one plan (backup,
// restore, verification) that take their marks at once meet here: the second waits for the
// first, and the database then refuses it (the row changed under it), or, coming later, it sees
// the first's mark.
void TravaPlano(TSQLConnection& pConexao, int pID_Backup);

class TExecucaoBackupDAO : public TDAOMapeado<TExecucaoBackup> {
public:
    explicit TExecucaoBackupDAO(TSQLConnection* pConexao = nullptr);

    using TDAOMapeado::Insere;
    // A new record is owned by this process.
    bool Insere(TExecucaoBackup& pObjeto, const QString& pRetorno = {}) override;
    // Inserts a run's record as the one backup in progress. False, with nothing written and the
    // reason in MotivoRecusa, when another record already is, or is being written by another
    // connection (the unique key of EM_EXECUCAO decides, whatever the isolation of either
    // transaction), or when a restore or a verification of the plan is under way (the plan's row
    // decides).
    bool InsereEmExecucao(TExecucaoBackup& pObjeto);
    // Takes a recorded execution whose transfer failed up again as the one in progress (its
    // transfer tried again), owned by this process; false as above (a restore or a verification
    // of the plan under way included), and when the execution no longer waits for a transfer
    // (another run took it up, or it ended otherwise).
    bool AtualizaEmExecucao(TExecucaoBackup& pObjeto);
    // Some run, of any process, holds the mark of the run in progress.
    bool ExisteEmExecucao();
    const QString& MotivoRecusa() const { return vMotivoRecusa; }
    bool PossuiExecucoes(int pID_Backup);
    // The first pFirst records matching; none when there is none. Failures are logged, not raised.
    std::optional<TLista> RetornaListaFirst(const TCondicao& pCondicao, int pFirst);
    // Total, complete (concluded and transferred), failed, manual and still going (queued or
    // running) records of the plan, as texts; empty when the plan has none.
    QStringList RetornaNumerosExecucoes(int pID_Backup);
    // Writes the plan's summary status into the source database's PARADIV.
    bool AtualizaStatusBackupNoBancoDeOrigem(int pStatusBackup, TSQLConnection& pConexaoBancoOrigem);

private:
    QString vMotivoRecusa;
};

class TExecucaoRestoreDAO : public TDAOMapeado<TExecucaoRestore> {
public:
    explicit TExecucaoRestoreDAO(TSQLConnection* pConexao = nullptr);
    using TDAOMapeado::Insere;
    // A new record is owned by this process.
    bool Insere(TExecucaoRestore& pObjeto, const QString& pRetorno = {}) override;
    // Inserts a restore's record as in progress. False, with nothing written and the reason in
    // MotivoRecusa, while a backup runs or another restore or a verification of the plan is under
    // way; of two runs of one plan written at once the database lets one through (the plan's row
    // decides).
    bool InsereEmExecucao(TExecucaoRestore& pObjeto);
    // A restore of the plan is queued or running.
    bool EmAndamento(int pID_Backup);
    const QString& MotivoRecusa() const { return vMotivoRecusa; }

private:
    QString vMotivoRecusa;
};

class TAtividadeDAO : public TDAOMapeado<TAtividadeModel> {
public:
    static constexpr int cTamanhoObservacao = 500;
    explicit TAtividadeDAO(TSQLConnection* pConexao = nullptr);
    using TDAOMapeado::Insere;
    // Details longer than 500 characters are cut (the whole text goes to the log).
    bool Insere(TAtividadeModel& pObjeto, const QString& pRetorno = {}) override;
    // The first pQuantidade matching rows when pQuantidade is 1 or more.
    std::optional<TLista> RetornaLista(const TCondicao& pCondicao, int pQuantidade);
};
