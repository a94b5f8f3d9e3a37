#pragma once

#include "DAO.Mapeado.h"
#include "Model.PlanoBackup.h"

class TDestinoDAO : public TDAOMapeado<TDestino> {
public:
    explicit TDestinoDAO(TSQLConnection* pConexao = nullptr);
};

class TAgendamentoDAO : public TDAOMapeado<TAgendamento> {
public:
    explicit TAgendamentoDAO(TSQLConnection* pConexao = nullptr);
    // The plan's entries, in the order they were stored.
    std::vector<TAgendamento> DoPlano(int pIDBackup);
};

class TPlanoBackupDAO : public TDAOMapeado<TPlanoBackup> {
public:
    explicit TPlanoBackupDAO(TSQLConnection* pConexao = nullptr);

    // The plan's destinations with their positions; empty when it has none.
    std::vector<TDestino> BuscaDestinos(int pID);
    // Replaces the plan's links with its Destinos, in list order.
    bool GravaRelacaoDestinos(const TPlanoBackup& pObjeto);
    // Another active plan already backs up this source (exact text and case).
    bool OrigemJaCadastrada(const QString& pArquivoBanco, int pIdBackup);
    QString RetornaDescricao(int pID);
};
