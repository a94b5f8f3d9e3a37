/*
 * Runs the command-line program as a child process and checks what a caller can see of it: exit
 * code, standard output, error output and the rows it leaves in the local database. A typical case
 * builds a database or a plan fixture, runs the program through Executa, which waits for its end,
 * and then reads the tables back. Cases that must kill, stall or race a run start a QProcess
 * themselves and have to release the fixture's connection first. The expected exit codes keep one
 * meaning: 0 for done, 1 for a failure or a refused value, 2 for wrong usage.
 */
#include "BancoTeste.h"
#include "FerramentasTeste.h"
#include "backup/BO.HistoricoFisico.h"
#include "backup/BO.Processos.h"
#include "backup/Util.ManifestoFisico.h"
#include "cloud/BO.Transferencia.h"
#include "runtime/Util.CifraZarvSenha.h"
#include "runtime/Util.Files.h"
#include "store/DAO.Cadastros.h"
#include "store/DAO.Configuracoes.h"
#include "store/DAO.PlanoBackup.h"
#include "platform/Platform.FuncoesBD.h"
#include "platform/Platform.ProcessList.h"
#include "TestSupport.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.WindowsRegistry.h"
#include "store/BO.Empresa.h"
#include "PlanoProcesso.h"
#include "ServidorMudo.h"
#include "SimuladorNuvem.h"
#include "store/Store.Conexao.h"
#include "store/Util.ExecucoesInterrompidas.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
// What a finished run left behind. Executa fills it by position, so the order of the fields
// matters. The two streams are kept apart because several cases require a message on one and
// nothing on the other.
struct TSaidaCli {
    int Codigo;
    QString Saida;
    QString Erros;
};

// Runs the command-line program with pEntrada on its standard input (then closed); the test's
// own connection is closed first, since the embedded engine lets one process at a time open a
// database file.
TSaidaCli Executa(const QStringList& pArgumentos, const QByteArray& pEntrada = {},
                  const QProcessEnvironment& pAmbiente = QProcessEnvironment::systemEnvironment())
{
    QProcess processo;
    processo.setProcessEnvironment(pAmbiente);
    processo.start(VELMOR_CLI, pArgumentos);
    processo.write(pEntrada);
    // Ends the child's input once pEntrada has been written. A command that asks for a password
    // then reads end of input instead of waiting for a typist, which is how the cases without
    // input reach their "password missing" refusals.
    processo.closeWriteChannel();
    // Bounds a single command to 60 seconds. QProcess goes on collecting both streams while it
    // waits, so a child that prints a lot does not block on a full pipe.
    processo.waitForFinished(60000);
    return {processo.exitCode(), QString::fromUtf8(processo.readAllStandardOutput()),
            QString::fromUtf8(processo.readAllStandardError())};
}

TSaidaCli Executa(TBancoTeste& pBanco, const QStringList& pArgumentos, const QByteArray& pEntrada = {},
                  const QProcessEnvironment& pAmbiente = QProcessEnvironment::systemEnvironment())
{
    // Released on each call because the checks between two runs use pBanco again and may have
    // opened the connection anew.
    pBanco.Libera();
    return Executa(pArgumentos, pEntrada, pAmbiente);
}

// Reads the stored cloud password back in clear, so a case can compare it with what was given.
// pCNPJ is pasted into the SQL and must be the bare digits, the form in which the program stores
// it.
QString SenhaGuardada(TBancoTeste& pBanco, const QString& pCNPJ)
{
    return TCriptografia::get().decriptaString(
        pBanco.Valor(QString("SELECT ZARVCLOUD_SENHA FROM EMPRESA WHERE CNPJ = '%1'").arg(pCNPJ)).toString());
}
} // namespace

TEST(Cli, CompaniesAreRegisteredAndListedOnTheNamedDatabase)
{
    // One company is registered, eleven commands are refused, and the count afterwards must still
    // be one; the listings then run on that same database.
    TBancoTeste banco;
    ASSERT_TRUE(banco.Estrutura());
    const QStringList base{"--database", banco.Caminho()};

    // The number goes in with punctuation and is expected back as digits: 12.345.678/0001-95
    // becomes 12345678000195. The password arrives as the single line on standard input.
    auto saida = Executa(banco, base + QStringList{"add-company", "--name", "Padaria São João", "--cnpj", "12.345.678/0001-95",
                                            "--code", "42", "--cloud-user", "padaria"},
                         "s3gr3do\n");
    EXPECT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    EXPECT_TRUE(saida.Saida.contains("Empresa cadastrada com o código 2.")) << saida.Saida.toStdString();
    EXPECT_EQ(banco.Linhas("SELECT ID, NOME, CNPJ, CODIGOZARV, ZARVCLOUD_USUARIO FROM EMPRESA"),
              QStringList{"2|Padaria São João|12345678000195|42|padaria"});
    EXPECT_NE(banco.Valor("SELECT ZARVCLOUD_SENHA FROM EMPRESA").toString(), "s3gr3do"); // stored scrambled
    EXPECT_EQ(SenhaGuardada(banco, "12345678000195"), "s3gr3do");

    // Each entry holds the arguments after the database, a text the error output must contain, and
    // the exit code. The number ending in -90 has the right length and differs from the registered
    // one in its last check digit. The repeated number is given without punctuation, so the
    // comparison cannot depend on how it was typed.
    const std::tuple<QStringList, const char*, int> erros[] = {
        {{"add-company", "--name", "X", "--cnpj", "123", "--cloud-user", "u"}, "CNPJ inválido", 1},
        {{"add-company", "--name", "X", "--cnpj", "12.345.678/0001-90", "--cloud-user", "u"}, "CNPJ inválido", 1},
        {{"add-company", "--name", "X", "--cnpj", "12345678000195", "--cloud-user", "u"},
         "Já existe uma empresa com o CNPJ 12345678000195: Padaria São João", 1},
        {{"add-company", "--name", "X", "--cnpj", "11.222.333/0001-81", "--cloud-user", "u"}, "Informe a senha da nuvem", 2},
        {{"add-company", "--name", "X", "--cnpj", "11.222.333/0001-81", "--cloud-user", "u", "--code", "abc"},
         "O código da empresa deve ser um número inteiro", 2},
        {{"add-company", "--name", "X", "--cnpj", "11.222.333/0001-81"}, "Informe --cloud-user.", 2},
        {{"add-company", "--name", "X", "--cnpj", "11.222.333/0001-81", "--cloud-user", "u", "--cor", "azul"},
         "Opção desconhecida: --cor", 2},
        {{"add-company", "--name", "Padaria 😀", "--cnpj", "11.222.333/0001-81", "--cloud-user", "u"},
         "O nome da empresa tem o caractere \"😀\"", 1},
        {{"add-company", "--name", "Padaria\nFilial", "--cnpj", "11.222.333/0001-81", "--cloud-user", "u"},
         "O nome da empresa deve ter uma só linha", 1},
        {{"add-company", "--name", "X", "--cnpj", "11.222.333/0001-81", "--cloud-user", "u\nv"},
         "O usuário da nuvem deve ter uma só linha", 1},
        {{"nao-existe"}, "comando desconhecido", 2},
    };
    // These runs get an empty standard input. The entries refused for their name or cloud user
    // therefore also lack a password, and the expected message shows that those values are judged
    // before the password is missed.
    for (const auto& [argumentos, mensagem, codigo] : erros) {
        saida = Executa(banco, base + argumentos);
        EXPECT_EQ(saida.Codigo, codigo) << mensagem;
        EXPECT_TRUE(saida.Erros.contains(QString::fromUtf8(mensagem))) << saida.Erros.toStdString();
    }
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM EMPRESA").toInt(), 1);

    saida = Executa(banco, base + QStringList{"companies"});
    EXPECT_TRUE(saida.Saida.contains("2\tPadaria São João\tCNPJ 12345678000195")) << saida.Saida.toStdString();
    saida = Executa(banco, base + QStringList{"plans"});
    EXPECT_TRUE(saida.Saida.contains("Nenhum plano de backup cadastrado.")) << saida.Saida.toStdString();

    // Written straight into the tables, because the listing only has to read them. The schedule
    // row names plan 1, the number the first plan of a new database receives, and the expected
    // output begins with the same 1.
    banco.Executa("INSERT INTO BACKUPS (UNIQUEID, EMPRESAID, DESCRICAO, ORIGEM, ATIVO) VALUES ('u', 2, 'Loja', '/x.fdb', 1)");
    banco.Executa("INSERT INTO AGENDAMENTOS (ID_BACKUP, TIPO, DIA, HORARIO) VALUES (1, 0, 1, '08:00')");
    saida = Executa(banco, base + QStringList{"next-runs"});
    EXPECT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    // The date depends on the day the test runs, so only its form is checked; the time, the name
    // and the missing last run are fixed.
    EXPECT_TRUE(saida.Saida.contains(QRegularExpression("1\tLoja\tpróximo: \\d\\d/\\d\\d/\\d{4} 08:00\túltimo: -")))
        << saida.Saida.toStdString();
}

TEST(Cli, TheCloudPasswordComesFromAFileTheEnvironmentOrStandardInputNeverTheCommandLine)
{
    // The two runs that take the password from the file or the environment also get a different
    // one on standard input, so the stored value tells which source was read.
    TBancoTeste banco;
    ASSERT_TRUE(banco.Estrutura());
    QTemporaryDir pasta;
    // The identifying number is left out and added by each run, since a second company under the
    // same number would be refused.
    const QStringList empresa{"--database", banco.Caminho(), "add-company", "--name", "Loja", "--cloud-user", "loja"};

    // the command line is refused whole, before anything is asked or stored
    auto saida = Executa(banco, empresa + QStringList{"--cnpj", "11222333000181", "--cloud-password", "visivel"});
    EXPECT_EQ(saida.Codigo, 2);
    EXPECT_TRUE(saida.Erros.contains("não é aceita na linha de comando")) << saida.Erros.toStdString();

    // The first line ends in CR LF and holds a non-ASCII letter: the stored password must lose
    // both end characters and keep the letter, and the second line must not be read into it.
    GravaArquivo(pasta.path() + "/senha", "do arquivo é\r\noutra linha\n");
    saida = Executa(banco, empresa + QStringList{"--cnpj", "11222333000181", "--cloud-password-file", pasta.path() + "/senha"},
                    "da entrada\n");
    EXPECT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    EXPECT_EQ(SenhaGuardada(banco, "11222333000181"), "do arquivo é"); // the file wins: its first line, without its end

    auto ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert("VELMORSALVEX_CLOUD_PASSWORD", "do ambiente");
    // The number here has eleven digits instead of fourteen: a company may be registered under
    // either length.
    saida = Executa(banco, empresa + QStringList{"--cnpj", "52998224725"}, "da entrada\n", ambiente);
    EXPECT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    EXPECT_EQ(SenhaGuardada(banco, "52998224725"), "do ambiente");

    // The three refusals share one number, which the last run of the test registers successfully.
    // Had one of them stored its company, that run would fail as a duplicate. The 31 letters are
    // one more than the limit of 30.
    const std::tuple<QStringList, QByteArray, const char*, int> recusas[] = {
        {{"--cnpj", "12345678000195", "--cloud-password-file", pasta.path() + "/nao-existe"}, {},
         "O arquivo da senha da nuvem", 1},
        {{"--cnpj", "12345678000195"}, "sé€日x\n", "A senha da nuvem aceita somente", 1},
        {{"--cnpj", "12345678000195"}, QByteArray(31, 'x') + "\n", "A senha da nuvem pode ter até 30 caracteres", 1},
    };
    for (const auto& [argumentos, entrada, mensagem, codigo] : recusas) {
        saida = Executa(banco, empresa + argumentos, entrada);
        EXPECT_EQ(saida.Codigo, codigo) << mensagem;
        EXPECT_TRUE(saida.Erros.contains(QString::fromUtf8(mensagem))) << saida.Erros.toStdString();
    }

    saida = Executa(banco, empresa + QStringList{"--cnpj", "12345678000195"}, "da entrada\n");
    EXPECT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    EXPECT_EQ(SenhaGuardada(banco, "12345678000195"), "da entrada");
    // One company from the file, one from the environment and one from standard input; the refused
    // command lines added none.
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM EMPRESA").toInt(), 3);
}

