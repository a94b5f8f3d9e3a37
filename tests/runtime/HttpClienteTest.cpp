/*
 * Runs THttpCliente against servers on the local machine and checks both ends of each exchange:
 * what the peer received and what the client reports in TRespostaHttp. The main fixture registers
 * its routes, starts the server, and on the way out releases the held routes before stopping it.
 * Handlers leave what they saw in vVisto and vEnvio under vTrava, and the tests read them once the
 * exchange has returned. Two parameterised fixtures build on it, one for requests that must arrive
 * as sent and one for failures that must give their reason. Tests that ask for a stop have to
 * clear it afterwards, since the request outlives the exchange.
 */
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.HttpCliente.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.WindowsRegistry.h"
#include "ServidorHttpTeste.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <random>

namespace {
// What the peer saw of the last request.
struct TPedidoVisto {
    // Filled by position, both in the echo handler and in the test cases, so a field added or
    // moved here shifts the values there. The echo route leaves AutorizacaoProxy empty; the proxy
    // test fills it.
    std::string Metodo, Alvo, Corpo, TipoCorpo, Autorizacao, Agente, Extra, AutorizacaoProxy;
};

// 1,610,612,736 bytes. It has to stay above each bound the tests set on /enorme, or the transfer
// would just finish and no bound would be seen at work.
constexpr size_t cEnorme = size_t(1536) * 1024 * 1024;

// Peer with an echo route, a multipart receiver that streams the file into a digest, a route
// answering a body of a given status and size, and a route that stays silent until released.
class HttpClienteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vPasta.isValid());
        auto& s = vServidor.Servidor;
        const auto eco = [this](const httplib::Request& pPedido, httplib::Response& pResposta) {
            // Handlers run on the server's own threads, not on the test's.
            std::lock_guard trava(vTrava);
            // The target keeps the query string, as in "/eco?a=1". A header that did not come
            // reads as an empty string, so the cases write "" for one that must be absent.
            vVisto = {pPedido.method, pPedido.target, pPedido.body, pPedido.get_header_value("Content-Type"),
                      pPedido.get_header_value("Authorization"), pPedido.get_header_value("User-Agent"),
                      pPedido.get_header_value("X-Teste"), {}};
            pResposta.set_content("eco", "text/plain; charset=utf-8");
        };
        s.Get("/eco", eco);
        s.Post("/eco", eco);
        s.Put("/eco", eco);
        s.Delete("/eco", eco);
        // Taking a ContentReader makes httplib pass the body on in pieces instead of collecting it
        // in memory first.
        s.Post("/envio", [this](const httplib::Request&, httplib::Response& pResposta,
                                const httplib::ContentReader& pLeitor) {
            QCryptographicHash resumo(QCryptographicHash::Sha256);
            qint64 bytes = 0;
            std::string campo, nome, tipo;
            // The first callback gets the headers of a part, the second the bytes that follow
            // them. Returning true asks for more; false would end the reading.
            pLeitor(
                [&](const httplib::MultipartFormData& pParte) {
                    campo = pParte.name;
                    nome = pParte.filename;
                    tipo = pParte.content_type;
                    return true;
                },
                [&](const char* pDados, size_t pTamanho) {
                    resumo.addData(QByteArrayView(pDados, static_cast<qsizetype>(pTamanho)));
                    bytes += static_cast<qint64>(pTamanho);
                    return true;
                });
            // Locked only now: the reading above touches nothing but local variables.
            std::lock_guard trava(vTrava);
            vEnvio = {campo, nome, tipo, bytes, resumo.result()};
            pResposta.set_content("recebido", "text/plain");
        });
        s.Get(R"(/corpo/(\d+)/(\d+))", [](const httplib::Request& pPedido, httplib::Response& pResposta) {
            // The path gives the answer: /corpo/503/3000000 is status 503 with 3,000,000 bytes of
            // 'x'.
            pResposta.status = std::stoi(pPedido.matches[1]);
            pResposta.set_content(std::string(std::stoul(pPedido.matches[2]), 'x'), "application/octet-stream");
        });
        // 1.5 GiB streamed as it is asked for: no bound, and the client would hold it all
        s.Get("/enorme", [](const httplib::Request&, httplib::Response& pResposta) {
            pResposta.set_content_provider(cEnorme, "application/octet-stream",
                                           [](size_t, size_t pFalta, httplib::DataSink& pSaida) {
                                               // One block serves all the calls, so the server
                                               // itself does not hold the big body either.
                                               static const std::string bloco(256 * 1024, 'x');
                                               // The last piece is cut to what is still due, so
                                               // that the body matches the announced length. A
                                               // failed write, once the client has gone, ends the
                                               // stream.
                                               return pSaida.write(bloco.data(), std::min(pFalta, bloco.size()));
                                           });
        });
        // two bytes a second for a minute: never silent long enough for the pause's bound
        s.Get("/gotejando", [](const httplib::Request&, httplib::Response& pResposta) {
            pResposta.set_chunked_content_provider("text/plain", [](size_t pFeito, httplib::DataSink& pSaida) {
                // One byte is sent per call, so pFeito counts the calls too: 120 of them at 500 ms
                // are the minute.
                if (pFeito >= 120)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                return pSaida.write("x", 1);
            });
        });
        // takes the whole body, then holds its answer
        s.Post("/segura", [this](const httplib::Request&, httplib::Response& pResposta) {
            std::unique_lock trava(vTrava);
            // The wait gives up vTrava while it sleeps, which lets TearDown set the flag. The
            // condition covers a release that came before the wait and a wake-up without one. The
            // 60 seconds are only a ceiling.
            vLiberado.wait_for(trava, std::chrono::seconds(60), [this] { return vLiberar; });
            pResposta.set_content("tarde", "text/plain");
        });
        s.Get("/silencio", [this](const httplib::Request&, httplib::Response& pResposta) {
            std::unique_lock trava(vTrava);
            // The 20 seconds are far above the 1000 ms that the SilentPeer case allows, so the
            // client gives up first.
            vLiberado.wait_for(trava, std::chrono::seconds(20), [this] { return vLiberar; });
            pResposta.set_content("tarde", "text/plain");
        });
        // Only after the routes are in place, so no request can find the server without them.
        vServidor.Inicia();
    }
    void TearDown() override
    {
        {
            // The flag changes under the lock the waiting handlers use; otherwise one could test
            // it, miss the notification and sleep on to its ceiling. The block ends before the
            // notification so that a woken handler can take the lock at once.
            std::lock_guard trava(vTrava);
            vLiberar = true;
        }
        vLiberado.notify_all();
        // Stopped only after the release, or a handler could still be sitting in its wait while
        // the server closes.
        vServidor.Para();
    }

    // A file of pseudo-random bytes (the same seed gives the same bytes).
    QString ArquivoGerado(const QString& pNome, qint64 pTamanho)
    {
        const QString caminho = vPasta.filePath(pNome);
        QFile arquivo(caminho);
        EXPECT_TRUE(arquivo.open(QIODevice::WriteOnly));
        std::mt19937 gerador(7);
        QByteArray bloco(1024 * 1024, Qt::Uninitialized);
        // The count goes up by whole blocks while the write is cut to what is missing: for 1000
        // bytes one block of 1 MiB is generated and its first 1000 bytes are written.
        for (qint64 gravados = 0; gravados < pTamanho; gravados += bloco.size()) {
            for (char& c : bloco)
                c = static_cast<char>(gerador());
            arquivo.write(bloco.constData(), qMin<qint64>(bloco.size(), pTamanho - gravados));
        }
        // The QFile closes as the function returns, which puts the buffered bytes on disk before a
        // test sends the file.
        return caminho;
    }

    struct TEnvioVisto {
        std::string Campo, NomeArquivo, Tipo;
        qint64 Bytes = 0;
        QByteArray Resumo;
    };

    QTemporaryDir vPasta;
    TServidorHttpTeste vServidor;
    // Guards vLiberar, vVisto and vEnvio, which the server's threads and the test's thread share.
    std::mutex vTrava;
    std::condition_variable vLiberado;
    // Starts false in each test, since GoogleTest builds a new fixture object every time.
    bool vLiberar = false;
    TPedidoVisto vVisto;
    TEnvioVisto vEnvio;
};

