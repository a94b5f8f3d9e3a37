/*
 * Drives TZarvCloudBO, and at the end the command line program, against a simulated cloud server,
 * then checks both what the caller gets back and what the simulator recorded. A test first
 * prepares the account, the plan, the stored backups or a planned fault, then makes the call, and
 * reads the server's state as JSON: the journal of requests, the backups held and those deleted.
 * Time-dependent tests fix the program's clock, and an unreachable cloud is had by pointing the
 * address at a local port. Preparation has to precede the call it is meant for, since faults and
 * settings act on the requests that follow.
 */
#include "NuvemTeste.h"
#include "RelogioTeste.h"
#include "TestSupport.h"
#include "cloud/BO.ZarvCloud.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.HttpCliente.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.WindowsRegistry.h"
#include "store/DAO.Configuracoes.h"
#include "store/Util.SessaoBkp.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using nlohmann::json;

namespace {
// Requests of the simulator's journal to a route (its pattern, after the prefix).
std::vector<json> Pedidos(const json& pEstado, const std::string& pRota)
{
    // Matches keep the journal's order, so at(0) of the result is the earliest request to that
    // route. An entry without "padrao" throws instead of being passed over.
    std::vector<json> pedidos;
    for (const json& pedido : pEstado.at("diario"))
        if (pedido.at("padrao").get<std::string>() == pRota)
            pedidos.push_back(pedido);
    return pedidos;
}

// File names in the order the simulator holds them, without sorting. The retention tests compare
// whole lists, so they check that order as well as what is left.
QStringList Nomes(const json& pBackups)
{
    QStringList nomes;
    for (const json& backup : pBackups)
        nomes << QString::fromStdString(backup.at("nomeArquivo").get<std::string>());
    return nomes;
}

// Adds to the cloud fixture the two ends the retention and space tests work between: putting
// backups on the server without an upload, and reading back which of them remain.
class ZarvCloudTest : public TNuvemTeste {
protected:
    // A company with no entry yet reads as an empty array, so callers can count or list without
    // asking first whether the key exists.
    json BackupsNoServidor() { return vSimulador.Estado().at("backups").value(vEmpresa.CNPJ.toStdString(), json::array()); }
    // Puts backups straight into the simulator, in the order given, which matters when two have
    // the same date. The size declared in KB is separate from the 16 given as bytes, so a test can
    // have a backup of 1500 * 1024 KB without making such a file. pUniqueID ties them to a plan;
    // another value makes them a different plan's.
    void SemeiaBackups(const std::vector<std::pair<std::string, std::string>>& pNomesDatas, const std::string& pUniqueID,
                       double pTamanhoKB = 1024)
    {
        for (const auto& [nome, data] : pNomesDatas)
            vSimulador.SemeiaBackup({{"cnpj", vEmpresa.CNPJ.toStdString()}, {"nomeArquivo", nome}, {"data", data},
                                     {"uniqueID", pUniqueID}, {"tamanhoArquivo", pTamanhoKB}, {"bytes", 16}});
    }
};
} // namespace

// Pins the limit to the second. The token obtained at 10:00:00 still serves at 11:00:00, exactly
// 3600 seconds later, and at 11:00:01 a second one is requested. An off-by-one in the expiry
// comparison would fail one of the two later counts.
TEST_F(ZarvCloudTest, TheTokenIsReusedUntilItsLastSecondAndAskedAgainAfterIt)
{
    TRelogioTeste relogio(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
    TZarvCloudBO nuvem(&vBanco.Conexao());
    const auto tokens = [this] { return Pedidos(vSimulador.Estado(), "/oauth/token").size(); };

    ASSERT_NE(nuvem.SincronizarZarvCloud(vEmpresa.ID), nullptr) << nuvem.UltimoErro().toStdString();
    EXPECT_EQ(tokens(), 1u);
    relogio.Define(QDateTime(QDate(2026, 3, 2), QTime(11, 0, 0)));
    ASSERT_NE(nuvem.SincronizarZarvCloud(vEmpresa.ID), nullptr);
    EXPECT_EQ(tokens(), 1u);
    relogio.Define(QDateTime(QDate(2026, 3, 2), QTime(11, 0, 1)));
    ASSERT_NE(nuvem.SincronizarZarvCloud(vEmpresa.ID), nullptr);
    EXPECT_EQ(tokens(), 2u);

    // neither the password nor a token reaches the log
    Log().Aguarda();
    // Read only after the wait above: a check that text is absent proves something only if the
    // lines of the three calls have already reached the file.
    const QString log = LeArquivo(Log().NomeLog());
    EXPECT_FALSE(log.contains("segredo"));
    // Kept in a named variable because the loop below walks a reference into it; calling items()
    // on a temporary state would leave the loop reading a destroyed object. The tokens are the
    // keys of that object, hence the search for each key in the log.
    const json estado = vSimulador.Estado();
    for (const auto& [token, dados] : estado.at("tokens").items())
        EXPECT_FALSE(log.contains(QString::fromStdString(token))) << token;
}

// A token the server no longer takes (its clock ended it first) is asked for again once, and the
// request goes through.
TEST_F(ZarvCloudTest, ATokenTheServerRefusesIsAskedForAgainOnce)
{
    // Makes the server's tokens short-lived while the program's own clock, fixed on the next line,
    // never sees one grow old.
    vSimulador.Config({{"validadeToken", 1}});
    TRelogioTeste relogio(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0))); // the program's clock stands still
    TZarvCloudBO nuvem(&vBanco.Conexao());
    const auto pedidos = [this](const char* pRota) { return Pedidos(vSimulador.Estado(), pRota); };
    ASSERT_NE(nuvem.SincronizarZarvCloud(vEmpresa.ID), nullptr) << nuvem.UltimoErro().toStdString();
    // A real sleep, because the simulator does not follow the program's fixed clock. After it the
    // server has dropped the token, yet the program still counts it as good and sends it.
    QThread::msleep(2100);
    ASSERT_NE(nuvem.SincronizarZarvCloud(vEmpresa.ID), nullptr) << nuvem.UltimoErro().toStdString();
    EXPECT_EQ(pedidos("/oauth/token").size(), 2u);
    // Two token requests alone would also fit a program that renewed too early. Exactly one 401
    // shows that the old token was really sent and refused, and that the request repeated with the
    // new one was accepted. An entry without a status counts as 0, so not as a refusal.
    int recusados = 0;
    for (const auto& pedido : pedidos("/api/consultarStatus"))
        recusados += pedido.value("status", 0) == 401;
    EXPECT_EQ(recusados, 1);
}