namespace {
// A local database with the company "Loja" and two source databases that add-plan can open.
struct TCadastroPlano {
    TCadastroPlano()
    {
        // EXPECT and not ASSERT: the fatal form returns from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(Banco.Estrutura());
        for (const QString& origem : {Origem(1), Origem(2)})
            TBancoTeste::CriaBanco(origem);
        Empresa = InsereEmpresaLoja(Banco.Conexao()).ID;
        Banco.Executa("DELETE FROM FERIADOS"); // no next run here falls on a holiday
        GravaArquivo(Pasta.filePath("cripto"), "segredo é da loja\n");
    }
    // The paths lie in the fixture's temporary folder and stop existing with the fixture.
    QString Origem(int pNumero) const { return Pasta.filePath(QString("LOJA%1.FDB").arg(pNumero)); }
    // add-plan with a name, the company, the first source and the encryption password file.
    QStringList Argumentos(const QStringList& pMais) const
    {
        // pMais comes last on purpose. An option with a single value takes its last occurrence, so
        // a case can replace the company or the source given here by naming it again, while a
        // repeated --weekly adds another entry.
        return QStringList{"--database", Banco.Caminho(), "add-plan", "--description", "Loja", "--company",
                           QString::number(Empresa), "--source", Origem(1), "--encryption-password-file",
                           Pasta.filePath("cripto")}
            + pMais;
    }
    // The plan number of "Plano cadastrado com o número N."; 0 when it is not there.
    static int Numero(const TSaidaCli& pSaida)
    {
        // Anchored at both ends, so an extra line of output also gives 0: without a match the
        // capture is empty, and toInt turns that into 0.
        static const QRegularExpression cNumero("^Plano cadastrado com o número (\\d+)\\.\n$");
        return cNumero.match(pSaida.Saida).captured(1).toInt();
    }

    TBancoTeste Banco;
    QTemporaryDir Pasta;
    int Empresa = 0;
};

// For a query that yields one scrambled value: its text is read and unscrambled, so it can be
// compared with the password as typed.
QString Decriptado(TBancoTeste& pBanco, const QString& pSQL)
{
    return TCriptografia::get().decriptaString(pBanco.Valor(pSQL).toString());
}
} // namespace