struct TCasoEnvio {
    const char* Nome;
    // Changes a request that already has the address of /eco, so a case sets only what it is
    // about.
    std::function<void(TRequisicaoHttp&)> Prepara;
    TPedidoVisto Esperado; // Alvo holds the path; AutorizacaoProxy unused
};

class HttpClienteEnvioTest : public HttpClienteTest, public ::testing::WithParamInterface<TCasoEnvio> {};
} // namespace

TEST_P(HttpClienteEnvioTest, RequestArrivesAsSent)
{
    TRequisicaoHttp requisicao;
    // Set before Prepara, because one case appends its query to it.
    requisicao.Url = vServidor.Url("/eco");
    GetParam().Prepara(requisicao);
    const TRespostaHttp resposta = THttpCliente::Executa(requisicao);
    // Fatal, because without an answer the comparisons below would only repeat the failure.
    ASSERT_TRUE(resposta.Transportou) << resposta.Erro.toStdString();
    EXPECT_EQ(resposta.Status, 200);
    EXPECT_EQ(resposta.Corpo, "eco");
    EXPECT_EQ(resposta.BytesRecebidos, 3);
    EXPECT_EQ(resposta.TipoConteudo, "text/plain; charset=utf-8");
    // vVisto can be read without the lock here: the handler filled it before answering, and the
    // answer has arrived.
    const TPedidoVisto& e = GetParam().Esperado;
    EXPECT_EQ(vVisto.Metodo, e.Metodo);
    EXPECT_EQ(vVisto.Alvo, e.Alvo);
    EXPECT_EQ(vVisto.Corpo, e.Corpo);
    EXPECT_EQ(vVisto.TipoCorpo, e.TipoCorpo);
    EXPECT_EQ(vVisto.Autorizacao, e.Autorizacao);
    EXPECT_EQ(vVisto.Agente, e.Agente);
    EXPECT_EQ(vVisto.Extra, e.Extra);
}

