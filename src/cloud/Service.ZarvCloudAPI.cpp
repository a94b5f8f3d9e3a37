/*
 * Turns each cloud operation into one HTTP exchange: a public method describes its endpoint, log
 * texts and time limit in a TOperacao, and Executa obtains a bearer token, sends the request and
 * reads the answer. Tokens sit in one cache for the whole process, guarded by a mutex, while the
 * settings and the last access refusal belong to each client object. A 401 drops the cached token
 * and repeats the request once with a new one. Failures travel as exceptions inside Executa, whose
 * single handler logs them, picks the reason and raises it again with the operation's prefix.
 */
#include "cloud/Service.ZarvCloudAPI.h"

#include "cloud/Util.EsperasNuvem.h"
#include "cloud/Util.JSONParser.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"

#include <QMutex>
#include <algorithm>
#include <QUrl>
#include <map>
#include <nlohmann/json.hpp>

using namespace ZarvCloudAPI;

namespace {
// Upper limit for asking a token; Token() lowers it further when the installation's own request
// limit is shorter.
constexpr int cTempoTokenMs = 5000;
// One hour, for the join of an uploaded file; it replaces the installation's limit instead of
// being capped by it.
constexpr int cTempoJuncaoMs = 3600000;
// Ten minutes, for the backup list, likewise in place of the installation's limit.
constexpr int cTempoListaMs = 600000;
const QString cSemConexao = QStringLiteral("Verifique a conectividade com a internet.");
const QString cAcessoRecusado = QStringLiteral("A Zarv Cloud recusou o usuário ou a senha da empresa (código HTTP %1). "
                                               "Verifique o acesso à Zarv Cloud no cadastro da empresa.");

// Tokens of every client object, by base URL and user: one company's token never serves another.
struct TCacheTokens {
    // Held only around reads and writes of Tokens, never during an exchange, so a slow server does
    // not stop clients that already have a valid token.
    QMutex Trava;
    std::map<QString, TToken> Tokens;
    static TCacheTokens& get()
    {
        // A local static is built once on first use, even when several threads arrive together,
        // and then serves the whole process.
        static TCacheTokens cache;
        return cache;
    }
};

// The line break keeps the two parts apart: without it, base "a" with user "bc" and base "ab" with
// user "c" would share a key and therefore a token.
QString ChaveToken(const TConfiguracaoAPI& pConfiguracao)
{
    return pConfiguracao.UrlBase + QLatin1Char('\n') + pConfiguracao.Usuario;
}

// A token counts as valid up to and including its last instant. expires_in is in seconds, so 3600
// adds 3,600,000 ms to the time it was obtained; the product is taken in 64 bits because a 32-bit
// one would overflow above 2,147,483 seconds.
bool TokenValido(const TToken& pToken)
{
    return !pToken.access_token.isEmpty() && pToken.dT_Consulta.isValid() &&
           TRelogio::Agora() <= pToken.dT_Consulta.addMSecs(static_cast<qint64>(pToken.expires_in) * 1000);
}


// An answer the client turns into an error of the operation (kept with its JSON text).
class ERespostaErro : public Exception {
public:
    using Exception::Exception;
};

// An exchange that ended without an answer; its message is the reason.
class ESemResposta : public Exception {
public:
    using Exception::Exception;
};

// The exchange of a request, raising ESemResposta when no answer came: one that ran out of time
// keeps the HTTP client's reason; any other found no server or lost the connection.
TRespostaHttp Troca(const TRequisicaoHttp& pRequisicao)
{
    // Only a missing transport raises here. Any HTTP status, 500 included, is returned as an
    // answer, and the caller decides what it means.
    TRespostaHttp resposta = THttpCliente::Executa(pRequisicao);
    if (!resposta.Transportou)
        throw ESemResposta(resposta.TempoEsgotado ? resposta.Erro : cSemConexao);
    return resposta;
}
} // namespace

