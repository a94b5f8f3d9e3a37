/*
 * Runs the built desktop and service executables as real processes, each installation in a
 * temporary folder of its own, and judges them by what they leave behind: exit codes, log files,
 * the registry file and the state and calls of a fake service control tool. TInstalacao prepares
 * folder and environment, starts the program and reads its log. A test creates the database first
 * where the start has to reach the login view, then starts, waits on the log and ends the process
 * through Termina or Espera. Folders are separate, yet running copies still see one another across
 * them, which the single-session tests depend on.
 */
#include "BancoTeste.h"
#include "SimuladorVersoes.h"
#include "platform/Platform.FuncoesBD.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {
// One installation of the desktop program in a folder of its own, started as a real process.
class TInstalacao {
public:
    // With the companion service running and the settings file of a program used before.
    explicit TInstalacao(const QString& pNomeExecutavel = "VelmorSalvex") : vNome(pNomeExecutavel)
    {
        // The program is copied, not run in place, so that its file name can be chosen: the name
        // itself is checked at start.
        QFile::copy(VELMOR_DESKTOP_EXE, Executavel());
        QFile::setPermissions(Executavel(), QFile::permissions(VELMOR_DESKTOP_EXE));
        // The control tool keeps the service's state in this file; a stop that works leaves
        // "stopped" in it.
        GravaArquivo(Estado(), "running\n");
        GravaArquivo(Pasta() + "/VelmorSalvex.ini", "[SISTEMA]\nPRIMEIROACESSO=N\nVERIFICACONFIGURACAOEMAIL=N\n");
        // The program is pointed at this file by VELMORSALVEX_REGISTRY, so it has to exist before
        // the first start; a test that needs other settings writes it again before starting
        // anything.
        GravaArquivo(Pasta() + "/registry.ini",
                     "[SOFTWARE\\Zarv Informatica\\Velmor Salvex\\Parametros]\nURLServicoVersoes=" + UrlServicoVersoesFechado().toUtf8() + "\n");
    }
    // The program's database where the program looks for it first, reached through the server.
    void CriaBanco() const
    {
        // QTemporaryDir opens its folder to the owner alone. The database server runs as another
        // user and must be able to pass through the folder to reach the file inside it.
        QFile::setPermissions(Pasta(), QFile::permissions(Pasta()) | QFile::ExeOther);
        TBancoTeste::CriaBancoAtualizado(Pasta() + "/Banco/VelmorBackup.FB");
    }
    QString Pasta() const { return vPasta.path(); }
    QString Executavel() const { return vPasta.path() + "/" + vNome; }
    // Also the stem of the ".calls" file, where the tests find the stop and start requests made to
    // the control tool.
    QString Estado() const { return vPasta.path() + "/servico"; }

    // The caller owns the process and must keep the pointer while the program is needed:
    // destroying a running QProcess kills it.
    std::unique_ptr<QProcess> Inicia(const QStringList& pArgumentos = {}, bool pServicoTravado = false) const
    {
        return IniciaPrograma(Executavel(), pArgumentos, pServicoTravado);
    }
    // On a real X server of its own; the program's process id is written to Pid().
    std::unique_ptr<QProcess> IniciaNoX() const
    {
        // The shell receives Pid() as $0 and the executable as $1. It writes its own process id
        // and then exec turns that same process into the program, so the id on file is the
        // program's and not the wrapper's. With -a a free display number is chosen.
        return IniciaPrograma("xvfb-run", {"-a", "sh", "-c", "echo $$ > \"$0\"; exec \"$1\"", Pid(), Executavel()},
                              false, false);
    }
    QString Pid() const { return vPasta.path() + "/pid"; }

    // Every start goes through here. The tests' own environment is kept, so that PATH and the like
    // still work, and only the variables that lead to the home folder, the registry, the service
    // control and the display are replaced.
    std::unique_ptr<QProcess> IniciaPrograma(const QString& pPrograma, const QStringList& pArgumentos,
                                             bool pServicoTravado = false, bool pOffscreen = true) const
    {
        auto processo = std::make_unique<QProcess>();
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert("VELMORSALVEX_HOME", Pasta());
        ambiente.insert("VELMORSALVEX_REGISTRY", Pasta() + "/registry.ini");
        ambiente.insert("VELMORSALVEX_SERVICE_CTL", VELMOR_FAKE_SERVICE_CTL);
        ambiente.insert("FAKE_SERVICE_STATE", Estado());
        // Offscreen needs no display. For the X server the variable is removed and not just left
        // alone, since a value inherited from the tests' environment would keep the program off
        // that server.
        if (pOffscreen)
            ambiente.insert("QT_QPA_PLATFORM", "offscreen");
        else
            ambiente.remove("QT_QPA_PLATFORM");
        if (pServicoTravado)
            ambiente.insert("FAKE_SERVICE_STUCK", "1");
        processo->setProcessEnvironment(ambiente);
        // The output goes straight to the tests' own, so nothing can be read from the returned
        // process; the tests look at the log files instead.
        processo->setProcessChannelMode(QProcess::ForwardedChannels);
        processo->start(pPrograma, pArgumentos);
        // Waits until the process exists, not until the program is ready; for that a test uses
        // AguardaLog.
        processo->waitForStarted();
        return processo;
    }

