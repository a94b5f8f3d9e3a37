/*
 * Runs the program's start-up sequence against a scripted machine and checks what the operator and
 * the log get to see. A test sets the answers in vAmbiente and calls the fixture's Executa. It
 * then compares the returned code, the ordered Chamadas, the requested Pausas, the log texts and
 * the alert boxes. An empty result means that the start goes on, while a value is the code with
 * which the program ends. The environment, the log and the recorded messages live for a whole
 * test, so a second run in the same test adds to them unless the test clears or replaces them.
 */
#include "startup/Startup.SequenciaInicial.h"
#include "TestSupport.h"
#include "runtime/Util.Excecao.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
// A machine whose answers the test scripts; it records every pause and call.
class TAmbienteFalso : public TAmbienteInicial {
public:
    // The one spelling the sequence accepts. Tests that leave it alone get past the name check and
    // reach the later steps.
    QString Nome = "VelmorSalvex";
    // the running processes of the installation, by call number: more than one is another session
    std::function<int(int)> Instancias = [](int) { return 1; };
    QString VersaoFB = "3.0.11.33637";
    // Scripted answers receive the zero-based number of the call, so one lambda can change its
    // answer over time: `pChamada >= 33` says no to calls 0 to 32 and yes from the 34th on.
    std::function<bool(int)> FirebirdRodando = [](int) { return true; };
    bool ArquivoPadraoExiste = false;
    bool ParametrosPresentes = false;
    bool RegistroFalha = false;
    std::function<TStatusServico(int)> Servico = [](int) { return ssParado; };

    // Pauses are only noted here, in milliseconds, and nobody sleeps. A ten-second wait therefore
    // takes no time and can be compared exactly.
    QList<int> Pausas;
    QStringList Chamadas;
    // Each counter goes up with its question and stays as it is when a test swaps the lambda. A
    // second run in the same test goes on from the old number, unless the whole environment is
    // replaced.
    int ContaInstancias = 0, ContaFirebird = 0, ContaServico = 0;

    QString NomeExecutavel() override { return Nome; }
    QString PastaAplicacao() override { return "/opt/velmor/"; }
    bool OutraSessao() override
    {
        Chamadas << "sessao";
        // The count includes the program itself, so 1 means alone and 2 means that another session
        // is open.
        return Instancias(ContaInstancias++) > 1;
    }
    QString RetornaVersaoFB() override { Chamadas << "versao"; return VersaoFB; }
    bool FireBirdRodando() override { Chamadas << "firebird"; return FirebirdRodando(ContaFirebird++); }
    bool ArquivoExiste(const QString& pCaminho) override { Chamadas << "existe:" + pCaminho; return ArquivoPadraoExiste; }
    bool VerificaParametrosConexao(const QString& pKeyName) override
    {
        // The call is noted before the exception is thrown, so Chamadas shows the attempt even
        // when RegistroFalha makes it fail.
        Chamadas << "verifica:" + pKeyName;
        if (RegistroFalha)
            throw Exception("O parâmetro \"CriptografiaM\" da instalação tem o valor inválido \"abc\"; informe um "
                            "número inteiro de 1 a 21.");
        return ParametrosPresentes;
    }
    bool AtualizaCaminhoConexao(const QString& pKeyName, const QString& pCaminhoBD) override
    {
        Chamadas << "grava:" + pKeyName + "=" + pCaminhoBD;
        return true;
    }
    TStatusServico VerificaServico(const QString& pNomeServico) override
    {
        Chamadas << "servico:" + pNomeServico;
        return Servico(ContaServico++);
    }
    bool PararServico(const QString& pNomeServico) override { Chamadas << "parar:" + pNomeServico; return true; }
    bool IniciarServico(const QString& pNomeServico) override { Chamadas << "iniciar:" + pNomeServico; return true; }
    bool AtualizaProgramas(const QString& pCaminhoServico) override { Chamadas << "atualiza:" + pCaminhoServico; return Substitui; }
    bool RestauraProgramas(const QString& pCaminhoServico) override { Chamadas << "restaura:" + pCaminhoServico; return true; }
    void RegistraVersao(const QString& pArquivoIni) override { Chamadas << "ini:" + pArquivoIni; }
    // False by default, so the update mode fails at the replacement step. Tests that need the new
    // service to be started must set it to true.
    bool Substitui = false;
    bool Aguarda(int pMilissegundos) override
    {
        // The pause is added before the comparison, which makes the count start at 1. With
        // PausaInterrompida = 3 the first two pauses return true and the third returns false, yet
        // Pausas holds three entries. The default of -1 can't equal a size, so no pause is
        // interrupted.
        Pausas << pMilissegundos;
        return Pausas.size() != PausaInterrompida;
    }
    // The pause (counted from 1) during which a stop request comes; none by default.
    int PausaInterrompida = -1;
};

