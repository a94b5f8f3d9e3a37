#include "PlanoProcesso.h"
#include "TestSupport.h"
#include "backup/Service.BackupThread.h"
#include "platform/Platform.ProcessList.h"
#include "store/Util.ExecucoesInterrompidas.h"

#include <QDir>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

namespace {
struct TCasoMorte {
    const char* Nome;
    bool DuranteEnvio; // killed while the cloud holds its upload's answer, else during its first tool
};
void PrintTo(const TCasoMorte& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }
class ExecucaoMorta : public ::testing::TestWithParam<TCasoMorte> {};
} // namespace

// A command-line run killed with SIGKILL: the sweep of interrupted runs removes its files; one cut
// during its upload keeps its packed file and waits to be sent again, and "transfer only" takes it;
// what the cut upload left in the cloud goes with the plan's next run.
TEST_P(ExecucaoMorta, TheSweepRemovesTheRunsFilesAndKeepsAnUploadToSendAgain)
{
    TPlanoProcesso plano(true);
    const QString tmp = plano.Pasta.filePath("TMP");
    if (GetParam().DuranteEnvio) {
        // without a proof restore the upload follows the packing, with the record "uploading"
        plano.Banco.Executa("UPDATE BACKUPS SET REALIZARESTORE = 0");
        plano.Nuvem.Falha({{"rota", "/api/upload"}, {"acao", "atrasar"}, {"atrasoMs", 15000}});
    }
    QProcess cli;
    cli.start(VELMOR_CLI, plano.Argumentos());
    ASSERT_TRUE(cli.waitForStarted());
    qint64 ferramenta = 0;
    QString inicioFerramenta;
    if (GetParam().DuranteEnvio) {
        for (int vez = 0; vez < 6000 && cli.state() == QProcess::Running
                          && plano.Banco.Valor("SELECT COUNT(*) FROM BACKUPS_EXECUCAO WHERE STATUS = 5 AND STATUS_TRANSF = 2").toInt() == 0;
             ++vez)
            QThread::msleep(20);
        // the cloud has taken the whole file and holds its answer
        const std::string cnpj = plano.Banco.Valor("SELECT CNPJ FROM EMPRESA").toString().toStdString();
        for (int vez = 0; vez < 600 && cli.state() == QProcess::Running && plano.Nuvem.NaoRegistrados(cnpj).isEmpty(); ++vez)
            QThread::msleep(20);
    } else {
        ferramenta = PrimeiroFilho(cli);
        inicioFerramenta = TProcessoDono::Inicio(ferramenta);
    }
    ASSERT_EQ(cli.state(), QProcess::Running) << cli.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(cli.processId()), SIGKILL);
    ASSERT_TRUE(cli.waitForFinished(120000));
    // a tool left behind by the killed run finishes on its own
    for (int vez = 0; vez < 3000 && ferramenta > 0 && TProcessoDono::Vivo(ferramenta, inicioFerramenta); ++vez)
        QThread::msleep(20);
    const QString arquivo = plano.Banco.Valor("SELECT NOMEARQUIVO FROM BACKUPS_EXECUCAO WHERE ID = 1").toString();
    if (GetParam().DuranteEnvio) {
        ASSERT_TRUE(QDir(tmp).entryList(QDir::Files).contains(arquivo)) << QDir(tmp).entryList().join(' ').toStdString();
    }

    EXPECT_EQ(TExecucoesInterrompidas::Encerra(plano.Banco.Conexao()), 1);
    const QStringList restam = QDir(tmp).entryList(QDir::Files) + QDir(tmp + "/Restore").entryList(QDir::Files);
    QString erro;
    if (GetParam().DuranteEnvio) {
        EXPECT_EQ(restam, QStringList{arquivo});
        EXPECT_EQ(plano.Banco.Linhas("SELECT STATUS, STATUS_TRANSF, EM_EXECUCAO FROM BACKUPS_EXECUCAO"), QStringList{"5|4|<null>"});
        EXPECT_TRUE(TBackupThread::ExecucaoParaTransferir(plano.Banco.Conexao(), plano.ID, 1, erro)) << erro.toStdString();
        // the cloud took the whole file before the kill; no backup names it, and the next run of
        // the plan takes it out, the record still waiting to be sent again
        const std::string cnpj = plano.Banco.Valor("SELECT CNPJ FROM EMPRESA").toString().toStdString();
        EXPECT_EQ(plano.Nuvem.NaoRegistrados(cnpj), QStringList{arquivo});
        QProcess proxima;
        proxima.start(VELMOR_CLI, plano.Argumentos());
        ASSERT_TRUE(proxima.waitForFinished(120000));
        EXPECT_EQ(proxima.exitCode(), 0) << proxima.readAllStandardError().toStdString();
        EXPECT_EQ(plano.Nuvem.NaoRegistrados(cnpj), QStringList{});
        EXPECT_EQ(plano.Banco.Linhas("SELECT STATUS, STATUS_TRANSF, LIMPEZA_NUVEM FROM BACKUPS_EXECUCAO ORDER BY ID"),
                  (QStringList{"5|4|0", "7|3|0"}));
    } else {
        EXPECT_EQ(restam, QStringList{});
        EXPECT_EQ(plano.Banco.Linhas("SELECT STATUS, EM_EXECUCAO FROM BACKUPS_EXECUCAO"), QStringList{"6|<null>"});
    }
}

INSTANTIATE_TEST_SUITE_P(Sinais, ExecucaoMorta,
                         ::testing::Values(TCasoMorte{"DuringItsTools", false}, TCasoMorte{"DuringItsUpload", true}),
                         [](const auto& pInfo) { return std::string(pInfo.param.Nome); });