// Two weekly entries and a monthly one: the plan is stored as the plan editor stores it and its
// next run is the monthly day, tomorrow.
TEST(Cli, APlanAddedWithWeeklyAndMonthlyEntriesIsStoredAndScheduled)
{
    TCadastroPlano cadastro;
    // Read once, so the days derived below agree with one another.
    const QDate hoje = QDate::currentDate();
    const QDate amanha = hoje.addDays(1);
    // Qt numbers the days from Monday 1 to Sunday 7, and % 7 turns Sunday into 0, the order of the
    // names below. On a Wednesday (3) the first entry falls on Saturday, 6, and the second on
    // Monday, 1. Three and five days ahead, the two never share a weekday and both come after
    // tomorrow's monthly entry.
    const int semana1 = hoje.addDays(3).dayOfWeek() % 7;
    const int semana2 = hoje.addDays(5).dayOfWeek() % 7;
    const QStringList nomes{"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
    auto ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert("VELMORSALVEX_SOURCE_PASSWORD", "s3nha");

    // One weekday is given as a number and the other by name, to cover both spellings. The source
    // password comes from the environment and standard input is empty.
    auto saida = Executa(cadastro.Banco,
                         cadastro.Argumentos({"--keep", "10", "--no-proof-restore", "--weekly", QString::number(semana1) + "@20:30",
                                              "--weekly", nomes[semana2] + "@08:00", "--monthly",
                                              QString::number(amanha.day()) + "@01:00"}),
                         {}, ambiente);
    ASSERT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    const int id = TCadastroPlano::Numero(saida);
    ASSERT_GT(id, 0) << saida.Saida.toStdString();

    const QString plano = QString(" FROM BACKUPS WHERE ID = %1").arg(id);
    // --keep 10 reads back as 3, which is the place of 10, counted from 0, in the accepted values
    // 0, 3, 5, 10, 15, 30 and 50. The 0 after the next column is --no-proof-restore, and 36 is the
    // length of a UUID written with hyphens and without braces. The other values were not given on
    // the command line.
    EXPECT_EQ(cadastro.Banco.Linhas("SELECT DESCRICAO, ORIGEM, USUARIO_BD, EMPRESAID, ATIVO, BACKUPSANTIGOS, VERIFICADADOS, "
                                    "REALIZARESTORE, CRIPTOGRAFIA, NOVATENTATIVA, TENTATIVAS, TEMPOTENTATIVAS, "
                                    "CHAR_LENGTH(UNIQUEID)" + plano),
              QStringList{QString("Loja|%1|SYSDBA|%2|1|3|1|0|1|1|5|1|36").arg(cadastro.Origem(1)).arg(cadastro.Empresa)});
    // both passwords scrambled, never as typed
    EXPECT_NE(cadastro.Banco.Valor("SELECT SENHA_BD" + plano).toString(), "s3nha");
    EXPECT_EQ(Decriptado(cadastro.Banco, "SELECT SENHA_BD" + plano), "s3nha");
    EXPECT_NE(cadastro.Banco.Valor("SELECT SENHACRIPTOGRAFIA" + plano).toString(), "segredo é da loja");
    EXPECT_EQ(Decriptado(cadastro.Banco, "SELECT SENHACRIPTOGRAFIA" + plano), "segredo é da loja");

    // The query orders the weekly rows by day, and which of the two comes first changes with
    // today's date. Their texts differ first in that one-digit day, so sorting the strings gives
    // the same order.
    QStringList entradas{QString("0|0|%1|20:30").arg(semana1), QString("0|0|%1|08:00").arg(semana2)};
    std::sort(entradas.begin(), entradas.end());
    // A monthly entry is stored as twelve rows, one for each month from 0 to 11, with the day
    // counted from 0 as well: the 15th is stored as 14. They follow the weekly rows because TIPO 1
    // sorts after 0.
    for (int mes = 0; mes < 12; ++mes)
        entradas << QString("1|%1|%2|01:00").arg(mes).arg(amanha.day() - 1);
    EXPECT_EQ(cadastro.Banco.Linhas(QString("SELECT TIPO, MES, DIA, HORARIO FROM AGENDAMENTOS WHERE ID_BACKUP = %1 "
                                            "ORDER BY TIPO, MES, DIA").arg(id)),
              entradas);
    EXPECT_EQ(cadastro.Banco.Linhas(QString("SELECT D.TIPO FROM BACKUPS_DESTINOS L JOIN DESTINOS D ON D.ID = L.ID_DESTINO "
                                            "WHERE L.ID_BACKUP = %1").arg(id)),
              QStringList{"3"}); // the cloud destination, as an active plan gets it

    // an inactive plan needs no schedule; the empty source password stays empty (the factory one)
    saida = Executa(cadastro.Banco,
                    {"--database", cadastro.Banco.Caminho(), "add-plan", "--description", "Loja antiga", "--company",
                     QString::number(cadastro.Empresa), "--source", cadastro.Origem(2), "--user", "operador", "--inactive",
                     "--no-encrypt"},
                    "\n");
    ASSERT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    const int inativo = TCadastroPlano::Numero(saida);
    // The two missing passwords are stored differently: the source password was asked for and
    // given as an empty line, so it is an empty string, while a plan without encryption has a
    // null, which Linhas writes as "<null>".
    EXPECT_EQ(cadastro.Banco.Linhas(QString("SELECT ATIVO, CRIPTOGRAFIA, USUARIO_BD, SENHA_BD, SENHACRIPTOGRAFIA FROM BACKUPS "
                                            "WHERE ID = %1").arg(inativo)),
              QStringList{"0|0|operador||<null>"});

    saida = Executa(cadastro.Banco, {"--database", cadastro.Banco.Caminho(), "plans"});
    EXPECT_TRUE(saida.Saida.contains(QString("%1\tLoja\t%2\tempresa %3\tativo").arg(id).arg(cadastro.Origem(1)).arg(cadastro.Empresa)))
        << saida.Saida.toStdString();
    saida = Executa(cadastro.Banco, {"--database", cadastro.Banco.Caminho(), "next-runs"});
    // the monthly entries are looked for within the year when the plan also has weekly ones
    const QDateTime proximo = amanha.year() == hoje.year() ? QDateTime(amanha, QTime(1, 0))
                                                           : QDateTime(hoje.addDays(3), QTime(20, 30));
    EXPECT_TRUE(saida.Saida.contains(
        QString("%1\tLoja\tpróximo: %2\túltimo: -\n").arg(id).arg(proximo.toString("dd/MM/yyyy HH:mm"))))
        << saida.Saida.toStdString();
    EXPECT_TRUE(saida.Saida.contains(QString("%1\tLoja antiga\tpróximo: -").arg(inativo))) << saida.Saida.toStdString();
}

namespace {
// One refused add-plan command. SemBase is for the cases about a missing option: the usual
// arguments would supply it, so such a case has to spell out the rest itself.
struct TRecusaPlano {
    const char* Nome;
    QStringList Argumentos; // after add-plan's own; {origem1}, {empresa} and {pasta} are replaced
    QByteArray Entrada;
    const char* Mensagem;
    int Codigo;
    bool SemBase = false; // the arguments are the whole command line after add-plan
};
// GoogleTest calls this to print a parameter; otherwise it would show the raw bytes of the struct.
void PrintTo(const TRecusaPlano& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }

// One local database for every refusal, holding one active plan of the first source.
class CliRecusaPlanoTest : public ::testing::TestWithParam<TRecusaPlano> {
protected:
    // Built once for the suite, since creating three databases for each case would be slow.
    // Sharing works because a refused command must leave the database as it was, which the closing
    // counts of each case confirm.
    static void SetUpTestSuite()
    {
        vCadastro = new TCadastroPlano;
        const auto saida = Executa(vCadastro->Banco, vCadastro->Argumentos({"--weekly", "seg@08:00"}));
        ASSERT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    }
    // The pointer is emptied before the object is deleted, so it does not dangle.
    static void TearDownTestSuite() { delete std::exchange(vCadastro, nullptr); }
    static TCadastroPlano* vCadastro;
};
TCadastroPlano* CliRecusaPlanoTest::vCadastro = nullptr;
} // namespace

TEST_P(CliRecusaPlanoTest, ABadPlanIsRefusedWithItsReasonAndNothingIsStored)
{
    const TRecusaPlano& caso = GetParam();
    TCadastroPlano& cadastro = *vCadastro;
    // The second source is named after the first, which the plan from the suite's setup already
    // uses; otherwise each case would be open to refusal for that reason. The case's own arguments
    // come later still, so OrigemDeOutroPlanoAtivo can go back to the first source.
    QStringList argumentos = caso.SemBase ? QStringList{"--database", cadastro.Banco.Caminho(), "add-plan"} + caso.Argumentos
                                          : cadastro.Argumentos({"--source", cadastro.Origem(2)}) + caso.Argumentos;
    // The parameters are built before the suite's database exists, so its paths and company number
    // can be filled in only now.
    for (QString& argumento : argumentos)
        argumento.replace("{origem1}", cadastro.Origem(1))
            .replace("{empresa}", QString::number(cadastro.Empresa))
            .replace("{pasta}", cadastro.Pasta.path());
    const auto saida = Executa(cadastro.Banco, argumentos, caso.Entrada);
    EXPECT_EQ(saida.Codigo, caso.Codigo) << saida.Erros.toStdString();
    EXPECT_TRUE(saida.Erros.contains(QString::fromUtf8(caso.Mensagem))) << saida.Erros.toStdString();
    // A refusal speaks on the error output alone. The two counts after this are the plan and the
    // weekly entry from the suite's setup.
    EXPECT_EQ(saida.Saida, "");
    EXPECT_EQ(cadastro.Banco.Valor("SELECT COUNT(*) FROM BACKUPS").toInt(), 1);
    EXPECT_EQ(cadastro.Banco.Valor("SELECT COUNT(*) FROM AGENDAMENTOS").toInt(), 1);
}

// Each case should break a single rule, so the expected text shows which check refused it. Limits
// are tried just past the edge: a name of 101 letters against 100, day 32, hour 24:00, a password
// of 31 characters against 30. In MenosDeDuasHoras, "seg" and "1" are both Monday, and 21:00 to
// 22:59 is 119 minutes, one short of two hours. Code 2 marks a command line that is wrong in
// itself, code 1 a value refused against the data or the rules of a plan.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliRecusaPlanoTest,
    ::testing::Values(
        TRecusaPlano{"EmpresaDesconhecida", {"--weekly", "1@08:00", "--company", "99"}, {}, "Empresa 99 não cadastrada.", 1},
        TRecusaPlano{"EmpresaSemNumero", {"--weekly", "1@08:00", "--company", "loja"}, {},
                     "A empresa deve ser informada pelo seu número: loja", 2},
        TRecusaPlano{"SemNome",
                     {"--company", "{empresa}", "--source", "{origem1}", "--weekly", "1@08:00"}, {}, "Informe --description.", 2,
                     true},
        TRecusaPlano{"NomeEmBranco", {"--weekly", "1@08:00", "--description", "  "}, {}, "Informe --description.", 2},
        TRecusaPlano{"NomeLongo", {"--weekly", "1@08:00", "--description", QString(101, 'x')}, {},
                     "O nome do backup pode ter até 100 caracteres (tem 101).", 1},
        TRecusaPlano{"NomeEmDuasLinhas", {"--weekly", "1@08:00", "--description", "Diário\nLoja"}, {},
                     "O nome do backup deve ter uma só linha, sem quebras de linha nem tabulações.", 1},
        TRecusaPlano{"OrigemInexistente", {"--weekly", "1@08:00", "--source", "{pasta}/NAO-EXISTE.FDB"}, {},
                     "Não foi possível se conectar ao banco de dados: ", 1},
        TRecusaPlano{"OrigemDeOutroPlanoAtivo", {"--weekly", "1@08:00", "--source", "{origem1}"}, {},
                     "O arquivo do banco informado já está cadastrado em outro backup.", 1},
        TRecusaPlano{"AtivoSemAgendamento", {}, {}, "Nenhum agendamento de backup informado. Informe pelo menos um agendamento.", 1},
        TRecusaPlano{"DiaDaSemanaDesconhecido", {"--weekly", "segunda@08:00"}, {}, "--weekly espera DIA@HH:MM", 2},
        TRecusaPlano{"HoraInvalida", {"--weekly", "seg@24:00"}, {}, "--weekly espera DIA@HH:MM", 2},
        TRecusaPlano{"DiaDoMesInvalido", {"--monthly", "32@08:00"}, {}, "--monthly espera DIA@HH:MM, com DIA de 1 a 31", 2},
        TRecusaPlano{"AgendamentoSemValor", {"--weekly"}, {}, "A opção --weekly precisa de um valor.", 2},
        TRecusaPlano{"MenosDeDuasHoras", {"--weekly", "seg@21:00", "--weekly", "1@22:59"}, {},
                     "O horário dos agendamentos devem ter no mínimo 2 horas de diferença entre eles.", 1},
        TRecusaPlano{"RetencaoFora", {"--weekly", "1@08:00", "--keep", "7"}, {},
                     "--keep aceita 0 (manter todos), 3, 5, 10, 15, 30 ou 50: 7", 2},
        TRecusaPlano{"ChaveEOposto", {"--weekly", "1@08:00", "--check", "--no-check"}, {},
                     "Use --check ou --no-check, não os dois.", 2},
        TRecusaPlano{"SemSenhaDeCriptografia",
                     {"--company", "{empresa}", "--description", "Loja", "--source", "{origem1}", "--weekly", "1@08:00"}, {},
                     "Informe a senha de criptografia", 2, true},
        TRecusaPlano{"ArquivoDaSenhaDeCriptografiaFalta",
                     {"--weekly", "1@08:00", "--encryption-password-file", "{pasta}/nao-existe"}, {},
                     "O arquivo da senha de criptografia", 1},
        TRecusaPlano{"SenhaDeCriptografiaNaLinhaDeComando", {"--weekly", "1@08:00", "--encryption-password", "x"}, {},
                     "A senha de criptografia não é aceita na linha de comando", 2},
        TRecusaPlano{"SenhaDoBancoLonga", {"--weekly", "1@08:00"}, QByteArray(31, 'x') + "\n",
                     "A senha do banco de origem pode ter até 30 caracteres", 1},
        TRecusaPlano{"FeriadosPorPlano", {"--weekly", "1@08:00", "--no-holidays"}, {},
                     "Os feriados valem para todos os planos", 2},
        TRecusaPlano{"NiveisFora", {"--weekly", "1@08:00", "--physical", "--levels", "semana,mes"}, {},
                     "A programação de níveis \"semana,mes\" é inválida: cada nível deve ter um período menor que o do nível "
                     "anterior.",
                     2},
        TRecusaPlano{"NiveisDemais", {"--weekly", "1@08:00", "--physical", "--levels", "mes,semana,dia,execucao"}, {},
                     "é inválida: são permitidos até 3 níveis.", 2},
        TRecusaPlano{"NiveisDeUmPlanoLogico", {"--weekly", "1@08:00", "--levels", "semana,execucao"}, {},
                     "--levels vale só para um plano físico (--physical).", 2}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

class AjudaCli : public ::testing::TestWithParam<const char*> {};

// Both ways of asking for help must give the same usage text. No database is named or created, so
// help has to work on a machine where nothing is configured yet.
TEST_P(AjudaCli, EveryCommandShowsItsUsageAndTheExitCodes)
{
    const QString comando = GetParam();
    for (const QStringList& argumentos : {QStringList{comando, "--help"}, QStringList{"help", comando}}) {
        const auto saida = Executa(argumentos);
        EXPECT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
        EXPECT_TRUE(saida.Saida.startsWith("Uso: velmorsalvex-cli [--database BANCO] " + comando)) << saida.Saida.toStdString();
        EXPECT_TRUE(saida.Saida.contains("Códigos de saída: 0 concluído, 1 falhou (o motivo na saída de erros e no log), "
                                         "2 uso incorreto."));
    }
    // The error has to point to the help of the command in use, so the expected text carries its
    // name.
    const auto errado = Executa({comando, "--nao-existe"});
    EXPECT_EQ(errado.Codigo, 2);
    EXPECT_TRUE(errado.Erros.contains("Opção desconhecida: --nao-existe\nVeja velmorsalvex-cli " + comando + " --help."))
        << errado.Erros.toStdString();
}

// A GoogleTest name takes no hyphens, so they are removed: "update-database" is listed as
// "updatedatabase". "help" is in the list too, which makes one of its runs "help help".
INSTANTIATE_TEST_SUITE_P(Cli, AjudaCli,
                         ::testing::Values("check", "update-database", "add-company", "companies", "add-plan", "plans",
                                           "next-runs", "backup", "verify", "status", "version", "help"),
                         [](const auto& pInfo) {
                             std::string nome = pInfo.param;
                             std::erase(nome, '-');
                             return nome;
                         });

TEST(Cli, CheckFailsWhenTheLocalDatabaseCannotBeOpened)
{
    TBancoTeste banco;
    auto saida = Executa(banco, {"--database", banco.Caminho(), "check"});
    EXPECT_TRUE(saida.Saida.contains("Banco local acessível:    sim")) << saida.Saida.toStdString();
    // The database opens either way, but the command also fails when no Firebird server is
    // running. The expected code therefore follows the machine the test runs on.
    EXPECT_EQ(saida.Codigo, TFuncoesBD::FireBirdRodando() ? 0 : 1);

    // No Executa overload with a fixture here: this path names no database the test holds open.
    saida = Executa({"--database", "/nao/existe/banco.fdb", "check"});
    EXPECT_TRUE(saida.Saida.contains("Banco local acessível:    não: ")) << saida.Saida.toStdString();
    EXPECT_EQ(saida.Codigo, 1);
}

TEST(Cli, InvalidSettingsAndAnUnreadableRegistryAreReportedWithTheirCause)
{
    QTemporaryDir pasta;
    auto ambiente = QProcessEnvironment::systemEnvironment();
    // Moves the program's folder, and with it the log, into the temporary directory, so the log
    // read below belongs to these runs alone.
    ambiente.insert("VELMORSALVEX_HOME", pasta.path());
    const QString registro = pasta.path() + "/registry.ini";
    ambiente.insert("VELMORSALVEX_REGISTRY", registro);
    // Answers an empty text when no log was written: the check on its content then fails with a
    // message, instead of first() being called on an empty list.
    const auto logDoDia = [&] {
        const QStringList logs = QDir(pasta.path() + "/log").entryList({"Log*.txt"});
        return logs.isEmpty() ? QString() : LeArquivo(pasta.path() + "/log/" + logs.first());
    };

    GravaArquivo(registro, "[SOFTWARE\\Zarv Informatica\\Velmor Salvex\\Parametros]\nCriptografiaM=abc\n");
    // The database is given on the command line, so the registry is not needed to find it and the
    // complaint must concern the bad number itself.
    auto saida = Executa({"--database", pasta.path() + "/banco.fdb", "companies"}, {}, ambiente);
    EXPECT_EQ(saida.Codigo, 1); // no crash
    EXPECT_TRUE(saida.Erros.contains("O parâmetro \"CriptografiaM\" da instalação tem o valor inválido \"abc\""))
        << saida.Erros.toStdString();
    EXPECT_TRUE(logDoDia().contains("O parâmetro \"CriptografiaM\" da instalação tem o valor inválido \"abc\""))
        << logDoDia().toStdString();

    // a folder in the registry's place is no registry without a database
    QFile::remove(registro);
    // A directory where a file is expected makes reading fail whatever the user's rights, even for
    // root, which removing the read permission would not.
    ASSERT_TRUE(QDir().mkpath(registro));
    const QString motivo = "O registro \"" + registro + "\" não pôde ser lido: ";
    // Without --database the path has to come from the registry, so the reading error becomes the
    // reason for the failure.
    saida = Executa({"companies"}, {}, ambiente);
    EXPECT_EQ(saida.Codigo, 1);
    EXPECT_TRUE(saida.Erros.contains(motivo)) << saida.Erros.toStdString();
    // The check command reports the same cause on standard output, as the answer to one of its
    // questions, and not as an error of its own.
    saida = Executa({"check"}, {}, ambiente);
    EXPECT_EQ(saida.Codigo, 1);
    EXPECT_TRUE(saida.Saida.contains("Banco local configurado:  não: " + motivo)) << saida.Saida.toStdString();
    EXPECT_TRUE(logDoDia().contains(motivo));
}

TEST(Cli, UpdateDatabaseReportsFailuresWithANonZeroExit)
{
    TBancoTeste banco;
    // No structure is created here. The holidays table is made by hand with a trigger that refuses
    // inserts, so the update reaches a script that fails inside the database, and the failure must
    // come out as exit code 1 and not merely be logged.
    banco.Executa("CREATE TABLE FERIADOS (ID INTEGER NOT NULL, NOME VARCHAR(100) NOT NULL, DATA TIMESTAMP NOT NULL)");
    banco.Executa("CREATE EXCEPTION E_TESTE 'feriado recusado'");
    banco.Executa("CREATE TRIGGER FERIADOS_RECUSA FOR FERIADOS ACTIVE BEFORE INSERT POSITION 5 AS "
                  "BEGIN EXCEPTION E_TESTE; END");
    auto saida = Executa(banco, {"--database", banco.Caminho(), "update-database"});
    EXPECT_EQ(saida.Codigo, 1);
    EXPECT_TRUE(saida.Erros.contains("Script 2312: Exceção: ")) << saida.Erros.toStdString();

    // The other way to fail: there is no database to update, so no script is reached.
    saida = Executa({"--database", "/nao/existe/banco.fdb", "update-database"});
    EXPECT_EQ(saida.Codigo, 1);
    EXPECT_TRUE(saida.Erros.contains("Ocorreu um erro ao tentar comunicar com o banco de dados.")) << saida.Erros.toStdString();
}

namespace {
// Servidor chooses between a database reached through the Firebird server and one opened by the
// embedded engine. Sinal is the signal sent in mid-run.
struct TCasoInterrupcao {
    const char* Nome;
    bool Servidor;
    int Sinal;
};
// a case prints as its name in the test listings
void PrintTo(const TCasoInterrupcao& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }

class CliInterrupcaoTest : public ::testing::TestWithParam<TCasoInterrupcao> {};
} // namespace

// Stopped during its tools, by a signal it can take or by one it cannot, a run leaves its
// execution ended in error, and the next run proceeds.
TEST_P(CliInterrupcaoTest, AnInterruptedBackupEndsInErrorAndTheNextOneRuns)
{
    const TCasoInterrupcao caso = GetParam();
    TPlanoProcesso plano(caso.Servidor);
    // The process is started directly and not through Executa, so the fixture's connection has to
    // be given up here.
    plano.Banco.Libera();
    QProcess cli;
    cli.start(VELMOR_CLI, plano.Argumentos());
    // The signal must arrive while a tool is working, so the test first waits for the run's first
    // child process and keeps its number.
    const qint64 ferramenta = PrimeiroFilho(cli);
    ASSERT_GT(ferramenta, 0) << "the run ended before its first tool: " << cli.readAllStandardError().toStdString();
    // The start time is kept beside the process number because the system may give the number of a
    // dead process to a new one; the two together identify this tool.
    const QString inicioFerramenta = TProcessoDono::Inicio(ferramenta);
    ::kill(static_cast<pid_t>(cli.processId()), caso.Sinal);
    ASSERT_TRUE(cli.waitForFinished(120000));
    const QString erros = QString::fromUtf8(cli.readAllStandardError());
    // The expected reason depends on who could write it. A process ended by SIGKILL writes
    // nothing, so its record is closed by the next run with the text for interrupted executions.
    // With SIGTERM or SIGINT the run closes its own record and names the request it received.
    QString observacao = TExecucoesInterrompidas::Observacao();
    if (caso.Sinal == SIGKILL) {
        EXPECT_EQ(cli.exitStatus(), QProcess::CrashExit);
    } else {
        observacao = "Backup interrompido: o programa recebeu um pedido para terminar.";
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cli.exitCode(), 1);
        EXPECT_TRUE(erros.contains(observacao)) << erros.toStdString();
    }
    // a tool left behind by a killed run finishes on its own
    for (int vez = 0; vez < 3000 && TProcessoDono::Vivo(ferramenta, inicioFerramenta); ++vez)
        QThread::msleep(20);
    // The wait above is 3000 turns of 20 ms, one minute. The second backup starts only after the
    // tool is gone, so that it does not meet it still at work on the source.
    ASSERT_FALSE(TProcessoDono::Vivo(ferramenta, inicioFerramenta)) << "the tool never ended";

    const auto segunda = Executa(plano.Banco, plano.Argumentos());
    EXPECT_EQ(segunda.Codigo, 0) << segunda.Erros.toStdString();
    // Two rows in order: the interrupted run ended in error (6) and the following one concluded
    // (7). Both have an end date and an empty EM_EXECUCAO, so neither still counts as running.
    EXPECT_EQ(plano.Banco.Linhas("SELECT STATUS, DATA_CONCLUSAO IS NOT NULL, EM_EXECUCAO FROM BACKUPS_EXECUCAO ORDER BY ID"),
              (QStringList{"6|true|<null>", "7|true|<null>"}));
    EXPECT_EQ(plano.Banco.Valor("SELECT OBSERVACAO FROM BACKUPS_EXECUCAO WHERE ID = 1").toString(), observacao);
}

// SIGTERM and SIGKILL are tried against the server and the embedded engine, SIGINT against the
// server alone.
INSTANTIATE_TEST_SUITE_P(Cli, CliInterrupcaoTest,
                         ::testing::Values(TCasoInterrupcao{"TermServidor", true, SIGTERM},
                                           TCasoInterrupcao{"TermEmbutido", false, SIGTERM},
                                           TCasoInterrupcao{"IntServidor", true, SIGINT},
                                           TCasoInterrupcao{"KillEmbutido", false, SIGKILL},
                                           TCasoInterrupcao{"KillServidor", true, SIGKILL}),
                         [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

namespace {
// A relay on a free port of 127.0.0.1 to the Firebird server, which can stop passing bytes: a
// server connection that freezes mid-run.
class TRelayCongelavel {
public:
    TRelayCongelavel() : vLaco([this] { Laco(); }) {}
    ~TRelayCongelavel()
    {
        // The loop looks at this flag after a poll of at most 50 ms, so the join is short. The
        // sockets are closed only after it, when the thread can no longer use them. This order
        // also lets vPares go without a lock: while the thread lives, no one else touches it.
        vFim = true;
        vLaco.join();
        for (const auto& [cliente, servidor] : vPares) {
            ::close(cliente);
            ::close(servidor);
        }
    }
    int Porta() const { return vEscuta.Porta(); }
    // The connections stay open and their bytes are simply no longer read. The program therefore
    // sees a server that is silent and not one that hung up, which would give it an error at once.
    void Congela() { vCongelado = true; }

private:
    void Laco()
    {
        char dados[65536];
        while (!vFim) {
            // Rebuilt on each pass: place 0 is the listening socket and pair k takes places 2k + 1
            // and 2k + 2. While frozen the pairs are left out, and a new connection is still
            // accepted but carries no data.
            std::vector<pollfd> pontas{{vEscuta.Socket(), POLLIN, 0}};
            for (const auto& [cliente, servidor] : vPares)
                if (!vCongelado) {
                    pontas.push_back({cliente, POLLIN, 0});
                    pontas.push_back({servidor, POLLIN, 0});
                }
            // The 50 ms limit keeps the thread looking at vFim and vCongelado even when nothing
            // arrives.
            if (::poll(pontas.data(), pontas.size(), 50) <= 0)
                continue;
            if (pontas[0].revents & POLLIN) {
                const int cliente = ::accept(vEscuta.Socket(), nullptr, nullptr);
                const int servidor = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in firebird{};
                firebird.sin_family = AF_INET;
                firebird.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                // 3050 is the default port of a Firebird server.
                firebird.sin_port = htons(3050);
                ::connect(servidor, reinterpret_cast<sockaddr*>(&firebird), sizeof(firebird));
                // Appended after pontas was filled, so the places used by the loop below still
                // match the older pairs. The new one is polled from the next pass on.
                vPares.emplace_back(cliente, servidor);
            }
            for (std::size_t i = 1; i < pontas.size(); ++i) {
                if (!(pontas[i].revents & (POLLIN | POLLHUP)))
                    continue;
                // Undoes the layout of pontas: places 1 and 2 give pair 0, places 3 and 4 give
                // pair 1. What was read from one side is then written to the other.
                const auto par = vPares[(i - 1) / 2];
                const int destino = pontas[i].fd == par.first ? par.second : par.first;
                const ssize_t lidos = ::read(pontas[i].fd, dados, sizeof(dados));
                if (lidos > 0)
                    (void)!::write(destino, dados, static_cast<std::size_t>(lidos));
            }
        }
    }

    TServidorMudo vEscuta; // its connections are taken by the relay
    std::atomic<bool> vFim{false}, vCongelado{false};
    std::vector<std::pair<int, int>> vPares;
    std::thread vLaco; // last: it starts once the rest is made
};
} // namespace

// The local database server stops answering in the middle of a run: a stop request still ends the
// process within its grace, and the next start ends the record as interrupted and runs.
TEST(Cli, AStopEndsTheProcessEvenWhenTheLocalDatabaseServerHangs)
{
    TPlanoProcesso plano(true);
    // Shortens the time a stopping run is given, so the case takes seconds. It is written to the
    // registry before the process starts, because that is where the process reads it.
    TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "TempoLimiteInterrupcaoSeg", "2");
    TRelayCongelavel relay;
    QStringList argumentos = plano.Argumentos();
    // Argument 1 is the value of --database. Firebird takes a port after the host, so with the
    // relay on port 40000 the address localhost:/tmp/b.fdb becomes localhost/40000:/tmp/b.fdb.
    argumentos[1] = QString("localhost/%1:").arg(relay.Porta()) + plano.Banco.Caminho().section(':', 1);
    plano.Banco.Libera();
    QProcess cli;
    cli.start(VELMOR_CLI, argumentos);
    const qint64 ferramenta = PrimeiroFilho(cli);
    ASSERT_GT(ferramenta, 0) << "the run ended before its first tool: " << cli.readAllStandardError().toStdString();
    const QString inicioFerramenta = TProcessoDono::Inicio(ferramenta);
    // Frozen before the signal is sent: otherwise the run might close its record in the moment
    // between the two, and the case would no longer show a server that hangs. Waiting for the
    // first tool beforehand means the execution is already recorded.
    relay.Congela();
    ::kill(static_cast<pid_t>(cli.processId()), SIGTERM);
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(cli.readAllStandardError()).contains("não terminou no prazo"));
    // the tool went with it (told to stop, gfix may hang in its own shutdown)
    for (int vez = 0; vez < 250 && TProcessoDono::Vivo(ferramenta, inicioFerramenta); ++vez)
        QThread::msleep(20);
    // At most 250 turns of 20 ms, five seconds. A tool still alive after that would be working
    // with no program to watch over it.
    ASSERT_FALSE(TProcessoDono::Vivo(ferramenta, inicioFerramenta)) << "the tool outlived the process";

    // These arguments lead straight to the server and not through the relay, so the second run can
    // reach the database.
    const auto segunda = Executa(plano.Banco, plano.Argumentos());
    EXPECT_EQ(segunda.Codigo, 0) << segunda.Erros.toStdString();
    // The first record carries the text of an interrupted execution and not that of a stop
    // request: the stopped process could not reach the database, so the later run closed its
    // record.
    EXPECT_EQ(plano.Banco.Linhas("SELECT STATUS, OBSERVACAO FROM BACKUPS_EXECUCAO ORDER BY ID"),
              (QStringList{"6|" + TExecucoesInterrompidas::Observacao(), "7|<null>"}));
}

// Two processes started together on a database shared through the server: one runs, the other
// is refused, and there is one execution.
TEST(Cli, TwoBackupsStartedAtOnceRunOneAtATime)
{
    TPlanoProcesso plano(true);
    QProcess primeiro, segundo;
    primeiro.start(VELMOR_CLI, plano.Argumentos());
    segundo.start(VELMOR_CLI, plano.Argumentos());
    ASSERT_TRUE(primeiro.waitForFinished(120000));
    ASSERT_TRUE(segundo.waitForFinished(120000));
    // Either process may win, so the two results are sorted instead of being tied to one of them.
    // Code 0 comes first, and its text is "0 " with the space because the error output of the
    // winner is empty.
    QStringList resultados;
    for (QProcess* cli : {&primeiro, &segundo})
        resultados << QString::number(cli->exitCode()) + " " + QString::fromUtf8(cli->readAllStandardError()).trimmed();
    resultados.sort();
    EXPECT_EQ(resultados.value(0), "0 ");
    EXPECT_EQ(resultados.value(1), "1 velmorsalvex-cli: Existe um backup em execução. Aguarde a sua conclusão.");
    // A single row: the refused process left no execution of its own behind.
    EXPECT_EQ(plano.Banco.Linhas("SELECT STATUS, EM_EXECUCAO FROM BACKUPS_EXECUCAO"), QStringList{"7|<null>"});
}

namespace {
// Waits, within a bound, until pConsulta counts a row, while pProcesso still runs; whether it did.
bool AguardaRegistro(TBancoTeste& pBanco, QProcess& pProcesso, const QString& pConsulta)
{
    // At most 3000 turns. The wait for the process is also the pause of 20 ms between two queries,
    // and it ends the loop early if the process stops before the row appears. Since this reads
    // while the other process works, the database has to be on the server.
    for (int vez = 0; vez < 3000; ++vez) {
        if (pBanco.Valor(pConsulta).toInt() > 0)
            return true;
        if (pProcesso.waitForFinished(20))
            return false;
    }
    return false;
}
} // namespace

// A verification holds its plan in the database as a restore does, across processes: while one
// runs (the cloud holds its download), a backup, a restore or another verification of the plan is
// refused and a backup of another plan runs; killed, it holds the plan no longer; and while a
// backup of the plan runs, a verification of it is refused.
TEST(Cli, AVerificationHoldsItsPlanAgainstTheOtherRunsOfIt)
{
    TPlanoProcesso plano(true);
    // the quickest backups of the source
    plano.Banco.Executa("UPDATE BACKUPS SET VERIFICADADOS = 0, REALIZARESTORE = 0");
    // A second plan is made from the first by clearing its number, so that Insere adds a new row,
    // and by giving it its own unique identifier and name. Its new number is read from outro.ID
    // further down.
    TPlanoBackup outro = *TPlanoBackupDAO(&plano.Banco.Conexao()).Retorna({" ID = ?", {plano.ID}});
    outro.ID = 0;
    outro.UniqueID = "9a8b7c6d-0000-4000-8000-00000000abcd";
    outro.Descricao = "Filial";
    TPlanoBackupDAO(&plano.Banco.Conexao()).Insere(outro);
    // The verification needs a backup in the cloud to download, so one is made first.
    ASSERT_EQ(Executa(plano.Banco, plano.Argumentos()).Codigo, 0);
    const QString idNuvem = QString::number(plano.Nuvem.Estado().at("backups").at("12345678000190").at(0).at("id").get<qint64>());
    const QString id = QString::number(plano.ID);
    const QStringList base{"--database", plano.Banco.Caminho()};
    const QStringList verifica = base + QStringList{"verify", "--plan", id};
    const QString recusada = "velmorsalvex-cli: Existe uma verificação de backup deste plano em execução. Aguarde a sua conclusão.";

    // The download answers only after 60 seconds. That keeps the verification working, and its
    // plan held, while the four cases below run.
    plano.Nuvem.Falha({{"rota", "/api/upload/download"}, {"acao", "atrasar"}, {"atrasoMs", 60000}});
    QProcess verificacao;
    verificacao.start(VELMOR_CLI, verifica);
    // The other commands must not start before the verification has written its mark, or they
    // would find the plan free.
    ASSERT_TRUE(AguardaRegistro(plano.Banco, verificacao, "SELECT COUNT(*) FROM VERIFICACOES_BACKUP WHERE DATA_CONCLUSAO IS NULL"))
        << verificacao.readAllStandardError().toStdString();
    // Entrada is the standard input and Erros the whole error output expected. The restore is
    // given the right password, so its refusal can come only from the held plan. The backup of the
    // other plan must succeed, which shows that the hold covers one plan and not the program.
    const struct {
        const char* Nome;
        QStringList Argumentos;
        QByteArray Entrada;
        int Codigo;
        QString Erros;
    } casos[] = {
        {"a backup of the plan", plano.Argumentos(), {}, 1, recusada},
        {"a restore of the plan", base + QStringList{"restore", "--plan", id, "--backup", idNuvem}, "cofre\n", 1, recusada},
        {"another verification of the plan", verifica, {}, 1, recusada},
        {"a backup of another plan", base + QStringList{"backup", "--plan", QString::number(outro.ID)}, {}, 0, ""},
    };
    for (const auto& caso : casos) {
        const auto saida = Executa(plano.Banco, caso.Argumentos, caso.Entrada);
        EXPECT_EQ(saida.Codigo, caso.Codigo) << caso.Nome;
        EXPECT_EQ(saida.Erros.trimmed(), caso.Erros) << caso.Nome;
    }
    // One row from the backup made at the start and one from the other plan. The backup refused in
    // between left none, and neither did the restore in its own table.
    EXPECT_EQ(plano.Banco.Linhas("SELECT ID_BACKUP, STATUS, STATUS_TRANSF FROM BACKUPS_EXECUCAO ORDER BY ID"),
              (QStringList{id + "|7|3", QString::number(outro.ID) + "|7|3"}));
    EXPECT_EQ(plano.Banco.Valor("SELECT COUNT(*) FROM RESTORES_EXECUCAO").toInt(), 0);

    // killed, its mark is swept by the next run of the plan, which proceeds
    ::kill(static_cast<pid_t>(verificacao.processId()), SIGKILL);
    ASSERT_TRUE(verificacao.waitForFinished(10000));
    // The names are kept because they serve as the filter after the next run. An empty filter
    // would list other files too, so the check that follows makes sure something was left.
    const QStringList restos = QDir(plano.Pasta.filePath("TMP")).entryList({"RESTORE_TMP_*", "output_gbak_restore_*"}, QDir::Files);
    EXPECT_FALSE(restos.isEmpty()) << "the killed verification left nothing to sweep";
    const auto seguinte = Executa(plano.Banco, plano.Argumentos());
    EXPECT_EQ(seguinte.Codigo, 0) << seguinte.Erros.toStdString();
    // The mark of the killed process was never closed by itself. The next backup closes it as
    // failed, with the reason, and then goes on.
    EXPECT_EQ(plano.Banco.Linhas("SELECT SUCESSO, MOTIVO, DATA_CONCLUSAO IS NOT NULL FROM VERIFICACOES_BACKUP"),
              QStringList{"0|Verificação interrompida: o programa que a fazia terminou antes do fim.|true"});
    EXPECT_EQ(QDir(plano.Pasta.filePath("TMP")).entryList(restos, QDir::Files), QStringList{});

    // the cloud holds the backup's first question, its mark taken
    plano.Nuvem.Falha({{"rota", "/api/consultarStatus"}, {"acao", "atrasar"}, {"atrasoMs", 60000}});
    QProcess backup;
    backup.start(VELMOR_CLI, plano.Argumentos());
    // The mark has to be in the database before the verification is tried; the delayed answer of
    // the cloud then keeps the backup from going further.
    ASSERT_TRUE(AguardaRegistro(plano.Banco, backup, "SELECT COUNT(*) FROM BACKUPS_EXECUCAO WHERE EM_EXECUCAO = 'S'"))
        << backup.readAllStandardError().toStdString();
    const auto duranteBackup = Executa(plano.Banco, verifica);
    EXPECT_EQ(duranteBackup.Codigo, 1);
    EXPECT_EQ(duranteBackup.Erros.trimmed(),
              "velmorsalvex-cli: Existe um backup ou uma restauração deste plano em andamento: a verificação fica para depois.");
    // Still the one row of the killed verification: the refused one recorded nothing.
    EXPECT_EQ(plano.Banco.Valor("SELECT COUNT(*) FROM VERIFICACOES_BACKUP").toInt(), 1);
    ::kill(static_cast<pid_t>(backup.processId()), SIGKILL);
    // The process is waited for after the kill, so it is gone before the fixture removes its
    // files.
    backup.waitForFinished(10000);
}

// The run's end decides the exit code; what cannot run says why.
TEST(Cli, BackupExitsZeroOnlyForABackupRegisteredInTheCloud)
{
    TPlanoProcesso plano(false);
    auto saida = Executa(plano.Banco, plano.Argumentos());
    EXPECT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    EXPECT_TRUE(saida.Saida.contains("Realizando Upload para a Zarv Cloud")) << saida.Saida.toStdString();
    EXPECT_TRUE(saida.Saida.trimmed().endsWith("na Zarv Cloud.")) << saida.Saida.toStdString();

    // Ends in "--plan", so each entry below begins with the plan's number.
    const QStringList base{"--database", plano.Banco.Caminho(), "backup", "--plan"};
    // Execution 1 exists but ended well, so there is no transfer to repeat; execution 7 does not
    // exist. Level 1 is a valid number refused because this plan makes logical copies, while level
    // 3 is outside the range from 0 to 2.
    const std::tuple<QStringList, const char*, int> erros[] = {
        {base + QStringList{"99"}, "Plano 99 não cadastrado.", 1},
        {base + QStringList{QString::number(plano.ID), "--transfer-only", "1"},
         "A execução 1 não terminou numa falha de transferência", 1},
        {base + QStringList{QString::number(plano.ID), "--transfer-only", "7"}, "A execução 7 não é do plano", 1},
        {base + QStringList{"x"}, "O plano deve ser informado pelo seu número: x", 2},
        {base + QStringList{QString::number(plano.ID), "--level", "1"},
         "faz cópias lógicas (gbak): --level vale só para um plano físico.", 2},
        {base + QStringList{QString::number(plano.ID), "--level", "3"}, "O nível deve ser um número de 0 a 2: 3", 2},
    };
    for (const auto& [argumentos, texto, codigo] : erros) {
        saida = Executa(plano.Banco, argumentos);
        EXPECT_EQ(saida.Codigo, codigo) << argumentos.join(' ').toStdString();
        EXPECT_TRUE(saida.Erros.contains(texto)) << saida.Erros.toStdString();
    }
    // From here on the cloud answers the status question with an error. The run must end with code
    // 1 and say why, even though the same plan succeeded a moment ago.
    plano.Nuvem.Falha({{"rota", "/api/consultarStatus"}, {"acao", "status"}, {"status", 503}, {"vezes", -1}});
    saida = Executa(plano.Banco, plano.Argumentos());
    EXPECT_EQ(saida.Codigo, 1);
    EXPECT_TRUE(saida.Erros.contains("velmorsalvex-cli: Não foi possível realizar o backup. ")) << saida.Erros.toStdString();
}

// A list the cloud refuses is a failure with the cloud's reason, never an empty list.
TEST(Cli, ARefusedBackupListFailsWithTheCloudsReason)
{
    TPlanoProcesso plano(false);
    // The answer has HTTP status 200 and the refusal is in its body. A program that looked at the
    // status alone would take this for a list without backups, the very text the last check
    // excludes.
    plano.Nuvem.Falha({{"rota", "/api/listaBackups"}, {"acao", "status"}, {"status", 200}, {"vezes", 1},
                       {"corpo", R"({"retornoValidacao":{"sucesso":false,"mensagens":["Plano suspenso."]}})"}});
    const auto saida =
        Executa(plano.Banco, {"--database", plano.Banco.Caminho(), "cloud-backups", "--plan", QString::number(plano.ID)});
    EXPECT_EQ(saida.Codigo, 1);
    EXPECT_TRUE(saida.Erros.contains("Falha ao consultar API: Plano suspenso.")) << saida.Erros.toStdString();
    EXPECT_FALSE(saida.Saida.contains("Nenhum backup")) << saida.Saida.toStdString();
}

// A failed upload keeps its file and its outcome: a later process, after its own clean-up of
// interrupted runs, sends it with --transfer-only.
TEST(Cli, AFailedUploadIsSentByALaterProcess)
{
    TPlanoProcesso plano(false);
    // The fault is set for four upload requests. The run gives up with it, and the later process
    // finds a cloud that accepts the file.
    plano.Nuvem.Falha({{"rota", "/api/upload"}, {"acao", "status"}, {"status", 500}, {"vezes", 4}});
    auto saida = Executa(plano.Banco, plano.Argumentos());
    EXPECT_EQ(saida.Codigo, 1);
    // The copy itself was made and only its transfer failed: 5 and 4 are the pair that
    // --transfer-only accepts, in contrast to the concluded 7 and 3.
    ASSERT_EQ(plano.Banco.Linhas("SELECT ID, STATUS, STATUS_TRANSF FROM BACKUPS_EXECUCAO"), QStringList{"1|5|4"});
    saida = Executa(plano.Banco, {"--database", plano.Banco.Caminho(), "backup", "--plan", QString::number(plano.ID),
                                  "--transfer-only", "1"});
    EXPECT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    // The same execution, number 1, is carried to its conclusion; sending the file again does not
    // create a second record.
    EXPECT_EQ(plano.Banco.Linhas("SELECT ID, STATUS, STATUS_TRANSF, EM_EXECUCAO FROM BACKUPS_EXECUCAO"),
              QStringList{"1|7|3|<null>"});
}

// A backup comes back from the cloud only with its encryption password; the restored database's
// path is the last line.
TEST(Cli, RestoreChecksThePasswordAndPrintsTheRestoredDatabase)
{
    TPlanoProcesso plano(false);
    auto saida = Executa(plano.Banco, plano.Argumentos());
    ASSERT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    saida = Executa(plano.Banco, {"--database", plano.Banco.Caminho(), "cloud-backups", "--plan", QString::number(plano.ID)});
    // Each line of the list begins with the backup's number in the cloud, followed by a tab. With
    // one backup in the cloud, the first field of the output is that number.
    const QString idNuvem = saida.Saida.section('\t', 0, 0);
    const QStringList restaura{"--database", plano.Banco.Caminho(), "restore", "--plan", QString::number(plano.ID), "--backup", idNuvem};

    // The given password differs from the right one in the case of its first letter, so the
    // comparison has to be exact.
    saida = Executa(plano.Banco, restaura, "Cofre\n");
    EXPECT_EQ(saida.Codigo, 1);
    EXPECT_TRUE(saida.Erros.contains("A senha informada não confere com a senha utilizada durante a realização do backup."))
        << saida.Erros.toStdString();
    // The password is checked before the restore is recorded, so a wrong one leaves no trace.
    EXPECT_EQ(plano.Banco.Valor("SELECT COUNT(*) FROM RESTORES_EXECUCAO").toInt(), 0);
    // The second --backup replaces the first. The password is the right one here, so the missing
    // backup is the only reason left to refuse.
    saida = Executa(plano.Banco, restaura + QStringList{"--backup", "999"}, "cofre\n");
    EXPECT_EQ(saida.Codigo, 1);
    EXPECT_TRUE(saida.Erros.contains("O backup 999 não está entre os backups do plano na Zarv Cloud.")) << saida.Erros.toStdString();

    saida = Executa(plano.Banco, restaura, "cofre\n");
    ASSERT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    // Progress lines may come before it, so the path is taken from the end of the output.
    const QString banco = saida.Saida.trimmed().section('\n', -1);
    EXPECT_TRUE(QFileInfo(banco).fileName().startsWith("RESTORE_42_")) << banco.toStdString();
    // Opening the restored file and counting its rows shows that it is a working database and not
    // just a file under the expected name.
    EXPECT_TRUE(Isql(banco, "SELECT COUNT(*) FROM CLIENTES;\n").contains("100000"));
    EXPECT_EQ(plano.Banco.Linhas("SELECT STATUS, STATUS_TRANSF FROM RESTORES_EXECUCAO"), QStringList{"7|3"});
}

// A monitor's view of a plan before its first backup, after it, after its verification, and while
// the cloud holds its answers: status answers at once, without the cloud's count.
TEST(Cli, StatusAndVerifyTellAMonitorHowThePlanStands)
{
    TPlanoProcesso plano(false);
    plano.Banco.Executa("UPDATE BACKUPS SET ATIVO = 1");
    const QStringList base{"--database", plano.Banco.Caminho()};
    // The output has one object on a line of its own for each plan. With a single plan, the first
    // line is the one to parse.
    const auto json = [](const QString& pLinha) { return nlohmann::json::parse(pLinha.trimmed().section('\n', 0, 0).toStdString()); };

    auto saida = Executa(plano.Banco, base + QStringList{"status"});
    EXPECT_EQ(saida.Codigo, 1);
    EXPECT_TRUE(saida.Saida.trimmed().endsWith("PROBLEMA: O plano nunca terminou um backup.")) << saida.Saida.toStdString();
    saida = Executa(plano.Banco, base + QStringList{"status", "--json"});
    EXPECT_EQ(saida.Codigo, 1);
    auto objeto = json(saida.Saida);
    EXPECT_EQ(objeto["id"], plano.ID);
    EXPECT_EQ(objeto["healthy"], false);
    // Null stands for something that does not exist yet. The number of backups is 0 and not null
    // because the cloud did answer; the null for an unanswered question is checked near the end.
    EXPECT_TRUE(objeto["lastRun"].is_null());
    EXPECT_TRUE(objeto["lastVerification"].is_null());
    EXPECT_EQ(objeto["cloudBackups"], 0);

    ASSERT_EQ(Executa(plano.Banco, plano.Argumentos()).Codigo, 0);
    // The verification downloads the copy and compares it, so its message gives the size of the
    // source: one table with 100000 rows.
    saida = Executa(plano.Banco, base + QStringList{"verify", "--plan", QString::number(plano.ID)});
    EXPECT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    EXPECT_TRUE(saida.Saida.contains("1 tabelas e 100000 registros conferem com a cópia.")) << saida.Saida.toStdString();
    saida = Executa(plano.Banco, base + QStringList{"status", "--json"});
    EXPECT_EQ(saida.Codigo, 0) << saida.Saida.toStdString();
    objeto = json(saida.Saida);
    EXPECT_EQ(objeto["healthy"], true);
    EXPECT_EQ(objeto["lastRun"]["outcome"], "success");
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(objeto["lastSuccess"].get<std::string>()), Qt::ISODate).isValid());
    EXPECT_EQ(objeto["lastVerification"]["outcome"], "success");
    EXPECT_EQ(objeto["cloudBackups"], 1);
    EXPECT_TRUE(Executa(plano.Banco, base + QStringList{"plans"}).Saida.contains(", conferido"));

    // a backup made now is younger than an hour; a bad age, or a plan numbered 0, is bad usage
    EXPECT_EQ(Executa(plano.Banco, base + QStringList{"status", "--max-age", "1"}).Codigo, 0);
    // No number, an empty value, zero, a negative and two that are too large. The last is the
    // largest signed 64-bit integer, which would overflow as soon as the hours were multiplied
    // into smaller units.
    for (const char* idade : {"x", "", "0", "-1", "876001", "9223372036854775807"})
        EXPECT_EQ(Executa(plano.Banco, base + QStringList{"status", "--max-age", idade}).Codigo, 2) << idade;
    // The two output formats exclude each other.
    EXPECT_EQ(Executa(plano.Banco, base + QStringList{"status", "--json", "--prometheus"}).Codigo, 2);
    EXPECT_EQ(Executa(plano.Banco, base + QStringList{"cloud-backups", "--plan", "0"}).Codigo, 2);

    // a success dated in the future is no success to trust
    plano.Banco.Executa("UPDATE BACKUPS_EXECUCAO SET DATA_CONCLUSAO = '9999-12-31 23:00:00'");
    saida = Executa(plano.Banco, base + QStringList{"status"});
    EXPECT_EQ(saida.Codigo, 1);
    EXPECT_TRUE(saida.Saida.contains("PROBLEMA: O último backup concluído tem data no futuro (31/12/9999 23:00:00)"))
        << saida.Saida.toStdString();
    // The date is put back, because the check with the slow cloud below expects an otherwise
    // healthy plan.
    plano.Banco.Executa("UPDATE BACKUPS_EXECUCAO SET DATA_CONCLUSAO = CURRENT_TIMESTAMP");

    // control characters from the database reach the terminal escaped: one line per plan, no
    // escape sequence, no bell
    plano.Banco.Executa("UPDATE BACKUPS SET DESCRICAO = 'Loja' || ASCII_CHAR(27) || '[2J' || ASCII_CHAR(7) || ASCII_CHAR(10) "
                        "|| 'forjada'");
    // Character 27 has to appear as the text \x1b, 7 as \x07 and 10 as \n. The single plan must
    // take a single line, so one newline is counted in the whole output: a line feed passed on
    // from the name would make it two and could imitate the line of another plan.
    for (const char* comando : {"plans", "status", "next-runs"}) {
        saida = Executa(plano.Banco, base + QStringList{comando});
        EXPECT_EQ(saida.Saida.count('\n'), 1) << comando << ": " << saida.Saida.toStdString();
        EXPECT_TRUE(saida.Saida.contains("Loja\\x1b[2J\\x07\\nforjada")) << saida.Saida.toStdString();
        EXPECT_FALSE(saida.Saida.contains(QChar(27)) || saida.Saida.contains(QChar(7)));
    }

    plano.Nuvem.Falha({{"rota", "/api/listaBackups"}, {"acao", "atrasar"}, {"atrasoMs", 120000}, {"vezes", -1}});
    // The cloud would answer after 120 seconds, longer than the 60 that Executa waits. The command
    // can succeed here only by not waiting for it.
    saida = Executa(plano.Banco, base + QStringList{"status", "--json"});
    EXPECT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    // The count is null because it is unknown, which is not the same as 0. The plan still counts
    // as healthy, since its runs are known from the local database.
    EXPECT_TRUE(json(saida.Saida)["cloudBackups"].is_null()) << saida.Saida.toStdString();

    // a status no program writes is refused (the reason logged), never taken for one of the known:
    // the plan is not healthy
    plano.Banco.Executa("UPDATE BACKUPS_EXECUCAO SET STATUS = 99");
    saida = Executa(plano.Banco, base + QStringList{"status"});
    EXPECT_EQ(saida.Codigo, 1);
    EXPECT_TRUE(saida.Saida.contains("PROBLEMA: ")) << saida.Saida.toStdString();
}

