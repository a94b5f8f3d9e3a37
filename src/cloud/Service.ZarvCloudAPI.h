#pragma once

#include "cloud/Model.ZarvCloudAPI.h"
#include "runtime/Util.HttpCliente.h"

#include <QString>
#include <memory>

// Where and as whom the client talks. The proxy password is kept scrambled, as stored.
struct TConfiguracaoAPI {
    QString UrlBase;                // without a trailing "/"
    QString Usuario;                // the company's cloud user
    QString Senha;                  // plain; never logged
    bool UtilizaProxy = false;
    QString EnderecoProxy;
    int PortaProxy = 0;
    bool AutenticacaoProxy = false;
    QString UsuarioProxy;
    QString SenhaProxy;             // scrambled
};

// The Zarv Cloud REST client: a bearer token per base URL and user (cached for every client
// object of the process, never handed to another user), one JSON request per operation. An
// operation answers the server's object on status 200, none on another status (logged), and
// raises "Falha ao consultar API: ..." when the exchange or the answer fails. Each object holds
// its own settings, so threads never share them.
class TZarvCloudAPI {
public:
    explicit TZarvCloudAPI(TConfiguracaoAPI pConfiguracao);

    std::unique_ptr<ZarvCloudAPI::TBaseResponse> ConsultaAPI(const ZarvCloudAPI::TConsultaStatusRequest& pRequisicao);
    std::unique_ptr<ZarvCloudAPI::TBaseResponse> CadastrarEmpresa(const ZarvCloudAPI::TEmpresa& pEmpresa);
    std::unique_ptr<ZarvCloudAPI::TBaseResponseBackup> RegistrarBackup(const ZarvCloudAPI::TRegistroBackupRequest& pRequisicao);
    std::unique_ptr<ZarvCloudAPI::TBaseResponseBackup> RegistrarLog(const ZarvCloudAPI::TRegistroLogRequest& pRequisicao);
    std::unique_ptr<ZarvCloudAPI::TBaseResponseRestore> RegistrarRestore(const ZarvCloudAPI::TRegistroRestoreRequest& pRequisicao);
    std::unique_ptr<ZarvCloudAPI::TBaseResponseRestore> ConfirmaRestore(const ZarvCloudAPI::TConfirmaRestoreRequest& pRequisicao);
    bool AtualizaBackupCadastrado(const ZarvCloudAPI::TBackupCadastrado& pBackup);
    std::unique_ptr<ZarvCloudAPI::TBaseResponse> ValidaArquivoBackup(const ZarvCloudAPI::TVerificaArquivoRequest& pRequisicao);
    // Raises "Falha ao unificar arquivo: ..." instead.
    std::unique_ptr<ZarvCloudAPI::TBaseResponse> JuntaArquivoBackup(const ZarvCloudAPI::TVerificaArquivoRequest& pRequisicao);
    std::unique_ptr<ZarvCloudAPI::TBaseResponse> ExcluiArquivoServidor(const ZarvCloudAPI::TVerificaArquivoRequest& pRequisicao);
    std::unique_ptr<ZarvCloudAPI::TListaBackup> RetornaListaBackups(const ZarvCloudAPI::TListaBackupsRequest& pRequisicao);
    // None for 204 (nothing logged) and for other statuses.
    std::unique_ptr<ZarvCloudAPI::TPlano> BuscaPlanoPorCnpj(const QString& pCNPJ);
    std::unique_ptr<ZarvCloudAPI::TEmpresa> BuscaEmpresaPorCNPJ(const QString& pCNPJ);

    // Why the last operation answered none when the server refused the company's login (a token
    // refused, or 401 to a fresh token); empty otherwise.
    const QString& FalhaAcesso() const { return vFalhaAcesso; }

    // True when URL + "/api/upload/verifica_conexao" answers 200 or 300.
    static bool VerificaConexao(const QString& pURL);
    // The proxy of the HTTP client for these settings (password unscrambled); none when unused.
    static TProxyHttp Proxy(const TConfiguracaoAPI& pConfiguracao);
    // A value from outside (a CNPJ, a file name) as one URL path segment: data, never more path.
    static QString Segmento(const QString& pValor);
    // Forgets every cached token (tests).
    static void LimpaTokens();

private:
    struct TOperacao;
    // One operation: token, request, the answer's JSON text on 200; see the class comment.
    template <class TResposta>
    std::unique_ptr<TResposta> Executa(const TOperacao& pOperacao, const QString& pCorpo);
    // The bearer token of these settings, asked for when none is valid; empty when refused.
    QString Token();
    // Drops the cached token of these settings.
    void EsqueceToken();
    TConfiguracaoAPI vConfiguracao;
    QString vFalhaAcesso;
};