// The operations fill this by position in braces, so the order of the fields is part of the
// contract: a field inserted before TempoMs would shift the values of those initialisers. The
// fields after TempoMs are set by name where an operation departs from the defaults.
struct TZarvCloudAPI::TOperacao {
    QString Caminho;
    TMetodoHttp Metodo = TMetodoHttp::Post;
    QString LinhaDebug;       // logged before sending, followed by the body
    QString TextoErro;        // logged with the status of an unexpected answer
    QString NomeFalha;        // names the operation in the failure log
    int TempoMs = 0;          // 0: the installation's time limit of a request
    bool Sem204 = false;      // 204 answers none without logging
    // Starts the text of the exception the caller receives; NomeFalha goes to the log alone.
    QString PrefixoFalha = QStringLiteral("Falha ao consultar API: ");
    bool FalhaLevanta = false; // an unreadable error answer still raises (the join)
};

TZarvCloudAPI::TZarvCloudAPI(TConfiguracaoAPI pConfiguracao) : vConfiguracao(std::move(pConfiguracao))
{
    while (vConfiguracao.UrlBase.endsWith(QLatin1Char('/')))
        vConfiguracao.UrlBase.chop(1);
}

QString TZarvCloudAPI::Segmento(const QString& pValor)
{
    // The percent encoding covers "/", "?" and "#" too: "12.345.678/0001-90" becomes
    // "12.345.678%2F0001-90" and stays one segment. Its result is plain ASCII, so reading it as
    // Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(pValor));
}

TProxyHttp TZarvCloudAPI::Proxy(const TConfiguracaoAPI& pConfiguracao)
{
    TProxyHttp proxy;
    // A default TProxyHttp stands for no proxy, so address and port left over in the settings have
    // no effect while the option is off.
    if (!pConfiguracao.UtilizaProxy)
        return proxy;
    proxy.Endereco = pConfiguracao.EnderecoProxy;
    proxy.Porta = pConfiguracao.PortaProxy;
    // User and password are filled in only for a proxy that asks for them, and the password is
    // unscrambled only at this point; the settings keep the scrambled form.
    if (pConfiguracao.AutenticacaoProxy) {
        proxy.Usuario = pConfiguracao.UsuarioProxy;
        proxy.Senha = TCriptografia::get().decriptaString(pConfiguracao.SenhaProxy);
    }
    return proxy;
}

void TZarvCloudAPI::LimpaTokens()
{
    // Affects every client object of the process: the next operation of each has to ask for a
    // token again.
    TCacheTokens& cache = TCacheTokens::get();
    QMutexLocker trava(&cache.Trava);
    cache.Tokens.clear();
}

bool TZarvCloudAPI::VerificaConexao(const QString& pURL)
{
    // A check that fails with an exception counts as no connection, so callers need only test the
    // result. The address is used as given, without the constructor's cut of trailing slashes.
    try {
        return TFuncoes::get().VerificaConectividade(pURL + QStringLiteral("/api/upload/verifica_conexao"));
    } catch (const std::exception&) {
        return false;
    }
}

void TZarvCloudAPI::EsqueceToken()
{
    // Takes the cache's lock itself, and QMutex is not recursive by default: calling this while
    // holding the lock would block forever. Erasing a key that is not there does nothing.
    TCacheTokens& cache = TCacheTokens::get();
    QMutexLocker trava(&cache.Trava);
    cache.Tokens.erase(ChaveToken(vConfiguracao));
}