// An installation names the local database in the registry: the account's password is kept
// scrambled, never as given, and the program reads it back.
TEST(Cli, SetDatabaseNamesTheLocalDatabaseWithTheAccountScrambled)
{
    QTemporaryDir pasta;
    auto ambiente = QProcessEnvironment::systemEnvironment();
    const QString registro = pasta.path() + "/registry.ini";
    ambiente.insert("VELMORSALVEX_REGISTRY", registro);
    // Given through the environment, so it does not appear among the arguments of the process.
    ambiente.insert("VELMORSALVEX_DATABASE_PASSWORD", "s3nha do servidor");
    // The address names a database this test does not create: the command records where the
    // database is and does not need to open it.
    const auto saida = Executa({"set-database", "--path", "localhost:/var/lib/velmorsalvex/Banco/VelmorBackup.FB",
                                "--user", "SYSDBA"}, {}, ambiente);
    ASSERT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    const QString conteudo = LeArquivo(registro);
    EXPECT_TRUE(conteudo.contains("CaminhoBD=localhost:/var/lib/velmorsalvex/Banco/VelmorBackup.FB")) << conteudo.toStdString();
    // Only the first word of the password is looked for, so a part of it left readable would be
    // noticed too.
    EXPECT_FALSE(conteudo.contains("s3nha")) << conteudo.toStdString();

    const TWindowsRegistryUtil registroInstalacao(registro);
    // A connection object of its own, reading the registry file just written instead of the one of
    // the test process. It gives user and password back, which shows that the scrambled value can
    // be undone.
    TConexao conexao(registroInstalacao, TCriptografia::get());
    ASSERT_TRUE(conexao.VerificaParametrosConexaoRegistroWindows("Velmor Salvex"));
    EXPECT_EQ(conexao.UsuarioBDRegistroWindows(), "SYSDBA");
    EXPECT_EQ(conexao.SenhaBDRegistroWindows(), "s3nha do servidor");
}