INSTANTIATE_TEST_SUITE_P(
    Metodos, HttpClienteEnvioTest,
    ::testing::Values(
        TCasoEnvio{"GetWithHeaders",
                   [](TRequisicaoHttp& r) {
                       r.Url += "?a=1";
                       // Each entry is a whole header line, name and value together.
                       r.Cabecalhos = {"X-Teste: valor"};
                       r.Agente = "Teste/1.0";
                   },
                   {"GET", "/eco?a=1", "", "", "", "Teste/1.0", "valor", ""}},
        TCasoEnvio{"PostJson",
                   [](TRequisicaoHttp& r) {
                       r.Metodo = TMetodoHttp::Post;
                       // The accented letters must arrive as the same UTF-8 bytes. The case sets
                       // no agent, so it also checks the default one, as do the two after it.
                       r.Corpo = R"({"nome":"ação"})";
                       r.TipoCorpo = "application/json";
                   },
                   {"POST", "/eco", R"({"nome":"ação"})", "application/json", "", "VelmorSalvex", "", ""}},
        TCasoEnvio{"PutFormEscapesValues",
                   [](TRequisicaoHttp& r) {
                       r.Metodo = TMetodoHttp::Put;
                       // Neither the body nor its type is given: the client makes both from the
                       // fields. A space becomes %20 and not a plus sign, é becomes its two UTF-8
                       // bytes %C3%A9, and an empty value still sends its name and the equals
                       // sign.
                       r.CamposFormulario = {{"nome", "a b&c=d/é"}, {"vazio", ""}};
                   },
                   {"PUT", "/eco", "nome=a%20b%26c%3Dd%2F%C3%A9&vazio=", "application/x-www-form-urlencoded", "",
                    "VelmorSalvex", "", ""}},
        TCasoEnvio{"DeleteWithBasicAuthentication",
                   [](TRequisicaoHttp& r) {
                       r.Metodo = TMetodoHttp::Delete;
                       r.UsuarioBasico = "ana";
                       // The colon is there on purpose: Basic credentials split at the first
                       // colon, so a password may contain one and must arrive whole.
                       r.SenhaBasica = "s3:cr@t";
                   },
                   // base64 of "ana:s3:cr@t"
                   {"DELETE", "/eco", "", "", "Basic YW5hOnMzOmNyQHQ=", "VelmorSalvex", "", ""}}),
    [](const ::testing::TestParamInfo<TCasoEnvio>& pInfo) { return std::string(pInfo.param.Nome); });