TEST_F(ZarvCloudTest, EachCompanyActsWithItsOwnTokenEvenFromTwoThreadsAtOnce)
{
    // A second company with its own CNPJ and its own cloud user, so a token used for the wrong
    // company shows up in the journal.
    const TEmpresa outra = NovaEmpresa("Filial", "11444777000161", "filial");
    // Run by both threads. Each opens its own connection and its own cloud object, and counts
    // failures in an int that belongs to it alone; the test reads the two ints only after join, so
    // no lock is needed.
    const auto consulta = [this](int pEmpresaID, int* pFalhas) {
        auto conexao = NovaConexao();
        TZarvCloudBO nuvem(conexao.get());
        for (int i = 0; i < 10; ++i)
            if (!nuvem.SincronizarZarvCloud(pEmpresaID))
                ++*pFalhas;
    };
    int falhasLoja = 0;
    int falhasFilial = 0;
    std::thread loja(consulta, vEmpresa.ID, &falhasLoja);
    std::thread filial(consulta, outra.ID, &falhasFilial);
    loja.join();
    filial.join();
    EXPECT_EQ(falhasLoja, 0);
    EXPECT_EQ(falhasFilial, 0);

    // Two threads of 10 calls give exactly 20 requests, so a repeated request would show too. For
    // each, the company in the body must agree with the user its token was issued to: a mix-up
    // between threads would pair one company's CNPJ with the other's user.
    const std::vector<json> consultas = Pedidos(vSimulador.Estado(), "/api/consultarStatus");
    ASSERT_EQ(consultas.size(), 20u);
    for (const json& pedido : consultas) {
        const std::string cnpj = pedido.at("corpo").at("cnpj");
        EXPECT_EQ(pedido.at("usuarioToken"), cnpj == vEmpresa.CNPJ.toStdString() ? "loja" : "filial");
        EXPECT_EQ(pedido.at("status"), 200);
    }
}

TEST_F(ZarvCloudTest, PlanLookUpsAnswerNoneFor204QuietlyAndFor404WithALogLine)
{
    TZarvCloudBO nuvem(&vBanco.Conexao());
    // Plan id 0 with size 0 is how these tests set up an account that has no plan, the case the
    // server answers with 204.
    CriaConta("loja", vEmpresa.CNPJ, {{"id", 0}, {"tamanho", 0}});
    EXPECT_EQ(nuvem.RetornaPlanoPorCnpj(vEmpresa), nullptr);

    vSimulador.Falha({{"rota", "/api/planos/buscaPorCnpj"}, {"acao", "status"}, {"status", 404}, {"vezes", 1}});
    EXPECT_EQ(nuvem.RetornaPlanoPorCnpj(vEmpresa), nullptr);
    Log().Aguarda();
    const QString log = LeArquivo(Log().NomeLog());
    // The text is searched without its code, so a line written by the earlier 204 answer would
    // raise the count to 2. The next check ties the single line to the 404.
    EXPECT_EQ(log.count("Cadastro do plano não localizado. Código HTTP:"), 1);
    EXPECT_TRUE(log.contains("Cadastro do plano não localizado. Código HTTP:404"));
}

// Which call a failure case makes: Lista runs RetornaListaBackup, Situacao runs
// SincronizarZarvCloud. The two word the same cause differently, so each has its own rows in the
// table.
enum class TConsulta { Lista, Situacao };

