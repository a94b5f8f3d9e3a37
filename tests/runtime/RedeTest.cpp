/*
 * Checks the two reachability probes of TFuncoes against an HTTP server on loopback, so no outside
 * network is needed. The fixture starts the server before each test, and the number in the
 * requested path decides the status that comes back. The handler also keeps two request headers in
 * the fixture, which the first test compares once its requests are done.
 */
#include "runtime/Util.Funcoes.h"

#include "ServidorHttpTeste.h"

#include <gtest/gtest.h>

namespace {
// A small HTTP peer on loopback answering each path with the status it names.
class RedeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& s = vServidor.Servidor;
        s.Get(R"(/status/(\d+))", [this](const httplib::Request& pPedido, httplib::Response& pResposta) {
            vAgente = pPedido.get_header_value("User-Agent");
            vCache = pPedido.get_header_value("Cache-Control");
            pResposta.status = std::stoi(pPedido.matches[1]);
            // A redirect points at a path answering 200, so a client that followed 301 or 302
            // would report the address as reachable and fail those cases.
            if (pResposta.status / 100 == 3)
                pResposta.set_header("Location", "/status/200");
            pResposta.set_content("ok", "text/plain");
        });
        vServidor.Inicia();
    }
    QString Url(int pStatus) const { return vServidor.Url(QString("/status/%1").arg(pStatus)); }

    TServidorHttpTeste vServidor;
    std::string vAgente, vCache;
};
} // namespace

TEST_F(RedeTest, ConnectivityCountsOnly200And300)
{
    const std::pair<int, bool> casos[] = {{200, true}, {300, true}, {301, false}, {302, false},
                                          {404, false}, {500, false}, {204, false}};
    for (const auto& [status, alcancavel] : casos)
        EXPECT_EQ(TFuncoes::get().VerificaConectividade(Url(status)), alcancavel) << status;
    EXPECT_EQ(vAgente, "InetURL:/1.0");
    EXPECT_EQ(vCache, "no-cache");
    EXPECT_FALSE(TFuncoes::get().VerificaConectividade("http://127.0.0.1:1/"));
}

TEST_F(RedeTest, InternetProbeUsesTheConfiguredAddress)
{
    // The address stays in the object get() returns, beyond this test, so the old one is kept for
    // the last line to put back.
    const QString anterior = TFuncoes::get().UrlTesteInternet();
    TFuncoes::get().setUrlTesteInternet(Url(200));
    EXPECT_TRUE(TFuncoes::get().VerificaConexaoInternet());
    TFuncoes::get().setUrlTesteInternet(Url(503));
    EXPECT_FALSE(TFuncoes::get().VerificaConexaoInternet());
    TFuncoes::get().setUrlTesteInternet("http://127.0.0.1:1/");
    EXPECT_FALSE(TFuncoes::get().VerificaConexaoInternet());
    TFuncoes::get().setUrlTesteInternet(anterior);
}
