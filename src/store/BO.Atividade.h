#pragma once

#include "store/DAO.Execucao.h"
#include "store/Util.EnumBackup.h"

// The activity trail of the plans: each step's start, end or failure.
class TAtividadeBO {
public:
    // Raises when no connection is given.
    explicit TAtividadeBO(TSQLConnection* pConexao);

    // Inserts one record stamped with the current moment; failures raise.
    bool RegistraAtividade(int pID_Backup, TStatusExecucao pStatus, TTipoAcao pAcao, const QString& pObservacao);
    // At most pQuantidade records of the plan (all when below 1); none when there is none.
    std::optional<TAtividadeDAO::TLista> RetornaAtividades(int pBackupID, int pQuantidade);
    // The filtered history, newest first. A start later than the end filters from the start on.
    std::optional<TAtividadeDAO::TLista> RetornaAtividades(int pBackupID, const QDate& pDataIni, const QDate& pDataFim,
                                                          TStatusExecucao pTipoLog, TTipoAcao pAcao);
    static QString RetornaTipoAtividade(int pTipo);

private:
    static TSQLConnection* Exige(TSQLConnection* pConexao);
    TAtividadeDAO vAtividadeDAO;
};
