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

class TVerificacaoBackupDAO : public TDAOMapeado<TVerificacaoBackup> {
public:
    explicit TVerificacaoBackupDAO(TSQLConnection* pConexao = nullptr);
    // The plan's newest verification, running or ended.
    std::optional<TVerificacaoBackup> Ultima(int pID_Backup);
    // Ends as failed, at pAgora, every verification still open: its process is gone.
    void EncerraInterrompidas(const QDateTime& pAgora);
};
