/*
 * Checks what the program asks of the operating system, using real processes, open files and
 * locks, and a control program made for tests in place of the service manager. States that belong
 * to another process are produced by starting one, so the tests wait until it has reached the
 * state in question before they look. What cannot be determined has a result of its own, apart
 * from "free" or "not installed". Children are collected and the path of the control program is
 * unset so that they do not reach later tests.
 */
#include "platform/Platform.FuncoesBD.h"
#include "platform/Platform.ProcessList.h"
#include "platform/Platform.ServiceControl.h"
#include "platform/Platform.SessaoUnica.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The state letter of a process, read from /proc (after the command name in parentheses).
char EstadoProcesso(pid_t pProcesso)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pProcesso));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray conteudo = stat.readAll();
    // The command name may itself hold spaces or parentheses, so the search is for the last one:
    // from "12 (a) b) S 1" the rest is "S 1", and its first letter is the state.
    const QByteArray estado = conteudo.mid(conteudo.lastIndexOf(')') + 1).trimmed();
    return estado.isEmpty() ? '?' : estado[0];
}
} // namespace

TEST(FuncoesBD, VersionFromTheClientLibraryAndTheStartupFloor)
{
    // The client's tag starts with 6.3 for Firebird 3.0. The expected result takes the release
    // named after "Firebird" and the last two numbers of the tag: 6.3.11.33637 gives 3.0.11.33637.
    EXPECT_EQ(TFuncoesBD::VersaoDoTextoCliente("LI-V6.3.11.33637 Firebird 3.0"), "3.0.11.33637");
    EXPECT_EQ(TFuncoesBD::VersaoDoTextoCliente("WI-V2.5.9.27139 Firebird 2.5"), "2.5.9.27139");
    EXPECT_EQ(TFuncoesBD::VersaoDoTextoCliente("algo sem versão"), "");
    EXPECT_TRUE(TFuncoesBD::RetornaVersaoFB().startsWith("3."));

    // The floor lies above 2.1 and not above 2.5. Text that gives no major and minor number, such
    // as "x.y" or "2", is accepted, so an unreadable version does not stop the start.
    const std::pair<const char*, bool> casos[] = {
        {"2.1.7.18553", false}, {"1.5.0.0", false}, {"2.5.9.27139", true}, {"3.0.11.33637", true},
        {"4.0.0.1", true},      {"", true},         {"x.y", true},         {"2", true},
    };
    for (const auto& [versao, aceita] : casos)
        EXPECT_EQ(TFuncoesBD::VersaoFBAceita(versao), aceita) << versao;

    EXPECT_FALSE(TFuncoesBD::NomeMaquina().isEmpty());
    EXPECT_LE(TFuncoesBD::NomeMaquina().size(), 15);
}

TEST(ServiceControl, StatesAndRequestsThroughTheControlProgram)
{
    QTemporaryDir pasta;
    const QString estado = pasta.path() + "/estado";
    // The program to run is read from the environment, and the fake one keeps its state in a file,
    // so the test sets a state by writing a word there.
    qputenv("VELMORSALVEX_SERVICE_CTL", VELMOR_FAKE_SERVICE_CTL);
    qputenv("FAKE_SERVICE_STATE", estado.toUtf8());

    EXPECT_EQ(TServiceControl::Status("VelmorSalvexService"), ssNaoInstalado);
    const std::pair<const char*, TStatusServico> palavras[] = {
        {"running", ssEmExecucao}, {"stopped", ssParado},  {"paused", ssPausado},
        {"pending", ssIndefinido}, {"lixo", ssIndefinido}, {"not-installed", ssNaoInstalado},
    };
    for (const auto& [palavra, status] : palavras) {
        GravaArquivo(estado, QByteArray(palavra) + "\n");
        EXPECT_EQ(TServiceControl::Status("VelmorSalvexService"), status) << palavra;
    }
    EXPECT_TRUE(TServiceControl::Start("VelmorSalvexService"));
    EXPECT_EQ(TServiceControl::Status("VelmorSalvexService"), ssEmExecucao);
    EXPECT_TRUE(TServiceControl::Stop("VelmorSalvexService"));
    EXPECT_EQ(TServiceControl::Status("VelmorSalvexService"), ssParado);
    // One status before the state file exists, six in the loop, then start, status, stop and
    // status: 1 + 6 + 4 = 11 calls that carry the service's name.
    EXPECT_EQ(LeArquivo(estado + ".calls").count("VelmorSalvexService"), 11);

    qputenv("VELMORSALVEX_SERVICE_CTL", "/nao/existe/ctl");
    // A control program that cannot be run says nothing about the service, so the answer is
    // undefined and not "not installed".
    EXPECT_EQ(TServiceControl::Status("VelmorSalvexService"), ssIndefinido);
    EXPECT_FALSE(TServiceControl::Start("VelmorSalvexService"));
    qunsetenv("VELMORSALVEX_SERVICE_CTL");
}

TEST(ProcessList, AnEndedChildNotYetCollectedIsNotARunningInstance)
{
    QTemporaryDir pasta;
    const QString executavel = pasta.path() + "/VelmorZumbi";
    // A copy under a name of its own keeps other sleep processes on the machine out of the count.
    ASSERT_TRUE(QFile::copy("/bin/sleep", executavel));
    const QByteArray caminho = executavel.toLocal8Bit();
    char* const argumentos[] = {const_cast<char*>(caminho.constData()), const_cast<char*>("60"), nullptr};

    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        ::execv(argumentos[0], argumentos);
        ::_exit(127);
    }
    // The state is tested as well so that the loop ends if execv fails: the child then exits at
    // once and becomes a zombie, and the count below reports it.
    while (EstadoProcesso(filho) != 'Z' && !TProcessList::NomesExecutaveis().contains("VelmorZumbi"))
        QThread::msleep(10); // until the child has become the copied program
    EXPECT_EQ(TProcessList::NomesExecutaveis().count("VelmorZumbi"), 1);

    // killed but not collected: a zombie, which is no instance any more
    ASSERT_EQ(::kill(filho, SIGKILL), 0);
    while (EstadoProcesso(filho) != 'Z')
        QThread::msleep(10);
    EXPECT_EQ(TProcessList::NomesExecutaveis().count("VelmorZumbi"), 0);

    int status = 0;
    EXPECT_EQ(::waitpid(filho, &status, 0), filho);
}

