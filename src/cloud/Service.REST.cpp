/*
 * Turns a described request into one HTTP exchange and reduces the outcome to a status, a body
 * type and text. TRESTBuilder gathers the fields and hands a copy to a TRESTExecutor, whose
 * Executa goes through TRESTBO::Request and keeps the answer for the accessors. Missing mandatory
 * fields raise, while a request refused before sending and a transport failure both come back as
 * status 400 with a message, so callers can handle them like a server's error.
 */
#include "cloud/Service.REST.h"

#include "runtime/Util.Excecao.h"
#include "runtime/Util.HttpCliente.h"

#include <QUrl>
#include <nlohmann/json.hpp>

namespace {
// What a request cannot go without.
void ValidaRequisicao(const TRESTRequestDTO& pRequisicao)
{
    if (pRequisicao.BaseURL.trimmed().isEmpty())
        throw Exception(QStringLiteral("URL base da requisição não foi informada."));
    // Blanks alone count as missing, but "/" passes and addresses the root of the base URL.
    if (pRequisicao.Endpoint.trimmed().isEmpty())
        throw Exception(QStringLiteral("Rota da requisição não foi informado."));
    if (pRequisicao.RequestType == RequestNone)
        throw Exception(QStringLiteral("Tipo da requisição não foi informado."));
}

TMetodoHttp Metodo(TRESTRequestType pTipo)
{
    switch (pTipo) {
    case RequestPOST: return TMetodoHttp::Post;
    case RequestPUT: return TMetodoHttp::Put;
    case RequestDELETE: return TMetodoHttp::Delete;
    // RequestNone would also land here, but Request validates before it asks for the method.
    default: return TMetodoHttp::Get;
    }
}

// Base URL and endpoint joined by one slash.
QString Endereco(const TRESTRequestDTO& pRequisicao)
{
    QString base = pRequisicao.BaseURL.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString rota = pRequisicao.Endpoint.trimmed();
    while (rota.startsWith(QLatin1Char('/')))
        rota.remove(0, 1);
    // "host/api//" and "/v1/x" give "host/api/v1/x"; an endpoint of "/" leaves "host/api/".
    // Parameters are appended as given, without encoding at this point.
    QString endereco = base + QLatin1Char('/') + rota;
    if (!pRequisicao.Parameters.isEmpty())
        endereco += QLatin1Char('?') + pRequisicao.Parameters;
    return endereco;
}

TRESTBodyType TipoCorpo(const QString& pTipoConteudo)
{
    const QString tipo = THttpCliente::TipoSemParametros(pTipoConteudo);
    if (tipo == QLatin1String("application/json"))
        return BodyJSON;
    if (tipo == QLatin1String("application/x-www-form-urlencoded"))
        return BodyFormURLEncoded;
    if (tipo == QLatin1String("text/html"))
        return BodyTextHTML;
    // Whatever is not matched above, an absent content type included, is treated as plain text.
    return BodyTextPlain;
}

bool TemQuebraDeLinha(const QString& pTexto)
{
    return pTexto.contains(QLatin1Char('\r')) || pTexto.contains(QLatin1Char('\n'));
}

const QString cPrefixoFalha = QStringLiteral("Erro ao realizar requisição: ");

// A request that cannot go out answers as a failed one.
TRESTResponseDTO Recusa(const QString& pMotivo)
{
    return {400, BodyTextPlain, cPrefixoFalha + pMotivo};
}
} // namespace

// Drops the fixed label if present, then everything up to the first ": ". "REST request failed:
// Timeout: no answer" ends as "no answer" behind the common prefix; a text without ": " is kept
// whole, and later separators stay.
QString TRESTBO::MensagemFalha(const QString& pMensagem)
{
    static const QString cRotulo = QStringLiteral("REST request failed: ");
    QString mensagem = pMensagem;
    if (mensagem.startsWith(cRotulo))
        mensagem.remove(0, cRotulo.size());
    const qsizetype separador = mensagem.indexOf(QStringLiteral(": "));
    if (separador >= 0)
        mensagem.remove(0, separador + 2);
    return cPrefixoFalha + mensagem;
}

