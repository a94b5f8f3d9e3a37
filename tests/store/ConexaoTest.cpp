/*
 * Checks TConexao and the transactions run on it, from inside the test process and from child
 * programs. The fixture tests drive one TConexao through opening a database, sharing a connection
 * and failing to open one. The ConexaoServidor tests go through a server or start a child program
 * with its own home folder and registry file, then judge it by its exit status and log. The last
 * test puts two connections on one database to see what a running transaction can read. MensagemDe
 * runs a call and gives back the text of the exception, or "(nenhuma exceção)" if none was raised.
 */
#include "BancoTeste.h"
#include "store/updater/Service.AtualizadorBD.h"
#include "store/Store.Conexao.h"
#include "ServidorMudo.h"
#include "TestSupport.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Excecao.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
class ConexaoTest : public ::testing::Test {
protected:
    // The order of these members matters: vRegistro takes its path from vPasta, and vConexao takes
    // both vRegistro and vCriptografia. They are destroyed in reverse order, so the connection
    // goes before the folder that holds its database.
    QTemporaryDir vPasta;
    TWindowsRegistryUtil vRegistro{vPasta.path() + "/registry.ini"};
    TCriptografia vCriptografia;
    TConexao vConexao{vRegistro, vCriptografia};
};
} // namespace

TEST_F(ConexaoTest, NoConfiguredPathGivesNoConnectionAndAClearError)
{
    // A missing path comes back as a null pointer, not as an exception. The error text appears
    // once a caller needs the connection, through Exige or by starting a transaction.
    EXPECT_EQ(vConexao.CreateConnection("", "SYSDBA", "x"), nullptr);
    EXPECT_EQ(vConexao.CreateConnection(), nullptr);
    EXPECT_EQ(vConexao.getConn(), nullptr);
    EXPECT_TRUE(MensagemDe([&] { TConexao::Exige(nullptr); }).startsWith("Nenhum banco de dados local está configurado."));
    EXPECT_TRUE(MensagemDe([&] { vConexao.iniciaTransacao(); })
                    .startsWith("Não foi possível iniciar a transação. \r\nNenhum banco de dados local"));
}

TEST_F(ConexaoTest, RegistryParametersOpenTheLocalDatabaseWithTransactions)
{
    const QString arquivo = vPasta.path() + "/Banco/VelmorBackup.FB";
    TBancoTeste::CriaBanco(arquivo);
    vRegistro.WriteString("Velmor Salvex", "CaminhoBD", arquivo); // no user or password: SYSDBA
    ASSERT_EQ(vConexao.CaminhoBD(), arquivo);

    auto propria = vConexao.CreateConnection();
    ASSERT_NE(propria, nullptr);
    // CreateConnection hands over a new connection that the caller owns, while getConn gives a raw
    // pointer to a shared one that the caller must not delete.
    TSQLConnection* compartilhada = vConexao.getConn();
    ASSERT_NE(compartilhada, nullptr);
    EXPECT_EQ(vConexao.getConn(), compartilhada);
    EXPECT_NE(propria.get(), compartilhada);

    EXPECT_TRUE(vConexao.confirmaTransacao(propria.get())); // none active: nothing to do
    EXPECT_TRUE(vConexao.cancelaTransacao(propria.get()));
    EXPECT_TRUE(vConexao.iniciaTransacao(propria.get()));
    EXPECT_TRUE(propria->InTransaction());
    EXPECT_TRUE(vConexao.iniciaTransacao(propria.get())); // the open one is kept
    // One cancel is enough although iniciaTransacao ran twice: the second call did not nest.
    EXPECT_TRUE(vConexao.cancelaTransacao(propria.get()));
    EXPECT_FALSE(propria->InTransaction());
    EXPECT_TRUE(vConexao.iniciaTransacao()); // shared connection
    EXPECT_TRUE(compartilhada->InTransaction());
    EXPECT_TRUE(vConexao.confirmaTransacao());
    EXPECT_FALSE(compartilhada->InTransaction());
}

TEST_F(ConexaoTest, AMissingDatabaseIsLoggedAndRaisedWithTheServersReason)
{
    const QString mensagem = MensagemDe([&] { vConexao.CreateConnection(vPasta.path() + "/nao-existe.fdb", "", ""); });
    EXPECT_TRUE(mensagem.startsWith("Ocorreu um erro ao tentar comunicar com o banco de dados.\r\nMotivo: "))
        << mensagem.toStdString();
    // The fixed prefix has 67 characters, so a size above 70 proves that a reason of at least four
    // characters follows it.
    EXPECT_GT(mensagem.size(), 70);
}

