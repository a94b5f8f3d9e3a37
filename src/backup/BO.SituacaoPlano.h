#pragma once

#include "store/Model.BackupExecucao.h"
#include "store/Model.Verificacao.h"
#include "store/Store.SQLConnection.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// What a monitor needs to know of one plan.
struct TSituacaoPlano {
    int ID = 0;
    QString Descricao;
    bool Ativo = false;
    TTipoCopia TipoCopia = tcLogica;
    QString Niveis; // the level schedule of a physical plan, as stored
    std::optional<TExecucaoBackup> UltimaExecucao; // the newest one not running now (a transfer waiting for another try counts)
    bool EmExecucao = false;                       // a run of the plan is in progress
    QDateTime UltimoSucesso;                       // end of the newest run concluded in the cloud
    QDateTime ProximaExecucao;                     // invalid without a schedule, or inactive
    QDateTime FeriadoPulado;                       // the run a holiday takes away before the next one
    std::optional<TVerificacaoBackup> UltimaVerificacao;
    std::optional<int> BackupsNuvem;               // none when the cloud did not answer in time
    qint64 IdadeMaximaHoras = 0;                   // how old the last success may be
    bool Saudavel = true;                          // inactive plans always are
    QString Problema;                              // why not, in Portuguese

    // "sucesso", "falha" or "" for the last run that ended.
    QString Resultado() const;
};

// The state of every plan for a monitor: last run and success, next run (holidays marked), last
// verification, backups in the cloud, and whether it is healthy: an active plan is when its last
// run that ended succeeded and its last success is younger than the age allowed. The default age
// is twice the longest gap between the plan's scheduled runs, at least 26 hours.
class TSituacaoPlanoBO {
public:
    static constexpr qint64 cIdadeMinimaHoras = 26;
    // Raises when no connection is given.
    explicit TSituacaoPlanoBO(TSQLConnection* pConexao);

    // pIdadeMaximaHoras replaces the default age of every plan; with pPrazoNuvemMs > 0 the cloud
    // is asked for each plan's backups, every request ending within that bound (as a whole).
    std::vector<TSituacaoPlano> Planos(std::optional<qint64> pIdadeMaximaHoras, int pPrazoNuvemMs,
                                       const QDateTime& pAgora);
    // The longest gap between the plan's scheduled runs over the next two months; 0 without any.
    qint64 IntervaloAgendadoHoras(const TPlanoBackup& pPlano, bool pVerificaFeriado, const QDateTime& pAgora);

private:
    TSQLConnection& vConexao;
};
