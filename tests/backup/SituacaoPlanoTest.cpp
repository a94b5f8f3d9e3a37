/*
 * Fills a test database with five plans of different histories and checks what TSituacaoPlanoBO
 * reports of them at one fixed moment, then what TMetricasPlanos writes from such a report.
 * Reports are matched to the case table by index, so the plans are created in table order and the
 * later checks address them by position. A holiday is inserted late in the test, so the first
 * reports are taken without it and the last one with it.
 */
#include "backup/BO.SituacaoPlano.h"
#include "backup/Util.MetricasPlanos.h"
#include "BancoTeste.h"
#include "PlanosTeste.h"
#include "store/DAO.Cadastros.h"
#include "store/DAO.Execucao.h"
#include "store/Util.SessaoBkp.h"

#include <gtest/gtest.h>
#include <functional>

namespace {
// Passed to the report in place of the real clock, so ages and next runs do not depend on when the
// test runs.
const QDateTime cAgora(QDate(2026, 12, 16), QTime(12, 0)); // a Wednesday

// An ended execution of the plan, started at pInicio and lasting ten minutes.
void Termina(TSQLConnection& pConexao, int pPlano, const QDateTime& pInicio, TStatusExecucao pStatus,
             TStatusTransferencia pTransf, const QString& pObservacao = {})
{
    TExecucaoBackup execucao;
    execucao.ID_Backup = pPlano;
    execucao.Inicio = pInicio;
    // The end is 600 seconds after the start; the check on UltimoSucesso below relies on this gap
    // to tell the two moments apart.
    execucao.Conclusao = pInicio.addSecs(600);
    execucao.Status = pStatus;
    execucao.Status_Transf = pTransf;
    execucao.Observacao = pObservacao;
    // The uploaded bytes in the metrics come from this figure: 2048 * 1024 = 2097152.
    execucao.Tamanho_Arquivo = 2048;
    TExecucaoBackupDAO(&pConexao).Insere(execucao);
}
} // namespace