// Looks in the cache first and asks the server only when no valid token is there. An empty result
// means the server answered with a status other than 200; no answer at all leaves as ESemResposta,
// which Executa handles.
QString TZarvCloudAPI::Token()
{
    TCacheTokens& cache = TCacheTokens::get();
    const QString chave = ChaveToken(vConfiguracao);
    {
        // The inner block releases the lock before the exchange below, and before EsqueceToken,
        // which takes it again.
        QMutexLocker trava(&cache.Trava);
        const auto token = cache.Tokens.find(chave);
        if (token != cache.Tokens.end() && TokenValido(token->second))
            return token->second.access_token;
    }
    const TAjustesNuvem ajustes = TAjustesNuvem::Instalacao();
    TRequisicaoHttp requisicao;
    requisicao.Metodo = TMetodoHttp::Post;
    requisicao.Url = vConfiguracao.UrlBase + QStringLiteral("/oauth/token");
    requisicao.UsuarioBasico = ajustes.ClienteID;
    requisicao.SenhaBasica = ajustes.SegredoCliente;
    // The OAuth password grant: the installation's client identifies itself by basic
    // authentication, while the form carries the company's own user and password.
    requisicao.CamposFormulario = {{QStringLiteral("client"), ajustes.ClienteID},
                                   {QStringLiteral("username"), vConfiguracao.Usuario},
                                   {QStringLiteral("password"), vConfiguracao.Senha},
                                   {QStringLiteral("grant_type"), QStringLiteral("password")}};
    requisicao.Proxy = Proxy(vConfiguracao);
    // The shorter limit wins: an installation limit of 30000 ms gives 5000, one of 3000 stays
    // 3000. The same figure bounds connection, reading and the whole exchange, so the steps cannot
    // add up to more.
    requisicao.TempoConexaoMs = requisicao.TempoLeituraMs = std::min(cTempoTokenMs, ajustes.TempoLimiteRequisicaoMs);
    requisicao.TempoTotalMs = requisicao.TempoLeituraMs;
    const TRespostaHttp resposta = Troca(requisicao);
    if (resposta.Status != 200) {
        Log().Erro(this, QStringLiteral("Token não carregado. Código HTTP:") + QString::number(resposta.Status));
        EsqueceToken();
        // OAuth servers answer a wrong user or password with 400 and a refused client with 401.
        // Only these two fill FalhaAcesso; a 503, for instance, also gives an empty token but is
        // not blamed on the company's login.
        if (resposta.Status == 400 || resposta.Status == 401)
            vFalhaAcesso = cAcessoRecusado.arg(resposta.Status);
        return {};
    }
    std::unique_ptr<TToken> token = TToken::FromJsonString(QString::fromUtf8(resposta.Corpo));
    // The validity counts from this reading of the local clock; TokenValido rejects a token
    // without it.
    token->dT_Consulta = TRelogio::Agora();
    Log().Debug(this, QStringLiteral("Token carregado."));
    // Threads that found no valid token at the same moment may each have asked for one: each
    // returns its own, and the last one stored serves the operations that follow.
    QMutexLocker trava(&cache.Trava);
    cache.Tokens[chave] = *token;
    return token->access_token;
}

