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
#include <csignal>
#include <memory>
#include <unistd.h>

namespace {
// A process started by a test, in a process group of its own: when the object goes (a failed
// assertion returns early too) the whole group ends with it, the X server and the program that
// xvfb-run started included.
class TProcessoTeste : public QProcess {
public:
    TProcessoTeste()
    {
        setChildProcessModifier([] { ::setpgid(0, 0); });
    }
    ~TProcessoTeste() override
    {
        if (processId() > 0)
            ::kill(-static_cast<pid_t>(processId()), SIGKILL);
    }
    TProcessoTeste(const TProcessoTeste&) = delete;
    TProcessoTeste& operator=(const TProcessoTeste&) = delete;
};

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

    std::unique_ptr<TProcessoTeste> Inicia(const QStringList& pArgumentos = {}, bool pServicoTravado = false) const
    {
        return IniciaPrograma(Executavel(), pArgumentos, pServicoTravado);
    }
    // On a real X server of its own; the program's process id is written to Pid().
    std::unique_ptr<TProcessoTeste> IniciaNoX() const
    {
        return IniciaPrograma("xvfb-run", {"-a", "sh", "-c", "echo $$ > \"$0\"; exec \"$1\"", Pid(), Executavel()},
                              false, false);
    }
    QString Pid() const { return vPasta.path() + "/pid"; }
    // A service started through the service control ends at once (for every process started).
    bool ServicoMorre = false;