    // Joins the logs of whichever programs ran in this folder, in order of file name, so lines of
    // the service and of the desktop program can stand in one text. With no log yet the result is
    // empty.
    QString TextoLog() const
    {
        QString texto;
        for (const QString& arquivo : QDir(Pasta() + "/log").entryList({"Log*.txt"}))
            texto += LeArquivo(Pasta() + "/log/" + arquivo);
        return texto;
    }

    // The writer is another process, so the files are read again in full every 50 ms. Text logged
    // before the call counts too. A time-out only gives false; the caller decides whether that
    // fails the test.
    bool AguardaLog(const QString& pTrecho, int pMs = 20000) const
    {
        QElapsedTimer relogio;
        relogio.start();
        while (relogio.elapsed() < pMs) {
            if (TextoLog().contains(pTrecho))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

private:
    // Deleted with its contents along with the installation. Tests declare the installation before
    // its process, so that the process goes first.
    QTemporaryDir vPasta;
    QString vNome;
};

// Asks the program to end with SIGTERM. A process killed by the signal instead of handling it
// gives -1, so a result of 0 shows an orderly exit.
int Termina(QProcess& pProcesso)
{
    pProcesso.terminate();
    EXPECT_TRUE(pProcesso.waitForFinished(10000));
    return pProcesso.exitStatus() == QProcess::NormalExit ? pProcesso.exitCode() : -1;
}

// For a process expected to end by itself: a time-out fails the test but does not stop the
// process.
int Espera(QProcess& pProcesso, int pMs = 30000)
{
    EXPECT_TRUE(pProcesso.waitForFinished(pMs));
    return pProcesso.exitCode();
}

// The tests look for cMainWindow only to show that it is absent; cLogin is the sign that a start
// is complete.
const QString cMainWindow = "Criando tela principal";
const QString cLogin = "Tela de login exibida.";
// as the log writes it: the break inside the message continues on an indented line
const QString cSessaoUnica = "Somente uma sessão do sistema é permitida.\r\n    O sistema será finalizado.";
// As the last text of a log it shows that the program closed down in order and was not cut off.
const QString cFinal = "**** Log finalizado ****";

// A fatal failure in SetUp keeps the test body from running, so a missing server gives this
// message instead of a series of time-outs.
class ExecutavelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TFuncoesBD::FireBirdRodando())
            << "these tests need the Firebird server: /etc/init.d/firebird3.0 start";
    }
};
} // namespace

// The name differs in case only, which is enough for the refusal. No database is made, as the
// start never gets that far.
TEST_F(ExecutavelTest, ARenamedExecutableIsRefusedWithANonZeroExitAndItsLineReachesTheLog)
{
    TInstalacao instalacao("velmorsalvex");
    auto processo = instalacao.Inicia();
    EXPECT_EQ(Espera(*processo), 1);
    const QString log = instalacao.TextoLog();
    EXPECT_TRUE(log.contains("DEBUG  : [*] Nome da aplicação está inválido. A aplicação será finalizada."));
    EXPECT_TRUE(log.contains("O nome da aplicação está diferende de \"VelmorSalvex\"."));
    EXPECT_FALSE(log.contains(cMainWindow));
}

TEST_F(ExecutavelTest, OrdinaryStartPreparesTheRegistryReachesTheMainWindowAndRefusesASecondInstance)
{
    TInstalacao primeira;
    primeira.CriaBanco();
    auto a = primeira.Inicia();
    ASSERT_TRUE(primeira.AguardaLog(cLogin));
    // The test gave the program no database path: the program found the file in its default place
    // and recorded it with the "localhost:" prefix, which sends the connection through the server.
    EXPECT_TRUE(LeArquivo(primeira.Pasta() + "/registry.ini")
                    .contains("CaminhoBD=localhost:" + primeira.Pasta() + "/Banco/VelmorBackup.FB"));

    TInstalacao segunda;
    auto b = segunda.Inicia();
    EXPECT_EQ(Espera(*b), 1);
    EXPECT_TRUE(segunda.TextoLog().contains("DEBUG  : [*] " + cSessaoUnica));
    EXPECT_FALSE(segunda.TextoLog().contains(cMainWindow));

    EXPECT_EQ(Termina(*a), 0);
    EXPECT_TRUE(primeira.TextoLog().trimmed().endsWith(cFinal));
}

