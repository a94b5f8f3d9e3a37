/*
 * Gathers one status record per plan, in ID order, for a monitor. Planos first fills every record
 * from the local database and the schedule rules, judging active plans on the way, and only then,
 * if given a time limit, makes a second pass to add the cloud's backup counts.
 * IntervaloAgendadoHoras supplies the default age limit by walking the plan's future runs.
 * Schedules and ages are measured from the caller's pAgora, so all plans are judged at the same
 * moment.
 */
#include "backup/BO.SituacaoPlano.h"

#include "backup/BO.Backup.h"
#include "cloud/BO.ZarvCloud.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.HttpCliente.h"
#include "runtime/Util.Log.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "store/DAO.Verificacao.h"
#include "store/Util.SessaoBkp.h"

namespace {
// Days ahead in which a run may open a gap; the run that closes it may fall later.
constexpr int cDiasIntervalo = 62;
// Bounds the work per plan. Hourly runs would need 1488 steps for 62 days, so their walk ends
// after 500, about 20 days ahead.
constexpr int cMaximoPassos = 500;
// a success dated later than this past now is no success to trust (a wrong clock or record)
constexpr int cToleranciaRelogioS = 300;

// The member is a reference, so a null pointer has to be caught before it is bound.
TSQLConnection& Exige(TSQLConnection* pConexao)
{
    if (!pConexao)
        throw Exception(QStringLiteral("É necessário fornecer uma conexão com o banco de dados."));
    return *pConexao;
}
} // namespace

QString TSituacaoPlano::Resultado() const
{
    if (!UltimaExecucao)
        return {};
    // Both states must be concluded: a run whose copy was made but whose transfer failed counts as
    // "falha".
    return UltimaExecucao->Status == seConcluido && UltimaExecucao->Status_Transf == stConcluido ? QStringLiteral("sucesso")
                                                                                                  : QStringLiteral("falha");
}

TSituacaoPlanoBO::TSituacaoPlanoBO(TSQLConnection* pConexao) : vConexao(Exige(pConexao)) {}

qint64 TSituacaoPlanoBO::IntervaloAgendadoHoras(const TPlanoBackup& pPlano, bool pVerificaFeriado, const QDateTime& pAgora)
{
    TBackupBO regras(&vConexao);
    const QDateTime fim = pAgora.addDays(cDiasIntervalo);
    // The walk starts at the first run found from pAgora; the wait until that run is not counted
    // as a gap.
    QDateTime anterior = regras.RetornaDataProximoBackup(pPlano, pVerificaFeriado, pAgora);
    qint64 maior = 0;
    for (int passo = 0; anterior.isValid() && anterior < fim && passo < cMaximoPassos; ++passo) {
        // Searching from a minute later moves past the run just found.
        const QDateTime seguinte = regras.RetornaDataProximoBackup(pPlano, pVerificaFeriado, anterior.addSecs(60));
        // Without a later date there is no gap to measure, and a date that does not advance would
        // repeat the same step. A plan with a single run ahead therefore yields 0.
        if (!seguinte.isValid() || seguinte <= anterior)
            break;
        maior = std::max(maior, anterior.secsTo(seguinte));
        anterior = seguinte;
    }
    // Rounds up to whole hours: 86400 seconds give 24, 86401 give 25, and 0 stays 0.
    return (maior + 3599) / 3600;
}