    std::unique_ptr<TProcessoTeste> IniciaPrograma(const QString& pPrograma, const QStringList& pArgumentos,
                                                   bool pServicoTravado = false, bool pOffscreen = true) const
    {
        auto processo = std::make_unique<TProcessoTeste>();
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert("VELMORSALVEX_HOME", Pasta());
        ambiente.insert("VELMORSALVEX_REGISTRY", Pasta() + "/registry.ini");
        ambiente.insert("VELMORSALVEX_SERVICE_CTL", VELMOR_FAKE_SERVICE_CTL);
        ambiente.insert("FAKE_SERVICE_STATE", Estado());
        if (pOffscreen)
            ambiente.insert("QT_QPA_PLATFORM", "offscreen");
        else
            ambiente.remove("QT_QPA_PLATFORM");
        if (pServicoTravado)
            ambiente.insert("FAKE_SERVICE_STUCK", "1");
        if (ServicoMorre)
            ambiente.insert("FAKE_SERVICE_DIES", "1");
        processo->setProcessEnvironment(ambiente);
        processo->setProcessChannelMode(QProcess::ForwardedChannels);
        processo->start(pPrograma, pArgumentos);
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

class ExecutavelTest : public ::testing::Test {
protected:
    // Beside every test, a process of the same name from another folder (another installation,
    // or a copy left running by anything else): it never counts as a session of the test's one.
    void SetUp() override
    {
        ASSERT_TRUE(TFuncoesBD::FireBirdRodando())
            << "these tests need the Firebird server: /etc/init.d/firebird3.0 start";
        const QString chamariz = vChamariz.filePath("VelmorSalvex");
        ASSERT_TRUE(QFile::copy("/bin/sleep", chamariz));
        QFile::setPermissions(chamariz, QFile::permissions("/bin/sleep"));
        vProcessoChamariz.start(chamariz, {"600"});
        ASSERT_TRUE(vProcessoChamariz.waitForStarted());
    }

    QTemporaryDir vChamariz;
    TProcessoTeste vProcessoChamariz;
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

TEST_F(ExecutavelTest, OrdinaryStartPreparesTheRegistryReachesTheMainWindowAndRefusesASecondSessionOfTheInstallation)
{
    TInstalacao primeira;
    primeira.CriaBanco();
    auto a = primeira.Inicia();
    ASSERT_TRUE(primeira.AguardaLog(cLogin));
    EXPECT_TRUE(LeArquivo(primeira.Pasta() + "/registry.ini")
                    .contains("CaminhoBD=localhost:" + primeira.Pasta() + "/Banco/VelmorBackup.FB"));

    auto b = primeira.Inicia();
    EXPECT_EQ(Espera(*b), 1);
    EXPECT_EQ(primeira.TextoLog().count(cMainWindow), 1);
    EXPECT_TRUE(primeira.TextoLog().contains("DEBUG  : [*] " + cSessaoUnica));

    // another installation on the same machine runs beside it
    TInstalacao segunda;
    segunda.CriaBanco();
    auto c = segunda.Inicia();
    EXPECT_TRUE(segunda.AguardaLog(cLogin)) << segunda.TextoLog().toStdString();
    EXPECT_FALSE(segunda.TextoLog().contains(cSessaoUnica));

    EXPECT_EQ(Termina(*c), 0);
    EXPECT_EQ(Termina(*a), 0);
    EXPECT_TRUE(primeira.TextoLog().trimmed().endsWith(cFinal));
}

TEST_F(ExecutavelTest, RestartWaitsForThePreviousSessionOfTheInstallation)
{
    TInstalacao instalacao;
    instalacao.CriaBanco();
    auto a = instalacao.Inicia();
    ASSERT_TRUE(instalacao.AguardaLog(cLogin));

    auto b = instalacao.Inicia({"REINICIAR"});
    QThread::msleep(2500);
    EXPECT_EQ(b->state(), QProcess::Running); // still waiting
    EXPECT_EQ(Termina(*a), 0);
    // the waiting start goes on to a login view of its own
    QElapsedTimer relogio;
    relogio.start();
    while (instalacao.TextoLog().count(cLogin) < 2 && relogio.elapsed() < 20000)
        QThread::msleep(50);
    EXPECT_EQ(instalacao.TextoLog().count(cLogin), 2);
    EXPECT_EQ(Termina(*b), 0);
}

TEST_F(ExecutavelTest, RestartGivesUpAfterTenSecondsWhileThePreviousSessionRuns)
{
    TInstalacao instalacao;
    instalacao.CriaBanco();
    auto a = instalacao.Inicia();
    ASSERT_TRUE(instalacao.AguardaLog(cLogin));

    QElapsedTimer relogio;
    relogio.start();
    auto b = instalacao.Inicia({"REINICIAR"});
    EXPECT_EQ(Espera(*b), 1);
    EXPECT_GE(relogio.elapsed(), 9000);
    EXPECT_TRUE(instalacao.TextoLog().contains("Mesmo após 10 segundos de espera a outra sessão do sistema não foi encerrada"));
    EXPECT_TRUE(instalacao.TextoLog().contains(cSessaoUnica));
    EXPECT_EQ(a->state(), QProcess::Running);
    EXPECT_EQ(Termina(*a), 0);
}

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

    // a copy waiting beside it, however recent, is nothing without the signed manifest of a newer version
    const QString servico = instalacao.Pasta() + "/velmorsalvex-service";
    GravaArquivo(servico, "antiga");
    QDir().mkpath(instalacao.Pasta() + "/VERSOES_N");
    GravaArquivo(instalacao.Pasta() + "/VERSOES_N/velmorsalvex-service", "nova");
    auto semManifesto = instalacao.Inicia({"ATUALIZAR_SERVICO_VELMOR_SALVEX", servico});
    EXPECT_EQ(Espera(*semManifesto), 1);
    EXPECT_EQ(LeArquivo(servico), "antiga");
    EXPECT_FALSE(QFileInfo::exists(instalacao.Pasta() + "/VERSOES_OLD"));
    EXPECT_FALSE(instalacao.TextoLog().contains(cMainWindow));
}

// The service downloads a signed release and hands it to the desktop program's service-update
// mode, which replaces the three programs together even with a session of the desktop program
// open, and puts all three back when the new service does not keep running.
TEST_F(ExecutavelTest, TheServiceDownloadsANewerReleaseAndTheDesktopProgramPutsTheProgramsInPlaceTogether)
{
    struct Caso {
        const char* Nome;
        bool ServicoMorre;
        QString Log;
    } const casos[] = {
        {"new service keeps running", false, "Reiniciando o Serviço Velmor Salvex para concluir a atualização automática."},
        {"new service does not run", true, "A nova versão do Serviço Velmor Salvex não entrou em execução. A versão anterior "
                                           "será restaurada."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        TInstalacao instalacao;
        instalacao.CriaBanco();
        TSimuladorVersoes versoes;
        const QString servico = instalacao.Pasta() + "/velmorsalvex-service";
        const QString cli = instalacao.Pasta() + "/velmorsalvex-cli";
        ASSERT_TRUE(QFile::copy(VELMOR_SERVICE_EXE, servico));
        QFile::setPermissions(servico, QFile::permissions(VELMOR_SERVICE_EXE));
        GravaArquivo(cli, "#!/bin/sh\necho antiga\n");
        QFile::setPermissions(cli, QFile::permissions(servico));
        const QByteArray desktop = LeArquivoBytes(instalacao.Executavel());
        // the published release: the three programs
        const QString zip = instalacao.Pasta() + "/publicado.zip";
        QProcess python;
        python.start("python3", {"-c", "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                       "for n in ('velmorsalvex-service', 'VelmorSalvex', 'velmorsalvex-cli'):\n"
                                       "    i = zipfile.ZipInfo(n)\n    i.create_system = 3\n"
                                       "    i.external_attr = 0o100755 << 16\n    z.writestr(i, '#!/bin/sh\\necho nova\\n')\n"
                                       "z.close()",
                                 zip});
        ASSERT_TRUE(python.waitForFinished());
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        versoes.PublicaAssinada(18, "SALVEX", "v.99.00.000(RL)", "VelmorSalvex", "VelmorSalvex.zip", zip);
        QFile::remove(zip);
        GravaArquivo(instalacao.Pasta() + "/registry.ini",
                     ("[SOFTWARE\\Zarv Informatica\\Velmor Salvex\\Parametros]\nURLServicoVersoes=" + versoes.UrlWsdl()
                      + "\nURLSiteVersoes=" + versoes.UrlSite() + "\nArquivoCertificadosCA=" + versoes.ArquivoCertificado()
                      + "\nChavePublicaVersoes=" + versoes.ChavePublica() + "\n")
                         .toUtf8());

        // an operator's session of the desktop program, open all along
        auto sessao = instalacao.Inicia();
        ASSERT_TRUE(instalacao.AguardaLog(cLogin));
        instalacao.ServicoMorre = caso.ServicoMorre;
        auto processo = instalacao.IniciaPrograma(servico, {});
        EXPECT_TRUE(instalacao.AguardaLog(caso.Log, 60000));
        // the update mode ends once it has seen how the service runs
        const auto atualizacaoFinalizada = [&] { return instalacao.TextoLog().contains(cFinal); };
        QElapsedTimer relogio;
        relogio.start();
        while (!atualizacaoFinalizada() && relogio.elapsed() < 30000)
            QThread::msleep(100);
        EXPECT_TRUE(atualizacaoFinalizada());
        Termina(*processo);
        EXPECT_EQ(sessao->state(), QProcess::Running);
        EXPECT_EQ(Termina(*sessao), 0);

        const QString log = instalacao.TextoLog();
        EXPECT_FALSE(log.contains(cSessaoUnica));
        const QStringList chamadas = LeArquivo(instalacao.Estado() + ".calls").split('\n');
        const qsizetype parada = chamadas.indexOf("stop VelmorSalvexService");
        EXPECT_GE(parada, 0);
        EXPECT_GT(chamadas.indexOf("start VelmorSalvexService", parada), parada);
        const QString antigas = instalacao.Pasta() + "/VERSOES_OLD/OLD-";
        EXPECT_EQ(LeArquivoBytes(antigas + "velmorsalvex-service"), LeArquivoBytes(VELMOR_SERVICE_EXE));
        EXPECT_EQ(LeArquivoBytes(antigas + "VelmorSalvex"), desktop);
        EXPECT_EQ(LeArquivo(antigas + "velmorsalvex-cli"), "#!/bin/sh\necho antiga\n");
        if (caso.ServicoMorre) {
            // all three back as they were
            EXPECT_EQ(LeArquivoBytes(servico), LeArquivoBytes(VELMOR_SERVICE_EXE));
            EXPECT_EQ(LeArquivoBytes(instalacao.Executavel()), desktop);
            EXPECT_EQ(LeArquivo(cli), "#!/bin/sh\necho antiga\n");
        } else {
            for (const QString& programa : {servico, instalacao.Executavel(), cli}) {
                EXPECT_EQ(LeArquivo(programa), "#!/bin/sh\necho nova\n") << programa.toStdString();
                EXPECT_TRUE(QFileInfo(programa).isExecutable());
            }
            EXPECT_TRUE(log.contains("Atualização concluída."));
        }
    }
}

TEST_F(ExecutavelTest, OnARealXServerTheProgramReachesTheLoginView)
{
    TInstalacao instalacao;
    instalacao.CriaBanco();
    auto xvfb = instalacao.IniciaNoX();
    ASSERT_TRUE(instalacao.AguardaLog(cLogin)) << instalacao.TextoLog().toStdString();
    const QString pid = LeArquivo(instalacao.Pid()).trimmed();
    ASSERT_FALSE(pid.isEmpty());
    QProcess::execute("kill", {"-TERM", pid});
    EXPECT_EQ(Espera(*xvfb), 0);
    EXPECT_TRUE(instalacao.TextoLog().trimmed().endsWith(cFinal));

    // a stop request ends the program with a box open too (here the refusal of another name)
    TInstalacao renomeada("velmorsalvex");
    auto caixa = renomeada.IniciaNoX();
    ASSERT_TRUE(renomeada.AguardaLog("Nome da aplicação está inválido")) << renomeada.TextoLog().toStdString();
    QThread::msleep(1000);
    EXPECT_EQ(caixa->state(), QProcess::Running); // the box waits for its OK
    QProcess::execute("kill", {"-TERM", LeArquivo(renomeada.Pid()).trimmed()});
    EXPECT_TRUE(caixa->waitForFinished(10000));
}