// Through the running server, as the program, its command-line twin and the companion
// service share the local database.
TEST(ConexaoServidor, TheLocalServerOpensAndUpdatesTheDatabaseWithTheSysdbaLogin)
{
    QTemporaryDir pasta;
    // QTemporaryDir makes a folder that only its owner can enter. A server running under another
    // account needs the execute bit to reach the file inside.
    QFile::setPermissions(pasta.path(), QFile::permissions(pasta.path()) | QFile::ExeOther | QFile::ExeGroup);
    const QString arquivo = pasta.path() + "/Banco/VelmorBackup.FB";
    TBancoTeste::CriaBanco(arquivo, true);
    TWindowsRegistryUtil registro(pasta.path() + "/registry.ini");
    TCriptografia criptografia;
    TConexao conexao(registro, criptografia);

    auto servidor = conexao.CreateConnection(TConexao::NomeBDPadrao(arquivo), "SYSDBA", "");
    ASSERT_NE(servidor, nullptr);
    TAcompanhamentoAtualizacao acompanhamento;
    // Failed steps arrive through the callback and are collected, so the check below can print
    // them together.
    TAtualizadorBDService::get().ProcessaAtualizacao(*servidor, nullptr, [&](const QString& pFuncao, const QString& pErro) {
        acompanhamento.Falha(pFuncao, pErro);
    });
    EXPECT_TRUE(acompanhamento.Falhas().isEmpty()) << DescreveFalhas(acompanhamento.Falhas()).toStdString();
    EXPECT_FALSE(TAtualizadorBDService::get().VerificaVersaoBD(*servidor));

    // ADD_FAILURE is reached only if the call returns. An exception of another type would leave
    // this handler and fail the test as well.
    try {
        conexao.CreateConnection(TConexao::NomeBDPadrao(arquivo), "SYSDBA", "senha-errada");
        ADD_FAILURE() << "a wrong password was accepted";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Ocorreu um erro ao tentar comunicar com o banco de dados.\r\nMotivo: "));
        EXPECT_TRUE(e.Message().contains("password")) << e.what();
    }
}

namespace {
// An installation setting of the test registry, removed at the end of the scope.
class TAjusteTemporario {
public:
    TAjusteTemporario(const QString& pNome, const QString& pValor) : vNome(pNome)
    {
        TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), vNome, pValor);
    }
    // Deletes the value instead of putting an earlier one back, so a setting that was already
    // there is lost after the scope.
    ~TAjusteTemporario() { TWindowsRegistryUtil::get().DeleteValue(TAjustesInstalacao::NomeChave(), vNome); }

private:
    QString vNome;
};
} // namespace

TEST_F(ConexaoTest, AServerThatNeverAnswersFailsAtTheConnectTimeLimit)
{
    TServidorMudo servidor;
    // The limit goes into the process-wide registry object, not into the fixture's vRegistro, yet
    // vConexao obeys it: connection limits are not read from the registry it was built with.
    TAjusteTemporario limite("TempoLimiteConexao", "1");
    const QString mensagem = MensagemDe([&] { vConexao.CreateConnection(servidor.Banco(), "SYSDBA", "x"); });
    EXPECT_TRUE(mensagem.startsWith("Ocorreu um erro ao tentar comunicar com o banco de dados.\r\nMotivo: O servidor "
                                    "não respondeu em 1 s (tempo limite de conexão)."))
        << mensagem.toStdString();

    // Replaces the "1" written above under the same name. The next attempt already complains about
    // "0", so the limit is read again for each of these two attempts.
    TAjusteTemporario invalido("TempoLimiteConexao", "0");
    EXPECT_TRUE(MensagemDe([&] { vConexao.CreateConnection(servidor.Banco(), "SYSDBA", "x"); })
                    .contains("O parâmetro \"TempoLimiteConexao\" da instalação tem o valor inválido \"0\""));
}

// The command-line program waiting for a server that never answers still ends on SIGTERM.
TEST(ConexaoServidor, ASignalEndsAProgramWaitingToConnect)
{
    TServidorMudo servidor;
    QTemporaryDir pasta;
    // A limit of 3600 s is far beyond the 60 s waits below, so the connect limit cannot be what
    // ends the program.
    GravaArquivo(pasta.path() + "/registry.ini",
                 "[SOFTWARE\\Zarv Informatica\\Velmor Salvex\\Parametros]\nTempoLimiteConexao=3600\n");
    QProcess cli;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert("VELMORSALVEX_HOME", pasta.path());
    ambiente.insert("VELMORSALVEX_REGISTRY", pasta.path() + "/registry.ini");
    cli.setProcessEnvironment(ambiente);
    cli.start(VELMOR_CLI, {"--database", servidor.Banco(), "plans"});
    ASSERT_TRUE(cli.waitForStarted());
    // The signal may go out only after the client has reached the server. Sent earlier, it could
    // end the program before it waits to connect, and the test would prove nothing.
    ASSERT_TRUE(servidor.AguardaCliente(60000));
    ::kill(static_cast<pid_t>(cli.processId()), SIGTERM);
    const bool terminou = cli.waitForFinished(60000);
    if (!terminou)
        cli.kill();
    EXPECT_TRUE(terminou) << "SIGTERM did not end a program waiting to connect";
    // QProcess reports CrashExit for an end by an unhandled signal; a program that caught SIGTERM
    // and returned a code would show NormalExit.
    EXPECT_EQ(cli.exitStatus(), QProcess::CrashExit); // ended by the signal
}