// One row of the failure table, filled by position, so the order of the fields matters. PrazoMs
// may be left out; 0 means the query runs with no bound set by the test.
struct TCasoFalhaAPI {
    const char* Nome;
    TConsulta Consulta;
    json Falha;       // empty: no server at all
    QString Esperado; // the raised text, or UltimoErro when nothing is raised
    int PrazoMs = 0;  // a bound on the exchanges of the query
};

// Joins the cloud fixture with the googletest parameter, so each row runs as a test of its own
// with its own set-up.
class FalhaAPI : public ZarvCloudTest, public ::testing::WithParamInterface<TCasoFalhaAPI> {};

// A query that fails never looks answered: it raises or leaves UltimoErro, naming the cause.
TEST_P(FalhaAPI, AFailedQueryNamesItsCause)
{
    const TCasoFalhaAPI& caso = GetParam();
    if (caso.Falha.is_null())
        DefineUrl("http://127.0.0.1:1/zarvcloud");
    else
        vSimulador.Falha(caso.Falha);
    TZarvCloudBO nuvem(&vBanco.Conexao());
    // Declared outside the if so that the bound still exists when the query runs; an object
    // created inside the block would be gone before it.
    std::optional<TPrazoHttp> prazo;
    if (caso.PrazoMs > 0)
        prazo.emplace(caso.PrazoMs);
    // Stays false when the call raises, so both ways of failing end in the same two checks: no
    // answer, and the expected text.
    bool respondeu = false;
    QString texto;
    try {
        respondeu = caso.Consulta == TConsulta::Lista ? nuvem.RetornaListaBackup(vEmpresa.ID, QString()) != nullptr
                                                      : nuvem.SincronizarZarvCloud(vEmpresa.ID) != nullptr;
        // Trims only the ends. The carriage return between the two sentences of a status failure
        // stays, and the expected texts contain it.
        texto = nuvem.UltimoErro().trimmed();
    } catch (const Exception& e) {
        texto = e.Message();
    }
    EXPECT_FALSE(respondeu);
    EXPECT_EQ(texto, caso.Esperado);
}

// First sentence of a status failure where no usable answer came; the cause follows after the
// carriage return. A refusal the server states itself, or a 401, is expected without this
// sentence.
const QString cSemRespostaSituacao = "Sem resposta do servidor ao tentar consultar status.\r";
const QString cAcessoRecusado401 = "A Zarv Cloud recusou o usuário ou a senha da empresa (código HTTP 401). Verifique o "
                                   "acesso à Zarv Cloud no cadastro da empresa.";