TEST_F(HttpClienteTest, MultipartUploadStreamsTheFileUnchanged)
{
    const qint64 tamanho = 20 * 1024 * 1024;
    const QString arquivo = ArquivoGerado("backup.zarv", tamanho);
    QFile leitura(arquivo);
    ASSERT_TRUE(leitura.open(QIODevice::ReadOnly));
    QCryptographicHash resumo(QCryptographicHash::Sha256);
    // Reads the file from disk to its end, apart from the client, so the digests match only if the
    // upload changed, lost and repeated nothing.
    resumo.addData(&leitura);

    TRequisicaoHttp requisicao;
    requisicao.Metodo = TMetodoHttp::Post;
    requisicao.Url = vServidor.Url("/envio");
    requisicao.ArquivoEnvio = arquivo;
    qint64 feito = 0, total = 0;
    // Each call overwrites the pair, so after the exchange they hold the last progress reported.
    requisicao.ProgressoEnvio = [&](qint64 pFeito, qint64 pTotal) {
        feito = pFeito;
        total = pTotal;
    };
    const TRespostaHttp resposta = THttpCliente::Executa(requisicao);
    ASSERT_TRUE(resposta.Transportou) << resposta.Erro.toStdString();
    EXPECT_EQ(resposta.Status, 200);
    EXPECT_EQ(vEnvio.Campo, "file");
    // The name travels without its folder, although the request was given the full path.
    EXPECT_EQ(vEnvio.NomeArquivo, "backup.zarv");
    EXPECT_EQ(vEnvio.Tipo, "application/octet-stream");
    EXPECT_EQ(vEnvio.Bytes, tamanho);
    EXPECT_EQ(vEnvio.Resumo, resumo.result());
    // the whole form went out: the file and its part headers
    EXPECT_GT(total, tamanho);
    EXPECT_EQ(feito, total);
}