namespace {
// The connection's test program, started in an application folder of its own.
void IniciaConexaoSaida(QProcess& pPrograma, const QTemporaryDir& pPasta, const QStringList& pArgumentos)
{
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert("VELMORSALVEX_HOME", pPasta.path());
    ambiente.insert("VELMORSALVEX_REGISTRY", pPasta.path() + "/registry.ini");
    pPrograma.setProcessEnvironment(ambiente);
    // Only starts the program: each caller has to wait for it before reading its exit status.
    pPrograma.start(VELMOR_CONEXAO_SAIDA, pArgumentos);
}
} // namespace

// A program that used the shared connection ends normally and closes its log.
TEST(ConexaoServidor, AProgramThatUsedTheSharedConnectionEndsCleanly)
{
    TBancoTeste banco;
    banco.Libera();
    QTemporaryDir pasta;
    QProcess programa;
    IniciaConexaoSaida(programa, pasta, {banco.Caminho()});
    ASSERT_TRUE(programa.waitForFinished(60000));
    EXPECT_EQ(programa.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(programa.exitCode(), 0);
    // The names of the log files are not fixed here, so the texts of all files in the folder are
    // joined before searching.
    QString log;
    for (const QFileInfo& arquivo : QDir(pasta.path() + "/log").entryInfoList(QDir::Files))
        log += LeArquivo(arquivo.filePath());
    EXPECT_TRUE(log.contains("Conexão compartilhada usada")) << log.toStdString();
    EXPECT_TRUE(log.contains("**** Log finalizado ****")) << log.toStdString();
}

// A program that handles its stop requests itself (the desktop program) keeps its connections
// after one: the database client does not take the signal to close them behind its back.
TEST(ConexaoServidor, AStopRequestLeavesTheProgramsConnectionsToIt)
{
    // Runs once for each value of the flag passed to TBancoTeste. The path is printed with a
    // failure to tell the two rounds apart.
    for (const bool servidor : {false, true}) {
        TBancoTeste banco(servidor);
        banco.Libera();
        const QString caminho = banco.Caminho();
        QTemporaryDir pasta;
        QProcess programa;
        IniciaConexaoSaida(programa, pasta, {caminho, "--pedido-de-parada"});
        ASSERT_TRUE(programa.waitForFinished(60000));
        EXPECT_EQ(programa.exitStatus(), QProcess::NormalExit) << caminho.toStdString();
        EXPECT_EQ(programa.exitCode(), 0) << caminho.toStdString();
    }
}

// Two connections to one database, as the program, its command-line twin and the companion
// service share the local database.
TEST(ConexaoTransacao, ATransactionSeesAndUpdatesRowsOthersCommittedMeanwhile)
{
    TBancoTeste banco;
    banco.Executa("CREATE TABLE CONTAS (ID INTEGER NOT NULL PRIMARY KEY, VALOR INTEGER)");
    banco.Executa("INSERT INTO CONTAS VALUES (1, 10)");
    TSQLConnection& primeira = banco.Conexao();
    auto segunda = primeira.Clone();
    // Returns the first column of the first row, or -1 when there is no row, as after an INSERT or
    // UPDATE. A failed statement is raised so that MensagemDe can catch its text.
    const auto valor = [](TSQLConnection& pConexao, const QString& pSQL) {
        QSqlQuery consulta(pConexao.Banco());
        if (!consulta.exec(pSQL))
            throw Exception(TSQLConnection::MensagemErro(consulta.lastError()));
        return consulta.next() ? consulta.value(0).toInt() : -1;
    };

    primeira.StartTransaction();
    EXPECT_EQ(valor(primeira, "SELECT COUNT(*) FROM CONTAS"), 1);
    segunda->StartTransaction();
    valor(*segunda, "INSERT INTO CONTAS VALUES (2, 20)");
    valor(*segunda, "UPDATE CONTAS SET VALOR = 11 WHERE ID = 1");
    segunda->Commit();
    // The first transaction is still the one begun before the other's commit, yet it counts 2
    // rows. With a view fixed at its start it would still count 1, and the update below would
    // conflict with the committed change. VALOR goes from 10 to 11 in the second connection and to
    // 12 here.
    EXPECT_EQ(valor(primeira, "SELECT COUNT(*) FROM CONTAS"), 2);
    EXPECT_EQ(MensagemDe([&] { valor(primeira, "UPDATE CONTAS SET VALOR = VALOR + 1 WHERE ID = 1"); }),
              "(nenhuma exceção)");
    primeira.Commit();
    EXPECT_EQ(banco.Valor("SELECT VALOR FROM CONTAS WHERE ID = 1").toInt(), 12);
}