class SequenciaInicialTest : public ::testing::Test {
protected:
    // Must stay declared before vLog, which takes its path on construction. Members are destroyed
    // in reverse order, so the log is gone before the folder is removed.
    QTemporaryDir vPasta;
    TLogArquivo vLog{vPasta.path(), "Inicio"};
    TAmbienteFalso vAmbiente;
    TMensagensGravadas vMensagens;

    // Builds a new sequence for each run over the same environment and log. No state of the
    // sequence itself passes from one run to the next, only what those two have gathered.
    std::optional<int> Executa(const QStringList& pArgumentos = {})
    {
        auto resultado = TSequenciaInicial(vAmbiente, vLog).Executa(pArgumentos);
        vLog.Aguarda();
        return resultado;
    }
    // Texts of the log lines, without their prefix columns.
    QStringList TextosLog()
    {
        QStringList textos;
        // continuation lines go back into their entry as the breaks they were
        const QString conteudo = LeArquivo(vLog.NomeLog()).replace("\r\n    ", "\r");
        // Continuation breaks have to be folded before this split, or one entry would count as
        // several: "A\r\n    B\r\n" first becomes "A\rB\r\n" and then gives the single text
        // "A\rB". The section call cuts after the first "] " only, so a later "] " stays in the
        // text.
        for (const QString& linha : conteudo.split("\r\n", Qt::SkipEmptyParts))
            textos << linha.section("] ", 1);
        return textos;
    }
};

const QString cSessaoUnica = "Somente uma sessão do sistema é permitida.\rO sistema será finalizado.";
} // namespace

TEST_F(SequenciaInicialTest, AnotherExecutableNameIsRefusedBeforeAnyCheck)
{
    // One name differs in case, one has an extension and one is shorter, so the comparison has to
    // be exact and on the whole name.
    for (const char* nome : {"velmorsalvex", "VelmorSalvex.exe", "Velmor"}) {
        vAmbiente.Nome = nome;
        vAmbiente.Chamadas.clear();
        EXPECT_EQ(Executa({"REINICIAR"}), TSequenciaInicial::cCodigoRecusa) << nome;
        // An empty list proves that the name check comes before the wait that REINICIAR asks for,
        // since that wait would have noted "sessao".
        EXPECT_TRUE(vAmbiente.Chamadas.isEmpty()) << nome;
    }
    EXPECT_EQ(TextosLog().first(), "Nome da aplicação está inválido. A aplicação será finalizada.");
    // The boxes of the three runs add up, one for each refused name. The ASSERT stops the test
    // before the index below could go past the end of a shorter list.
    ASSERT_EQ(vMensagens.Alertas.size(), 3);
    EXPECT_EQ(vMensagens.Alertas[0], "O nome da aplicação está diferende de \"VelmorSalvex\".\rDefina o nome "
                                     "corretamente, ou não será possível utilizá-la.\rA aplicação será finalizada.");
}