// The root unit's command, with APT and dpkg-query stood in for by scripts on PATH that record
// what they were asked (the real APT against a signed repository runs in scripts/try-package.sh).
TEST(CliAtualizacaoPacote, TheRequestIsRemovedUnreadAndAptUpgradesFromThePackagesOwnSourceWithTheServiceRunningAfterwards)
{
    QTemporaryDir pasta;
    const QString bin = pasta.filePath("bin");
    QDir().mkpath(bin);
    const QString versao = pasta.filePath("versao-instalada");
    const QString estado = pasta.filePath("servico");
    // the programs get a clean environment: what the stand-ins need is written into them
    const auto aptGet = [&](const QMap<QString, QString>& pCaso) {
        GravaArquivo(bin + "/apt-get",
                     ("#!/bin/sh\necho \"$*\" >> \"$0.chamadas\"\n"
                      "case \" $* \" in\n"
                      "  *\" update \"*) [ -z '" + pCaso.value("FALHA_LISTA") + "' ] || { echo 'W: GPG error: NO_PUBKEY 0123456789ABCDEF'; "
                      "echo 'E: The repository is not signed.'; exit 100; } ;;\n"
                      "  *\" install \"*) echo stopped > '" + estado + "'\n"
                      "    [ -z '" + pCaso.value("FALHA_INSTALACAO") + "' ] || { echo 'dpkg: error processing package velmorsalvex'; exit 100; }\n"
                      "    [ -z '" + pCaso.value("NOVA_VERSAO") + "' ] || echo '" + pCaso.value("NOVA_VERSAO") + "' > '" + versao + "'\n"
                      "    echo running > '" + estado + "' ;;\n"
                      "esac\n")
                         .toUtf8());
        // The file is written without the right to execute, which the shell needs to start it as a
        // command.
        QFile::setPermissions(bin + "/apt-get", QFile::permissions(bin + "/apt-get") | QFile::ExeOwner);
    };
    GravaArquivo(bin + "/dpkg-query", ("#!/bin/sh\ncat '" + versao + "'\n").toUtf8());
    QFile::setPermissions(bin + "/dpkg-query", QFile::permissions(bin + "/dpkg-query") | QFile::ExeOwner);
    auto ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert("PATH", bin + ":" + ambiente.value("PATH"));
    ambiente.insert("VELMORSALVEX_HOME", pasta.filePath("cache"));
    ambiente.insert("VELMORSALVEX_SERVICE_CTL", VELMOR_FAKE_SERVICE_CTL);
    ambiente.insert("FAKE_SERVICE_STATE", estado);
    const QString fonte = pasta.filePath("velmorsalvex.sources");
    const QString pedido = pasta.filePath("pedido/ATUALIZAR");
    QDir().mkpath(pasta.filePath("pedido"));
    // what a link put in place of the request names stays as it is
    const QString alheio = pasta.filePath("alheio");

    struct Caso {
        const char* Nome;
        QMap<QString, QString> Ambiente;
        int Codigo;
        QString Saida;
        QString Versao;
        bool Instalou;
    } const casos[] = {
        {"a newer version", {{"NOVA_VERSAO", "99.0"}}, 0, "Versão 99.0 instalada.", "99.0", true},
        {"nothing newer (an older one published)", {}, 0, "A versão instalada (1.2.0) é a mais nova publicada.", "1.2.0", true},
        {"a repository whose signature does not match", {{"FALHA_LISTA", "1"}}, 1,
         "A fonte de pacotes " + fonte + " não pôde ser lida", "1.2.0", false},
        {"an upgrade that fails after the service was stopped", {{"FALHA_INSTALACAO", "1"}}, 1,
         "O Serviço Velmor Salvex foi iniciado novamente pois a atualização automática não pôde ser concluída.", "1.2.0", true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        // The state is written anew for each case, because the one before may have changed the
        // version, removed the request or left calls in the record.
        GravaArquivo(versao, "1.2.0\n");
        GravaArquivo(estado, "running\n");
        GravaArquivo(alheio, "de outro\n");
        QFile::remove(pedido);
        // The request is a link to a file that belongs to someone else. Following it would read or
        // remove that file; removing the link itself leaves the file alone.
        ASSERT_TRUE(QFile::link(alheio, pedido));
        QFile::remove(bin + "/apt-get.chamadas");
        aptGet(caso.Ambiente);
        const TSaidaCli saida = Executa({"install-update", "--request", pedido, "--apt-source", fonte}, {}, ambiente);
        EXPECT_EQ(saida.Codigo, caso.Codigo) << saida.Erros.toStdString();
        EXPECT_TRUE((saida.Saida + saida.Erros).contains(caso.Saida)) << (saida.Saida + saida.Erros).toStdString();
        EXPECT_EQ(LeArquivo(versao).trimmed(), caso.Versao);
        const QStringList chamadas = LeArquivo(bin + "/apt-get.chamadas").split('\n', Qt::SkipEmptyParts);
        // Fatal on a mismatch, because the lines below take the calls by position: the reading of
        // the source first and the installation second. When the source cannot be read, the
        // installation must not be tried.
        ASSERT_EQ(chamadas.size(), caso.Instalou ? 2 : 1);
        // only the package's own source is read again, and only this package is upgraded
        EXPECT_TRUE(chamadas[0].contains("-o Dir::Etc::SourceList=" + fonte + " -o Dir::Etc::SourceParts=-"));
        EXPECT_TRUE(chamadas[0].endsWith(" update"));
        if (caso.Instalou) {
            EXPECT_TRUE(chamadas[1].endsWith("install --only-upgrade velmorsalvex")) << chamadas[1].toStdString();
        }
        // Both questions are needed: exists follows a link and answers false when its target is
        // missing, so a link left behind could pass unnoticed.
        EXPECT_FALSE(QFileInfo(pedido).isSymLink() || QFileInfo::exists(pedido));
        EXPECT_EQ(LeArquivo(alheio), "de outro\n");
        EXPECT_EQ(LeArquivo(estado), "running\n");
    }
}

namespace {
// A physical plan of the fixture's source, added through the command line: its runs, its records
// and its local chain.
struct TPlanoFisico {
    explicit TPlanoFisico(const QString& pNiveis)
    {
        // the fixture's own plan gives way: a source has one active plan
        Plano.Banco.Executa("UPDATE BACKUPS SET ATIVO = 0");
        GravaArquivo(Plano.Pasta.filePath("cripto"), "cofre\n");
        // The single empty line on standard input answers the question for the source's password.
        // The schedule is there because an active plan needs one; the cases start their runs by
        // hand.
        const auto saida = Executa(Plano.Banco,
                                   {"--database", Plano.Banco.Caminho(), "add-plan", "--description", "Loja física", "--company",
                                    Plano.Banco.Valor("SELECT ID FROM EMPRESA").toString(), "--source", Origem(),
                                    "--encryption-password-file", Plano.Pasta.filePath("cripto"), "--weekly", "seg@08:00",
                                    "--physical", "--levels", pNiveis},
                                   "\n");
        EXPECT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
        // 0 when the text is missing, which the next check reports together with the output.
        ID = QRegularExpression("número (\\d+)\\.").match(saida.Saida).captured(1).toInt();
        EXPECT_GT(ID, 0) << saida.Saida.toStdString();
    }
    QString Origem() const { return Plano.Pasta.filePath("LOJA.FDB"); }
    // The chain's folder carries the plan's number, so it can be named only after the plan has
    // been added.
    QString PastaCadeia() const { return Plano.Pasta.filePath(QString("TMP/CadeiaFisica_%1").arg(ID)); }
    TSaidaCli Backup(const QStringList& pMais = {})
    {
        return Executa(Plano.Banco, QStringList{"--database", Plano.Banco.Caminho(), "backup", "--plan", QString::number(ID)} + pMais);
    }
    // The files of the local chain, each with its mode.
    QStringList Cadeia() const
    {
        QStringList arquivos;
        for (const QString& nome : QDir(PastaCadeia()).entryList(QDir::Files, QDir::Name))
            arquivos << nome + ' ' + Modo(PastaCadeia() + '/' + nome);
        return arquivos;
    }
    // The permission bits in octal, such as "600" for a file that only its owner may read and
    // write. A file that cannot be examined gives an empty text, which then fails the comparison.
    static QString Modo(const QString& pCaminho)
    {
        struct stat dados {};
        return ::stat(QFile::encodeName(pCaminho).constData(), &dados) == 0 ? QString::number(dados.st_mode & 0777, 8) : QString();
    }
    // Each run of the plan: its outcome, level and whether its parent is the run before it.
    QStringList Niveis()
    {
        // The identifiers differ on each execution of the test, so a parent equal to the previous
        // run's identifier is written as "pai". A run A without a parent followed by B on top of A
        // gives "7|3|0|<null>" and "7|3|1|pai". "<null>" is left out of the comparison, because a
        // previous run without an identifier would otherwise look like a parent.
        QStringList linhas;
        QString anterior;
        for (const QString& linha : Plano.Banco.Linhas(QString("SELECT STATUS, STATUS_TRANSF, NIVEL, GUID_FISICO, GUID_PAI "
                                                             "FROM BACKUPS_EXECUCAO WHERE ID_BACKUP = %1 ORDER BY ID").arg(ID))) {
            const QStringList campos = linha.split('|');
            linhas << QString("%1|%2|%3|%4").arg(campos[0], campos[1], campos[2],
                                                 campos[4] != "<null>" && campos[4] == anterior ? "pai" : campos[4]);
            anterior = campos[3];
        }
        return linhas;
    }
    void Muda(int pNovos)
    {
        // Changes one row in a hundred, which leaves the count alone, and adds pNovos rows, so the
        // count grows by exactly that number. The keys come from generator G, which keeps counting
        // from one call to the next, and begin above 200000 to stay clear of the existing rows.
        // The caller must have created G.
        Plano.Banco.Libera();
        Isql(Origem(), QString("UPDATE CLIENTES SET NOME = 'mudou' WHERE MOD(ID, 100) = 0;\nCOMMIT;\nSET TERM ^;\n"
                               "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                               "INSERT INTO CLIENTES VALUES (GEN_ID(G, 1) + 200000, 'novo'); I = I + 1; END END^\n"
                               "SET TERM ;^\nCOMMIT;\n").arg(pNovos).toUtf8());
    }

    TPlanoProcesso Plano{false};
    int ID = 0;
};
} // namespace

// A physical plan through the command line: its schedule takes level 0, then a level whose parent
// is missing becomes the one that is, and --level forces the next; each run is registered with its
// level linked to its parent, proved by the chain's restore (the counts of the changed source),
// packed with its manifest first, and the local chain follows.
TEST(Cli, APhysicalPlanKeepsAChainOfLevels)
{
    TPlanoFisico fisico("semana,dia,execucao");
    // Executa does this for the program, but isql is called directly here and needs the database
    // free as well.
    fisico.Plano.Banco.Libera();
    Isql(fisico.Origem(), "CREATE GENERATOR G;\nCOMMIT;\n");

    auto saida = fisico.Backup();
    ASSERT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    EXPECT_TRUE(saida.Saida.trimmed().endsWith("na Zarv Cloud, nível 0.")) << saida.Saida.toStdString();
    // The manifest and the copy of the level are readable by their owner alone, and so is the
    // folder. The copy there is not enciphered as the one in the cloud is.
    EXPECT_EQ(fisico.Cadeia(), (QStringList{"NIVEL_0.json 600", "NIVEL_0.nbk 600"}));
    EXPECT_EQ(TPlanoFisico::Modo(fisico.PastaCadeia()), "700");

    // the schedule asks for level 2 (today's level 0 covers the week and the day), whose parent is missing
    fisico.Muda(10);
    saida = fisico.Backup();
    ASSERT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    EXPECT_TRUE(saida.Saida.trimmed().endsWith("nível 1.")) << saida.Saida.toStdString();
    const QString motivo = "Foi pedido o nível 2, mas o banco não tem backup de nível 1: será feito o nível 1.";
    // The change of level must be explained in the plan's activities, word for word and once.
    EXPECT_EQ(fisico.Plano.Banco.Valor("SELECT COUNT(*) FROM ATIVIDADES WHERE OBSERVACAO = '" + motivo + "'").toInt(), 1);

    fisico.Muda(5);
    saida = fisico.Backup({"--level", "2"});
    ASSERT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    EXPECT_TRUE(saida.Saida.trimmed().endsWith("nível 2.")) << saida.Saida.toStdString();
    // Three concluded runs, each level resting on the run before it, and two local files for each
    // level.
    EXPECT_EQ(fisico.Niveis(), (QStringList{"7|3|0|<null>", "7|3|1|pai", "7|3|2|pai"}));
    EXPECT_EQ(fisico.Cadeia(), (QStringList{"NIVEL_0.json 600", "NIVEL_0.nbk 600", "NIVEL_1.json 600", "NIVEL_1.nbk 600",
                                            "NIVEL_2.json 600", "NIVEL_2.nbk 600"}));
    // the proof counted what the source holds now
    EXPECT_EQ(fisico.Plano.Banco.Linhas(QString("SELECT T.TABELA, T.REGISTROS FROM BACKUPS_EXECUCAO_TABELAS T JOIN BACKUPS_EXECUCAO E "
                                                "ON E.ID = T.ID_EXECUCAO WHERE E.ID_BACKUP = %1 ORDER BY E.ID").arg(fisico.ID)),
              (QStringList{"CLIENTES|100000", "CLIENTES|100010", "CLIENTES|100015"}));
    EXPECT_EQ(QDir(fisico.Plano.Pasta.filePath("TMP")).entryList(QDir::Files), QStringList{}); // nothing else left

    // the archive in the cloud: the level's manifest, then the copy under the plan's usual entry name
    const QStringList ultima = fisico.Plano.Banco
                                   .Linhas(QString("SELECT NOMEARQUIVO, MD5, TAMANHO_ARQUIVO, GUID_FISICO, GUID_PAI, SCN FROM "
                                                   "BACKUPS_EXECUCAO WHERE ID_BACKUP = %1 ORDER BY ID DESC").arg(fisico.ID))
                                   .first()
                                   .split('|');
    EXPECT_TRUE(ultima[0].endsWith("_N2.zarv")) << ultima[0].toStdString();
    QByteArray zip;
    // The archive is deciphered while it arrives: the download hands each block to decifra, which
    // passes the clear bytes on to zip.
    TDecifraZarv decifra("cofre", TFilesUtil::ChaveZarv(), [&zip](const char* pDados, qsizetype pTamanho) { zip.append(pDados, pTamanho); });
    TTransferenciaBO(&fisico.Plano.Banco.Conexao())
        .DownloadArquivoHTTP(fisico.ID, ultima[0], qint64(ultima[2].toDouble()) + 1, nullptr, ultima[1],
                             [&decifra](const char* pDados, qsizetype pTamanho) { decifra.Escreve(pDados, pTamanho); });
    // Concluded only after the last block and before zip is used, since the end of the stream is
    // known only now.
    decifra.Conclui();
    const QString arquivo = fisico.Plano.Pasta.filePath("nivel2.zip");
    GravaArquivo(arquivo, zip);
    QProcess unzip;
    // With -Z1 unzip prints one name per line in the order of the archive, so the comparison also
    // proves that the manifest comes first.
    unzip.start("unzip", {"-Z1", arquivo});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0);
    // The entry is named after the archive without the mark of its level: chopped(3) takes the
    // final "_N2" from the base name.
    EXPECT_EQ(QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"MANIFESTO.json", "BACKUP_" + QFileInfo(ultima[0]).completeBaseName().chopped(3) + ".FBK"}));
    unzip.start("unzip", {"-p", arquivo, "MANIFESTO.json"});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    // The manifest must tell the same story as the database, because a restore that starts from
    // the archive has the manifest to place the level in its chain.
    const TManifestoFisico manifesto = TManifestoFisico::Le(unzip.readAllStandardOutput());
    EXPECT_EQ(manifesto.Nivel, 2);
    EXPECT_EQ(manifesto.Guid, ultima[3]);
    EXPECT_EQ(manifesto.GuidPai, ultima[4]);
    EXPECT_EQ(manifesto.Scn, ultima[5].toLongLong());
    EXPECT_EQ(manifesto.Plano, fisico.Plano.Banco.Valor(QString("SELECT UNIQUEID FROM BACKUPS WHERE ID = %1").arg(fisico.ID)).toString());

    // the plan's kind and schedule in the listings
    saida = Executa(fisico.Plano.Banco, {"--database", fisico.Plano.Banco.Caminho(), "plans"});
    // Both kinds are listed: the plan added here is physical, and the fixture's own plan, set
    // inactive, is logical.
    EXPECT_TRUE(saida.Saida.contains("\tcópia Física (nbackup), níveis semana,dia,execucao\t")) << saida.Saida.toStdString();
    EXPECT_TRUE(saida.Saida.contains("\tcópia Lógica (gbak)\t")) << saida.Saida.toStdString();
    saida = Executa(fisico.Plano.Banco, {"--database", fisico.Plano.Banco.Caminho(), "status", "--json"});
    // Without this mark the loop would pass in silence if the plan were missing from the output.
    bool achado = false;
    for (const QString& linha : saida.Saida.split('\n', Qt::SkipEmptyParts)) {
        const auto objeto = nlohmann::json::parse(linha.toStdString());
        if (objeto["id"] != fisico.ID)
            continue;
        achado = true;
        EXPECT_EQ(objeto["copyKind"], "physical");
        EXPECT_EQ(objeto["levels"], "semana,dia,execucao");
        EXPECT_EQ(objeto["lastRun"]["level"], 2);
    }
    EXPECT_TRUE(achado) << saida.Saida.toStdString();
}

