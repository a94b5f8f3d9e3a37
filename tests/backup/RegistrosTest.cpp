/*
 * Checks the records kept of backups, restores, verifications and activities: the summary code
 * drawn from them, the filters over the log, the closing of runs whose process is gone, and the
 * marks that keep rival runs apart. The fixture holds one test database, whose structure is
 * created before a test body starts. Rows enter it through the DAOs or plain SQL, the business
 * objects work on that same connection, and the outcome is read back with SQL. Tests about rivalry
 * clone the connection so that the other run has a transaction of its own.
 */
#include "store/BO.Atividade.h"
#include "backup/BO.Backup.h"
#include "backup/BO.Processos.h"
#include "BancoTeste.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.Verificacao.h"
#include "platform/Platform.ProcessList.h"
#include "TestSupport.h"
#include "store/Util.ExecucoesInterrompidas.h"
#include "RelogioTeste.h"
#include "PlanosTeste.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

TEST(BackupBO, SummaryStatusTable)
{
    // Either status can decide the code: an error in the backup or in the transfer gives 2, even
    // when the other one is concluded. A concluded backup with no transfer status gives 6, the
    // same as a backup still running.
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
// GoogleTest builds a new fixture object for each test, so the database starts out fresh. Checks
// that look rows up by a fixed ID depend on this.
class RegistrosTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running against a database without tables.
    void SetUp() override { ASSERT_TRUE(vBanco.Estrutura()); }
    // Inserts through Insere rather than InsereEmExecucao, so one plan can be given several
    // executions in unfinished states.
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
    // A plan without executions gives 0, a value outside the codes 1 to 6 of the status table.
    EXPECT_EQ(planos.RetornaStatusBackup(1), 0);
    EXPECT_EQ(planos.RetornaStatusBackup(0), 0);
    // The transferring row goes in before the concluded one on purpose: simply taking the newest
    // row would give 1 instead of 4.
    Execucao(1, seTransferencia, stEmTransferencia);
    Execucao(1, seConcluido, stConcluido);
    EXPECT_EQ(planos.RetornaStatusBackup(1), 4);
    // Neither row of plan 2 is queued or running, so the failed one, inserted last, gives 2. The
    // transfer of plan 1 must not count here.
    Execucao(2, seConcluido, stConcluido);
    Execucao(2, seErro, stConcluido);
    EXPECT_EQ(planos.RetornaStatusBackup(2), 2);
    EXPECT_TRUE(MensagemDe([] { TBackupBO semConexao(nullptr); }).startsWith("Não foi possível criar o BackupBO."));
}