TEST_F(SequenciaInicialTest, RestartWaitsUpToTenSecondsForThePreviousInstance)
{
    vAmbiente.Instancias = [](int) { return 2; };
    // The blanks around the argument show that it is trimmed before it is compared.
    EXPECT_EQ(Executa({" REINICIAR "}), TSequenciaInicial::cCodigoRecusa);
    // Parentheses matter here: QList<int>(10, 1000) holds ten times 1000, while braces would give
    // a list of the two numbers 10 and 1000.
    EXPECT_EQ(vAmbiente.Pausas, QList<int>(10, 1000));
    // The other session is looked for first and again after each pause, so ten pauses go with
    // eleven looks.
    EXPECT_EQ(vAmbiente.ContaInstancias, 11);
    // The wait for the previous instance runs ahead of the Firebird steps, so giving up here
    // leaves the version unread. An ordinary second session is refused only after those steps.
    EXPECT_FALSE(vAmbiente.Chamadas.contains("versao"));
    EXPECT_EQ(TextosLog().first(), "Mesmo após 10 segundos de espera a outra sessão do sistema não foi encerrada "
                                   "automaticamente. Somente uma sessão é permitida. O sistem não será reiniciado.\rO "
                                   "sistema será finalizado.");
    EXPECT_EQ(vMensagens.Alertas, QStringList{cSessaoUnica});
}

TEST_F(SequenciaInicialTest, RestartGoesOnWhenThePreviousInstanceEnds)
{
    // Calls 0, 1 and 2 still see the old instance and call 3 doesn't, which gives three pauses.
    // Later looks also get 1, so the ordinary session check passes too.
    vAmbiente.Instancias = [](int pChamada) { return pChamada < 3 ? 2 : 1; };
    EXPECT_EQ(Executa({"REINICIAR"}), std::nullopt);
    EXPECT_EQ(vAmbiente.Pausas, QList<int>(3, 1000));
    EXPECT_TRUE(vMensagens.Alertas.isEmpty());

    // exact case only: another spelling is an ordinary start, which finds the other instance
    vAmbiente.Instancias = [](int) { return 2; };
    vAmbiente.Pausas.clear();
    EXPECT_EQ(Executa({"reiniciar"}), TSequenciaInicial::cCodigoRecusa);
    EXPECT_TRUE(vAmbiente.Pausas.isEmpty());
}

TEST_F(SequenciaInicialTest, FirebirdVersionFloor)
{
    // Only the refusal of a 2.1 and the acceptance of a 2.5 are pinned, not the exact limit
    // between them. An empty or unreadable version counts as acceptable and doesn't stop the
    // start.
    const std::pair<const char*, bool> casos[] = {
        {"2.1.7.18553", false}, {"2.5.9.27139", true}, {"3.0.11.33637", true}, {"", true}, {"abc", true}};
    for (const auto& [versao, passa] : casos) {
        vAmbiente.VersaoFB = versao;
        vMensagens.Alertas.clear();
        // A value in the result means a refusal, hence the negated expectation.
        EXPECT_EQ(Executa().has_value(), !passa) << versao;
        EXPECT_EQ(vMensagens.Alertas.isEmpty(), passa) << versao;
    }
    EXPECT_TRUE(TextosLog().contains("Versão do Firebird inválida.\rO sistema será finalizado."));
    vMensagens.Alertas.clear();
    vAmbiente.VersaoFB = "2.1.0.1";
    Executa();
    EXPECT_EQ(vMensagens.Alertas, QStringList{"A versão do firebird instalado neste computador é incompatível com o "
                                              "sistema.\rSolicitamos que entre em contato com o suporte para "
                                              "adequação do sistema.\rO sistema será finalizado."});
}

TEST_F(SequenciaInicialTest, StoppedFirebirdIsTestedThirtyOneTimesFiveSecondsApart)
{
    vAmbiente.FirebirdRodando = [](int) { return false; };
    EXPECT_EQ(Executa(), TSequenciaInicial::cCodigoRecusa);
    // One test at the start and one after each of the 30 pauses make 31. The log line is written
    // once for each pause, so it appears 30 times.
    EXPECT_EQ(vAmbiente.ContaFirebird, 31);
    EXPECT_EQ(vAmbiente.Pausas, QList<int>(30, 5000));
    const QStringList textos = TextosLog();
    EXPECT_EQ(textos.count("Firebird não está em execução. Verificando novamente."), 30);
    EXPECT_EQ(textos.last(), "Após 30 tentativas, a instância do Firebird não foi encontrada.\rA aplicação será "
                             "finalizada.");
    EXPECT_EQ(vMensagens.Alertas, QStringList{"O Firebird não está sendo executado!\rVerique a instalação e a "
                                              "disponibilidade do mesmo.\rA aplicação será finalizada."});

    // The first run used up calls 0 to 30, so this one begins at 31. Calls 31 and 32 fail and 33
    // succeeds, which leaves two pauses.
    vAmbiente.FirebirdRodando = [](int pChamada) { return pChamada >= 33; };
    vAmbiente.Pausas.clear();
    EXPECT_EQ(Executa(), std::nullopt);
    EXPECT_EQ(vAmbiente.Pausas, QList<int>(2, 5000));
}