TEST_F(ExecutavelTest, RestartWaitsForThePreviousInstance)
{
    TInstalacao anterior, nova;
    anterior.CriaBanco();
    nova.CriaBanco();
    auto a = anterior.Inicia();
    ASSERT_TRUE(anterior.AguardaLog(cLogin));

    auto b = nova.Inicia({"REINICIAR"});
    // 2.5 seconds lie well inside the ten-second wait, so the new instance must still be there,
    // neither refused nor past the first one.
    QThread::msleep(2500);
    EXPECT_EQ(b->state(), QProcess::Running); // still waiting
    EXPECT_EQ(Termina(*a), 0);
    EXPECT_TRUE(nova.AguardaLog(cLogin));
    EXPECT_EQ(Termina(*b), 0);
}

TEST_F(ExecutavelTest, RestartGivesUpAfterTenSecondsWhileThePreviousInstanceRuns)
{
    TInstalacao anterior, nova;
    anterior.CriaBanco();
    auto a = anterior.Inicia();
    ASSERT_TRUE(anterior.AguardaLog(cLogin));

    QElapsedTimer relogio;
    relogio.start();
    auto b = nova.Inicia({"REINICIAR"});
    EXPECT_EQ(Espera(*b), 1);
    // The clock starts before the process does, so start-up time only adds to the ten one-second
    // pauses; 9000 ms leaves a margin below them.
    EXPECT_GE(relogio.elapsed(), 9000);
    EXPECT_TRUE(nova.TextoLog().contains("Mesmo após 10 segundos de espera a outra sessão do sistema não foi encerrada"));
    EXPECT_TRUE(nova.TextoLog().contains(cSessaoUnica));
    EXPECT_EQ(Termina(*a), 0);
}

// The three runs build on one another: the first cannot stop the service, the second stops it but
// has nothing to install, and the third, with the service already stopped, installs the new copy
// and starts it.
TEST_F(ExecutavelTest, ServiceUpdateModeStopsTheServiceAndNeverOpensAWindow)
{
    TInstalacao instalacao;
    GravaArquivo(instalacao.Estado(), "running\n");
    auto travado = instalacao.Inicia({"ATUALIZAR_SERVICO_VELMOR_SALVEX", "/opt/velmor/ServicoVelmorSalvex"}, true);
    EXPECT_EQ(Espera(*travado), 1);
    QString log = instalacao.TextoLog();
    EXPECT_TRUE(log.contains("Parando o Serviço Velmor Salvex para concluir a atualização automática."));
    EXPECT_TRUE(log.contains("O Serviço Velmor Salvex não pôde ser encerrado para conclusão da atualização automática."));
    EXPECT_TRUE(LeArquivo(instalacao.Estado() + ".calls").contains("stop VelmorSalvexService"));

    auto parado = instalacao.Inicia({"ATUALIZAR_SERVICO_VELMOR_SALVEX", "/opt/velmor/ServicoVelmorSalvex"});
    EXPECT_EQ(Espera(*parado), 1);
    EXPECT_EQ(LeArquivo(instalacao.Estado()), "stopped\n");
    log = instalacao.TextoLog();
    EXPECT_TRUE(log.contains("O Serviço Velmor Salvex não será reiniciado pois a atualização automática não pôde ser "
                             "concluída."));
    EXPECT_FALSE(log.contains(cMainWindow));

    // with a newer copy waiting beside it the executable is replaced, the old one kept, the
    // version recorded and the service started again
    const QString servico = instalacao.Pasta() + "/velmorsalvex-service";
    GravaArquivo(servico, "antiga");
    QFile antiga(servico);
    ASSERT_TRUE(antiga.open(QIODevice::ReadWrite));
    // Set back a minute so that the copy written next is clearly the newer one. Qt changes the
    // time of an open file only, and ReadWrite keeps its contents.
    antiga.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    antiga.close();
    QDir().mkpath(instalacao.Pasta() + "/VERSOES_N");
    GravaArquivo(instalacao.Pasta() + "/VERSOES_N/velmorsalvex-service", "nova");
    auto atualiza = instalacao.Inicia({"ATUALIZAR_SERVICO_VELMOR_SALVEX", servico});
    EXPECT_EQ(Espera(*atualiza), 0);
    EXPECT_EQ(LeArquivo(servico), "nova");
    EXPECT_EQ(LeArquivo(instalacao.Pasta() + "/VERSOES_OLD/OLD-velmorsalvex-service"), "antiga");
    // The run before left "stopped" here, so "running" can only come from the start at the end of
    // this update.
    EXPECT_EQ(LeArquivo(instalacao.Estado()), "running\n");
    EXPECT_TRUE(LeArquivo(instalacao.Pasta() + "/VelmorSalvex.ini").contains("VERSAO="));
    EXPECT_FALSE(instalacao.TextoLog().contains(cMainWindow));
}

