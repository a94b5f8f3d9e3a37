// The companion daemon as systemd runs it: a process of its own on the database shared through
// the server, stopped by a signal.
#include "PlanoProcesso.h"
#include "platform/Platform.ProcessList.h"
#include "store/Store.Conexao.h"
#include "store/Util.ExecucoesInterrompidas.h"

#include <QDateTime>
#include <QFile>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {
// The fixture's plan, switched on with a weekly entry at the current minute (a minute that will
// not end before the service's first look), and the program's registry pointing at its database.
struct TPlanoAgora : TPlanoProcesso {
    TPlanoAgora() : TPlanoProcesso(true)
    {
        QDateTime agora = QDateTime::currentDateTime();
        if (agora.time().second() >= 45) {
            QThread::msleep(static_cast<unsigned long>((61 - agora.time().second()) * 1000));
            agora = QDateTime::currentDateTime();
        }
        Banco.Executa("UPDATE BACKUPS SET ATIVO = 1");
        Banco.Executa(QString("INSERT INTO AGENDAMENTOS (ID_BACKUP, TIPO, MES, DIA, HORARIO) VALUES (%1, 0, 0, %2, '%3')")
                          .arg(ID)
                          .arg(agora.date().dayOfWeek() % 7)
                          .arg(agora.toString("HH:mm")));
        TConexao::get().AtualizaOuInsereParametrosConexaoRegistroWindows("Velmor Salvex", Banco.Caminho(), "", "");
    }
    QStringList Execucoes()
    {
        return Banco.Linhas("SELECT BACKUP_MANUAL, STATUS, EM_EXECUCAO, OBSERVACAO FROM BACKUPS_EXECUCAO ORDER BY ID");
    }
};

// Starts the service and gives the first tool its run started.
qint64 IniciaAtePrimeiraFerramenta(QProcess& pServico)
{
    pServico.setProcessChannelMode(QProcess::MergedChannels);
    pServico.start(VELMOR_SERVICE, {});
    return PrimeiroFilho(pServico);
}

void AguardaFim(qint64 pProcesso)
{
    const QString inicio = TProcessoDono::Inicio(pProcesso);
    for (int vez = 0; vez < 3000 && TProcessoDono::Vivo(pProcesso, inicio); ++vez)
        QThread::msleep(20);
    EXPECT_FALSE(TProcessoDono::Vivo(pProcesso, inicio)) << "process " << pProcesso << " never ended";
}
} // namespace

// SIGTERM during a scheduled run: the run stops at its next step and is recorded as ended by
// the stop, and the service exits cleanly.
TEST(Servico, ASigtermDuringARunEndsItWithATrueStatusAndStopsTheService)
{
    TPlanoAgora plano;
    QProcess servico;
    const qint64 ferramenta = IniciaAtePrimeiraFerramenta(servico);
    ASSERT_GT(ferramenta, 0) << servico.readAll().toStdString();
    ::kill(static_cast<pid_t>(servico.processId()), SIGTERM);
    ASSERT_TRUE(servico.waitForFinished(120000));
    EXPECT_EQ(servico.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(servico.exitCode(), 0) << servico.readAll().toStdString();
    EXPECT_EQ(plano.Execucoes(), QStringList{"0|6|<null>|Backup interrompido: o programa recebeu um pedido para terminar."});
}

// SIGTERM while the cloud holds the answer to the run's upload: the stop is honoured within the
// exchange's short grace, the run ends on record as one to send again with its file kept, and the
// service exits cleanly.
TEST(Servico, ASigtermWhileTheCloudHoldsTheUploadEndsTheRunAndStopsTheService)
{
    TPlanoAgora plano;
    plano.Banco.Executa("UPDATE BACKUPS SET REALIZARESTORE = 0");
    plano.Nuvem.Falha({{"rota", "/api/upload"}, {"acao", "atrasar"}, {"atrasoMs", 300000}});
    QProcess servico;
    servico.setProcessChannelMode(QProcess::MergedChannels);
    servico.start(VELMOR_SERVICE, {});
    ASSERT_TRUE(servico.waitForStarted());
    for (int vez = 0; vez < 6000 && servico.state() == QProcess::Running
                      && plano.Banco.Valor("SELECT COUNT(*) FROM BACKUPS_EXECUCAO WHERE STATUS = 5 AND STATUS_TRANSF = 2").toInt() == 0;
         ++vez)
        QThread::msleep(20);
    ASSERT_EQ(servico.state(), QProcess::Running) << servico.readAll().toStdString();
    const QDateTime pedido = QDateTime::currentDateTime();
    ::kill(static_cast<pid_t>(servico.processId()), SIGTERM);
    ASSERT_TRUE(servico.waitForFinished(120000));
    EXPECT_LT(pedido.secsTo(QDateTime::currentDateTime()), 40);
    EXPECT_EQ(servico.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(servico.exitCode(), 0) << servico.readAll().toStdString();
    EXPECT_EQ(plano.Banco.Linhas("SELECT STATUS, STATUS_TRANSF, EM_EXECUCAO FROM BACKUPS_EXECUCAO"), QStringList{"5|4|<null>"});
    const QString arquivo = plano.Banco.Valor("SELECT NOMEARQUIVO FROM BACKUPS_EXECUCAO").toString();
    EXPECT_TRUE(QFile::exists(plano.Pasta.filePath("TMP/" + arquivo))) << arquivo.toStdString();
}

// A service killed during a run leaves the run on record as in progress; started again it ends
// that run before anything else, does not run it again, and stops on SIGTERM while idle.
TEST(Servico, AKilledServicesRunIsEndedWhenItStartsAgain)
{
    TPlanoAgora plano;
    QProcess servico;
    const qint64 ferramenta = IniciaAtePrimeiraFerramenta(servico);
    ASSERT_GT(ferramenta, 0) << servico.readAll().toStdString();
    servico.kill();
    ASSERT_TRUE(servico.waitForFinished(10000));
    AguardaFim(ferramenta);
    EXPECT_EQ(plano.Banco.Valor("SELECT EM_EXECUCAO FROM BACKUPS_EXECUCAO").toString(), "S");

    // the run's minute may not be over: started again, the service does not make it twice
    QProcess novo;
    novo.start(VELMOR_SERVICE, {});
    ASSERT_TRUE(novo.waitForStarted());
    for (int i = 0; i < 600 && plano.Banco.Valor("SELECT STATUS FROM BACKUPS_EXECUCAO").toInt() != 6; ++i)
        QThread::msleep(50);
    QThread::msleep(2000); // its first look at the plans
    ::kill(static_cast<pid_t>(novo.processId()), SIGTERM);
    ASSERT_TRUE(novo.waitForFinished(30000));
    EXPECT_EQ(novo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(novo.exitCode(), 0);
    EXPECT_EQ(plano.Execucoes(), QStringList{"0|6|<null>|" + TExecucoesInterrompidas::Observacao()});
}