// The histories a monitor meets, each with what status says of it.
TEST(SituacaoPlano, EachHistoryGivesItsStateAndHealth)
{
    TBancoTeste banco;
    ASSERT_TRUE(banco.Estrutura());
    TSessaoBkp::get().RecarregaDados();
    TSQLConnection& conexao = banco.Conexao();
    const struct {
        const char* Nome;
        bool Ativo;
        std::function<void(int)> Historia; // the plan's executions and schedule
        bool Saudavel;
        const char* Problema;
        // In hours, and dependent on the schedule: one run a week expects 336 (2 * 168), a run
        // every day 48 (2 * 24), and no schedule at all 26.
        qint64 IdadeMaxima;
    } casos[] = {
        {"never run", true, [&](int p) { PlanosTeste::Agenda(conexao, p, 1, "08:00"); }, false, "O plano nunca terminou um backup.", 336},
        {"last failed", true,
         [&](int p) {
             PlanosTeste::Agenda(conexao, p, 3, "08:00");
             // This success is about 168 hours old, well within 336, so the later failure is the
             // one thing that makes the plan unhealthy.
             Termina(conexao, p, cAgora.addDays(-7), seConcluido, stConcluido);
             Termina(conexao, p, cAgora.addSecs(-4 * 3600), seErro, stErro, "Falha no GBAK.");
         },
         false, "O último backup falhou: Falha no GBAK.", 336},
        {"succeeded long ago", true,
         [&](int p) {
             for (int dia = 0; dia < 7; ++dia)
                 PlanosTeste::Agenda(conexao, p, dia, "08:00");
             // Three days less ten minutes is almost 72 hours, past the 48 a daily plan is
             // allowed, although the run itself succeeded.
             Termina(conexao, p, cAgora.addDays(-3), seConcluido, stConcluido);
         },
         false, "O último backup concluído tem mais de 48 horas.", 48},
        {"succeeded today", true,
         [&](int p) {
             for (int dia = 0; dia < 7; ++dia)
                 PlanosTeste::Agenda(conexao, p, dia, "08:00");
             Termina(conexao, p, cAgora.addSecs(-4 * 3600), seConcluido, stConcluido);
         },
         true, "", 48},
        {"inactive after a failure", false, [&](int p) { Termina(conexao, p, cAgora.addDays(-1), seErro, stErro, "x"); }, true, "", 26},
    };
    for (const auto& caso : casos) {
        const int plano = PlanosTeste::NovoPlano(conexao, 0, caso.Nome, caso.Ativo);
        caso.Historia(plano);
    }
    const auto situacoes = TSituacaoPlanoBO(&conexao).Planos(std::nullopt, 0, cAgora);
    // An assertion that stops the test, because the loop and the fixed positions below index both
    // lists.
    ASSERT_EQ(situacoes.size(), std::size(casos));
    for (std::size_t i = 0; i < situacoes.size(); ++i) {
        const auto& situacao = situacoes[i];
        EXPECT_EQ(situacao.Descricao, casos[i].Nome);
        EXPECT_EQ(situacao.Saudavel, casos[i].Saudavel) << casos[i].Nome;
        EXPECT_EQ(situacao.Problema, casos[i].Problema) << casos[i].Nome;
        EXPECT_EQ(situacao.IdadeMaximaHoras, casos[i].IdadeMaxima) << casos[i].Nome;
        EXPECT_FALSE(situacao.BackupsNuvem) << casos[i].Nome; // the cloud was not asked
    }
    EXPECT_EQ(situacoes[1].Resultado(), "falha");
    // The success is dated by its end, ten minutes after the start, and the later failure does not
    // replace it.
    EXPECT_EQ(situacoes[1].UltimoSucesso, cAgora.addDays(-7).addSecs(600));
    // At noon today's 08:00 run is already past, so the next one is tomorrow's.
    EXPECT_EQ(situacoes[3].ProximaExecucao, QDateTime(QDate(2026, 12, 17), QTime(8, 0)));
    EXPECT_FALSE(situacoes[4].ProximaExecucao.isValid());

    // an age given replaces every plan's own
    for (const auto& situacao : TSituacaoPlanoBO(&conexao).Planos(100, 0, cAgora))
        EXPECT_EQ(situacao.IdadeMaximaHoras, 100);

    // a holiday tomorrow takes the daily run away: the next one is the day after, and marked
    TFeriado feriado("Feriado municipal", QDate(2026, 12, 17));
    // Must stay after the checks above, which expect a run on the 17th.
    TFeriadoDAO(&conexao).Insere(feriado);
    const auto comFeriado = TSituacaoPlanoBO(&conexao).Planos(std::nullopt, 0, cAgora);
    EXPECT_EQ(comFeriado[3].ProximaExecucao, QDateTime(QDate(2026, 12, 18), QTime(8, 0)));
    EXPECT_EQ(comFeriado[3].FeriadoPulado, QDateTime(QDate(2026, 12, 17), QTime(8, 0)));

    // the metrics say the same, one sample per plan and metric, labels escaped
    const QString metricas = TMetricasPlanos::Texto(comFeriado, cAgora);
    EXPECT_TRUE(metricas.contains(QString("velmorsalvex_last_run_success{plan=\"%1\",description=\"last failed\"} 0").arg(comFeriado[1].ID)));
    EXPECT_TRUE(metricas.contains(QString("velmorsalvex_last_run_uploaded_bytes{plan=\"%1\",description=\"succeeded today\"} 2097152")
                                      .arg(comFeriado[3].ID)));
    EXPECT_TRUE(metricas.contains(QString("velmorsalvex_service_start_timestamp_seconds %1").arg(cAgora.toSecsSinceEpoch())));
    TSituacaoPlano aspas;
    aspas.Descricao = "Loja \"A\"\\\n";
    EXPECT_TRUE(TMetricasPlanos::Texto({aspas}, {}).contains(R"(description="Loja \"A\"\\\n"})"));
}
