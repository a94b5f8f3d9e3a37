/*
 * Checks the REST client both without a network and in real exchanges. A TRESTBuilder gathers the
 * request, GeraExecutor refuses an incomplete one or yields an executor, and Executa sends it; the
 * answer getters raise before that step. RESTTrocaTest starts a local server whose route records
 * the request in vVisto and returns a fixed body, so an exchange is judged from both ends. A
 * request that cannot be sent does not raise: it shows up as an answer with code 400.
 */
#include "cloud/Service.REST.h"
#include "ServidorHttpTeste.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <mutex>

namespace {
struct TCasoErro {
    const char* Nome;
    std::function<void()> Acao;
    QString Mensagem;
};

class RESTErroTest : public ::testing::TestWithParam<TCasoErro> {};

std::string NomeCaso(const ::testing::TestParamInfo<TCasoErro>& pInfo)
{
    return pInfo.param.Nome;
}

// The static keeps the executor alive for the returned reference across the cases. Executa is not
// called on it, so the address is never contacted.
const TRESTExecutor& NaoExecutado()
{
    static const auto executor = TRESTBuilder().UrlBase("http://127.0.0.1:1").Tipo(RequestGET).GeraExecutor();
    return *executor;
}
} // namespace

TEST_P(RESTErroTest, RaisesItsText)
{
    EXPECT_EQ(MensagemDe(GetParam().Acao), GetParam().Mensagem);
}

// Blank counts as missing. The route has a default, "/", so its case must set a blank one to fail.
// The last case leaves out nothing but the type.
INSTANTIATE_TEST_SUITE_P(
    Builder, RESTErroTest,
    ::testing::Values(
        TCasoErro{"NoBaseUrl",
                  [] { TRESTBuilder().UrlBase("   ").Tipo(RequestGET).GeraExecutor(); },
                  "URL base da requisição não foi informada."},
        TCasoErro{"NoEndpoint",
                  [] { TRESTBuilder().UrlBase("http://h").Rota(" ").Tipo(RequestGET).GeraExecutor(); },
                  "Rota da requisição não foi informado."},
        TCasoErro{"NoType",
                  [] { TRESTBuilder().UrlBase("http://h").GeraExecutor(); },
                  "Tipo da requisição não foi informado."}),
    NomeCaso);

// Asking for an answer before Executa raises instead of giving a default, and the text names the
// part that was asked for.
INSTANTIATE_TEST_SUITE_P(
    AnswerBeforeRunning, RESTErroTest,
    ::testing::Values(
        TCasoErro{"Code", [] { NaoExecutado().CodigoResposta(); },
                  "Erro ao requisitar código da resposta REST: a requisição não foi executada."},
        TCasoErro{"BodyType", [] { NaoExecutado().TipoCorpoResposta(); },
                  "Erro ao requisitar tipo do corpo da resposta REST: a requisição não foi executada."},
        TCasoErro{"Body", [] { NaoExecutado().CorpoResposta(); },
                  "Erro ao requisitar corpo da resposta REST: a requisição não foi executada."}),
    NomeCaso);

TEST(RESTBuilder, DefaultsAndTrimmedSetters)
{
    TRESTBuilder builder;
    auto executor = builder.UrlBase(" http://h ").Tipo(RequestPUT).GeraExecutor();
    EXPECT_EQ(executor->Url(), "http://h");
    EXPECT_EQ(executor->Rota(), "/");
    EXPECT_EQ(executor->TipoCorpoRequisicao(), BodyTextPlain);
    EXPECT_EQ(executor->CorpoRequisicao(), "");
    EXPECT_FALSE(executor->RespostaPronta());

    // The builder keeps its settings after GeraExecutor: this second executor still has PUT from
    // the first round. LimpaCorpo further down resets both the body and its type.
    executor = builder.Rota(" /v1/x ").CorpoJSON(" {\"a\":1} ").GeraExecutor();
    EXPECT_EQ(executor->Rota(), "/v1/x");
    EXPECT_EQ(executor->TipoRequisicao(), RequestPUT);
    EXPECT_EQ(executor->TipoCorpoRequisicao(), BodyJSON);
    EXPECT_EQ(executor->CorpoRequisicao(), "{\"a\":1}");
    executor = builder.LimpaCorpo().GeraExecutor();
    EXPECT_EQ(executor->TipoCorpoRequisicao(), BodyTextPlain);
    EXPECT_EQ(executor->CorpoRequisicao(), "");
}

namespace {
class RESTStatusTest : public ::testing::TestWithParam<std::pair<int, bool>> {};
} // namespace

TEST_P(RESTStatusTest, ErrorOutsideTwoHundredToThreeNinetyNine)
{
    EXPECT_EQ(TRESTExecutor::StatusDeErro(GetParam().first), GetParam().second);
}

// The cases sit on both sides of the two limits, 199/200 and 399/400. A redirect such as 302 does
// not count as an error.
INSTANTIATE_TEST_SUITE_P(Codigos, RESTStatusTest,
                         ::testing::Values(std::pair{199, true}, std::pair{200, false}, std::pair{204, false},
                                           std::pair{302, false}, std::pair{399, false}, std::pair{400, true}),
                         [](const auto& pInfo) { return std::to_string(pInfo.param.first); });