TEST(ProcessList, AFileHeldOpenByAnyProcessIsSeenUntilItCloses)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("BANCO.FB");
    const QString outro = pasta.filePath("OUTRO.FB");
    // Each file is closed when its QFile goes out of scope; held open here, it would count as in
    // use by this very process.
    for (const QString& nome : {arquivo, outro}) {
        QFile criado(nome);
        ASSERT_TRUE(criado.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(TProcessList::UsoArquivo(arquivo), TProcessList::uaLivre);
    EXPECT_EQ(TProcessList::UsoArquivo(pasta.filePath("NAO_EXISTE.FB")), TProcessList::uaLivre);

    QProcess leitor; // another program with the file open as its input
    leitor.setStandardInputFile(arquivo);
    leitor.start("sleep", {"60"});
    ASSERT_TRUE(leitor.waitForStarted());
    EXPECT_EQ(TProcessList::UsoArquivo(arquivo), TProcessList::uaAberto);
    EXPECT_EQ(TProcessList::UsoArquivo(outro), TProcessList::uaLivre);
    // another name of the same file is the same file
    ASSERT_TRUE(QFile::link(arquivo, pasta.filePath("ATALHO.FB")));
    EXPECT_EQ(TProcessList::UsoArquivo(pasta.filePath("ATALHO.FB")), TProcessList::uaAberto);
    leitor.kill();
    ASSERT_TRUE(leitor.waitForFinished());
    EXPECT_EQ(TProcessList::UsoArquivo(arquivo), TProcessList::uaLivre);

    // this process counts too
    QFile proprio(arquivo);
    ASSERT_TRUE(proprio.open(QIODevice::ReadOnly));
    EXPECT_EQ(TProcessList::UsoArquivo(arquivo), TProcessList::uaAberto);
}

// A user who may neither ask for a lease on another's file nor read the open files of every
// process cannot say that the file is free.
TEST(ProcessList, AFileThatCannotBeToldFreeIsNotTakenForFree)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to look as another user";
    QTemporaryDir pasta;
    ::chmod(QFile::encodeName(pasta.path()).constData(), 0755);
    const QString arquivo = pasta.filePath("BANCO.FB");
    {
        // The block closes the file before the fork, since a descriptor inherited by the child
        // would itself be an open use of it.
        QFile criado(arquivo);
        ASSERT_TRUE(criado.open(QIODevice::WriteOnly));
    }
    ::chmod(QFile::encodeName(arquivo).constData(), 0644);
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        const gid_t nenhum = 65534;
        // Groups go first and the user last, because after giving up root the process may no
        // longer change its groups. Exit code 100 tells this failure from the answers of
        // UsoArquivo.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nenhum, nenhum, nenhum) != 0
            || ::setresuid(nenhum, nenhum, nenhum) != 0)
            ::_exit(100);
        ::_exit(TProcessList::UsoArquivo(arquivo));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(filho, &status, 0), filho);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), TProcessList::uaIncerto);
}

// One session per installation: the lock file of its folder decides, whoever holds it (here the
// flock tool, as another process of the installation would); a link in its place decides nothing.
TEST(SessaoUnica, TheInstallationsLockDecidesAndALinkInItsPlaceIsNotFollowed)
{
    QTemporaryDir pasta;
    const QString trava = pasta.filePath(TSessaoUnica::NomeArquivo());
    const QString alheio = pasta.filePath("alheio");
    GravaArquivo(alheio, "de outro\n");
    ASSERT_TRUE(QFile::link(alheio, trava));
    QString motivo;
    // The answer is "no lock" with the path in the reason, and the link's target must keep its
    // content.
    EXPECT_EQ(TSessaoUnica::Obtem(pasta.path(), &motivo), TSessaoUnica::srSemTrava);
    EXPECT_TRUE(motivo.contains(trava)) << motivo.toStdString();
    EXPECT_EQ(LeArquivo(alheio), "de outro\n");
    QFile::remove(trava);

    QProcess outra;
    // the lock held by the process the test starts, and by nothing it leaves behind
    outra.start("sh", {"-c", "exec 9>>\"$0\" && flock 9 && exec sleep 30", trava});
    ASSERT_TRUE(outra.waitForStarted());
    for (int i = 0; i < 100 && !QFile::exists(trava); ++i)
        QThread::msleep(20);
    // The redirection creates the file before flock has locked it, so the file's existence alone
    // does not mean that the lock is held.
    QThread::msleep(200);
    EXPECT_EQ(TSessaoUnica::Obtem(pasta.path()), TSessaoUnica::srOutraSessao);
    outra.kill();
    outra.waitForFinished();

    EXPECT_EQ(TSessaoUnica::Obtem(pasta.path()), TSessaoUnica::srObtida);
    // Asking again in the process that already holds the lock is no conflict.
    EXPECT_EQ(TSessaoUnica::Obtem(pasta.path()), TSessaoUnica::srObtida);
    // held now: another process of the installation is told so
    EXPECT_EQ(QProcess::execute("flock", {"-n", trava, "true"}), 1);
}