template <class TResposta>
std::unique_ptr<TResposta> TZarvCloudAPI::Executa(const TOperacao& pOperacao, const QString& pCorpo)
{
    // Without an address, user or password no request is tried; the caller gets none, not an
    // exception.
    if (vConfiguracao.UrlBase.isEmpty() || vConfiguracao.Usuario.isEmpty() || vConfiguracao.Senha.isEmpty()) {
        Log().Erro(this, QStringLiteral("URL, usuário ou senha da API não informada."));
        return nullptr;
    }
    // Drops the reason left by the previous operation on this object, so FalhaAcesso does not
    // report an old refusal after a success.
    vFalhaAcesso.clear();
    // Declared outside the try because the handler reads it: it stays empty until an answer to the
    // operation itself has arrived, which separates a failed exchange from a failed answer.
    QString json;
    try {
        TRespostaHttp resposta;
        // Runs at most twice. A first 401 erases the token, so Token() has to fetch another;
        // whatever the second round answers, 401 included, leaves the loop.
        for (int tentativa = 1;; ++tentativa) {
            const QString token = Token();
            // Token() has already logged the refusal and, for a login error, filled FalhaAcesso.
            if (token.isEmpty())
                return nullptr;
            TRequisicaoHttp requisicao;
            requisicao.Metodo = pOperacao.Metodo;
            requisicao.Url = vConfiguracao.UrlBase + pOperacao.Caminho;
            requisicao.Cabecalhos << QStringLiteral("Authorization: Bearer ") + token;
            // A GET sends no body; its pCorpo serves only the debug line below.
            if (pOperacao.Metodo == TMetodoHttp::Post) {
                requisicao.Corpo = pCorpo.toUtf8();
                requisicao.TipoCorpo = QStringLiteral("application/json");
            }
            requisicao.Proxy = Proxy(vConfiguracao);
            requisicao.TempoLeituraMs =
                pOperacao.TempoMs > 0 ? pOperacao.TempoMs : TAjustesNuvem::Instalacao().TempoLimiteRequisicaoMs;
            Log().Debug(this, QStringLiteral("Consultando método: ") + requisicao.Url);
            Log().Debug(this, pOperacao.LinhaDebug + TextoSemSegredos(pCorpo));
            resposta = Troca(requisicao);
            if (resposta.Status != 401 || tentativa > 1)
                break;
            // a token the server no longer takes (expired early, revoked) is asked for once more
            Log().Alerta(this, QStringLiteral("Token recusado pelo servidor: um novo será solicitado."));
            EsqueceToken();
        }
        json = QString::fromUtf8(resposta.Corpo);
        if (resposta.Status == 200) {
            if constexpr (std::is_same_v<TResposta, TListaBackup>) {
                // a refusal comes as a validation without the list: never an empty list
                const nlohmann::json raiz = nlohmann::json::parse(resposta.Corpo.toStdString(), nullptr, false);
                bool temLista = false;
                if (raiz.is_object())
                    for (const auto& membro : raiz.items())
                        temLista |= QString::fromStdString(membro.key()).compare(QLatin1String("backups"), Qt::CaseInsensitive) == 0;
                if (raiz.is_object() && !temLista) {
                    const std::unique_ptr<TBaseResponse> base = TBaseResponse::FromJsonString(json);
                    // Caught by the handler below, where this message becomes the reason if the
                    // answer has no error text of its own; when both are empty, the fixed sentence
                    // about a refusal without a reason is used.
                    throw Exception(base->retornoValidacao ? base->retornoValidacao->mensagens.value(0) : QString());
                }
                return TListaBackup::FromJsonString(json);
            } else {
                return TResposta::FromJsonString(json);
            }
        }
        if (resposta.Status == 204 && pOperacao.Sem204)
            return nullptr;
        // Reached with 401 only after the second round, so it was a newly requested token that the
        // server refused.
        if (resposta.Status == 401)
            vFalhaAcesso = cAcessoRecusado.arg(resposta.Status);
        // A server failure carries its reason in an error object.
        if (resposta.Status >= 500)
            throw ERespostaErro(QStringLiteral("Código HTTP: ") + QString::number(resposta.Status));
        // The remaining statuses, such as 404, are logged and give none without an exception.
        Log().Erro(this, pOperacao.TextoErro + QString::number(resposta.Status));
        return nullptr;
    } catch (const std::exception& pErro) {
        const QString mensagem = MensagemExcecao(pErro);
        Log().Erro(this, pOperacao.NomeFalha + mensagem + QStringLiteral("\rJSON:[") + TextoSemSegredos(json) + QStringLiteral("]"));
        QString motivo;
        try {
            // Tested before the empty text, because json is empty here as well: in the other order
            // a timeout would lose its own reason to the general connectivity message.
            if (dynamic_cast<const ESemResposta*>(&pErro))
                motivo = mensagem;
            else if (json.isEmpty())
                motivo = cSemConexao;
            else
                motivo = TErrorResponse::FromJsonString(json)->error;
            // an answer without an error object is named by what was wrong with it
            if (motivo.isEmpty())
                motivo = mensagem;
            if (motivo.isEmpty())
                motivo = QStringLiteral("a Zarv Cloud recusou o pedido sem informar o motivo.");
        } catch (const std::exception& pErroLeitura) {
            // The body was not a readable error object, such as an HTML page sent by a gateway.
            // Most operations then end with none, so only the log tells what happened; one with
            // FalhaLevanta raises the first failure's message instead.
            Log().Erro(this, QStringLiteral("Falha no tratamento de erros API: Motivo:\r") + MensagemExcecao(pErroLeitura) +
                                 QStringLiteral("\rJSON:[") + TextoSemSegredos(json) + QStringLiteral("]"));
            if (pOperacao.FalhaLevanta)
                throw Exception(pOperacao.PrefixoFalha + mensagem);
            return nullptr;
        }
        Log().Erro(this, pOperacao.NomeFalha + motivo);
        throw Exception(pOperacao.PrefixoFalha + motivo);
    }
}

namespace {
// Builds the opening of a failure log line: "METODO_EXCLUI_ARQUIVO" gives "Falha no método:
// METODO_EXCLUI_ARQUIVO. Motivo:", and Executa appends the reason after the carriage return.
QString Falha(const char* pMetodo)
{
    return QStringLiteral("Falha no método: %1. Motivo:\r").arg(QLatin1String(pMetodo));
}
} // namespace