TEST_F(HttpClienteTest, OnlyAGoodAnswerGoesToTheFile)
{
    const QString destino = vPasta.filePath("baixado.part");
    TRequisicaoHttp requisicao;
    requisicao.ArquivoDestino = destino;
    qint64 recebido = 0, total = 0;
    requisicao.ProgressoRecebimento = [&](qint64 pFeito, qint64 pTotal) {
        recebido = pFeito;
        total = pTotal;
    };

    TRespostaHttp resposta = THttpCliente::Get(vServidor.Url("/corpo/200/300000"), requisicao);
    ASSERT_TRUE(resposta.Transportou) << resposta.Erro.toStdString();
    // The body went to the file, so Corpo stays empty while BytesRecebidos still counts it.
    EXPECT_TRUE(resposta.Corpo.isEmpty());
    EXPECT_EQ(resposta.BytesRecebidos, 300000);
    EXPECT_EQ(LeArquivoBytes(destino), QByteArray(300000, 'x'));
    EXPECT_EQ(recebido, 300000);
    EXPECT_EQ(total, 300000);

    // an error answer leaves the file alone and keeps at most 1 MiB of its body
    QFile::remove(destino);
    // All 3,000,000 bytes are received and counted, but only the first 1,048,576 are kept in
    // Corpo. The exchange itself succeeded, so Transportou stays true and Status carries the
    // error.
    resposta = THttpCliente::Get(vServidor.Url("/corpo/503/3000000"), requisicao);
    ASSERT_TRUE(resposta.Transportou) << resposta.Erro.toStdString();
    EXPECT_EQ(resposta.Status, 503);
    EXPECT_EQ(resposta.BytesRecebidos, 3000000);
    EXPECT_EQ(resposta.Corpo, QByteArray(1024 * 1024, 'x'));
    EXPECT_FALSE(QFileInfo::exists(destino));

    // a good answer without a body still leaves its file
    resposta = THttpCliente::Get(vServidor.Url("/corpo/200/0"), requisicao);
    ASSERT_TRUE(resposta.Transportou) << resposta.Erro.toStdString();
    EXPECT_TRUE(QFileInfo::exists(destino));
    EXPECT_EQ(QFileInfo(destino).size(), 0);
}

TEST_F(HttpClienteTest, AnAnswerPastItsBoundEndsTheExchangeAndIsNotKept)
{
    // The bound in bytes takes the place of %1, so the checks also prove which bound was hit.
    const QString limite = "A resposta do servidor passou do limite de %1 bytes; a transferência foi encerrada.";
    // in memory: the default bound of every answer held whole
    TRespostaHttp resposta = THttpCliente::Get(vServidor.Url("/enorme"));
    // Taken from a fresh request, so the test follows the default if it changes.
    const qint64 padrao = TRequisicaoHttp().LimiteCorpoMemoria;
    EXPECT_FALSE(resposta.Transportou);
    EXPECT_EQ(resposta.Erro, limite.arg(padrao));
    EXPECT_LE(resposta.Corpo.size(), padrao);
    // nothing read past the bound but the piece that crossed it
    EXPECT_LT(resposta.BytesRecebidos, padrao + 1024 * 1024);

    // an error answer held in memory is bound alike
    TRequisicaoHttp requisicao;
    // No destination file here, unlike the 503 answer in the test above: there the rest of an
    // error body was dropped and the exchange held, here passing the bound fails it.
    requisicao.LimiteCorpoMemoria = 1000;
    resposta = THttpCliente::Get(vServidor.Url("/corpo/500/300000"), requisicao);
    EXPECT_FALSE(resposta.Transportou);
    EXPECT_EQ(resposta.Erro, limite.arg(1000));

    // into a file: the file does not stay
    const QString destino = vPasta.filePath("baixado.part");
    // Drops the bound of 1000 left from the previous step, so only the one for files is at work.
    requisicao = {};
    requisicao.ArquivoDestino = destino;
    requisicao.LimiteCorpoArquivo = 3 * 1024 * 1024;
    resposta = THttpCliente::Get(vServidor.Url("/enorme"), requisicao);
    EXPECT_FALSE(resposta.Transportou);
    EXPECT_EQ(resposta.Erro, limite.arg(requisicao.LimiteCorpoArquivo));
    EXPECT_FALSE(QFileInfo::exists(destino));
    // a body of the bound's size exactly is a whole answer
    requisicao.LimiteCorpoArquivo = 300000;
    resposta = THttpCliente::Get(vServidor.Url("/corpo/200/300000"), requisicao);
    // The bound is inclusive: 300,000 bytes against 300,000 pass, and only a byte more would end
    // the exchange.
    EXPECT_TRUE(resposta.Transportou) << resposta.Erro.toStdString();
    EXPECT_EQ(QFileInfo(destino).size(), 300000);

    // into a stream: what it was given stays within the bound
    qint64 entregue = 0;
    requisicao = {};
    // Only adds up the sizes. The piece that crosses the bound must not be handed over whole, or
    // the sum would exceed 2,097,152.
    requisicao.SaidaDestino = [&](const char*, qsizetype pTamanho) { entregue += pTamanho; };
    requisicao.LimiteCorpoArquivo = 2 * 1024 * 1024;
    resposta = THttpCliente::Get(vServidor.Url("/enorme"), requisicao);
    EXPECT_FALSE(resposta.Transportou);
    EXPECT_EQ(resposta.Erro, limite.arg(requisicao.LimiteCorpoArquivo));
    EXPECT_LE(entregue, requisicao.LimiteCorpoArquivo);
}

