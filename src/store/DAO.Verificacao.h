#pragma once

#include "store/DAO.Mapeado.h"
#include "store/Model.Verificacao.h"

#include <map>
#include <optional>

class TContagemTabelaDAO : public TDAOMapeado<TContagemTabela> {
public:
    explicit TContagemTabelaDAO(TSQLConnection* pConexao = nullptr);
    // Replaces the counts of the execution with pRegistros (table → records), in one transaction.
    void Grava(int pID_Execucao, const std::map<QString, qint64>& pRegistros);
    // The counts of the execution; empty when none were recorded.
    std::map<QString, qint64> Registros(int pID_Execucao);
};

// A verification holds its plan from its record's insertion until its end is recorded, as a
// restore does: the record, open and owned by its process, is the mark.
class TVerificacaoBackupDAO : public TDAOMapeado<TVerificacaoBackup> {
public:
    explicit TVerificacaoBackupDAO(TSQLConnection* pConexao = nullptr);
    // Why a backup, a restore or another verification of the plan is refused while one runs.
    static const QString& TextoEmAndamento();
    // The plan's newest verification, running or ended.
    std::optional<TVerificacaoBackup> Ultima(int pID_Backup);
    // A verification of the plan is running (its record is open).
    bool EmAndamento(int pID_Backup);
    // Inserts the verification's record, open and owned by this process. False, with nothing
    // written and the reason in MotivoRecusa, while a backup, a restore or another verification
    // of the plan is under way; of two runs of one plan written at once the database lets one
    // through (the plan's row decides).
    bool InsereEmExecucao(TVerificacaoBackup& pObjeto);
    const QString& MotivoRecusa() const { return vMotivoRecusa; }

private:
    QString vMotivoRecusa;
};