// Killed while nbackup copies, a run leaves its source in backup mode, the changes made since going
// to the delta file: the start-up's clean-up, or else the next run before anything else, ends that
// mode (the delta merged back), and the next run makes its level 0, which holds those changes.
class CliCopiaFisicaMortaTest : public ::testing::TestWithParam<bool> {};

TEST_P(CliCopiaFisicaMortaTest, APhysicalRunKilledDuringItsCopyLeavesNothingTheNextOneCannotPutRight)
{
    const bool naInicializacao = GetParam();
    TFerramentasTeste ferramentas(60, 60);
    TPlanoFisico fisico("semana,execucao");
    TConfiguracoesDAO(&fisico.Plano.Banco.Conexao()).Atualiza(TConfiguracoes{"CAMINHOGBAK", ferramentas.Gbak()});
    // The existence of this file tells the first copy from later ones: the first creates it and is
    // held, and those after it go straight to the real tool, so the second run can finish.
    const QString marca = fisico.Plano.Pasta.filePath("copiou");
    // the first copy is held after its first bytes, nbackup waiting on a full pipe
    ferramentas.Substitui("nbackup", "if [ -e '" + marca + "' ]; then exec @REAL@ \"$@\"; fi\ntouch '" + marca
                                         + "'\n@REAL@ \"$@\" | { head -c 300000; @SONO@; cat; }");
    fisico.Plano.Banco.Libera();
    Isql(fisico.Origem(), "CREATE GENERATOR G;\nCOMMIT;\n");
    QProcess cli;
    cli.start(VELMOR_CLI, {"--database", fisico.Plano.Banco.Caminho(), "backup", "--plan", QString::number(fisico.ID)});
    // The script's child appears once the first 300000 bytes have gone through, so at this point
    // the source is in backup mode and the copy is unfinished. The wait is at most one minute.
    for (int vez = 0; vez < 3000 && !ferramentas.FilhoVivo(); ++vez)
        QThread::msleep(20);
    ASSERT_TRUE(ferramentas.FilhoVivo()) << cli.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(cli.processId()), SIGKILL);
    ASSERT_TRUE(cli.waitForFinished(30000));
    // with its reader gone, the copy dies on its pipe
    ferramentas.EncerraFilho();
    // The killed program leaves the copying tool behind for a moment. The source is used again
    // only when no process has it open.
    for (int vez = 0; vez < 3000 && TProcessList::UsoArquivo(fisico.Origem()) != TProcessList::uaLivre; ++vez)
        QThread::msleep(20);
    // A connection is opened and closed for each question, so that none is left on the source
    // while the program works on it.
    const auto estado = [&] {
        TSQLConnection conexao(fisico.Origem(), "SYSDBA", "masterkey");
        return THistoricoFisico(conexao).EstadoBackup();
    };
    // 1 is the state of a database whose changes go to the delta file, and 0 the normal one. The
    // source must be in the first for the rest of the case to mean something.
    ASSERT_EQ(estado(), 1);
    // These seven rows are written to the delta. They are the ones that would be lost if backup
    // mode were ended without merging it.
    fisico.Muda(7);
    EXPECT_TRUE(QFile::exists(fisico.Origem() + ".delta"));
    if (naInicializacao) {
        // The order of a start-up: the interrupted execution is closed first, and then the backup
        // mode it left is ended. The 1 is the number of databases put right.
        TExecucoesInterrompidas::Encerra(fisico.Plano.Banco.Conexao());
        EXPECT_EQ(TProcessosBO(&fisico.Plano.Banco.Conexao()).EncerraModosBackupInterrompidos(), 1);
        EXPECT_EQ(estado(), 0);
    }

    const auto saida = fisico.Backup();
    ASSERT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    EXPECT_TRUE(saida.Saida.trimmed().endsWith("nível 0.")) << saida.Saida.toStdString();
    EXPECT_EQ(estado(), 0);
    EXPECT_FALSE(QFile::exists(fisico.Origem() + ".delta"));
    // The killed run has neither level nor identifier, so the next one cannot build on it and
    // starts again from level 0.
    EXPECT_EQ(fisico.Niveis(), (QStringList{"6|0|<null>|<null>", "7|3|0|<null>"}));
    // 100000 rows and the seven from the delta. There is one line because the killed run never
    // came to count its tables.
    EXPECT_EQ(fisico.Plano.Banco.Linhas("SELECT TABELA, REGISTROS FROM BACKUPS_EXECUCAO_TABELAS"), QStringList{"CLIENTES|100007"});
    EXPECT_EQ(fisico.Cadeia(), (QStringList{"NIVEL_0.json 600", "NIVEL_0.nbk 600"}));
    EXPECT_EQ(QDir(fisico.Plano.Pasta.filePath("TMP")).entryList(QDir::Files), QStringList{});
}

