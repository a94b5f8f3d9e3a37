// The cloud-service simulator, through its fixture, spoken to with a plain HTTP client: what
// the product's cloud tests rely on.
#include "SimuladorNuvem.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

using nlohmann::json;

namespace {

const std::string cCnpj = "12345678000190";
// The second company: some tests give it an account, others leave it without one to stand for an
// unknown company.
const std::string cOutroCnpj = "98765432000110";

std::string Aleatorios(size_t pTamanho)
{
    std::string bytes(pTamanho, '\0');
    // bounded(256) gives 0 to 255, so the content may hold NUL, CR and LF, and a transfer that
    // treats it as text would show.
    for (char& byte : bytes)
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

std::string MD5(const std::string& pBytes)
{
    // Upper case because the simulator reports its sums so and the tests compare them as plain
    // text.
    return QCryptographicHash::hash(QByteArray::fromStdString(pBytes), QCryptographicHash::Md5).toHex().toUpper().toStdString();
}

// Returns the whole result, so that a test can look into a refusal; Token reduces it to the
// token's text. The default pSegredo is the accepted one, and a test passes another to be refused.
httplib::Result PedeToken(httplib::Client& pCliente, const std::string& pUsuario, const std::string& pSenha,
                          const std::string& pSegredo = "Kov@5291")
{
    const httplib::Params formulario = {
        {"client", "velmor.salvex@zarv"}, {"username", pUsuario}, {"password", pSenha}, {"grant_type", "password"}};
    return pCliente.Post("/zarvcloud/oauth/token", {httplib::make_basic_authentication_header("velmor.salvex@zarv", pSegredo)},
                         formulario);
}

std::string Token(httplib::Client& pCliente, const std::string& pUsuario, const std::string& pSenha)
{
    const httplib::Result resposta = PedeToken(pCliente, pUsuario, pSenha);
    // Empty when there was no answer, when the status is not 200 or when the body has no
    // access_token.
    return resposta && resposta->status == 200 ? json::parse(resposta->body).value("access_token", "") : "";
}

// POST of a JSON body with the bearer token (none when empty): the status and the body read as JSON.
std::pair<int, json> Api(httplib::Client& pCliente, const std::string& pToken, const std::string& pRota, const json& pCorpo)
{
    httplib::Headers cabecalhos;
    if (!pToken.empty())
        cabecalhos.emplace("Authorization", "Bearer " + pToken);
    const httplib::Result resposta = pCliente.Post(("/zarvcloud" + pRota).c_str(), cabecalhos, pCorpo.dump(), "application/json");
    // 0 is no HTTP status, so a lost connection cannot pass for a refusal by the service.
    if (!resposta)
        return {0, json()};
    // An empty body becomes a null json, since parsing it would throw. A body that is not JSON
    // does throw, which fails the test.
    return {resposta->status, resposta->body.empty() ? json() : json::parse(resposta->body)};
}

httplib::Result Envia(httplib::Client& pCliente, const std::string& pRota, const std::string& pNome, const std::string& pBytes)
{
    // pNome travels as the file name of the multipart field, not in the route, and is the name the
    // simulator stores the bytes under.
    const httplib::MultipartFormDataItems campos = {{"file", pBytes, pNome, "application/octet-stream"}};
    return pCliente.Post(("/zarvcloud/api/upload/" + pRota).c_str(), campos);
}

// The status of an upload, 0 when no answer came.
int StatusEnvio(httplib::Client& pCliente, const std::string& pRota, const std::string& pNome, const std::string& pBytes)
{
    const httplib::Result resposta = Envia(pCliente, pRota, pNome, pBytes);
    return resposta ? resposta->status : 0;
}

json Validacao(const std::pair<int, json>& pResposta)
{
    // A null body, as Api returns without an answer, is not an object and gives null, so the
    // comparisons fail instead of the access throwing.
    return pResposta.second.is_object() ? pResposta.second["retornoValidacao"] : json();
}

json ArquivosDe(TSimuladorNuvem& pNuvem, const std::string& pCnpj)
{
    return pNuvem.Estado()["arquivos"][pCnpj];
}

} // namespace

// The parameter chooses the transport, true for HTTPS, so the same protocol checks run over both.
class SimuladorNuvemProtocolo : public ::testing::TestWithParam<bool> {};

TEST_P(SimuladorNuvemProtocolo, TokenThenStatusOfTheCompany)
{
    TSimuladorNuvem nuvem(GetParam());
    EXPECT_EQ(nuvem.Url().toStdString(),
              (GetParam() ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(nuvem.Porta()) + "/zarvcloud");
    nuvem.CriaConta(cCnpj, "empresa1", "Senha@1", {{"espacoExtraMiB", 100}, {"emailSuporte", "suporte@zarv.example"}});
    // The newer backup is seeded first, so that the last date expected below must come from
    // comparing dates and not from the order of arrival.
    nuvem.SemeiaBackup({{"cnpj", cCnpj}, {"nomeArquivo", "B1.zarv"}, {"data", "2026-03-05 07:08:09"}, {"bytes", 2 * 1048576}});
    nuvem.SemeiaBackup({{"cnpj", cCnpj}, {"nomeArquivo", "B0.zarv"}, {"data", "2026-01-01 00:00:00"}, {"bytes", 1048576}});
    const auto cliente = nuvem.Cliente();

    const httplib::Result token = PedeToken(*cliente, "empresa1", "Senha@1");
    ASSERT_TRUE(token) << httplib::to_string(token.error());
    ASSERT_EQ(token->status, 200) << token->body;
    const json corpoToken = json::parse(token->body);
    EXPECT_EQ(corpoToken["expires_in"], 3600);
    const std::string acesso = corpoToken["access_token"];

    const auto status = Api(*cliente, acesso, "/api/consultarStatus", {{"cnpj", cCnpj}});
    ASSERT_EQ(status.first, 200);
    EXPECT_EQ(Validacao(status), json({{"dadosValidos", true}, {"mensagens", json::array()}, {"sucesso", true}}));
    const json retorno = status.second["retornoStatus"];
    EXPECT_EQ(retorno["dataUltimoBackup"], "2026-03-05 07:08:09");
    // The 100 MiB of espacoExtraMiB plus the backups of 2 and 1 MiB make 103.
    EXPECT_DOUBLE_EQ(retorno["espacoUtilizado"].get<double>(), 103.0);
    EXPECT_EQ(retorno["quantidadeBackups"], 2);
    EXPECT_EQ(retorno["plano"]["tamanho"], 10240);
    EXPECT_EQ(retorno["emailSuporte"], "suporte@zarv.example");

    // refused tokens: another password, another client secret
    const httplib::Result senhaErrada = PedeToken(*cliente, "empresa1", "outra");
    ASSERT_TRUE(senhaErrada);
    EXPECT_EQ(senhaErrada->status, 401);
    EXPECT_EQ(json::parse(senhaErrada->body)["error"], "invalid_grant");
    // User and password are right here, so only the client's secret can cause the refusal, and the
    // error has to name the client.
    const httplib::Result segredoErrado = PedeToken(*cliente, "empresa1", "Senha@1", "Kov@0000");
    ASSERT_TRUE(segredoErrado);
    EXPECT_EQ(json::parse(segredoErrado->body)["error"], "invalid_client");

    // the journal names the account of each token and never keeps the token form
    const json diario = nuvem.Estado()["diario"];
    // Four requests were made: the token, the status and the two refused tokens. The fixture's own
    // calls to create the account, seed backups and read the state are not counted.
    ASSERT_EQ(diario.size(), 4u);
    EXPECT_EQ(diario[0]["padrao"], "/oauth/token");
    EXPECT_TRUE(diario[0]["corpo"].is_null());
    EXPECT_EQ(diario[1]["usuarioToken"], "empresa1");
    EXPECT_EQ(diario[1]["corpo"], json({{"cnpj", cCnpj}}));
    // Searching the whole dump catches the password in any field, not only in the body.
    EXPECT_EQ(diario.dump().find("Senha@1"), std::string::npos);
}

// Names the two runs Http and Https in place of the default indexes.
INSTANTIATE_TEST_SUITE_P(Transporte, SimuladorNuvemProtocolo, ::testing::Bool(),
                         [](const auto& pInfo) { return pInfo.param ? "Https" : "Http"; });

// Separates the two refusals: 401 when the token itself is absent, unknown or expired, and 403
// when it is valid but belongs to another company.
TEST(SimuladorNuvem, ApiAnswersOnlyAValidTokenOfTheCompanyNamed)
{
    TSimuladorNuvem nuvem;
    nuvem.CriaConta(cCnpj, "empresa1", "s1");
    nuvem.CriaConta(cOutroCnpj, "empresa2", "s2");
    const auto cliente = nuvem.Cliente();
    const std::string token = Token(*cliente, "empresa1", "s1");
    ASSERT_FALSE(token.empty());

    EXPECT_EQ(Api(*cliente, "", "/api/consultarStatus", {{"cnpj", cCnpj}}).first, 401);
    const auto desconhecido = Api(*cliente, "desconhecido", "/api/listaBackups", {{"cnpj", cCnpj}, {"uniqueid", ""}});
    EXPECT_EQ(desconhecido.first, 401);
    EXPECT_EQ(desconhecido.second["error"], "invalid_token");

    const json alheio = {{"error", "Token não pertence à empresa informada."}};
    EXPECT_EQ(Api(*cliente, token, "/api/consultarStatus", {{"cnpj", cOutroCnpj}}), std::make_pair(403, alheio));
    httplib::Headers portador = {{"Authorization", "Bearer " + token}};
    // The same rule on a GET route, where the company comes in the path instead of the body.
    const httplib::Result plano = cliente->Get(("/zarvcloud/api/planos/buscaPorCnpj/" + cOutroCnpj).c_str(), portador);
    ASSERT_TRUE(plano);
    EXPECT_EQ(plano->status, 403);
    const httplib::Result proprio = cliente->Get(("/zarvcloud/api/planos/buscaPorCnpj/" + cCnpj).c_str(), portador);
    ASSERT_TRUE(proprio);
    EXPECT_EQ(proprio->status, 200);
    // The other company's own token is accepted, so the 403 above came from the token's owner and
    // not from that account.
    EXPECT_EQ(Api(*cliente, Token(*cliente, "empresa2", "s2"), "/api/consultarStatus", {{"cnpj", cOutroCnpj}}).first, 200);

    // a token past its lifetime is refused
    nuvem.Config({{"validadeToken", 0}});
    // A new token is requested after the lifetime was set to 0, so it has already expired when the
    // next request carries it.
    EXPECT_EQ(Api(*cliente, Token(*cliente, "empresa1", "s1"), "/api/consultarStatus", {{"cnpj", cCnpj}}).first, 401);
}

TEST(SimuladorNuvem, UploadedFileDownloadsByteForByte)
{
    TSimuladorNuvem nuvem;
    nuvem.CriaConta(cCnpj, "empresa1", "s1");
    const auto cliente = nuvem.Cliente();
    // Three MiB and 5 bytes, 3145733 in all, the size expected below; the odd tail shows a
    // transfer that handles whole blocks only.
    const std::string bytes = Aleatorios(3 * 1048576 + 5);

    ASSERT_EQ(StatusEnvio(*cliente, cCnpj, "B1.zarv", bytes), 200);
    const httplib::Result baixado = cliente->Get(("/zarvcloud/api/upload/" + cCnpj + "/B1.zarv").c_str());
    ASSERT_TRUE(baixado);
    EXPECT_EQ(baixado->status, 200);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of binary on a mismatch.
    EXPECT_TRUE(baixado->body == bytes);
    // An upload alone only stores the file, so registrado is still false. The whole list is
    // compared, which also shows that nothing else was kept.
    EXPECT_EQ(ArquivosDe(nuvem, cCnpj),
              json::parse(R"([{"nome":"B1.zarv","tamanho":3145733,"md5":")" + MD5(bytes) + R"(","registrado":false}])"));
    // once a backup is registered under its name, the file says so
    nuvem.SemeiaBackup({{"cnpj", cCnpj}, {"nomeArquivo", "B1.zarv"}});
    EXPECT_EQ(ArquivosDe(nuvem, cCnpj)[0]["registrado"], true);

    // names that would leave the company's folder, and unknown companies, keep nothing
    for (const std::string nome : {"../fora.zarv", "sub/B2.zarv", ".oculto", ""})
        EXPECT_EQ(StatusEnvio(*cliente, cCnpj, nome, "x"), 400) << nome;
    // The second company has no account in this test, so the upload is refused with 404 before the
    // file name matters.
    const httplib::Result semEmpresa = Envia(*cliente, cOutroCnpj, "B1.zarv", "x");
    ASSERT_TRUE(semEmpresa);
    EXPECT_EQ(semEmpresa->status, 404);
    EXPECT_EQ(json::parse(semEmpresa->body)["error"], "Empresa não encontrada.");
    // Only B1.zarv is left, so none of the refused uploads stored a file under this company.
    EXPECT_EQ(ArquivosDe(nuvem, cCnpj).size(), 1u);
    const httplib::Result ausente = cliente->Get(("/zarvcloud/api/upload/" + cCnpj + "/B9.zarv").c_str());
    ASSERT_TRUE(ausente);
    EXPECT_EQ(ausente->status, 404);
}

// Follows a join in its three outcomes: still running, finished, and failed. The check route must
// tell them apart by its messages, since the join may go on after its own request was answered.
TEST(SimuladorNuvem, JoinOfPartsAnswersMergeWhileItRunsAndRemembersAFailedOne)
{
    TSimuladorNuvem nuvem;
    nuvem.CriaConta(cCnpj, "empresa1", "s1");
    const auto cliente = nuvem.Cliente();
    const std::string token = Token(*cliente, "empresa1", "s1");
    // Two full parts and a shorter last one, so that the join cannot rely on equal sizes.
    const std::string partes[] = {Aleatorios(1048576), Aleatorios(1048576), Aleatorios(70000)};
    // The suffix is i + 1, giving J.001, J.002 and J.003, the order in which the join must put
    // them together.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(StatusEnvio(*cliente, cCnpj + "/partial", "J.00" + std::to_string(i + 1), partes[i]), 200);
    const std::string inteiro = partes[0] + partes[1] + partes[2];
    // The check asks for the finished file, J.zarv, while the join below is given only the base
    // name J shared by the parts.
    const json verifica = {{"nomeArquivo", "J.zarv"}, {"cnpj", cCnpj}, {"md5", MD5(inteiro)}, {"thread", false}};

    // the join waits while the delay is long, so the check sees it running
    nuvem.Config({{"atrasoJuncaoMs", 600000}});
    // With thread true the answer comes before the join is done, so sucesso only says that it was
    // accepted. The delay of 600000 ms, ten minutes, keeps it running for the check that follows.
    const auto juncao = Api(*cliente, token, "/api/upload/joint", {{"nomeArquivo", "J"}, {"cnpj", cCnpj}, {"md5", MD5(inteiro)}, {"thread", true}});
    EXPECT_EQ(Validacao(juncao)["sucesso"], true);
    EXPECT_EQ(Validacao(Api(*cliente, token, "/api/arquivoExiste", verifica))["mensagens"], json::array({"Arquivo em unificação. MERGE."}));
    // Also releases the join already waiting: under the old delay it would outlast the loop below.
    nuvem.Config({{"atrasoJuncaoMs", 0}});
    json confirmacao;
    // Polls up to 600 times with 50 ms between, about 30 seconds, and stops at the first answer
    // other than MERGE. The last answer is kept for the checks and the failure text.
    for (int tentativa = 0; tentativa < 600; ++tentativa) {
        confirmacao = Validacao(Api(*cliente, token, "/api/arquivoExiste", verifica));
        if (confirmacao["mensagens"] != json::array({"Arquivo em unificação. MERGE."}))
            break;
        QThread::msleep(50);
    }
    EXPECT_EQ(confirmacao["sucesso"], true) << confirmacao;
    const httplib::Result baixado = cliente->Get(("/zarvcloud/api/upload/" + cCnpj + "/J.zarv").c_str());
    ASSERT_TRUE(baixado);
    EXPECT_TRUE(baixado->body == inteiro);
    EXPECT_EQ(ArquivosDe(nuvem, cCnpj).size(), 1u); // the parts go once joined

    // a result with another MD5 is dropped and remembered
    ASSERT_EQ(StatusEnvio(*cliente, cCnpj + "/partial", "K.001", partes[0]), 200);
    // With thread false the join runs within the request, so this answer already carries the
    // outcome. The sum sent is of another text, so it cannot match the part.
    const auto falha = Api(*cliente, token, "/api/upload/joint", {{"nomeArquivo", "K"}, {"cnpj", cCnpj}, {"md5", MD5("outro")}, {"thread", false}});
    EXPECT_EQ(Validacao(falha)["sucesso"], false);
    // Asked in a separate request, which shows that the failure is kept under the name and not
    // just reported once.
    const auto depois = Api(*cliente, token, "/api/arquivoExiste", {{"nomeArquivo", "K.zarv"}, {"cnpj", cCnpj}, {"md5", MD5("outro")}});
    EXPECT_EQ(Validacao(depois)["mensagens"], json::array({"Falha na unificação: MD5 divergente."}));
    const auto semPartes = Api(*cliente, token, "/api/upload/joint", {{"nomeArquivo", "L"}, {"cnpj", cCnpj}, {"md5", ""}, {"thread", false}});
    EXPECT_EQ(Validacao(semPartes)["mensagens"], json::array({"Partes não encontradas."}));
}

// The parameter is the action of the fault, which is also what the journal must record.
class SimuladorNuvemFalhaEnvio : public ::testing::TestWithParam<std::string> {};

TEST_P(SimuladorNuvemFalhaEnvio, FaultedUploadKeepsNothingAndTheNextOneGoesThrough)
{
    TSimuladorNuvem nuvem;
    nuvem.CriaConta(cCnpj, "empresa1", "s1");
    // One description serves the three actions; status and corpo are checked only for the action
    // "status". Without "vezes" the fault takes a single request, which lets the retry at the end
    // through.
    nuvem.Falha({{"rota", "/api/upload/partial"}, {"acao", GetParam()}, {"status", 503}, {"corpo", R"({"error":"Manutenção"})"},
                 {"aposBytes", 1000}});
    const auto cliente = nuvem.Cliente();
    const std::string parte = Aleatorios(1048576);

    const httplib::Result falhou = Envia(*cliente, cCnpj + "/partial", "P.001", parte);
    // Only "status" produces an HTTP answer. The other actions break the exchange, so the client's
    // result is empty and holds an error instead of a response.
    if (GetParam() == "status") {
        ASSERT_TRUE(falhou);
        EXPECT_EQ(falhou->status, 503);
        EXPECT_EQ(falhou->body, R"({"error":"Manutenção"})");
    } else
        EXPECT_FALSE(falhou) << "an answer came: " << falhou->status;
    const json estado = nuvem.Estado();
    // An empty list and not null: the company is known, but not even part of the upload was
    // stored.
    EXPECT_EQ(estado["arquivos"][cCnpj], json::array());
    EXPECT_EQ(estado["diario"].back()["falha"], GetParam());

    // The same part under the same name is accepted, so the faulted attempt left nothing that
    // stands in its way, and its MD5 shows it is whole.
    EXPECT_EQ(StatusEnvio(*cliente, cCnpj + "/partial", "P.001", parte), 200);
    EXPECT_EQ(ArquivosDe(nuvem, cCnpj)[0]["md5"], MD5(parte));
}

// The values also serve as test names, so a new one may hold only letters, digits and underscores,
// as googletest requires.
INSTANTIATE_TEST_SUITE_P(Acoes, SimuladorNuvemFalhaEnvio, ::testing::Values("status", "derrubar", "cortar"),
                         [](const auto& pInfo) { return pInfo.param; });

// A fault may let the route's first requests through: it then takes as many as it counts.
TEST(SimuladorNuvem, AFaultLetsTheRoutesFirstRequestsThrough)
{
    TSimuladorNuvem nuvem;
    nuvem.CriaConta(cCnpj, "empresa1", "s1");
    nuvem.Falha({{"rota", "/api/upload"}, {"acao", "status"}, {"status", 500}, {"depois", 2}, {"vezes", 2}});
    const auto cliente = nuvem.Cliente();
    std::vector<int> status;
    for (int envio = 1; envio <= 5; ++envio)
        status.push_back(StatusEnvio(*cliente, cCnpj, "D" + std::to_string(envio) + ".zarv", "x"));
    // "depois" 2 lets uploads 1 and 2 through, "vezes" 2 then fails 3 and 4, and the fault is
    // spent when 5 arrives.
    EXPECT_EQ(status, (std::vector<int>{200, 200, 500, 500, 200}));
}

// Accounts, tokens, backup records and stored files must all outlive the process: each is made
// before Reinicia and used after it.
TEST(SimuladorNuvem, StateSurvivesARestart)
{
    TSimuladorNuvem nuvem;
    nuvem.CriaConta(cCnpj, "empresa1", "s1");
    const json semeado = nuvem.SemeiaBackup({{"cnpj", cCnpj}, {"nomeArquivo", "B1.zarv"}, {"uniqueID", "PLANO1"}, {"bytes", 10}});
    // Obtained before the restart on purpose: the listing below is accepted only if the simulator
    // kept the tokens it issued.
    const std::string token = Token(*nuvem.Cliente(), "empresa1", "s1");

    nuvem.Reinicia();
    // A client is taken anew after the restart, so no connection to the ended process is reused.
    const auto cliente = nuvem.Cliente();
    const auto lista = Api(*cliente, token, "/api/listaBackups", {{"cnpj", cCnpj}, {"uniqueid", "PLANO1"}});
    ASSERT_EQ(lista.first, 200);
    // The record returned at seeding must come back equal field by field, including those the
    // simulator filled in itself.
    EXPECT_EQ(lista.second, json({{"backups", json::array({semeado})}}));
    // Seeding with "bytes" 10 creates a file of ten zero bytes, as this sum and the download below
    // confirm.
    EXPECT_EQ(semeado["md5"], MD5(std::string(10, '\0')));
    const httplib::Result baixado = cliente->Get(("/zarvcloud/api/upload/" + cCnpj + "/B1.zarv").c_str());
    ASSERT_TRUE(baixado);
    EXPECT_EQ(baixado->body, std::string(10, '\0'));
}