TEST_F(RegistrosTest, ActivitiesAreRecordedAndFiltered)
{
    TAtividadeBO atividades(&vBanco.Conexao());
    // No match comes back as an empty optional, not an empty list, so the result has to be tested
    // before it is dereferenced.
    EXPECT_FALSE(atividades.RetornaAtividades(1, 0).has_value());
    // Recorded times come from this clock, which lets the test place activities on two different
    // days, 1 and 5 December.
    TRelogioTeste relogio(QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    atividades.RegistraAtividade(1, seBackup, taInicio, "Iniciando processo de backup GBAK. Tentativa: 0.");
    const QDate hoje(2026, 12, 5);
    // The last second of the day tests the upper end of the date filter: a comparison with
    // midnight at the start of 5 December would lose these rows.
    relogio.Define(QDateTime(hoje, QTime(23, 59, 59)));
    atividades.RegistraAtividade(1, seBackup, taConclusao, "Processo de backup GBAK concluído.");
    atividades.RegistraAtividade(2, seCompactacao, taErro, "Falha");
    EXPECT_EQ(vBanco.Valor("SELECT DATA_HORA FROM ATIVIDADES WHERE ID = 2").toDateTime(), relogio.Agora());

    const auto todas = atividades.RetornaAtividades(1, 0);
    ASSERT_TRUE(todas.has_value());
    EXPECT_EQ(todas->size(), 2u);
    // This form lists the oldest first, the reverse of the filtered form below.
    EXPECT_EQ(todas->front().Acao, "Início");
    EXPECT_EQ(atividades.RetornaAtividades(1, 1)->size(), 1u);

    // Plan 0, null dates, seNull and taNull each leave their criterion open, so the three rows of
    // both plans come back.
    auto filtradas = atividades.RetornaAtividades(0, QDate(), QDate(), seNull, taNull);
    EXPECT_EQ(filtradas->size(), 3u);
    filtradas = atividades.RetornaAtividades(1, hoje, hoje, seNull, taNull);
    ASSERT_EQ(filtradas->size(), 1u);
    EXPECT_EQ(filtradas->front().Acao, "Conclusão");
    // a start later than the end filters from the start on
    filtradas = atividades.RetornaAtividades(1, QDate(2026, 12, 1), QDate(2020, 1, 1), seNull, taNull);
    // Taken literally, a range from 2026 back to 2020 would match nothing; ignoring its end gives
    // both rows of plan 1.
    EXPECT_EQ(filtradas->size(), 2u);
    EXPECT_EQ(filtradas->front().Acao, "Conclusão"); // newest first
    filtradas = atividades.RetornaAtividades(0, QDate(), QDate(), seCompactacao, taErro);
    ASSERT_EQ(filtradas->size(), 1u);
    EXPECT_EQ(filtradas->front().Id_Backup, 2);
    // The criteria are combined: there are seBackup rows and there is a taErro row, but no row is
    // both, hence the empty optional.
    EXPECT_FALSE(atividades.RetornaAtividades(0, QDate(), QDate(), seBackup, taErro).has_value());

    EXPECT_EQ(TAtividadeBO::RetornaTipoAtividade(3), "Compacatação");
    EXPECT_EQ(TAtividadeBO::RetornaTipoAtividade(0), "");
    EXPECT_EQ(TAtividadeBO::RetornaTipoAtividade(8), "");
    EXPECT_TRUE(MensagemDe([] { TAtividadeBO semConexao(nullptr); }).startsWith("Não foi possível criar o AtividadeBO."));
}

TEST_F(RegistrosTest, TheSummaryCodeReachesTheSourceDatabase)
{
    // Declared before the connections to the file inside it, so it is destroyed after them and
    // removes the folder once they are gone.
    QTemporaryDir pasta;
    const QString origem = pasta.filePath("ORIGEM.FDB");
    TBancoTeste::CriaBanco(origem);
    {
        // The table must be committed before another connection can see it. It is left empty, so
        // the first status update has to create its row.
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
    // With no connection passed in, the method has to reach the source database through
    // plano.Origem.
    EXPECT_TRUE(planos.AtualizaStatusBackupNoBancoDeOrigem(&plano, seNull, stNull, nullptr)); // from its executions: 4
    TSQLConnection leitura(origem, "SYSDBA", "masterkey");
    QSqlQuery consulta(leitura.Banco());
    ASSERT_TRUE(consulta.exec("SELECT CAMPOINTEGER FROM PARADIV WHERE ID_DESCRICAO = 'SALVEX_STATUSBACKUP'"));
    ASSERT_TRUE(consulta.next());
    EXPECT_EQ(consulta.value(0).toInt(), 4);
    // Releases the open result before the same connection is handed over for writing.
    consulta.finish();
    // A status given explicitly is used instead of the plan's executions: seErro gives 2 although
    // a transfer, worth 4, is still recorded. The row now exists, so this call has to change it.
    EXPECT_TRUE(planos.AtualizaStatusBackupNoBancoDeOrigem(&plano, seErro, stConcluido, &leitura));
    ASSERT_TRUE(consulta.exec("SELECT CAMPOINTEGER FROM PARADIV"));
    ASSERT_TRUE(consulta.next());
    EXPECT_EQ(consulta.value(0).toInt(), 2);
    EXPECT_FALSE(planos.AtualizaStatusBackupNoBancoDeOrigem(nullptr, seErro, stErro, nullptr));
}

TEST_F(RegistrosTest, ExecutionsWhoseProcessEndedOnThisComputerEndAsInterrupted)
{
    // Stands for an owner that is still alive. It must outlast the checks; the QProcess destructor
    // kills it at the end of the test.
    QProcess vivo;
    vivo.start("sleep", {"60"});
    ASSERT_TRUE(vivo.waitForStarted());
    const qint64 pidVivo = vivo.processId();
    const auto [pidMorto, inicioMorto] = ProcessoTerminado();
    // a child that has ended but was not reaped yet
    const pid_t zumbi = ::fork();
    // The child leaves with _exit so that it runs none of the destructors or exit handlers
    // inherited from the test program.
    if (zumbi == 0)
        ::_exit(0);
    const QString inicioZumbi = TProcessoDono::Inicio(zumbi);
    // Waits until the child is reported as ended; otherwise it might still count as alive when the
    // runs are closed. It stays a zombie, with its process number taken, until waitpid at the end.
    for (bool terminado = false; !terminado;)
        TProcessoDono::Inicio(zumbi, &terminado);
    const QString host = TProcessoDono::Atual().Host;

    struct TCaso {
        const char* Nome;
        const char* Tabela;
        int Status, Transferencia;
        // Process number, host and start mark together identify the owner. A row with 0 and empty
        // texts has no known owner and must be left alone.
        qint64 PID;
        QString Host, Inicio;
        QString Depois; // STATUS|STATUS_TRANSF afterwards; empty: untouched
    };
    // Seven rows expect to be closed and seven to stay as they are. For the reused number, the
    // part of the start mark before the "@" is replaced by 1: the number belongs to a live
    // process, but the start does not match, so the owner counts as gone.
    const TCaso casos[] = {
        {"gbak de um processo terminado", "BACKUPS_EXECUCAO", seBackup, stNull, pidMorto, host, inicioMorto, "6|0"},
        {"compactação", "BACKUPS_EXECUCAO", seCompactacao, stNull, pidMorto, host, inicioMorto, "6|0"},
        {"na fila", "BACKUPS_EXECUCAO", seAdicionado, stNull, pidMorto, host, inicioMorto, "6|0"},
        {"transferência", "BACKUPS_EXECUCAO", seTransferencia, stEmTransferencia, pidMorto, host, inicioMorto, "6|4"},
        {"número reusado por outro processo", "BACKUPS_EXECUCAO", seCriptografia, stNull, pidVivo, host,
         "1@" + QString(inicioMorto).section('@', 1), "6|0"},
        {"zumbi", "BACKUPS_EXECUCAO", seBackup, stNull, zumbi, host, inicioZumbi, "6|0"},
        {"restauração", "RESTORES_EXECUCAO", seBackup, stNull, pidMorto, host, inicioMorto, "6|0"},
        {"processo vivo", "BACKUPS_EXECUCAO", seBackup, stNull, pidVivo, host, TProcessoDono::Inicio(pidVivo), ""},
        {"restauração viva", "RESTORES_EXECUCAO", seCompactacao, stNull, pidVivo, host, TProcessoDono::Inicio(pidVivo), ""},
        {"outro computador", "BACKUPS_EXECUCAO", seBackup, stNull, pidMorto, host + "-2", inicioMorto, ""},
        {"sem dono", "BACKUPS_EXECUCAO", seBackup, stNull, 0, "", "", ""},
        {"concluída", "BACKUPS_EXECUCAO", seConcluido, stConcluido, pidMorto, host, inicioMorto, ""},
        {"esperando a transferência", "BACKUPS_EXECUCAO", seFilaTransferencia, stAdicionado, pidMorto, host, inicioMorto, ""},
        // a failed upload whose file waits for "transfer only": an outcome, not a run
        {"transferência falhou", "BACKUPS_EXECUCAO", seTransferencia, stErro, pidMorto, host, inicioMorto, ""},
    };
    for (const auto& caso : casos) {
        // Plain SQL allows invented owners, and leaving EM_EXECUCAO out lets many unfinished rows
        // of one plan stand side by side.
        QSqlQuery insercao(vBanco.Conexao().Banco());
        insercao.prepare(QString("INSERT INTO %1 (ID_BACKUP, %2 STATUS, STATUS_TRANSF, OBSERVACAO, PID_PROCESSO, "
                                 "HOST_PROCESSO, INICIO_PROCESSO) VALUES (1, %3 ?, ?, 'Iniciando', ?, ?, ?)")
                             .arg(caso.Tabela, QString(caso.Tabela) == "BACKUPS_EXECUCAO" ? "ID_DESTINO," : "ID_RESTORE_CLOUD,",
                                  "0,"));
        // The order follows the question marks of the statement. An empty host is stored as NULL.
        for (const QVariant& valor : {QVariant(caso.Status), QVariant(caso.Transferencia), QVariant(caso.PID),
                                      caso.Host.isEmpty() ? QVariant() : QVariant(caso.Host), QVariant(caso.Inicio)})
            insercao.addBindValue(valor);
        // Fatal because the check further down works out IDs from the insertion order; one missing
        // row would shift those after it.
        ASSERT_TRUE(insercao.exec()) << caso.Nome << insercao.lastError().text().toStdString();
    }
    // one that holds the mark of the backup in progress, written by this program for a process now gone
    TExecucaoBackup marcada;
    marcada.Status = seBackup;
    marcada.PID_Processo = static_cast<int>(pidMorto);
    marcada.Host_Processo = host;
    marcada.Inicio_Processo = inicioMorto;
    TExecucaoBackupDAO execucoes(&vBanco.Conexao());
    // The mark stays taken although its owner has ended, as the refusal of the next record shows.
    // It takes Encerra to free it.
    ASSERT_TRUE(execucoes.InsereEmExecucao(marcada));
    TExecucaoBackup recusada;
    recusada.Status = seBackup;
    EXPECT_FALSE(execucoes.InsereEmExecucao(recusada));

    // Seven rows of the table plus the marked one.
    EXPECT_EQ(TExecucoesInterrompidas::Encerra(vBanco.Conexao()), 8);

    // Each table numbers its rows separately: "restauração" is the seventh case but restore 1, and
    // "processo vivo", the eighth, is backup 7.
    int backup = 0, restore = 0;
    for (const auto& caso : casos) {
        const bool deBackup = QString(caso.Tabela) == "BACKUPS_EXECUCAO";
        const int id = deBackup ? ++backup : ++restore;
        const QString fim = deBackup ? "DATA_CONCLUSAO" : "DATA_FIM";
        const QString linha = vBanco.Linhas(QString("SELECT STATUS, STATUS_TRANSF, %1 IS NOT NULL, OBSERVACAO FROM %2 WHERE ID = %3")
                                                .arg(fim, caso.Tabela).arg(id))
                                  .value(0);
        // An untouched row keeps its statuses, its null end date and "Iniciando". A closed one has
        // an end date and the interruption text, for example "6|0|true|" followed by Observacao().
        if (QString(caso.Depois).isEmpty())
            EXPECT_EQ(linha, QString("%1|%2|false|Iniciando").arg(caso.Status).arg(caso.Transferencia)) << caso.Nome;
        else
            EXPECT_EQ(linha, caso.Depois + "|true|" + TExecucoesInterrompidas::Observacao()) << caso.Nome;
    }
    EXPECT_EQ(vBanco.Linhas(QString("SELECT STATUS, EM_EXECUCAO FROM BACKUPS_EXECUCAO WHERE ID = %1").arg(marcada.ID)),
              QStringList{"6|<null>"});
    TExecucaoBackup propria; // this process: its own record names it
    propria.Status = seAdicionado;
    {
        // left alone while a run of this process is under way
        const TRotinaEmCurso emCurso;
        EXPECT_TRUE(execucoes.InsereEmExecucao(propria)) << "the mark of the ended run is free again";
        // The owner fields were left unset in this record, so the insert filled in the current
        // process and host.
        EXPECT_EQ(vBanco.Linhas(QString("SELECT PID_PROCESSO, HOST_PROCESSO FROM BACKUPS_EXECUCAO WHERE ID = %1").arg(propria.ID)),
                  QStringList{QString("%1|%2").arg(::getpid()).arg(host)});
        EXPECT_EQ(TExecucoesInterrompidas::Encerra(vBanco.Conexao()), 0);
        EXPECT_EQ(vBanco.Valor(QString("SELECT STATUS FROM BACKUPS_EXECUCAO WHERE ID = %1").arg(propria.ID)).toInt(), seAdicionado);
    }
    // with none under way, it is a run that could not record its end
    EXPECT_EQ(TExecucoesInterrompidas::Encerra(vBanco.Conexao()), 1);
    EXPECT_EQ(vBanco.Linhas(QString("SELECT STATUS, EM_EXECUCAO FROM BACKUPS_EXECUCAO WHERE ID = %1").arg(propria.ID)),
              QStringList{"6|<null>"});
    ::waitpid(zumbi, nullptr, 0);
}

// The mark of the backup in progress is a unique key: a connection whose snapshot is older than
// the other's insert is refused just the same, and the mark goes with the run's last status.
TEST_F(RegistrosTest, OneBackupInProgressAtATimeWhateverTheOtherConnectionSees)
{
    auto outra = vBanco.Conexao().Clone();
    outra->StartTransaction();
    // Reading inside the open transaction proves that this connection sees no execution; a mere
    // query for running backups would let the second one through.
    EXPECT_EQ(TExecucaoBackupDAO(outra.get()).RetornaValor("COUNT(*) AS QTD").AsInteger(), 0);

    TExecucaoBackup primeira;
    primeira.ID_Backup = 1;
    primeira.Status = seBackup;
    TExecucaoBackupDAO execucoes(&vBanco.Conexao());
    ASSERT_TRUE(execucoes.InsereEmExecucao(primeira));

    TExecucaoBackup segunda;
    // A different plan, because the mark of a backup in progress is shared by all plans.
    segunda.ID_Backup = 2;
    segunda.Status = seBackup;
    EXPECT_FALSE(TExecucaoBackupDAO(outra.get()).InsereEmExecucao(segunda));
    outra->Rollback();
    // A refused insert leaves the ID unset, so the same object can be tried again below.
    EXPECT_EQ(segunda.ID, -1);
    EXPECT_FALSE(execucoes.InsereEmExecucao(segunda));

    TProcessosBO processos(&vBanco.Conexao());
    // Later stages of the same run keep the mark when they are recorded, so the second backup is
    // still refused.
    for (const auto status : {seCompactacao, seCriptografia}) {
        primeira.Status = status;
        ASSERT_TRUE(processos.RegistraExecucaoBackup(primeira));
        EXPECT_FALSE(execucoes.InsereEmExecucao(segunda)) << status;
    }
    // Waiting for the transfer no longer counts as a backup in progress: recording this status
    // clears EM_EXECUCAO, and the second backup gets in while the first still has its upload
    // ahead.
    primeira.Status = seFilaTransferencia;
    ASSERT_TRUE(processos.RegistraExecucaoBackup(primeira));
    EXPECT_TRUE(execucoes.InsereEmExecucao(segunda));
    EXPECT_EQ(vBanco.Linhas("SELECT ID_BACKUP, STATUS, EM_EXECUCAO FROM BACKUPS_EXECUCAO ORDER BY ID"),
              (QStringList{"1|8|<null>", "2|2|S"}));
}

// Runs of one plan (restores, backups, verifications) that take their marks at the same moment,
// on connections of their own: the database lets exactly one through, whichever comes first (20
// tries of each pair).
TEST_F(RegistrosTest, OfTwoRunsOfOnePlanStartedTogetherOneProceeds)
{
    const int plano = PlanosTeste::NovoPlano(vBanco.Conexao(), 0, "Diário");
    using TRotina = std::function<bool(TSQLConnection&)>;
    // Each routine builds its own record and returns whether the insert obtained the mark, so the
    // threads share no record.
    const TRotina restaura = [plano](TSQLConnection& pConexao) {
        TExecucaoRestore restore;
        restore.ID_Backup = plano;
        restore.Status = seAdicionado;
        return TExecucaoRestoreDAO(&pConexao).InsereEmExecucao(restore);
    };
    const TRotina copia = [plano](TSQLConnection& pConexao) {
        TExecucaoBackup backup;
        backup.ID_Backup = plano;
        backup.Status = seAdicionado;
        return TExecucaoBackupDAO(&pConexao).InsereEmExecucao(backup);
    };
    const TRotina verifica = [plano](TSQLConnection& pConexao) {
        TVerificacaoBackup verificacao;
        verificacao.ID_Backup = plano;
        verificacao.Inicio = QDateTime::currentDateTime();
        return TVerificacaoBackupDAO(&pConexao).InsereEmExecucao(verificacao);
    };
    const std::tuple<const char*, TRotina, TRotina> pares[] = {
        {"two restores", restaura, restaura},
        {"a restore and a backup", restaura, copia},
        {"a verification and a backup", verifica, copia},
        {"a verification and a restore", verifica, restaura},
        {"two verifications", verifica, verifica},
    };
    for (const auto& [nome, uma, outra] : pares) {
        for (int tentativa = 0; tentativa < 20; ++tentativa) {
            std::atomic<int> prontos{0}, vencedores{0};
            std::vector<std::thread> rotinas;
            // The thread keeps its own copy of the routine, since the loop variable is gone before
            // the thread is done with it.
            for (const auto& rotina : {uma, outra})
                rotinas.emplace_back([&, rotina] {
                    // The clone is made inside the thread because Qt expects a database connection
                    // to be used by the thread that created it. Doing it before reporting ready
                    // keeps the connection time out of the race.
                    auto conexao = vBanco.Conexao().Clone();
                    ++prontos;
                    // Holds the first thread until the second is connected too, so both inserts
                    // start as close together as possible.
                    while (prontos < 2)
                        std::this_thread::yield();
                    if (rotina(*conexao))
                        ++vencedores;
                });
            // Both threads must be joined before the count is read and before the counters they
            // refer to go out of scope.
            for (auto& rotina : rotinas)
                rotina.join();
            // Two winners would mean that both runs went ahead; none, that they shut each other
            // out.
            EXPECT_EQ(vencedores, 1) << nome << ", try " << tentativa;
            // Ends whatever the winner left open in the three tables, so the next try starts with
            // the plan free. The backup mark is cleared by hand because plain SQL bypasses the
            // code that releases it.
            vBanco.Executa("UPDATE RESTORES_EXECUCAO SET STATUS = 7");
            vBanco.Executa("UPDATE BACKUPS_EXECUCAO SET STATUS = 7, STATUS_TRANSF = 3, EM_EXECUCAO = NULL");
            vBanco.Executa("UPDATE VERIFICACOES_BACKUP SET DATA_CONCLUSAO = CURRENT_TIMESTAMP");
        }
    }
}