// The parameter decides who puts the source right: the start-up, before the next run begins, or
// that run itself.
INSTANTIATE_TEST_SUITE_P(Cli, CliCopiaFisicaMortaTest, ::testing::Bool(),
                         [](const auto& pInfo) { return pInfo.param ? "AtStartUp" : "AtTheNextRun"; });

// A level whose upload failed is no parent: the next level 1 stands on the level 0 again, even
// when level 2 is asked for; and with the local chain lost, that level 0 comes back from the cloud.
TEST(Cli, APhysicalLevelStandsOnlyOnTheRegisteredLevelsOfItsPlan)
{
    TPlanoFisico fisico("semana,execucao");
    fisico.Plano.Banco.Libera();
    Isql(fisico.Origem(), "CREATE GENERATOR G;\nCOMMIT;\n");
    ASSERT_EQ(fisico.Backup().Codigo, 0);

    // Level 1 is copied and proved, but its upload fails, so it is not registered in the cloud.
    fisico.Plano.Nuvem.Falha({{"rota", "/api/upload"}, {"acao", "status"}, {"status", 500}, {"vezes", 4}});
    fisico.Muda(3);
    auto saida = fisico.Backup();
    ASSERT_EQ(saida.Codigo, 1) << saida.Saida.toStdString();
    // the level waits, beside the chain, for a transfer that would conclude it
    const QStringList cadeia = fisico.Cadeia();
    // The files are sorted by name, and "NIVEL" comes before "NOVO": the first two are level 0 and
    // the last two the level that waits.
    ASSERT_EQ(cadeia.size(), 4) << cadeia.join(", ").toStdString();
    EXPECT_TRUE(cadeia[2].startsWith("NOVO_") && cadeia[3].startsWith("NOVO_")) << cadeia.join(", ").toStdString();

    // With the folder gone, neither level 0 nor the waiting level is at hand, so the parent has to
    // be fetched from the cloud.
    ASSERT_TRUE(QDir(fisico.PastaCadeia()).removeRecursively());
    fisico.Muda(4);
    saida = fisico.Backup({"--level", "2"});
    ASSERT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    EXPECT_TRUE(saida.Saida.trimmed().endsWith("nível 1.")) << saida.Saida.toStdString();
    // The middle of the message holds details that change from one execution to the next, so its
    // beginning and its end are checked separately.
    EXPECT_EQ(fisico.Plano.Banco.Valor("SELECT COUNT(*) FROM ATIVIDADES WHERE OBSERVACAO STARTING WITH 'Foi pedido o nível 2, mas o "
                                       "backup de nível 1 mais recente do banco, ' AND OBSERVACAO CONTAINING 'não é um backup "
                                       "registrado deste plano: será feito o nível 1.'")
                  .toInt(),
              1);
    // Fields by position: 0 status, 1 level, 2 identifier, 3 parent. COALESCE turns the missing
    // parent of level 0 into an empty field.
    const QStringList registros = fisico.Plano.Banco.Linhas(QString("SELECT STATUS, NIVEL, GUID_FISICO, COALESCE(GUID_PAI, '') FROM "
                                                                    "BACKUPS_EXECUCAO WHERE ID_BACKUP = %1 ORDER BY ID").arg(fisico.ID));
    ASSERT_EQ(registros.size(), 3);
    EXPECT_TRUE(registros[1].startsWith("5|1|")) << registros[1].toStdString();
    EXPECT_EQ(registros[2].split('|')[3], registros[0].split('|')[2]); // the new level 1 continues the level 0
    EXPECT_EQ(fisico.Cadeia(), (QStringList{"NIVEL_0.json 600", "NIVEL_0.nbk 600", "NIVEL_1.json 600", "NIVEL_1.nbk 600"}));
    // 100000, then 3 more, then 4 more. The failed run has its count because the copy is proved
    // before it is sent. The last level holds the 3 rows as well, since it covers what changed
    // after level 0 and not after the failed level.
    EXPECT_EQ(fisico.Plano.Banco.Linhas(QString("SELECT T.REGISTROS FROM BACKUPS_EXECUCAO_TABELAS T JOIN BACKUPS_EXECUCAO E ON "
                                                "E.ID = T.ID_EXECUCAO WHERE E.ID_BACKUP = %1 ORDER BY E.ID").arg(fisico.ID)),
              (QStringList{"100000", "100003", "100007"}));
}