namespace {
struct TCasoFalha {
    const char* Nome;
    // Gets the server's address and the folder as arguments because neither exists yet when the
    // table of cases is built.
    std::function<void(TRequisicaoHttp&, const QString& pUrlServidor, const QString& pPasta)> Prepara;
    QString Erro; // part of the error, {pasta} for the test's folder
};

class HttpClienteFalhaTest : public HttpClienteTest, public ::testing::WithParamInterface<TCasoFalha> {};
} // namespace

TEST_P(HttpClienteFalhaTest, FailureGivesNoAnswerAndSaysWhy)
{
    TRequisicaoHttp requisicao;
    GetParam().Prepara(requisicao, vServidor.Url(), vPasta.path());
    const TRespostaHttp resposta = THttpCliente::Executa(requisicao);
    EXPECT_FALSE(resposta.Transportou);
    EXPECT_FALSE(resposta.Erro.isEmpty());
    // Works on a copy: the parameter is constant, and replace changes the string it is called on.
    const QString esperado = QString(GetParam().Erro).replace("{pasta}", vPasta.path());
    EXPECT_TRUE(resposta.Erro.contains(esperado)) << resposta.Erro.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, HttpClienteFalhaTest,
    ::testing::Values(
        TCasoFalha{"ConnectionRefused",
                   [](TRequisicaoHttp& r, const QString&, const QString&) { r.Url = "http://127.0.0.1:1/"; },
                   "Sem conexão com o servidor. Verifique a conexão com a internet."},
        TCasoFalha{"SilentPeer",
                   [](TRequisicaoHttp& r, const QString& u, const QString&) {
                       r.Url = u + QStringLiteral("/silencio");
                       // Bounds the wait for the first byte, which this route holds back.
                       r.TempoLeituraMs = 1000;
                   },
                   "O servidor não respondeu no tempo limite."},
        TCasoFalha{"DripFedAnswer",
                   [](TRequisicaoHttp& r, const QString& u, const QString&) {
                       r.Url = u + QStringLiteral("/gotejando");
                       r.TempoConexaoMs = 1000;
                       // A byte comes every 500 ms, so a limit of 1000 ms on silence alone would
                       // not fire. The failure has to come from a limit on the exchange as a
                       // whole.
                       r.TempoLeituraMs = 1000;
                   },
                   "O servidor não respondeu no tempo limite."},
        TCasoFalha{"UploadFileMissing",
                   [](TRequisicaoHttp& r, const QString& u, const QString& p) {
                       r.Metodo = TMetodoHttp::Post;
                       r.Url = u + QStringLiteral("/envio");
                       r.ArquivoEnvio = p + "/nao-existe.zarv";
                   },
                   "Não foi possível ler o arquivo {pasta}/nao-existe.zarv: arquivo ou pasta inexistente"},
        TCasoFalha{"UploadFileIsAFolder",
                   [](TRequisicaoHttp& r, const QString& u, const QString& p) {
                       r.Metodo = TMetodoHttp::Post;
                       r.Url = u + QStringLiteral("/envio");
                       // A folder exists and can be found, so the client has to check the kind of
                       // file and not just its presence.
                       r.ArquivoEnvio = p;
                   },
                   "Não foi possível ler o arquivo {pasta}: não é um arquivo comum"},
        TCasoFalha{"DestinationFolderMissing",
                   [](TRequisicaoHttp& r, const QString& u, const QString& p) {
                       r.Url = u + QStringLiteral("/corpo/200/10");
                       // The client does not create missing folders on the way to its destination.
                       r.ArquivoDestino = p + "/sem-pasta/baixado.part";
                   },
                   "Não foi possível criar o arquivo {pasta}/sem-pasta/baixado.part: arquivo ou pasta inexistente"},
        TCasoFalha{"DiskFull",
                   [](TRequisicaoHttp& r, const QString& u, const QString&) {
                       r.Url = u + QStringLiteral("/corpo/200/10");
                       // On Linux this device opens normally and refuses writes as a full disk
                       // does, so the failure comes after the creation. The ten bytes must leave
                       // any buffer before success is reported, or the error would be missed.
                       r.ArquivoDestino = "/dev/full";
                   },
                   "Não foi possível gravar no arquivo /dev/full: não há espaço livre no disco"}),
    [](const ::testing::TestParamInfo<TCasoFalha>& pInfo) { return std::string(pInfo.param.Nome); });