namespace {
// What the peer saw of the last request.
struct TPedidoVisto {
    int Pedidos = 0;
    std::string Metodo, Caminho, ParametroBody, Corpo, TipoCorpo, Autorizacao, Agente;
};

// A peer whose /eco route records the request and answers with the content type named by the
// query parameter "tipo" (JSON by default) and the status named by "status" (200 by default).
class RESTTrocaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs on a thread of the server, hence the lock while vVisto is filled. The tests read
        // the record after Executa has returned, when the handler has done its part. The texts are
        // those of the last request, while Pedidos adds up.
        const auto eco = [this](const httplib::Request& pPedido, httplib::Response& pResposta) {
            std::lock_guard trava(vTrava);
            ++vVisto.Pedidos;
            vVisto.Metodo = pPedido.method;
            vVisto.Caminho = pPedido.path;
            // httplib puts query parameters and url-encoded form fields in one collection, so this
            // finds Body in either and is empty when there is none.
            vVisto.ParametroBody = pPedido.get_param_value("Body");
            vVisto.Corpo = pPedido.body;
            vVisto.TipoCorpo = pPedido.get_header_value("Content-Type");
            vVisto.Autorizacao = pPedido.get_header_value("Authorization");
            vVisto.Agente = pPedido.get_header_value("User-Agent");
            if (pPedido.has_param("status"))
                pResposta.status = std::stoi(pPedido.get_param_value("status"));
            const std::string tipo = pPedido.has_param("tipo") ? pPedido.get_param_value("tipo")
                                                               : "application/json; charset=utf-8";
            pResposta.set_content(R"({"ok":true,"texto":"çã"})", tipo);
        };
        // One handler serves the four methods, so a test selects the method with Tipo alone. The
        // routes are registered before the server starts.
        auto& s = vServidor.Servidor;
        s.Get("/v1/eco", eco);
        s.Post("/v1/eco", eco);
        s.Put("/v1/eco", eco);
        s.Delete("/v1/eco", eco);
        vServidor.Inicia();
    }

    // Leaves the type open, which GeraExecutor requires, so the test has to call Tipo. A new
    // builder per call keeps the settings of one request out of the next.
    TRESTBuilder Builder() const
    {
        TRESTBuilder builder;
        builder.UrlBase(vServidor.Url("/")).Rota("/v1/eco");
        return builder;
    }

    TServidorHttpTeste vServidor;
    std::mutex vTrava;
    TPedidoVisto vVisto;
};
} // namespace

TEST_F(RESTTrocaTest, JsonGoesOutAsJsonAndComesBackAsJson)
{
    auto executor = Builder()
                        .Tipo(RequestPOST)
                        .Parametros("cnpj=123")
                        .Autenticacao("Bearer abc.def")
                        .CorpoJSON(R"({"nomeArquivo": "a.zarv", "cnpj": "123", "thread": false})")
                        .GeraExecutor();
    executor->Executa();
    ASSERT_TRUE(executor->RespostaPronta());
    EXPECT_EQ(executor->CodigoResposta(), 200);
    EXPECT_FALSE(executor->RetornouErro());
    EXPECT_EQ(executor->TipoCorpoResposta(), BodyJSON);
    EXPECT_EQ(executor->CorpoResposta(), R"({"ok":true,"texto":"çã"})");

    EXPECT_EQ(vVisto.Metodo, "POST");
    EXPECT_EQ(vVisto.Caminho, "/v1/eco");
    EXPECT_EQ(vVisto.TipoCorpo, "application/json");
    // The body is sent in compact form: the spaces given to CorpoJSON are gone.
    EXPECT_EQ(vVisto.Corpo, R"({"nomeArquivo":"a.zarv","cnpj":"123","thread":false})"); // members keep their order
    EXPECT_EQ(vVisto.Autorizacao, "Bearer abc.def");
    EXPECT_EQ(vVisto.Agente, "curl");
}

namespace {
struct TCasoTexto {
    const char* Nome;
    TRESTRequestType Tipo;
    bool NoFormulario; // else in the query
    const char* TipoResposta;
    TRESTBodyType TipoCorpoResposta;
};

// The base fixture already derives from ::testing::Test, so parameters are added through
// WithParamInterface; TestWithParam would bring in Test a second time.
class RESTTextoTest : public RESTTrocaTest, public ::testing::WithParamInterface<TCasoTexto> {};
} // namespace