// A plan that leaves its archive unenciphered, with uploads in parts asked for: the cloud joins
// parts only under a .zarv name, so its .zip goes whole and is registered under its own name.
TEST(Cli, AnUnencipheredArchiveGoesWholeAndIsRegistered)
{
    // The same plan is tried under both values of TIPOCOPIA, each time with a fixture of its own,
    // so the single execution found below belongs to that pass.
    for (const int tipo : {0, 1}) {
        TPlanoFisico plano("semana,execucao");
        plano.Plano.Banco.Executa(QString("UPDATE BACKUPS SET CRIPTOGRAFIA = 0, TIPOCOPIA = %1").arg(tipo));
        plano.Plano.Banco.Executa("UPDATE CONFIGURACOES SET VALOR = '1' WHERE NOMECONFIG = 'UPLOADHTTP'");
        // The settings were changed through the fixture's connection, which is given up before the
        // run.
        plano.Plano.Banco.Libera();
        const auto saida = plano.Backup();
        EXPECT_EQ(saida.Codigo, 0) << tipo << ": " << saida.Erros.toStdString();
        const QStringList linhas = plano.Plano.Banco.Linhas("SELECT STATUS, STATUS_TRANSF, NOMEARQUIVO FROM BACKUPS_EXECUCAO");
        ASSERT_EQ(linhas.size(), 1);
        // Concluded and registered under a name ending in .zip: the request for parts was passed
        // over for this file and did not make the run fail.
        EXPECT_TRUE(linhas[0].startsWith("7|3|") && linhas[0].endsWith(".zip")) << linhas[0].toStdString();
    }
}