std::unique_ptr<TBaseResponse> TZarvCloudAPI::ConsultaAPI(const TConsultaStatusRequest& pRequisicao)
{
    // The list ends before TempoMs, which leaves it 0 and so applies the installation's request
    // limit. Callers must be ready for three endings: an object, none, and an exception.
    return Executa<TBaseResponse>({QStringLiteral("/api/consultarStatus"), TMetodoHttp::Post,
                                   QStringLiteral("Consulta API enviado: "),
                                   QStringLiteral("Consulta Status API não realizada. Código HTTP:"),
                                   Falha("METODO_CONSULTAR_STATUS_API")},
                                  pRequisicao.ToJsonString());
}

std::unique_ptr<TBaseResponse> TZarvCloudAPI::CadastrarEmpresa(const TEmpresa& pEmpresa)
{
    return Executa<TBaseResponse>({QStringLiteral("/api/cadastrarEmpresa"), TMetodoHttp::Post,
                                   QStringLiteral("Empresa Cadastro: "),
                                   QStringLiteral("Cadastro de empresa não realizado. Código HTTP:"),
                                   Falha("METODO_CADASTRAR_EMPRESA")},
                                  pEmpresa.ToJsonString());
}

std::unique_ptr<TBaseResponseBackup> TZarvCloudAPI::RegistrarBackup(const TRegistroBackupRequest& pRequisicao)
{
    return Executa<TBaseResponseBackup>({QStringLiteral("/api/registrarBackup"), TMetodoHttp::Post,
                                         QStringLiteral("Registro Backup enviado: "),
                                         QStringLiteral("Registro de backup não realizado. Código HTTP:"),
                                         Falha("METODO_REGISTRAR_BACKUP")},
                                        pRequisicao.ToJsonString());
}

std::unique_ptr<TBaseResponseBackup> TZarvCloudAPI::RegistrarLog(const TRegistroLogRequest& pRequisicao)
{
    return Executa<TBaseResponseBackup>({QStringLiteral("/api/registrarLog"), TMetodoHttp::Post,
                                         QStringLiteral("Registro Log enviado: "),
                                         QStringLiteral("Registro de log não realizado. Código HTTP:"),
                                         Falha("METODO_REGISTRAR_LOG")},
                                        pRequisicao.ToJsonString());
}

std::unique_ptr<TBaseResponseRestore> TZarvCloudAPI::RegistrarRestore(const TRegistroRestoreRequest& pRequisicao)
{
    return Executa<TBaseResponseRestore>({QStringLiteral("/api/registrarRestore"), TMetodoHttp::Post,
                                          QStringLiteral("Registro Restore enviado: "),
                                          QStringLiteral("Registro de backup não realizado. Código HTTP:"),
                                          Falha("METODO_REGISTRAR_RESTORE")},
                                         pRequisicao.ToJsonString());
}

std::unique_ptr<TBaseResponseRestore> TZarvCloudAPI::ConfirmaRestore(const TConfirmaRestoreRequest& pRequisicao)
{
    return Executa<TBaseResponseRestore>({QStringLiteral("/api/confirmaRestore"), TMetodoHttp::Post,
                                          QStringLiteral("Confirma Restore enviado: "),
                                          QStringLiteral("Registro de backup não realizado. Código HTTP:"),
                                          Falha("METODO_CONFIRMAR_RESTORE")},
                                         pRequisicao.ToJsonString());
}

// False covers a refused login, missing settings and statuses such as 404; a server failure with a
// readable reason, or no answer, still raises.
bool TZarvCloudAPI::AtualizaBackupCadastrado(const TBackupCadastrado& pBackup)
{
    // Any readable answer on 200 means the server took the update.
    return Executa<TBaseResponse>({QStringLiteral("/api/atualizarBackupCadastrado"), TMetodoHttp::Post,
                                   QStringLiteral("Atualiza Backup Ativo enviado: "),
                                   QStringLiteral("Registro de backup ativo não atualizado. Código HTTP:"),
                                   Falha("METODO_ATUALIZAR_BACKUP_CADASTRADO")},
                                  pBackup.ToJsonString()) != nullptr;
}

