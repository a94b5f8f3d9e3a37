#include "runtime/Util.HttpCliente.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {
void IniciaCurl()
{
    static std::once_flag iniciado;
    std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t AcumulaCorpo(char* pDados, size_t pTamanho, size_t pQuantidade, void* pDestino)
{
    static_cast<QByteArray*>(pDestino)->append(pDados, static_cast<qsizetype>(pTamanho * pQuantidade));
    return pTamanho * pQuantidade;
}

struct TLiberaCurl {
    void operator()(CURL* pCurl) const { curl_easy_cleanup(pCurl); }
};
struct TLiberaLista {
    void operator()(curl_slist* pLista) const { curl_slist_free_all(pLista); }
};
} // namespace

TRespostaHttp THttpCliente::Get(const QString& pUrl, const TOpcoesHttp& pOpcoes)
{
    IniciaCurl();
    TRespostaHttp resposta;
    std::unique_ptr<CURL, TLiberaCurl> curl(curl_easy_init());
    if (!curl) {
        resposta.Erro = QStringLiteral("Não foi possível iniciar o cliente HTTP.");
        return resposta;
    }
    std::unique_ptr<curl_slist, TLiberaLista> cabecalhos;
    for (const QString& cabecalho : pOpcoes.Cabecalhos)
        cabecalhos.reset(curl_slist_append(cabecalhos.release(), cabecalho.toUtf8().constData()));

    const QByteArray url = pUrl.toUtf8();
    const QByteArray agente = pOpcoes.Agente.toUtf8();
    char erro[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_USERAGENT, agente.constData());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(pOpcoes.TempoConexaoMs));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>((pOpcoes.TempoLeituraMs + 999) / 1000));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AcumulaCorpo);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &resposta.Corpo);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);

    const CURLcode codigo = curl_easy_perform(c);
    if (codigo != CURLE_OK) {
        resposta.Erro = QString::fromUtf8(erro[0] ? erro : curl_easy_strerror(codigo));
        return resposta;
    }
    resposta.Transportou = true;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &resposta.Status);
    return resposta;
}
