#include "BO.Atividade.h"
#include "BO.Backup.h"
#include "BancoTeste.h"
#include "TestSupport.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

TEST(BackupBO, SummaryStatusTable)
{
    const struct {
        TStatusExecucao Status;
        TStatusTransferencia Transferencia;
        int Codigo;
    } casos[] = {
        {seConcluido, stConcluido, 1},      {seErro, stConcluido, 2},        {seConcluido, stErro, 2},
        {seFilaTransferencia, stAdicionado, 3}, {seTransferencia, stEmTransferencia, 4}, {seAdicionado, stNull, 5},
        {seBackup, stNull, 6},              {seConcluido, stNull, 6},        {seNull, stNull, 6},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(TBackupBO::ConverteStatusBackupEmStatusResumidoBackup(caso.Status, caso.Transferencia), caso.Codigo)
            << caso.Status << "/" << caso.Transferencia;
}

namespace {
class RegistrosTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vBanco.Atualiza().isEmpty()); }
    void Execucao(int pPlano, TStatusExecucao pStatus, TStatusTransferencia pTransferencia)
    {
        TExecucaoBackup execucao;
        execucao.ID_Backup = pPlano;
        execucao.Status = pStatus;
        execucao.Status_Transf = pTransferencia;
        TExecucaoBackupDAO(&vBanco.Conexao()).Insere(execucao);
    }
    TBancoTeste vBanco;
};
} // namespace

TEST_F(RegistrosTest, QueuedAndRunningExecutionsWinOverFinishedOnes)
{
    TBackupBO planos(&vBanco.Conexao());
    EXPECT_EQ(planos.RetornaStatusBackup(1), 0);
    EXPECT_EQ(planos.RetornaStatusBackup(0), 0);
    Execucao(1, seTransferencia, stEmTransferencia);
    Execucao(1, seConcluido, stConcluido);
    EXPECT_EQ(planos.RetornaStatusBackup(1), 4);
    Execucao(2, seConcluido, stConcluido);
    Execucao(2, seErro, stConcluido);
    EXPECT_EQ(planos.RetornaStatusBackup(2), 2);
    EXPECT_TRUE(MensagemDe([] { TBackupBO semConexao(nullptr); }).startsWith("Não foi possível criar o BackupBO."));
}

TEST_F(RegistrosTest, ActivitiesAreRecordedAndFiltered)
{
    TAtividadeBO atividades(&vBanco.Conexao());
    EXPECT_FALSE(atividades.RetornaAtividades(1, 0).has_value());
    atividades.RegistraAtividade(1, seBackup, taInicio, "Iniciando processo de backup GBAK. Tentativa: 0.");
    atividades.RegistraAtividade(1, seBackup, taConclusao, "Processo de backup GBAK concluído.");
    atividades.RegistraAtividade(2, seCompactacao, taErro, "Falha");
    vBanco.Executa("UPDATE ATIVIDADES SET DATA_HORA = '2026-12-01 10:00:00' WHERE ID = 1");

    const auto todas = atividades.RetornaAtividades(1, 0);
    ASSERT_TRUE(todas.has_value());
    EXPECT_EQ(todas->size(), 2u);
    EXPECT_EQ(todas->front().Acao, "Início");
    EXPECT_EQ(atividades.RetornaAtividades(1, 1)->size(), 1u);

    const QDate hoje = QDate::currentDate();
    auto filtradas = atividades.RetornaAtividades(0, QDate(), QDate(), seNull, taNull);
    EXPECT_EQ(filtradas->size(), 3u);
    filtradas = atividades.RetornaAtividades(1, hoje, hoje, seNull, taNull);
    ASSERT_EQ(filtradas->size(), 1u);
    EXPECT_EQ(filtradas->front().Acao, "Conclusão");
    // a start later than the end filters from the start on
    filtradas = atividades.RetornaAtividades(1, QDate(2026, 12, 1), QDate(2020, 1, 1), seNull, taNull);
    EXPECT_EQ(filtradas->size(), 2u);
    EXPECT_EQ(filtradas->front().Acao, "Conclusão"); // newest first
    filtradas = atividades.RetornaAtividades(0, QDate(), QDate(), seCompactacao, taErro);
    ASSERT_EQ(filtradas->size(), 1u);
    EXPECT_EQ(filtradas->front().Id_Backup, 2);
    EXPECT_FALSE(atividades.RetornaAtividades(0, QDate(), QDate(), seBackup, taErro).has_value());

    EXPECT_EQ(TAtividadeBO::RetornaTipoAtividade(3), "Compacatação");
    EXPECT_EQ(TAtividadeBO::RetornaTipoAtividade(0), "");
    EXPECT_EQ(TAtividadeBO::RetornaTipoAtividade(8), "");
    EXPECT_TRUE(MensagemDe([] { TAtividadeBO semConexao(nullptr); }).startsWith("Não foi possível criar o AtividadeBO."));
}

TEST_F(RegistrosTest, TheSummaryCodeReachesTheSourceDatabase)
{
    QTemporaryDir pasta;
    const QString origem = pasta.filePath("ORIGEM.FDB");
    TBancoTeste::CriaBanco(origem);
    {
        TSQLConnection conexao(origem, "SYSDBA", "masterkey");
        conexao.StartTransaction();
        QSqlQuery(conexao.Banco()).exec("CREATE TABLE PARADIV (ID_DESCRICAO VARCHAR(60) NOT NULL PRIMARY KEY, "
                                        "TIPO CHAR(1), CAMPOINTEGER INTEGER)");
        conexao.Commit();
    }
    TPlanoBackup plano;
    plano.ID = 1;
    plano.Origem = origem;
    Execucao(1, seTransferencia, stEmTransferencia);
    TBackupBO planos(&vBanco.Conexao());
    EXPECT_TRUE(planos.AtualizaStatusBackupNoBancoDeOrigem(&plano, seNull, stNull, nullptr)); // from its executions: 4
    TSQLConnection leitura(origem, "SYSDBA", "masterkey");
    QSqlQuery consulta(leitura.Banco());
    ASSERT_TRUE(consulta.exec("SELECT CAMPOINTEGER FROM PARADIV WHERE ID_DESCRICAO = 'SALVEX_STATUSBACKUP'"));
    ASSERT_TRUE(consulta.next());
    EXPECT_EQ(consulta.value(0).toInt(), 4);
    consulta.finish();
    EXPECT_TRUE(planos.AtualizaStatusBackupNoBancoDeOrigem(&plano, seErro, stConcluido, &leitura));
    ASSERT_TRUE(consulta.exec("SELECT CAMPOINTEGER FROM PARADIV"));
    ASSERT_TRUE(consulta.next());
    EXPECT_EQ(consulta.value(0).toInt(), 2);
    EXPECT_FALSE(planos.AtualizaStatusBackupNoBancoDeOrigem(nullptr, seErro, stErro, nullptr));
}