// A stop request during any of the start-up's waits ends the program at once, as asked: no
// refusal, no box.
TEST_F(SequenciaInicialTest, AStopRequestDuringAWaitEndsTheStartAsAsked)
{
    // Each case holds the sequence in a different wait by scripting a condition that doesn't clear
    // by itself. The path "x" is enough to enter the service update, because the wait for the stop
    // comes before the file is used.
    struct {
        const char* Nome;
        QStringList Argumentos;
        std::function<void(TAmbienteFalso&)> Prepara;
    } const casos[] = {
        {"previous instance", {"REINICIAR"}, [](TAmbienteFalso& a) { a.Instancias = [](int) { return 2; }; }},
        {"Firebird", {}, [](TAmbienteFalso& a) { a.FirebirdRodando = [](int) { return false; }; }},
        {"service update", {"ATUALIZAR_SERVICO_VELMOR_SALVEX", "x"},
         [](TAmbienteFalso& a) { a.Servico = [](int) { return ssEmExecucao; }; }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        // A fresh object resets scripts, counters and pauses together. PausaInterrompida has to be
        // set after this line, or it would go back to -1.
        vAmbiente = TAmbienteFalso();
        caso.Prepara(vAmbiente);
        vAmbiente.PausaInterrompida = 3;
        EXPECT_EQ(Executa(caso.Argumentos), TSequenciaInicial::cCodigoInterrompido);
        // The interrupted pause is the last one: the wait ends there instead of looking again.
        EXPECT_EQ(vAmbiente.Pausas.size(), 3);
        EXPECT_EQ(vMensagens.Alertas, QStringList{});
        EXPECT_EQ(TextosLog().last(), "Pedido para terminar recebido durante a inicialização. O sistema será finalizado.");
    }
}

TEST_F(SequenciaInicialTest, RegistryPreparationWritesTheDefaultPathOnlyWhenNeededAndPossible)
{
    // Traced through the cases: missing parameters with the default file present are written,
    // missing ones without the file are left missing and the start still goes on, and present ones
    // are kept even though the file exists.
    struct Caso {
        bool Presentes, ArquivoExiste, Grava;
    } casos[] = {{false, true, true}, {false, false, false}, {true, true, false}};
    for (const auto& caso : casos) {
        vAmbiente.ParametrosPresentes = caso.Presentes;
        vAmbiente.ArquivoPadraoExiste = caso.ArquivoExiste;
        vAmbiente.Chamadas.clear();
        EXPECT_EQ(Executa(), std::nullopt);
        // The written value carries "localhost:" before the path, while the check for the file
        // uses the bare path.
        EXPECT_EQ(vAmbiente.Chamadas.contains("grava:Velmor Salvex=localhost:/opt/velmor/Banco/VelmorBackup.FB"), caso.Grava);
        EXPECT_TRUE(vAmbiente.Chamadas.contains("verifica:Velmor Salvex"));
    }
}

TEST_F(SequenciaInicialTest, RegistryFailureEndsTheStart)
{
    // the reason of the failure (an unreadable registry, an invalid installation setting) is
    // logged and shown after the advice
    vAmbiente.RegistroFalha = true;
    EXPECT_EQ(Executa(), TSequenciaInicial::cCodigoRecusa);
    // Reads the raw file because TextosLog would strip the "ERRO" column and join the indented
    // continuation lines, and both are being checked here.
    EXPECT_TRUE(LeArquivo(vLog.NomeLog())
                    .contains("ERRO   : [*] Sem acesso ao registro do Windows. Verifique se a aplicação está "
                              "executando como Administrador.\r\n    A aplicação será finalizada.\r\n    Motivo: "
                              "O parâmetro \"CriptografiaM\" da instalação tem o valor inválido \"abc\""));
    ASSERT_EQ(vMensagens.Alertas.size(), 1);
    EXPECT_TRUE(vMensagens.Alertas[0].startsWith(
        "Infelizmente não foi possível iniciar a aplicação corretamente.\rVerifique se a mesma está sendo executada com "
        "privilégios de Administrador e se o Firebird está instalado corretamente e em execução.\rMotivo: O parâmetro "
        "\"CriptografiaM\""))
        << vMensagens.Alertas[0].toStdString();
}

TEST_F(SequenciaInicialTest, ASecondInstanceGivesUpAfterTheFirebirdAndRegistrySteps)
{
    vAmbiente.Instancias = [](int) { return 2; };
    EXPECT_EQ(Executa(), TSequenciaInicial::cCodigoRecusa);
    // Neither parameters nor default file exist in this setup, so "existe" is noted and no "grava"
    // follows. The session question comes last and is asked once, without a pause.
    const QStringList esperadas = {"versao", "firebird", "verifica:Velmor Salvex", "existe:/opt/velmor/Banco/VelmorBackup.FB",
                                   "sessao"};
    EXPECT_EQ(vAmbiente.Chamadas, esperadas);
    EXPECT_EQ(TextosLog().last(), cSessaoUnica);
    EXPECT_EQ(vMensagens.Alertas, QStringList{cSessaoUnica});
}

TEST_F(SequenciaInicialTest, ServiceUpdateModeGoesOnBesideAnOpenSessionAfterTheOtherSteps)
{
    // a desktop program of the installation is open: the mode shows no window, so it is no second session
    vAmbiente.Instancias = [](int) { return 2; };
    vAmbiente.Substitui = true;
    // Call 0 finds the service still running and call 1 finds it stopped, which ends the wait.
    // From call 2 on the new service is seen running.
    vAmbiente.Servico = [](int pChamada) { return pChamada == 0 ? ssEmExecucao : pChamada == 1 ? ssParado : ssEmExecucao; };
    EXPECT_EQ(Executa({"ATUALIZAR_SERVICO_VELMOR_SALVEX", "/opt/velmor/velmorsalvex-service"}), 0);
    const QStringList esperadas = {"versao", "firebird", "verifica:Velmor Salvex", "existe:/opt/velmor/Banco/VelmorBackup.FB",
                                   "parar:VelmorSalvexService", "servico:VelmorSalvexService", "servico:VelmorSalvexService",
                                   "atualiza:/opt/velmor/velmorsalvex-service"};
    // Only the beginning is compared, since the version record, the start and the later looks at
    // the service follow. The absence of "sessao" between the registry steps and "parar" is the
    // point of the test.
    EXPECT_EQ(vAmbiente.Chamadas.mid(0, esperadas.size()), esperadas);
    EXPECT_FALSE(TextosLog().contains(cSessaoUnica));
    EXPECT_TRUE(vMensagens.Alertas.isEmpty());
}

TEST_F(SequenciaInicialTest, ServiceUpdateModeStopsTheServiceAndWaitsAtMostTenSeconds)
{
    vAmbiente.Servico = [](int) { return ssEmExecucao; };
    EXPECT_EQ(Executa({"ATUALIZAR_SERVICO_VELMOR_SALVEX", "/opt/velmor/ServicoVelmorSalvex"}),
              TSequenciaInicial::cCodigoRecusa);
    EXPECT_TRUE(vAmbiente.Chamadas.contains("parar:VelmorSalvexService"));
    EXPECT_EQ(vAmbiente.Pausas, QList<int>(10, 1000));
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // of its own arguments.
    EXPECT_EQ(TextosLog(), (QStringList{"Parando o Serviço Velmor Salvex para concluir a atualização automática.",
                                        "O Serviço Velmor Salvex não pôde ser encerrado para conclusão da atualização "
                                        "automática."}));
    EXPECT_TRUE(vMensagens.Alertas.isEmpty());
}

TEST_F(SequenciaInicialTest, ServiceUpdateModeThatCannotReplaceTheExecutableLeavesTheServiceStopped)
{
    // An undefined state ends the wait just as a stopped one does: calls 0 and 1 see the service
    // running, call 2 doesn't, so there are two pauses. Substitui is still false, which makes the
    // replacement fail.
    vAmbiente.Servico = [](int pChamada) { return pChamada < 2 ? ssEmExecucao : ssIndefinido; };
    EXPECT_EQ(Executa({"ATUALIZAR_SERVICO_VELMOR_SALVEX", "/opt/velmor/ServicoVelmorSalvex"}),
              TSequenciaInicial::cCodigoRecusa);
    EXPECT_EQ(vAmbiente.Pausas, QList<int>(2, 1000));
    EXPECT_EQ(TextosLog().last(), "O Serviço Velmor Salvex não será reiniciado pois a atualização automática não pôde "
                                  "ser concluída.");

    EXPECT_FALSE(vAmbiente.Chamadas.contains("iniciar:VelmorSalvexService"));

    // without the path it is an ordinary start
    vAmbiente.Chamadas.clear();
    // A path of blanks counts as no path. The calls were cleared first because the previous run
    // left its "parar" in the list.
    EXPECT_EQ(Executa({"ATUALIZAR_SERVICO_VELMOR_SALVEX", "  "}), std::nullopt);
    EXPECT_FALSE(vAmbiente.Chamadas.contains("parar:VelmorSalvexService"));
}

TEST_F(SequenciaInicialTest, ServiceUpdateModeStartsTheNewServiceAndPutsTheOldOneBackWhenItDoesNotKeepRunning)
{
    struct Caso {
        const char* Nome;
        // In "dies at once" call 2, the first look after the start, already finds the service
        // stopped. In "dies after a while" calls 2 to 4 find it running and call 5 doesn't, so one
        // good look isn't enough for success.
        std::function<TStatusServico(int)> Servico; // calls 0 and 1: the stop's wait
        int Codigo;
        bool Restaura;
    } const casos[] = {
        {"keeps running", [](int c) { return c == 0 ? ssEmExecucao : c == 1 ? ssParado : ssEmExecucao; }, 0, false},
        {"dies at once", [](int c) { return c == 0 ? ssEmExecucao : c < 3 ? ssParado : ssEmExecucao; }, 1, true},
        {"dies after a while", [](int c) { return c == 0 ? ssEmExecucao : c == 1 || c == 5 ? ssParado : ssEmExecucao; }, 1, true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        vAmbiente = TAmbienteFalso();
        vAmbiente.Substitui = true;
        vAmbiente.Servico = caso.Servico;
        EXPECT_EQ(Executa({"ATUALIZAR_SERVICO_VELMOR_SALVEX", "/opt/velmor/velmorsalvex-service"}), caso.Codigo);
        // Drops the polling and the checks before the update, so that only the order of the
        // actions is compared. The colon in the pattern keeps "ini" from also matching "iniciar".
        const QStringList atualizacao = vAmbiente.Chamadas.filter(QRegularExpression("^(parar|atualiza|ini|iniciar|restaura):"));
        QStringList esperadas = {"parar:VelmorSalvexService", "atualiza:/opt/velmor/velmorsalvex-service",
                                 "ini:/opt/velmor/VelmorSalvex.ini", "iniciar:VelmorSalvexService"};
        // A failed start puts the old executable back and starts the service a second time. The
        // version record isn't written again.
        if (caso.Restaura)
            esperadas << "restaura:/opt/velmor/velmorsalvex-service" << "iniciar:VelmorSalvexService";
        EXPECT_EQ(atualizacao, esperadas);
        EXPECT_TRUE(vMensagens.Alertas.isEmpty());
    }
}