TEST_F(HttpClienteTest, StopRequestEndsAnUpload)
{
    TRequisicaoHttp requisicao;
    requisicao.Metodo = TMetodoHttp::Post;
    requisicao.Url = vServidor.Url("/envio");
    requisicao.ArquivoEnvio = ArquivoGerado("grande.zarv", 8 * 1024 * 1024);
    requisicao.ProgressoEnvio = [](qint64 pFeito, qint64) {
        // Waits for the first bytes to go out, so the stop finds an upload under way and not one
        // that has yet to begin.
        if (pFeito > 0)
            TInterrupcao::Solicita();
    };
    const TRespostaHttp resposta = THttpCliente::Executa(requisicao);
    // Cleared before the checks: a request left standing would end the exchanges of later tests in
    // this process.
    TInterrupcao::Limpa();
    EXPECT_FALSE(resposta.Transportou);
    EXPECT_EQ(resposta.Erro, "Operação interrompida.");
}

// A file the server took whole while it holds its answer: a stop still ends the exchange, after a
// short wait for that answer, not when the server pleases.
TEST_F(HttpClienteTest, StopRequestEndsAnUploadWhoseAnswerTheServerHolds)
{
    TRequisicaoHttp requisicao;
    requisicao.Metodo = TMetodoHttp::Post;
    requisicao.Url = vServidor.Url("/segura");
    requisicao.ArquivoEnvio = ArquivoGerado("pequeno.zarv", 1000);
    // Two minutes, longer than the route's hold of 60 seconds, so a read timeout cannot be what
    // ends the exchange. A client that ignored the stop would get "tarde" and report success.
    requisicao.TempoLeituraMs = 120000;
    requisicao.ProgressoEnvio = [](qint64 pFeito, qint64 pTotal) {
        // Progress may be reported before the total is known, and 0 of 0 would pass the second
        // test: the stop must come only once the whole form has gone.
        if (pTotal > 0 && pFeito >= pTotal)
            TInterrupcao::Solicita();
    };
    const TRespostaHttp resposta = THttpCliente::Executa(requisicao);
    TInterrupcao::Limpa();
    EXPECT_FALSE(resposta.Transportou);
    EXPECT_EQ(resposta.Erro, "Operação interrompida.");
}

