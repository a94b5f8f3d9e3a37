#include "runtime/Util.Funcoes.h"

#include <httplib.h>
#include <gtest/gtest.h>
#include <thread>

namespace {
// A small HTTP peer on loopback answering each path with the status it names.
class RedeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vServidor.Get(R"(/status/(\d+))", [this](const httplib::Request& pPedido, httplib::Response& pResposta) {
            vAgente = pPedido.get_header_value("User-Agent");
            vCache = pPedido.get_header_value("Cache-Control");
            pResposta.status = std::stoi(pPedido.matches[1]);
            if (pResposta.status / 100 == 3)
                pResposta.set_header("Location", "/status/200");
            pResposta.set_content("ok", "text/plain");
        });
        vPorta = vServidor.bind_to_any_port("127.0.0.1");
        // already bound: connections wait in the backlog until the loop accepts them
        vThread = std::thread([this] { vServidor.listen_after_bind(); });
    }
    void TearDown() override
    {
        vServidor.stop();
        vThread.join();
    }
    QString Url(int pStatus) const { return QString("http://127.0.0.1:%1/status/%2").arg(vPorta).arg(pStatus); }

    httplib::Server vServidor;
    int vPorta = 0;
    std::thread vThread;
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
    const QString anterior = TFuncoes::get().UrlTesteInternet();
    TFuncoes::get().setUrlTesteInternet(Url(200));
    EXPECT_TRUE(TFuncoes::get().VerificaConexaoInternet());
    TFuncoes::get().setUrlTesteInternet(Url(503));
    EXPECT_FALSE(TFuncoes::get().VerificaConexaoInternet());
    TFuncoes::get().setUrlTesteInternet("http://127.0.0.1:1/");
    EXPECT_FALSE(TFuncoes::get().VerificaConexaoInternet());
    TFuncoes::get().setUrlTesteInternet(anterior);
}