TRESTResponseDTO TRESTBO::Request(const TRESTRequestDTO& pRequisicao)
{
    ValidaRequisicao(pRequisicao);
    TRequisicaoHttp http;
    http.Metodo = Metodo(pRequisicao.RequestType);
    http.Url = Endereco(pRequisicao);
    http.TempoConexaoMs = 30000;
    http.TempoLeituraMs = 30000;
    if (!pRequisicao.UserAgent.isEmpty())
        http.Agente = pRequisicao.UserAgent;
    // header values go out as they are: a line break would start a header of its own
    if (TemQuebraDeLinha(pRequisicao.Authorization) || TemQuebraDeLinha(pRequisicao.UserAgent))
        return Recusa(QStringLiteral("a autorização ou o agente contém quebra de linha."));
    if (!pRequisicao.Authorization.isEmpty())
        http.Cabecalhos << QStringLiteral("Authorization: ") + pRequisicao.Authorization;

    if (!pRequisicao.Body.isEmpty()) {
        if (pRequisicao.BodyType == BodyJSON) {
            // With exceptions turned off, bad JSON yields a discarded value instead of a throw.
            // The ordered type keeps the members in the caller's order when dump rewrites the text
            // compactly.
            const auto json = nlohmann::ordered_json::parse(pRequisicao.Body.toStdString(), nullptr, false);
            if (json.is_discarded())
                return Recusa(QStringLiteral("o corpo da requisição não é um JSON válido."));
            http.Corpo = QByteArray::fromStdString(json.dump());
            http.TipoCorpo = QStringLiteral("application/json");
        } else if (http.Metodo == TMetodoHttp::Post || http.Metodo == TMetodoHttp::Put) {
            // Plain, HTML and form bodies go out alike, as the value of a single field named
            // "Body"; "a=1" is that value, not a field of its own.
            http.CamposFormulario = {{QStringLiteral("Body"), pRequisicao.Body}};
        } else {
            // GET and DELETE carry the text in the query, after "&" if parameters already opened
            // one. Encoding keeps its own separators from splitting it: "a b&c" becomes
            // "Body=a%20b%26c".
            http.Url += (http.Url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'))
                + QStringLiteral("Body=") + QString::fromLatin1(QUrl::toPercentEncoding(pRequisicao.Body));
        }
    }

    const TRespostaHttp resposta = THttpCliente::Executa(http);
    // No HTTP status exists here, so 400 stands in; only the message tells it from a 400 sent by
    // the server.
    if (!resposta.Transportou)
        return {400, BodyTextPlain, MensagemFalha(resposta.Erro)};
    return {static_cast<int>(resposta.Status), TipoCorpo(resposta.TipoConteudo), QString::fromUtf8(resposta.Corpo)};
}

TRESTExecutor::TRESTExecutor(TRESTRequestDTO pRequisicao)
    : vRequisicao(std::move(pRequisicao))
{
}

void TRESTExecutor::Executa()
{
    vResposta = TRESTBO::Request(vRequisicao);
    // Set only after Request returns, so if the first run raises, the accessors go on raising.
    // Another call sends again and replaces the answer.
    vExecutou = true;
}

int TRESTExecutor::CodigoResposta() const
{
    // Without this guard the initial status 0 would pass for an answer, and RetornouErro, which
    // reads through here, would report an error for a request never sent.
    if (!vExecutou)
        throw Exception(
            QStringLiteral("Erro ao requisitar código da resposta REST: a requisição não foi executada."));
    return vResposta.StatusCode;
}

TRESTBodyType TRESTExecutor::TipoCorpoResposta() const
{
    if (!vExecutou)
        throw Exception(
            QStringLiteral("Erro ao requisitar tipo do corpo da resposta REST: a requisição não foi executada."));
    return vResposta.BodyType;
}

QString TRESTExecutor::CorpoResposta() const
{
    if (!vExecutou)
        throw Exception(
            QStringLiteral("Erro ao requisitar corpo da resposta REST: a requisição não foi executada."));
    return vResposta.Body;
}

TRESTBuilder::TRESTBuilder()
{
    // With the endpoint preset, only the base URL and the type remain to be given; setting a blank
    // route undoes this and makes GeraExecutor raise.
    vRequisicao.Endpoint = QStringLiteral("/");
    vRequisicao.UserAgent = QStringLiteral("curl");
}

TRESTBuilder& TRESTBuilder::Tipo(TRESTRequestType pTipo)
{
    vRequisicao.RequestType = pTipo;
    return *this;
}

TRESTBuilder& TRESTBuilder::UrlBase(const QString& pUrl)
{
    vRequisicao.BaseURL = pUrl.trimmed();
    return *this;
}

TRESTBuilder& TRESTBuilder::Rota(const QString& pRota)
{
    vRequisicao.Endpoint = pRota.trimmed();
    return *this;
}

TRESTBuilder& TRESTBuilder::Parametros(const QString& pParametros)
{
    vRequisicao.Parameters = pParametros.trimmed();
    return *this;
}

TRESTBuilder& TRESTBuilder::Autenticacao(const QString& pAutenticacao)
{
    // Trimming removes a line break at the end of a pasted credential; one in the middle remains
    // and makes Request refuse.
    vRequisicao.Authorization = pAutenticacao.trimmed();
    return *this;
}

TRESTBuilder& TRESTBuilder::Corpo(TRESTBodyType pTipo, const QString& pCorpo)
{
    // Type and text change together, so the last body call wins over earlier ones.
    vRequisicao.BodyType = pTipo;
    vRequisicao.Body = pCorpo.trimmed();
    return *this;
}

TRESTBuilder& TRESTBuilder::CorpoTextoPlano(const QString& pCorpo)
{
    return Corpo(BodyTextPlain, pCorpo);
}

TRESTBuilder& TRESTBuilder::CorpoJSON(const QString& pCorpo)
{
    return Corpo(BodyJSON, pCorpo);
}

TRESTBuilder& TRESTBuilder::CorpoFormURLEncoded(const QString& pCorpo)
{
    return Corpo(BodyFormURLEncoded, pCorpo);
}

TRESTBuilder& TRESTBuilder::LimpaCorpo()
{
    // An empty body makes Request skip the body step whatever its type.
    return Corpo(BodyTextPlain, QString());
}

std::unique_ptr<TRESTExecutor> TRESTBuilder::GeraExecutor() const
{
    // Checked here so that an incomplete description fails before an executor exists. The executor
    // gets its own copy, so the builder can be changed and reused afterwards.
    ValidaRequisicao(vRequisicao);
    return std::make_unique<TRESTExecutor>(vRequisicao);
}