TEST_F(HttpClienteTest, ProxyCarriesTheRequestWithItsCredentials)
{
    TServidorHttpTeste proxy;
    TPedidoVisto visto;
    // The pattern takes any target, because a request through a proxy carries the full address and
    // not just the path.
    proxy.Servidor.Get(".*", [&](const httplib::Request& pPedido, httplib::Response& pResposta) {
        visto.Alvo = pPedido.target;
        visto.AutorizacaoProxy = pPedido.get_header_value("Proxy-Authorization");
        pResposta.set_content("pelo proxy", "text/plain");
    });
    proxy.Inicia();

    TRequisicaoHttp requisicao;
    requisicao.Proxy = {"127.0.0.1", proxy.Porta(), "operador", "s&nha"};
    // Names under .invalid do not resolve, so an answer can only have come through the proxy. The
    // ampersand in the password shows that the credentials are not escaped before base64.
    const TRespostaHttp resposta = THttpCliente::Get("http://destino.invalid/recurso?x=1", requisicao);
    ASSERT_TRUE(resposta.Transportou) << resposta.Erro.toStdString();
    EXPECT_EQ(resposta.Corpo, "pelo proxy");
    EXPECT_EQ(visto.Alvo, "http://destino.invalid/recurso?x=1");
    EXPECT_EQ(visto.AutorizacaoProxy, "Basic b3BlcmFkb3I6cyZuaGE="); // "operador:s&nha"
}

TEST(HttpClienteTipo, ContentTypeWithoutParameters)
{
    // Three steps in one value: cut at the semicolon, trim the spaces on both sides, turn to lower
    // case.
    EXPECT_EQ(THttpCliente::TipoSemParametros(" Application/JSON ; charset=utf-8"), "application/json");
    EXPECT_EQ(THttpCliente::TipoSemParametros("text/html"), "text/html");
    EXPECT_EQ(THttpCliente::TipoSemParametros(""), "");
}

TEST(HttpClienteTls, UnknownCertificateIsRefusedUntilTheInstallationTrustsIt)
{
    QTemporaryDir pasta;
    const QString certificado = pasta.filePath("servidor.pem"), chave = pasta.filePath("chave.pem");
    QProcess openssl;
    // A self-signed certificate, so no known authority vouches for it. The key has no passphrase,
    // as nobody is there to type it, and the only address named is 127.0.0.1.
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", chave, "-out", certificado,
                              "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    TServidorHttpsTeste servidor(certificado.toStdString().c_str(), chave.toStdString().c_str());
    // httplib reports here whether it could load the certificate and the key; without this check a
    // bad pair would look like a failure of the client.
    ASSERT_TRUE(servidor.Servidor.is_valid());
    servidor.Servidor.Get("/", [](const httplib::Request&, httplib::Response& pResposta) {
        pResposta.set_content("seguro", "text/plain");
    });
    servidor.Inicia();

    // Before the setting is written, so this shows the refusal by default.
    TRespostaHttp resposta = THttpCliente::Get(servidor.Url("/"));
    EXPECT_FALSE(resposta.Transportou);
    EXPECT_EQ(resposta.Erro, "Falha na conexão segura (TLS) com o servidor. O certificado ou o protocolo não foi aceito.");

    const auto& registro = TWindowsRegistryUtil::get();
    // The next request has to take this up in the same process, although one has already been made
    // without it.
    registro.WriteString(TAjustesInstalacao::NomeChave(), "ArquivoCertificadosCA", certificado);
    resposta = THttpCliente::Get(servidor.Url("/"));
    EXPECT_TRUE(resposta.Transportou) << resposta.Erro.toStdString();
    EXPECT_EQ(resposta.Corpo, "seguro");
    // a trusted certificate still has to name the host asked for
    resposta = THttpCliente::Get(servidor.Url("/", "localhost"));
    EXPECT_FALSE(resposta.Transportou);
    // The setting names a file in a folder that goes away with this test, so later ones must not
    // find it. The checks above are EXPECTs, which let the test run on to this line when they
    // fail.
    registro.DeleteValue(TAjustesInstalacao::NomeChave(), "ArquivoCertificadosCA");
}