TEST_P(RESTTextoTest, TextBodyTravelsAsTheBodyParameter)
{
    const TCasoTexto& caso = GetParam();
    // Mixes characters that have a meaning in a form or query (=, &, +, /) with a space and
    // accents, so a missing escape would split or alter the value.
    const QString texto = "nome=x&y ção/+";
    auto executor = Builder()
                        .Tipo(caso.Tipo)
                        .Parametros(QStringLiteral("tipo=") + caso.TipoResposta)
                        .CorpoTextoPlano(texto)
                        .GeraExecutor();
    executor->Executa();
    EXPECT_EQ(executor->CodigoResposta(), 200);
    EXPECT_EQ(executor->TipoCorpoResposta(), caso.TipoCorpoResposta);
    EXPECT_EQ(executor->CorpoResposta(), R"({"ok":true,"texto":"çã"})");
    // POST and PUT carry the text as a form field, where the raw body shows the encoding: a space
    // is %20, + is %2B and ç is its two UTF-8 bytes, %C3%A7. GET and DELETE carry it in the query,
    // so the body is empty and the parameter as decoded by the server is compared.
    if (caso.NoFormulario) {
        EXPECT_EQ(vVisto.TipoCorpo, "application/x-www-form-urlencoded");
        EXPECT_EQ(vVisto.Corpo, "Body=nome%3Dx%26y%20%C3%A7%C3%A3o%2F%2B");
    } else {
        EXPECT_EQ(vVisto.ParametroBody, texto.toStdString());
        EXPECT_EQ(vVisto.Corpo, "");
    }
}

// application/xml has no kind of its own here and falls back to BodyTextPlain.
INSTANTIATE_TEST_SUITE_P(
    Metodos, RESTTextoTest,
    ::testing::Values(TCasoTexto{"PostFormField", RequestPOST, true, "text/html", BodyTextHTML},
                      TCasoTexto{"PutFormField", RequestPUT, true, "application/x-www-form-urlencoded",
                                 BodyFormURLEncoded},
                      TCasoTexto{"GetQuery", RequestGET, false, "text/plain", BodyTextPlain},
                      TCasoTexto{"DeleteQuery", RequestDELETE, false, "application/xml", BodyTextPlain}),
    [](const ::testing::TestParamInfo<TCasoTexto>& pInfo) { return std::string(pInfo.param.Nome); });

TEST_F(RESTTrocaTest, ErrorStatusAndRedirectAreAnswersAsTheyCame)
{
    auto executor = Builder().Tipo(RequestGET).Parametros("status=404").GeraExecutor();
    executor->Executa();
    EXPECT_EQ(executor->CodigoResposta(), 404);
    EXPECT_TRUE(executor->RetornouErro());
    EXPECT_EQ(executor->CorpoResposta(), R"({"ok":true,"texto":"çã"})");

    executor = Builder().Tipo(RequestGET).Parametros("status=302").GeraExecutor();
    executor->Executa();
    EXPECT_EQ(executor->CodigoResposta(), 302);
    EXPECT_FALSE(executor->RetornouErro());
    // One request per Executa: the 302 was handed back and caused no further request.
    EXPECT_EQ(vVisto.Pedidos, 2);
}

TEST_F(RESTTrocaTest, RequestsThatCannotGoOutAnswer400)
{
    // Built from the DTO directly, without the builder. The test counts on nothing listening on
    // port 1: the connection fails, and Executa turns that into code 400 with a plain text.
    TRESTExecutor recusado(TRESTRequestDTO{RequestGET, BodyTextPlain, "http://127.0.0.1:1", "/", "", "", "", ""});
    recusado.Executa();
    EXPECT_EQ(recusado.CodigoResposta(), 400);
    EXPECT_EQ(recusado.TipoCorpoResposta(), BodyTextPlain);
    EXPECT_TRUE(recusado.CorpoResposta().startsWith("Erro ao realizar requisição: "));
    EXPECT_GT(recusado.CorpoResposta().size(), QString("Erro ao realizar requisição: ").size());

    // a line break in a header value would write a header of its own; a broken JSON body is no body
    auto quebra = Builder().Tipo(RequestGET).Autenticacao("Bearer x\r\nX-Outro: 1").GeraExecutor();
    quebra->Executa();
    EXPECT_EQ(quebra->CodigoResposta(), 400);
    EXPECT_EQ(quebra->CorpoResposta(),
              "Erro ao realizar requisição: a autorização ou o agente contém quebra de linha.");
    // The cut JSON passes through the builder without raising; the refusal comes as the answer to
    // Executa.
    auto json = Builder().Tipo(RequestPOST).CorpoJSON("{\"a\":").GeraExecutor();
    json->Executa();
    EXPECT_EQ(json->CodigoResposta(), 400);
    EXPECT_EQ(json->CorpoResposta(), "Erro ao realizar requisição: o corpo da requisição não é um JSON válido.");
    EXPECT_EQ(vVisto.Pedidos, 0);
}

TEST(RESTMensagemFalha, DropsTheLeadingLabels)
{
    // In these texts what follows the last ": " is kept, so two labels go here and one in the next
    // case. A text without a colon stays whole.
    EXPECT_EQ(TRESTBO::MensagemFalha("REST request failed: Error sending data: (12029) timeout"),
              "Erro ao realizar requisição: (12029) timeout");
    EXPECT_EQ(TRESTBO::MensagemFalha("Failed to connect to h port 1 after 0 ms: Couldn't connect to server"),
              "Erro ao realizar requisição: Couldn't connect to server");
    EXPECT_EQ(TRESTBO::MensagemFalha("Operation timed out after 30000 milliseconds"),
              "Erro ao realizar requisição: Operation timed out after 30000 milliseconds");
}