std::unique_ptr<TBaseResponse> TZarvCloudAPI::ValidaArquivoBackup(const TVerificaArquivoRequest& pRequisicao)
{
    return Executa<TBaseResponse>({QStringLiteral("/api/arquivoExiste"), TMetodoHttp::Post,
                                   QStringLiteral("Valida Arquivo enviado: "),
                                   QStringLiteral("Registro de backup não realizado. Código HTTP:"),
                                   Falha("METODO_ARQUIVO_EXISTE")},
                                  pRequisicao.ToJsonString());
}

// Raises even when the error answer cannot be read, where other operations give none, so a failed
// join with such an answer is not taken for a mere missing result.
std::unique_ptr<TBaseResponse> TZarvCloudAPI::JuntaArquivoBackup(const TVerificaArquivoRequest& pRequisicao)
{
    TOperacao operacao{QStringLiteral("/api/upload/joint"), TMetodoHttp::Post,
                       QStringLiteral("Arquivo para unificação enviado: "),
                       QStringLiteral("Junção de backup não realizada. Código HTTP:"),
                       QStringLiteral("Falha no método: Joint. Motivo:\r"), cTempoJuncaoMs};
    operacao.PrefixoFalha = QStringLiteral("Falha ao unificar arquivo: ");
    operacao.FalhaLevanta = true;
    return Executa<TBaseResponse>(operacao, pRequisicao.ToJsonString());
}

std::unique_ptr<TBaseResponse> TZarvCloudAPI::ExcluiArquivoServidor(const TVerificaArquivoRequest& pRequisicao)
{
    return Executa<TBaseResponse>({QStringLiteral("/api/excluiArquivo"), TMetodoHttp::Post,
                                   QStringLiteral("Exclui Arquivo enviado: "),
                                   QStringLiteral("Exclusão de arquivo não realizada. Código HTTP:"),
                                   Falha("METODO_EXCLUI_ARQUIVO")},
                                  pRequisicao.ToJsonString());
}

std::unique_ptr<TListaBackup> TZarvCloudAPI::RetornaListaBackups(const TListaBackupsRequest& pRequisicao)
{
    // The TListaBackup type selects the branch of Executa that tells a refusal from a list; the
    // time limit is the ten-minute one.
    return Executa<TListaBackup>({QStringLiteral("/api/listaBackups"), TMetodoHttp::Post,
                                  QStringLiteral("Retorna Lista enviado: "),
                                  QStringLiteral("Registro de backup não realizado. Código HTTP:"),
                                  Falha("METODO_LISTA_BACKUPS"), cTempoListaMs},
                                 pRequisicao.ToJsonString());
}

std::unique_ptr<TPlano> TZarvCloudAPI::BuscaPlanoPorCnpj(const QString& pCNPJ)
{
    // The CNPJ is encoded for the path and passed again to Executa unencoded, where it only
    // completes the debug line.
    TOperacao operacao{QStringLiteral("/api/planos/buscaPorCnpj/") + Segmento(pCNPJ), TMetodoHttp::Get,
                       QStringLiteral("Buscando plano, cnpj: "),
                       QStringLiteral("Cadastro do plano não localizado. Código HTTP:"),
                       Falha("METODO_BUSCA_PLANO_POR_CNPJ")};
    // Here 204 is an ordinary result, no plan for this CNPJ, and must not appear as an error in
    // the log.
    operacao.Sem204 = true;
    return Executa<TPlano>(operacao, pCNPJ);
}

std::unique_ptr<TEmpresa> TZarvCloudAPI::BuscaEmpresaPorCNPJ(const QString& pCNPJ)
{
    TOperacao operacao{QStringLiteral("/api/empresas/cnpj/") + Segmento(pCNPJ), TMetodoHttp::Get,
                       QStringLiteral("Buscando empresa CNPJ: "),
                       QStringLiteral("Cadastro do empresa não localizado. Código HTTP:"),
                       Falha("METODO_EMPRESA_CNPJ")};
    // As with the plan, a company that is not registered gives none without an error line.
    operacao.Sem204 = true;
    return Executa<TEmpresa>(operacao, pCNPJ);
}