std::vector<TSituacaoPlano> TSituacaoPlanoBO::Planos(std::optional<qint64> pIdadeMaximaHoras, int pPrazoNuvemMs,
                                                     const QDateTime& pAgora)
{
    const bool verificaFeriado = !TSessaoBkp::get().getConfiguracoes(vConexao).PermiteBkpFeriado;
    TBackupBO regras(&vConexao);
    TExecucaoBackupDAO execucoes(&vConexao);
    TVerificacaoBackupDAO verificacoes(&vConexao);
    std::vector<TSituacaoPlano> situacoes;
    // The always-true condition is there to carry the ORDER BY. A query that returns no value is
    // treated as an empty list, giving an empty result.
    for (const auto& plano : TPlanoBackupDAO(&vConexao).RetornaLista(" 1 = 1 ORDER BY ID").value_or(TPlanoBackupDAO::TLista{})) {
        TSituacaoPlano situacao;
        situacao.ID = plano.ID;
        situacao.Descricao = plano.Descricao;
        situacao.Ativo = plano.Ativo;
        situacao.TipoCopia = plano.TipoCopia;
        situacao.Niveis = plano.Niveis;
        // Runs in progress are left out, so a running plan still shows how its previous run ended.
        // The ID decides between runs with the same start.
        const auto ultimas = execucoes.RetornaListaFirst(
            {QStringLiteral(" ID_BACKUP = ? AND EM_EXECUCAO IS NULL ORDER BY DATA_INICIO DESC, ID DESC"), {plano.ID}},
            1);
        if (ultimas)
            situacao.UltimaExecucao = ultimas->front();
        situacao.EmExecucao = execucoes.RetornaValor(QStringLiteral("COUNT(*) AS QTD"),
                                                     {QStringLiteral(" ID_BACKUP = ? AND EM_EXECUCAO = 'S'"), {plano.ID}})
                                  .AsInteger()
            > 0;
        situacao.UltimoSucesso = regras.RetornaDataUltimoBackup(plano);
        if (plano.Ativo) {
            situacao.ProximaExecucao = regras.RetornaDataProximoBackup(plano, verificaFeriado, pAgora);
            // The next run is worked out again as if holidays did not count. For a daily 22:00
            // plan asked at 10:00 on a holiday, this gives today at 22:00 while ProximaExecucao is
            // tomorrow, so today's run is the one skipped.
            const QDateTime semFeriados = regras.RetornaDataProximoBackup(plano, false, pAgora);
            if (verificaFeriado && semFeriados.isValid() && semFeriados != situacao.ProximaExecucao)
                situacao.FeriadoPulado = semFeriados;
        }
        situacao.UltimaVerificacao = verificacoes.Ultima(plano.ID);
        // A 24-hour gap allows 48 hours; a 12-hour gap gives 24, raised to 26, as does a plan with
        // no gap at all.
        situacao.IdadeMaximaHoras = pIdadeMaximaHoras.value_or(
            std::max(cIdadeMinimaHoras, 2 * IntervaloAgendadoHoras(plano, verificaFeriado, pAgora)));
        // The first reason that applies is kept. The future-date test precedes the age test
        // because a future success has a negative age and would pass as recent; up to 300 seconds
        // ahead is tolerated. An age exactly at the limit is still healthy. Inactive plans skip
        // this and keep the default of healthy.
        if (plano.Ativo) {
            if (!situacao.UltimaExecucao)
                situacao.Problema = QStringLiteral("O plano nunca terminou um backup.");
            else if (situacao.Resultado() != QLatin1String("sucesso"))
                situacao.Problema = QStringLiteral("O último backup falhou: ") + situacao.UltimaExecucao->Observacao.trimmed();
            else if (situacao.UltimoSucesso.isValid() && situacao.UltimoSucesso > pAgora.addSecs(cToleranciaRelogioS))
                situacao.Problema = QStringLiteral("O último backup concluído tem data no futuro (%1): confira o relógio deste "
                                                   "computador.")
                                        .arg(situacao.UltimoSucesso.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
            else if (!situacao.UltimoSucesso.isValid()
                     || situacao.UltimoSucesso.secsTo(pAgora) > situacao.IdadeMaximaHoras * 3600)
                situacao.Problema = QStringLiteral("O último backup concluído tem mais de %1 horas.").arg(situacao.IdadeMaximaHoras);
            situacao.Saudavel = situacao.Problema.isEmpty();
        }
        situacoes.push_back(std::move(situacao));
    }
    // Runs after all local results are complete, so a slow cloud can cost only the counts, which
    // play no part in Saudavel.
    if (pPrazoNuvemMs > 0) {
        // the cloud's answer never holds the monitor longer than the bound
        const TPrazoHttp prazo(pPrazoNuvemMs);
        TZarvCloudBO nuvem(&vConexao);
        TPlanoBackupDAO planos(&vConexao);
        for (auto& situacao : situacoes) {
            // Once the time is used up, the remaining plans keep BackupsNuvem without a value.
            if (TPrazoHttp::Restante().value_or(0) <= 0)
                break;
            try {
                // The plan is read again because the status record does not carry the company and
                // unique ID that the cloud query needs.
                const auto plano = planos.Retorna({QStringLiteral(" ID = ?"), {situacao.ID}});
                const auto lista = plano ? nuvem.RetornaListaBackup(plano->EmpresaID, plano->UniqueID) : nullptr;
                // No list leaves the count unset, which differs from 0, an answer with no backups.
                if (lista)
                    situacao.BackupsNuvem = static_cast<int>(lista->backups.size());
            } catch (const std::exception& e) {
                // A failure is logged for this plan alone and the loop goes on to the next.
                Log().Alerta(this, QStringLiteral("A nuvem não informou os backups do plano %1: %2").arg(situacao.ID).arg(MensagemExcecao(e)));
            }
        }
    }
    return situacoes;
}
