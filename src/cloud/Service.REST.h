#pragma once

#include <QString>
#include <memory>

enum TRESTRequestType { RequestNone, RequestGET, RequestPOST, RequestPUT, RequestDELETE };

enum TRESTBodyType { BodyTextPlain, BodyTextHTML, BodyJSON, BodyFormURLEncoded };

struct TRESTRequestDTO {
    TRESTRequestType RequestType = RequestNone;
    TRESTBodyType BodyType = BodyTextPlain;
    QString BaseURL;
    QString Endpoint;
    QString Parameters;    // query text after "?" when not empty
    QString Authorization; // "Authorization" header when not empty
    QString UserAgent;
    QString Body;
};

struct TRESTResponseDTO {
    int StatusCode = 0;
    TRESTBodyType BodyType = BodyTextPlain;
    QString Body;
};

// One REST exchange described by a request; transport failures come back as status 400.
class TRESTBO {
public:
    // Raises only for a request without base URL, endpoint or type.
    static TRESTResponseDTO Request(const TRESTRequestDTO& pRequisicao);
    // "Erro ao realizar requisição: " and the transport's message without its leading labels.
    static QString MensagemFalha(const QString& pMensagem);
};

// A request run once; the answer's accessors raise until it ran.
class TRESTExecutor {
public:
    explicit TRESTExecutor(TRESTRequestDTO pRequisicao);
    void Executa();

    QString Url() const { return vRequisicao.BaseURL; }
    QString Rota() const { return vRequisicao.Endpoint; }
    TRESTRequestType TipoRequisicao() const { return vRequisicao.RequestType; }
    TRESTBodyType TipoCorpoRequisicao() const { return vRequisicao.BodyType; }
    QString CorpoRequisicao() const { return vRequisicao.Body; }
    int CodigoResposta() const;
    TRESTBodyType TipoCorpoResposta() const;
    QString CorpoResposta() const;
    bool RespostaPronta() const { return vExecutou; }
    bool RetornouErro() const { return StatusDeErro(CodigoResposta()); }
    // Below 200 or above 399.
    static bool StatusDeErro(int pCodigo) { return pCodigo < 200 || pCodigo > 399; }

private:
    TRESTRequestDTO vRequisicao;
    TRESTResponseDTO vResposta;
    bool vExecutou = false;
};

// Describes a request step by step; the text setters trim their values.
class TRESTBuilder {
public:
    TRESTBuilder();
    TRESTBuilder& Tipo(TRESTRequestType pTipo);
    TRESTBuilder& UrlBase(const QString& pUrl);
    TRESTBuilder& Rota(const QString& pRota);
    TRESTBuilder& Parametros(const QString& pParametros);
    TRESTBuilder& Autenticacao(const QString& pAutenticacao);
    TRESTBuilder& CorpoTextoPlano(const QString& pCorpo);
    TRESTBuilder& CorpoJSON(const QString& pCorpo);
    TRESTBuilder& CorpoFormURLEncoded(const QString& pCorpo);
    TRESTBuilder& LimpaCorpo();
    // Raises when the base URL, the endpoint or the type is missing.
    std::unique_ptr<TRESTExecutor> GeraExecutor() const;

private:
    TRESTBuilder& Corpo(TRESTBodyType pTipo, const QString& pCorpo);
    TRESTRequestDTO vRequisicao;
};
