#pragma once

#include "store/DAO.Mapeado.h"
#include "store/Model.PlanoBackup.h"

class TDestinoDAO : public TDAOMapeado<TDestino> {
public:
    explicit TDestinoDAO(TSQLConnection* pConexao = nullptr);
};

class TAgendamentoDAO : public TDAOMapeado<TAgendamento> {
public:
    explicit TAgendamentoDAO(TSQLConnection* pConexao = nullptr);
    // The plan's entries, in the order they were stored.
    std::vector<TAgendamento> DoPlano(int pIDBackup);
    // The plan's valid entries of one kind, by month, day and time; an entry that cannot be
    // scheduled (see TAgendamento::Invalidez) is logged and left out.
    std::vector<TAgendamento> DoPlano(int pIDBackup, TTipoAgendamentoBkp pTipo);

    // The plan's next weekly entry as seen at pAgora: today's entries not yet past, then later
    // weekdays, then the following week (earlier weekdays and today's past ones); by weekday
    // and time within each group.
    std::optional<TAgendamento> RetornaProxAgendamentoDiario(int pIDBackup, const QDateTime& pAgora);
    // The plan's next monthly entry within pAgora's year, by month, day and time; none when
    // every entry of the year has passed.
    std::optional<TAgendamento> RetornaProxAgendamentoMensal(int pIDBackup, const QDateTime& pAgora);
    // After a holiday on weekday pDia: the first weekly entry of a later weekday, or else the
    // one of the plan's smallest other weekday.
    std::optional<TAgendamento> RetornaProxAgendamentoDiarioFeriado(int pIDBackup, int pDia);
    // After a holiday on (pMes, pDia): the first later monthly entry, or else the one of the
    // plan's smallest other day and month.
    std::optional<TAgendamento> RetornaProxAgendamentoMensalFeriado(int pIDBackup, int pMes, int pDia);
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