TEST_F(ExecutavelTest, TheServiceDownloadsANewerVersionAndTheDesktopProgramPutsItInPlace)
{
    TInstalacao instalacao;
    TSimuladorVersoes versoes;
    GravaArquivo(instalacao.Pasta() + "/registry.ini",
                 ("[SOFTWARE\\Zarv Informatica\\Velmor Salvex\\Parametros]\nURLServicoVersoes=" + versoes.UrlWsdl()
                  + "\nURLSiteVersoes=" + versoes.UrlSite() + "\nArquivoCertificadosCA=" + versoes.ArquivoCertificado() + "\n")
                     .toUtf8());
    const QString servico = instalacao.Pasta() + "/velmorsalvex-service";
    ASSERT_TRUE(QFile::copy(VELMOR_SERVICE_EXE, servico));
    QFile::setPermissions(servico, QFile::permissions(VELMOR_SERVICE_EXE));
    // the published archive: a new service executable
    const QString zip = instalacao.Pasta() + "/publicado.zip";
    QProcess python;
    // A doubled \\n reaches Python as an escape inside the script's text, a single \n ends a
    // Python statement. System 3 marks the entry as made on Unix, and the upper 16 bits of
    // external_attr then hold the mode: 0o100755 is a regular file that may be executed.
    python.start("python3", {"-c", "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                   "i = zipfile.ZipInfo('velmorsalvex-service')\ni.create_system = 3\n"
                                   "i.external_attr = 0o100755 << 16\nz.writestr(i, '#!/bin/sh\\necho nova\\n')\nz.close()",
                             zip});
    ASSERT_TRUE(python.waitForFinished());
    versoes.PublicaArquivo("VelmorSalvex", "VelmorSalvex.zip", LeArquivoBytes(zip));
    versoes.Publica(18, "SALVEX", "v.99.00.000(RL)", "VelmorSalvex", "VelmorSalvex.zip");

    auto processo = instalacao.IniciaPrograma(servico, {});
    EXPECT_TRUE(instalacao.AguardaLog("Reiniciando o Serviço Velmor Salvex para concluir a atualização automática.", 60000));
    // the desktop program ends once it has seen the new service running
    EXPECT_TRUE(instalacao.AguardaLog("Atualização concluída.", 1000));
    // Reads the desktop program's logs alone: TextoLog would also bring in the service's, where
    // the same closing line could be taken for the desktop program's.
    const auto desktopFinalizado = [&] {
        for (const QString& arquivo : QDir(instalacao.Pasta() + "/log").entryList({"LogVelmorSalvex*.txt"}))
            if (LeArquivo(instalacao.Pasta() + "/log/" + arquivo).contains(cFinal))
                return true;
        return false;
    };
    QElapsedTimer relogio;
    relogio.start();
    // The test started only the service and holds no QProcess for the desktop program, so the end
    // of that program has to be read from its log.
    while (!desktopFinalizado() && relogio.elapsed() < 30000)
        QThread::msleep(100);
    EXPECT_TRUE(desktopFinalizado());
    Termina(*processo);

    EXPECT_TRUE(LeArquivo(servico).startsWith("#!/bin/sh"));
    EXPECT_EQ(LeArquivoBytes(instalacao.Pasta() + "/VERSOES_OLD/OLD-velmorsalvex-service"), LeArquivoBytes(VELMOR_SERVICE_EXE));
    const QStringList chamadas = LeArquivo(instalacao.Estado() + ".calls").split('\n');
    // The search for the start begins at the stop's position, so a start made earlier does not
    // count and the order of the two is proved.
    const qsizetype parada = chamadas.indexOf("stop VelmorSalvexService");
    EXPECT_GE(parada, 0);
    EXPECT_GT(chamadas.indexOf("start VelmorSalvexService", parada), parada);
    EXPECT_FALSE(QFileInfo::exists(instalacao.Pasta() + "/VERSOES_N/velmorsalvex-service"));
}

TEST_F(ExecutavelTest, OnARealXServerTheProgramReachesTheLoginView)
{
    TInstalacao instalacao;
    instalacao.CriaBanco();
    auto xvfb = instalacao.IniciaNoX();
    ASSERT_TRUE(instalacao.AguardaLog(cLogin)) << instalacao.TextoLog().toStdString();
    const QString pid = LeArquivo(instalacao.Pid()).trimmed();
    ASSERT_FALSE(pid.isEmpty());
    // The signal goes to the program itself, not to xvfb-run, which ends after it and passes its
    // exit code on; the 0 below is therefore the program's own.
    QProcess::execute("kill", {"-TERM", pid});
    EXPECT_EQ(Espera(*xvfb), 0);
    EXPECT_TRUE(instalacao.TextoLog().trimmed().endsWith(cFinal));
}