// The 401 rows use vezes -1 because a single refusal would be cured by the new token and the
// repeated request. The timeout rows delay the answer by 4000 ms against a bound of 1500 ms, so
// the bound runs out first. A 200 whose body says sucesso false is still a failure, as is a field
// of the wrong type. With an error body, only "error" reaches the text, not "error_description".
// The last argument names each test after its row, so names must be unique and have only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    ZarvCloud, FalhaAPI,
    ::testing::Values(
        TCasoFalhaAPI{"ErrorBody", TConsulta::Lista,
                      {{"rota", "/api/listaBackups"}, {"acao", "status"}, {"status", 500}, {"vezes", 1},
                       {"corpo", R"({"error":"Conta bloqueada pelo financeiro.","error_description":"x"})"}},
                      "Falha ao consultar API: Conta bloqueada pelo financeiro."},
        TCasoFalhaAPI{"NoBody", TConsulta::Lista,
                      {{"rota", "/api/listaBackups"}, {"acao", "status"}, {"status", 503}, {"vezes", 1}, {"corpo", ""}},
                      "Falha ao consultar API: Verifique a conectividade com a internet."},
        TCasoFalhaAPI{"Dropped", TConsulta::Lista, {{"rota", "/api/listaBackups"}, {"acao", "derrubar"}, {"vezes", 1}},
                      "Falha ao consultar API: Verifique a conectividade com a internet."},
        TCasoFalhaAPI{"NoServer", TConsulta::Lista, json(), "Falha ao consultar API: Verifique a conectividade com a internet."},
        TCasoFalhaAPI{"ListTimedOut", TConsulta::Lista,
                      {{"rota", "/api/listaBackups"}, {"acao", "atrasar"}, {"atrasoMs", 4000}, {"vezes", 1}},
                      "Falha ao consultar API: O servidor não respondeu no tempo limite.", 1500},
        TCasoFalhaAPI{"ListRefused", TConsulta::Lista,
                      {{"rota", "/api/listaBackups"}, {"acao", "status"}, {"status", 200}, {"vezes", 1},
                       {"corpo", R"({"retornoValidacao":{"sucesso":false,"mensagens":["Plano suspenso."]}})"}},
                      "Falha ao consultar API: Plano suspenso."},
        TCasoFalhaAPI{"ListRefusedSilently", TConsulta::Lista,
                      {{"rota", "/api/listaBackups"}, {"acao", "status"}, {"status", 200}, {"vezes", 1},
                       {"corpo", R"({"retornoValidacao":{"sucesso":false}})"}},
                      "Falha ao consultar API: a Zarv Cloud recusou o pedido sem informar o motivo."},
        TCasoFalhaAPI{"ListOfTheWrongType", TConsulta::Lista,
                      {{"rota", "/api/listaBackups"}, {"acao", "status"}, {"status", 200}, {"vezes", 1},
                       {"corpo", R"({"backups":5})"}},
                      "Falha ao consultar API: Campo \"backups\" com tipo inválido."},
        TCasoFalhaAPI{"ListUnauthorized", TConsulta::Lista,
                      {{"rota", "/api/listaBackups"}, {"acao", "status"}, {"status", 401}, {"vezes", -1}}, cAcessoRecusado401},
        TCasoFalhaAPI{"TokenRefused", TConsulta::Lista,
                      {{"rota", "/oauth/token"}, {"acao", "status"}, {"status", 401}, {"vezes", -1}}, cAcessoRecusado401},
        TCasoFalhaAPI{"StatusRefused", TConsulta::Situacao,
                      {{"rota", "/api/consultarStatus"}, {"acao", "status"}, {"status", 200}, {"vezes", 1},
                       {"corpo", R"({"retornoValidacao":{"sucesso":false,"mensagens":["Conta suspensa."]}})"}},
                      "Conta suspensa."},
        TCasoFalhaAPI{"StatusRefusedSilently", TConsulta::Situacao,
                      {{"rota", "/api/consultarStatus"}, {"acao", "status"}, {"status", 200}, {"vezes", 1},
                       {"corpo", R"({"retornoValidacao":{"sucesso":false}})"}},
                      "A Zarv Cloud recusou a consulta da situação da empresa."},
        TCasoFalhaAPI{"StatusOfTheWrongType", TConsulta::Situacao,
                      {{"rota", "/api/consultarStatus"}, {"acao", "status"}, {"status", 200}, {"vezes", 1},
                       {"corpo", R"({"retornoValidacao":[]})"}},
                      cSemRespostaSituacao + "Falha ao consultar API: Campo \"retornoValidacao\" com tipo inválido."},
        TCasoFalhaAPI{"StatusUnauthorized", TConsulta::Situacao,
                      {{"rota", "/api/consultarStatus"}, {"acao", "status"}, {"status", 401}, {"vezes", -1}},
                      cAcessoRecusado401},
        TCasoFalhaAPI{"StatusTimedOut", TConsulta::Situacao,
                      {{"rota", "/api/consultarStatus"}, {"acao", "atrasar"}, {"atrasoMs", 4000}, {"vezes", 1}},
                      cSemRespostaSituacao + "Falha ao consultar API: O servidor não respondeu no tempo limite.", 1500},
        TCasoFalhaAPI{"StatusNoServer", TConsulta::Situacao, json(),
                      cSemRespostaSituacao + "Falha ao consultar API: Verifique a conectividade com a internet."}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

// The cleared password is saved to the database because the call receives only the company's ID.
// The empty journal shows that not even a token request was made.
TEST_F(ZarvCloudTest, WithoutAPasswordNothingLeavesTheMachine)
{
    vEmpresa.ZARVCLOUD_Senha.clear();
    TEmpresaBO(&vBanco.Conexao()).GravaEmpresa(&vEmpresa);
    TZarvCloudBO nuvem(&vBanco.Conexao());
    EXPECT_EQ(nuvem.SincronizarZarvCloud(vEmpresa.ID), nullptr);
    EXPECT_TRUE(vSimulador.Estado().at("diario").empty());
}

// One case of the space check, for a plan of 10240 MiB and a new backup of 2048 MiB. Only the
// space used and the alert percentage vary.
struct TCasoEspaco {
    const char* Nome;
    double Utilizado;       // MiB
    int PercentualAlerta;
    bool Cabe;
    // In MiB. With 8000 used it is 10240 - 8000 = 2240; where the backup does not fit, 0 is
    // expected, although 10240 - 9000 = 1240 are still free.
    qint64 Disponivel;
    bool Alerta;
};

class Espaco : public ZarvCloudTest, public ::testing::WithParamInterface<TCasoEspaco> {};

TEST_P(Espaco, RoomIsThePlanLessWhatIsUsedAndTheAlertComesAtTheSetShare)
{
    CriaConta("loja", vEmpresa.CNPJ, {{"id", 7}, {"tamanho", 10240}}, GetParam().Utilizado);
    TConfiguracoesDAO configuracoes(&vBanco.Conexao());
    configuracoes.Atualiza(TConfiguracoes{"ALERTAESPACO", "1"});
    configuracoes.Atualiza(TConfiguracoes{"PERCENTUALESPACO", QString::number(GetParam().PercentualAlerta)});
    // Comes after both settings are written and before the check, so that the session's data
    // includes them.
    TSessaoBkp::get().RecarregaDados();
    TZarvCloudBO nuvem(&vBanco.Conexao());
    QStringList avisos;
    nuvem.setNotificacao([&avisos](int, const QString& pTexto) { avisos << pTexto; });
    // Both flags start true, the opposite of what is expected, so the checks below prove that the
    // call itself cleared them.
    bool erro = true;
    bool vazio = true;
    // The size is passed in bytes. The LL matters: 2048 * 1048576 is 2147483648, one more than a
    // 32-bit int can hold.
    EXPECT_EQ(nuvem.VerificaEspacoDisponivel(vEmpresa.ID, 2048LL * 1048576, erro, vazio), GetParam().Cabe);
    EXPECT_FALSE(erro);
    EXPECT_FALSE(vazio);
    EXPECT_EQ(nuvem.EspacoDisponivel(), GetParam().Disponivel);
    EXPECT_EQ(avisos.size(), GetParam().Alerta ? 1 : 0);
    if (GetParam().Alerta) {
        // The notice quotes the configured percentage, not the share actually free.
        EXPECT_EQ(avisos.value(0), QString("O espaço disponível no Zarv Cloud está menor que %1%. Backups antigos poderão "
                                           "ser excluidos afim de liberar espaço para novos backups.")
                                       .arg(GetParam().PercentualAlerta));
    }
}

// The alert compares the free share before the new backup is stored: 2240 of 10240 is 21.875%,
// below 25 but not below 20. Counting the new backup would leave 192 MiB, under 2%, and the third
// case would alert too. Where there is no room, no alert is expected, even though 1240 of 10240 is
// about 12%.
INSTANTIATE_TEST_SUITE_P(ZarvCloud, Espaco,
                         ::testing::Values(TCasoEspaco{"NoRoom", 9000, 25, false, 0, false},
                                           TCasoEspaco{"RoomAndAlertAt25", 8000, 25, true, 2240, true},
                                           TCasoEspaco{"RoomNoAlertAt20", 8000, 20, true, 2240, false}),
                         [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

TEST_F(ZarvCloudTest, AnAccountWithoutPlanOrAnUnreachableCloudIsToldApartFromNoRoom)
{
    TZarvCloudBO nuvem(&vBanco.Conexao());
    // The two outputs are reused by both calls. The first must set vazio and leave erro false; the
    // second must set erro and also clear the vazio left from the first, so a caller never sees
    // both at once.
    bool erro = false;
    bool vazio = false;
    CriaConta("loja", vEmpresa.CNPJ, {{"id", 0}, {"tamanho", 0}});
    EXPECT_FALSE(nuvem.VerificaEspacoDisponivel(vEmpresa.ID, 1, erro, vazio));
    EXPECT_TRUE(vazio);
    EXPECT_FALSE(erro);

    DefineUrl("http://127.0.0.1:1/zarvcloud");
    TZarvCloudBO semServidor(&vBanco.Conexao());
    EXPECT_FALSE(semServidor.VerificaEspacoDisponivel(vEmpresa.ID, 1, erro, vazio));
    EXPECT_TRUE(erro);
    EXPECT_FALSE(vazio);
}

TEST_F(ZarvCloudTest, RetentionKeepsTheNewestNAndDeletesTheFirstListedOfTheOldest)
{
    vPlano.QtdBackupsAntigos = qb3;
    vPlano.AlertaExclusaoAntigos = true;
    SalvaPlano();
    const std::string plano = vPlano.UniqueID.toStdString();
    // b and a share the oldest date, with b listed first, so the tie can only be settled by the
    // listing order and not by name.
    SemeiaBackups({{"b.zarv", "2026-01-02 10:00:00"}, {"a.zarv", "2026-01-02 10:00:00"}, {"c.zarv", "2026-01-03 10:00:00"}},
                  plano);
    // Older than all the others but belonging to another plan: it must neither count towards the
    // limit nor be picked as the oldest.
    SemeiaBackups({{"outro.zarv", "2025-01-01 10:00:00"}}, "outro-plano");
    TZarvCloudBO nuvem(&vBanco.Conexao());
    QStringList avisos;
    nuvem.setNotificacao([&avisos](int, const QString& pTexto) { avisos << pTexto; });

    // three of the plan, the newest just registered among them: nothing goes
    EXPECT_TRUE(nuvem.ControlaNumeroBkpsServidor(vExecucao));
    EXPECT_EQ(Nomes(BackupsNoServidor()).size(), 4);

    // The plan now has four backups against a limit of three, so exactly one goes.
    SemeiaBackups({{"d.zarv", "2026-01-04 10:00:00"}}, plano);
    EXPECT_TRUE(nuvem.ControlaNumeroBkpsServidor(vExecucao));
    // Of the two oldest, b was listed first and is the one deleted; the other plan's file is still
    // there.
    EXPECT_EQ(Nomes(BackupsNoServidor()), QStringList({"a.zarv", "c.zarv", "outro.zarv", "d.zarv"}));
    ASSERT_EQ(avisos.size(), 1);
    // The notice gives the limit and the deleted file, with the server's 2026-01-02 written day
    // first.
    EXPECT_EQ(avisos[0], "Realizado exclusão de backup mais antigo conforme configuração: Manter últimos 3 arquivos.\r"
                         "Backup: b.zarv\rData do Backup: 02/01/2026 10:00:00");
}

// A physical plan's count counts restore points, and its backups go in whole chains: a count that
// would split a chain keeps it; once the newer chains hold the count, the old one goes whole, each
// level before the one it stands on. Freeing space never takes a level the newest stands on.
TEST_F(ZarvCloudTest, RetentionAndFreeingSpaceKeepPhysicalChainsWhole)
{
    vPlano.QtdBackupsAntigos = qb3;
    vPlano.AlertaExclusaoAntigos = true;
    SalvaPlano();
    // Builds a physical backup's file name, with the day, month, year and time run together and
    // the level after N. Day 1 at level 0 ends in _01012027100000_N0.zarv, which agrees with the
    // date it is seeded with.
    const auto nome = [this](int pDia, int pNivel) {
        return QString("42_%1_%2_N%3.zarv").arg(vPlano.UniqueID).arg(QString::asprintf("%02d012027100000", pDia)).arg(pNivel).toStdString();
    };
    // Two chains: days 1 to 3 at levels 0, 1 and 2, then days 4 and 5 starting again at level 0.
    // Each backup is declared as 150 MiB.
    SemeiaBackups({{nome(1, 0), "2027-01-01 10:00:00"}, {nome(2, 1), "2027-01-02 10:00:00"}, {nome(3, 2), "2027-01-03 10:00:00"},
                   {nome(4, 0), "2027-01-04 10:00:00"}, {nome(5, 1), "2027-01-05 10:00:00"}},
                  vPlano.UniqueID.toStdString(), 150 * 1024.0);
    TZarvCloudBO nuvem(&vBanco.Conexao());
    QStringList avisos;
    nuvem.setNotificacao([&avisos](int, const QString& pTexto) { avisos << pTexto; });

    EXPECT_TRUE(nuvem.ControlaNumeroBkpsServidor(vExecucao)) << nuvem.UltimoErro().toStdString();
    // Five restore points against a limit of three, yet nothing goes: without the older chain only
    // two would be left, and deleting just part of it would split it.
    EXPECT_EQ(Nomes(BackupsNoServidor()).size(), 5);

    // Day 6 gives the newer chain its third restore point. It now meets the limit alone, so the
    // older chain can go.
    SemeiaBackups({{nome(6, 2), "2027-01-06 10:00:00"}}, vPlano.UniqueID.toStdString(), 150 * 1024.0);
    EXPECT_TRUE(nuvem.ControlaNumeroBkpsServidor(vExecucao)) << nuvem.UltimoErro().toStdString();
    EXPECT_EQ(Nomes(BackupsNoServidor()), QStringList({QString::fromStdString(nome(4, 0)), QString::fromStdString(nome(5, 1)),
                                                      QString::fromStdString(nome(6, 2))}));
    // The order of deletion is checked too: levels 2, 1, 0. If the work stopped halfway, what
    // remained would still be a chain that can be restored from its base.
    EXPECT_EQ(Nomes(vSimulador.Estado().at("excluidos")),
              QStringList({QString::fromStdString(nome(3, 2)), QString::fromStdString(nome(2, 1)), QString::fromStdString(nome(1, 0))}));
    // One notice for the whole chain, with a line for each of its three files.
    ASSERT_EQ(avisos.size(), 1);
    EXPECT_EQ(avisos[0].count("\rBackup: "), 3);

    // a plan that keeps every backup frees space in whole chains too, and never from the newest's:
    // its two older levels would make room, but the newest stands on them
    vPlano.QtdBackupsAntigos = qbTodos;
    SalvaPlano();
    // Leaves 4000 - 3900 = 100 MiB free for a backup of 200. By size alone one level of 150 MiB
    // would do, so only the chain rule can explain the refusal.
    CriaConta("loja", vEmpresa.CNPJ, {{"id", 7}, {"tamanho", 4000}}, 3900);
    TExecucaoBackup execucao; // the plan read anew
    execucao.ID_Backup = vPlano.ID;
    execucao.TamanhoArquivoEmBytes = 200LL * 1048576;
    // Refused before anything is deleted: the three levels are all still there, and the error says
    // that deleting would not free enough.
    EXPECT_FALSE(nuvem.LiberaEspacoBackup(execucao));
    EXPECT_EQ(Nomes(BackupsNoServidor()).size(), 3);
    EXPECT_TRUE(nuvem.UltimoErro().startsWith("Excluir backups antigos não liberaria espaço suficiente")) << nuvem.UltimoErro().toStdString();
}

TEST_F(ZarvCloudTest, FreeingSpaceNeverDeletesTheLastBackupNorDeletesInVain)
{
    vExecucao.TamanhoArquivoEmBytes = 3000LL * 1048576;
    TZarvCloudBO nuvem(&vBanco.Conexao());

    // one backup only
    CriaConta("loja", vEmpresa.CNPJ, {{"id", 7}, {"tamanho", 4000}}, 2000);
    SemeiaBackups({{"unico.zarv", "2026-01-01 10:00:00"}}, vPlano.UniqueID.toStdString(), 1500 * 1024.0);
    // The first rule: a lone backup stays, whatever the space needed, and the error says why.
    EXPECT_FALSE(nuvem.LiberaEspacoBackup(vExecucao));
    EXPECT_EQ(nuvem.UltimoErro(), "Apenas um arquivo existente no servidor. O mesmo não pode ser excluído para liberar espaço.");
    EXPECT_EQ(Nomes(BackupsNoServidor()), QStringList{"unico.zarv"});

    // larger than the plan can ever hold: nothing is deleted
    vExecucao.TamanhoArquivoEmBytes = 5000LL * 1048576;
    // A second backup takes the test out of the lone-backup rule, so the refusal that follows
    // comes from the size alone: 5000 MiB against a plan of 4000.
    SemeiaBackups({{"novo.zarv", "2026-01-02 10:00:00"}}, vPlano.UniqueID.toStdString(), 100 * 1024.0);
    EXPECT_FALSE(nuvem.LiberaEspacoBackup(vExecucao));
    EXPECT_EQ(Nomes(BackupsNoServidor()), QStringList({"unico.zarv", "novo.zarv"}));
    // The server's list of deletions is checked as well as what remains, and it covers both
    // refusals so far.
    EXPECT_TRUE(vSimulador.Estado().at("excluidos").empty());

    // room once the oldest goes
    vExecucao.TamanhoArquivoEmBytes = 1500LL * 1048576;
    // With two backups present the older may go, and the newest is left in place.
    EXPECT_TRUE(nuvem.LiberaEspacoBackup(vExecucao)) << nuvem.UltimoErro().toStdString();
    EXPECT_EQ(Nomes(BackupsNoServidor()), QStringList{"novo.zarv"});
}

TEST_F(ZarvCloudTest, AConfirmedFileIsRegisteredWithItsCloudId)
{
    const QByteArray conteudo(3000, 'z');
    GravaArquivo(Tmp("LOJA.zarv"), conteudo);
    vExecucao.NomeArquivo = "LOJA.zarv";
    // The 3000 bytes of the file in KB: 3000 / 1024 is about 2.93.
    vExecucao.Tamanho_Arquivo = 2.93;
    vExecucao.Inicio = QDateTime(QDate(2026, 3, 2), QTime(1, 2, 3));
    TZarvCloudBO nuvem(&vBanco.Conexao());
    // Takes the place of the scheduler: the date it returns is what the registration must send as
    // dataProximoBackup.
    nuvem.setProximaExecucao([](int) { return QDateTime(QDate(2026, 3, 3), QTime(1, 0, 0)); });

    // Asked before the upload on purpose, so that the later success can only come from the file
    // having arrived.
    EXPECT_FALSE(nuvem.ConfirmaBackup(vExecucao, QString()));
    EXPECT_EQ(nuvem.UltimoErro(), "\rArquivo não encontrado no servidor.");
    // The test uploads the file itself, as ConfirmaBackup only checks what is on the server and
    // sends nothing.
    TRequisicaoHttp envio;
    envio.Metodo = TMetodoHttp::Post;
    envio.Url = vSimulador.Url() + "/api/upload/" + vEmpresa.CNPJ;
    envio.ArquivoEnvio = Tmp("LOJA.zarv");
    ASSERT_EQ(THttpCliente::Executa(envio).Status, 200);
    EXPECT_TRUE(nuvem.ConfirmaBackup(vExecucao, QString())) << nuvem.UltimoErro().toStdString();
    // Confirming leaves the file's MD5 in the execution, and registering then sends it, so the
    // confirmation has to come first.
    EXPECT_EQ(vExecucao.MD5, TFilesUtil::get().CalculaMD5(Tmp("LOJA.zarv")));

    ASSERT_TRUE(nuvem.RegistraBackup(vExecucao)) << nuvem.UltimoErro().toStdString();
    EXPECT_GT(vExecucao.ID_Backup_Cloud, 0);
    // Checks the body as the server received it: the start of the execution goes out as
    // dataAgendado, in year-month-day form.
    const json registro = Pedidos(vSimulador.Estado(), "/api/registrarBackup").at(0).at("corpo");
    EXPECT_EQ(registro.at("dataProximoBackup"), "2026-03-03 01:00:00");
    EXPECT_EQ(registro.at("backup").at("dataAgendado"), "2026-03-02 01:02:03");
    EXPECT_EQ(registro.at("backup").at("tipoBackup"), "AGENDADO");
    EXPECT_EQ(registro.at("backup").at("status"), "CONCLUIDO");
    EXPECT_EQ(registro.at("backup").at("md5"), vExecucao.MD5.toStdString());
}

// Needs neither server nor database, hence no fixture. Each message, the first included, is
// preceded by a carriage return, so the text can be appended directly to a sentence.
TEST(ZarvCloudMensagens, EachServerMessageComesOnItsOwnLine)
{
    ZarvCloudAPI::TBaseResponse resposta;
    QString esperado;
    for (int i = 1; i <= 10; ++i) {
        resposta.retornoValidacao->mensagens << QString("mensagem %1").arg(i);
        esperado += QString("\rmensagem %1").arg(i);
    }
    EXPECT_EQ(TZarvCloudBO::MensagensServidor(resposta), esperado);
}

TEST_F(ZarvCloudTest, CommandLineShowsTheAccountAndThePlansBackupsNewestFirst)
{
    // The older backup is seeded first, so a listing that merely kept the server's order would
    // fail the check for newest first.
    SemeiaBackups({{"velho.zarv", "2026-01-01 10:00:00"}, {"novo.zarv", "2026-02-01 10:00:00"}}, vPlano.UniqueID.toStdString(),
                  2048);
    // The program runs as a separate process on the same database file, so the test lets go of it
    // first.
    vBanco.Libera();
    // Returns the exit code with both output streams joined, so the checks do not depend on which
    // stream a message is written to. The wait is limited to 60 seconds.
    const auto cli = [this](const QStringList& pArgumentos) {
        QProcess processo;
        processo.start(VELMOR_CLI, QStringList{"--database", vBanco.Caminho()} + pArgumentos);
        processo.waitForFinished(60000);
        return std::make_pair(processo.exitCode(), QString::fromUtf8(processo.readAllStandardOutput() +
                                                                     processo.readAllStandardError()));
    };
    const auto [codigoStatus, status] = cli({"cloud-status", "--company", QString::number(vEmpresa.ID)});
    EXPECT_EQ(codigoStatus, 0) << status.toStdString();
    EXPECT_TRUE(status.contains("Backups:       2")) << status.toStdString();
    const auto [codigoLista, lista] = cli({"cloud-backups", "--plan", QString::number(vPlano.ID)});
    EXPECT_EQ(codigoLista, 0) << lista.toStdString();
    EXPECT_LT(lista.indexOf("novo.zarv"), lista.indexOf("velho.zarv")) << lista.toStdString();

    // From here on come the failures: an unknown company, a server error and no server at all.
    // Each must end with exit code 1 and name its cause.
    const auto [codigoDesconhecida, desconhecida] = cli({"cloud-status", "--company", "999"});
    EXPECT_EQ(codigoDesconhecida, 1);
    EXPECT_TRUE(desconhecida.contains("Empresa 999 não cadastrada.")) << desconhecida.toStdString();
    // Set for one request only and placed just before the listing that is to meet it.
    vSimulador.Falha({{"rota", "/api/listaBackups"}, {"acao", "status"}, {"status", 500}, {"vezes", 1},
                      {"corpo", R"({"error":"Serviço em manutenção."})"}});
    const auto [codigoRecusa, recusa] = cli({"cloud-backups", "--plan", QString::number(vPlano.ID)});
    EXPECT_EQ(codigoRecusa, 1);
    EXPECT_TRUE(recusa.contains("Falha ao consultar API: Serviço em manutenção.")) << recusa.toStdString();
    DefineUrl("http://127.0.0.1:1/zarvcloud");
    // Released again, since the address was changed after the first release.
    vBanco.Libera();
    const auto [codigoSemNuvem, semNuvem] = cli({"cloud-status", "--company", QString::number(vEmpresa.ID)});
    EXPECT_EQ(codigoSemNuvem, 1);
    EXPECT_TRUE(semNuvem.contains("Sem resposta do servidor ao tentar consultar status.")) << semNuvem.toStdString();
}

TEST_F(ZarvCloudTest, AnHttpsCloudIsTrustedOnlyThroughTheConfiguredAuthority)
{
    // A second simulator, serving HTTPS, with its own accounts and journal; the company therefore
    // has to be created there too.
    TSimuladorNuvem seguro(true);
    seguro.CriaConta(vEmpresa.CNPJ.toStdString(), "loja", "segredo");
    DefineUrl(seguro.Url());
    TZarvCloudBO desconhecido(&vBanco.Conexao());
    EXPECT_EQ(desconhecido.SincronizarZarvCloud(vEmpresa.ID), nullptr);
    EXPECT_TRUE(seguro.Estado().at("diario").empty()); // refused before any request was read

    // The only thing changed between the two attempts is this setting, which names the server's
    // own certificate as the authority. The success that follows can therefore be put down to it
    // alone.
    TWindowsRegistryUtil::get().WriteString("Velmor Salvex\\Parametros", "ArquivoCertificadosCA",
                                            seguro.ArquivoCertificado());
    TZarvCloudBO confiavel(&vBanco.Conexao());
    EXPECT_NE(confiavel.SincronizarZarvCloud(vEmpresa.ID), nullptr) << confiavel.UltimoErro().toStdString();
}
