// Stands in for the Zarv Cloud service in tests and in the demo: the token request, the JSON
// routes of a company's account, uploads (whole and in parts, with the joining of the parts)
// and downloads. Accounts, backups, logs, restores, tokens and the request journal are kept in
// DIR/estado.json and the files of each company in DIR/empresas/<letters and digits of the
// CNPJ>/, so a restart keeps them. Never part of the product.
//
// Usage: zarvcloud-simulador --dados DIR [--porta N] [--prefixo P] [--https CERT KEY]
//                            [--cliente ID --segredo S] [--validade-token SEG]
//   --dados DIR           required; created when missing
//   --porta N             port on 127.0.0.1 (default 2020; 0 takes a free one)
//   --prefixo P           path before every protocol route (default /zarvcloud)
//   --https CERT KEY      serves TLS 1.2 or later with that PEM certificate and key
//   --cliente, --segredo  basic credentials the token request must carry
//                         (defaults velmor.salvex@zarv and Kov@5291)
//   --validade-token SEG  expires_in of the tokens (default 3600)
// Prints one line "PORTA <n>" once listening, then serves until SIGTERM or SIGINT.
//
// Protocol routes (under the prefix): POST /oauth/token; POST /api/consultarStatus,
// /api/cadastrarEmpresa, /api/arquivoExiste, /api/upload/joint, /api/excluiArquivo,
// /api/listaBackups, /api/registrarBackup, /api/registrarLog, /api/registrarRestore,
// /api/confirmaRestore, /api/atualizarBackupCadastrado; GET /api/empresas/cnpj/{cnpj},
// /api/planos/buscaPorCnpj/{cnpj} (these need "Authorization: Bearer" of a token of the
// company's account: 401 without one, 403 for another company's CNPJ); GET
// /api/upload/verifica_conexao; POST /api/upload/{cnpj} and /api/upload/{cnpj}/partial
// (multipart field "file"); GET /api/upload/{cnpj}/{file}. The space a company uses is the sum
// of the files of its registered backups plus the account's extra MiB. Deleting a file also
// forgets the backups registered with that name.
//
// Control routes (no prefix, JSON, for tests and the demo):
//   POST /controle/conta   {"cnpj","usuario","senha","cadastrada":bool,"plano":{"id","tamanho",
//                           "descricao","ativo","codigoSac"},"espacoExtraMiB","emailSuporte",
//                           "emailRespCliente","usuarioUpload","senhaUpload"}
//                          creates or replaces the account (one account = one user = one CNPJ)
//   POST /controle/backup  {"cnpj","nomeArquivo","data","uniqueID","descricao","tamanhoArquivo",
//                           "md5","bytes":N, ...other TBackup members} registers a backup and
//                          writes a file of N zero bytes (without "bytes" the file present is
//                          kept); the MD5 is the file's when "md5" is left out
//   POST /controle/falha   {"rota","acao":"status"|"derrubar"|"cortar"|"atrasar","status","corpo",
//                           "vezes","depois","aposBytes","atrasoMs"} queues a fault for the next
//                          requests of a route. "rota" is the route after the prefix with the
//                          CNPJ and file left out:
//                          "/oauth/token", "/api/consultarStatus", "/api/empresas/cnpj",
//                          "/api/planos/buscaPorCnpj", "/api/upload" (whole upload),
//                          "/api/upload/partial", "/api/upload/download", ... "status" answers
//                          that status with "corpo" (JSON, HTML when it starts with "<", else
//                          plain text); "derrubar" closes the connection with no
//                          answer; "cortar" closes it after "aposBytes" bytes of the uploaded
//                          file were received (nothing is kept) or of the download were sent
//                          (elsewhere as "derrubar"); a faulted request is journaled with "falha".
//                          "vezes": how many requests (default 1; -1 = all); "depois": how many
//                          requests of the route are served as usual before the fault begins
//                          (default 0); "atrasar" holds a protocol request "atrasoMs" ms, then
//                          serves it as usual (an upload is stored first: its answer is what
//                          waits; a download waits before its first byte)
//   POST /controle/arquivo {"cnpj","nomeArquivo","inverteByte":N} flips one byte of a kept file (its
//                          registered MD5 stays); {"cnpj","nomeArquivo","copiaDe":"other"} serves
//                          another kept file under the name (the backups of that name list its
//                          MD5 and size)
//   POST /controle/config  {"atrasoJuncaoMs","validadeToken"}; a join lasts at least
//                          atrasoJuncaoMs (default 0), read again while it waits
//   GET  /controle/estado  {"contas","backups" (per CNPJ),"arquivos" (per CNPJ: nome, tamanho,
//                           md5, registrado: a backup is registered under the name),"logs","restauracoes","backupsCadastrados","diario" (metodo,
//                           rota: the path after the prefix, padrao: the route as faults name
//                           it, usuarioToken, corpo: JSON bodies only, status: 0 when dropped
//                           [, falha]),"tokens" (token: usuario, expira),"excluidos",
//                           "juncoes","falhas","config"}
//   POST /controle/limpa   forgets everything, files included
// Demo: zarvcloud-simulador --dados /tmp/nuvem & curl -d '{"cnpj":"12345678000190",
//   "usuario":"demo","senha":"demo","cadastrada":true,"plano":{"id":1,"tamanho":10240,
//   "descricao":"10 GB","ativo":true,"codigoSac":1}}' http://127.0.0.1:2020/controle/conta
#include "simulador-comum.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The content type of the JSON answers, including the JSON error bodies that the error handler
// writes.
const char* const kTipoJson = "application/json; charset=utf-8";
// Used both as the path registered after the prefix and as the name under which faults and the
// journal know the route, so the two cannot drift apart.
const std::string kRotaToken = "/oauth/token";

// Filled by LeOpcoes and copied into TSimulador, which keeps it constant. An empty Certificado
// makes main choose plain HTTP.
struct TOpcoes {
    int Porta = 2020;
    fs::path Dados;
    std::string Prefixo = "/zarvcloud";
    std::string Certificado, Chave;
    std::string Cliente = "velmor.salvex@zarv";
    std::string Segredo = "Kov@5291";
    // The starting validity in seconds. /controle/config changes TSimulador's own copy, and
    // ControleLimpa goes back to this value.
    int ValidadeToken = 3600;
};

// The high half of a byte comes first, so the byte 0xAF gives "AF" or "af". The text has two
// digits per byte.
std::string Hex(const unsigned char* pBytes, size_t pTamanho, bool pMaiusculas)
{
    static const char minusculas[] = "0123456789abcdef", maiusculas[] = "0123456789ABCDEF";
    const char* digitos = pMaiusculas ? maiusculas : minusculas;
    std::string texto;
    for (size_t i = 0; i < pTamanho; ++i) {
        texto += digitos[pBytes[i] >> 4];
        texto += digitos[pBytes[i] & 15];
    }
    return texto;
}

// Gives two lower-case digits per random byte: 6 bytes make a 12-character suffix for temporary
// names, 24 bytes make a 48-character token.
std::string Aleatorio(size_t pBytes)
{
    std::vector<unsigned char> bytes(pBytes);
    RAND_bytes(bytes.data(), static_cast<int>(bytes.size()));
    return Hex(bytes.data(), bytes.size(), false);
}

// Used to compare MD5 texts and JSON keys without regard to case. The lambda takes an unsigned
// char because toupper is undefined for negative values, which a plain char above 0x7F may be.
std::string Maiusculas(std::string pTexto)
{
    std::transform(pTexto.begin(), pTexto.end(), pTexto.begin(), [](unsigned char c) { return std::toupper(c); });
    return pTexto;
}

// MD5 fed piece by piece; the result in 32 upper-case hexadecimal digits.
class TMD5 {
public:
    // The digest is ready to be fed as soon as the object exists. When nothing is fed, Final gives
    // the MD5 of zero bytes.
    TMD5() : vContexto(EVP_MD_CTX_new()) { EVP_DigestInit_ex(vContexto, EVP_md5(), nullptr); }
    ~TMD5() { EVP_MD_CTX_free(vContexto); }
    // The object owns its OpenSSL context; a copy would make two destructors free the same one.
    TMD5(const TMD5&) = delete;
    TMD5& operator=(const TMD5&) = delete;
    void Atualiza(const char* pDados, size_t pTamanho) { EVP_DigestUpdate(vContexto, pDados, pTamanho); }
    // Ends the digest, so nothing may be fed afterwards: the context is not started again. The 16
    // bytes of an MD5 become 32 digits.
    std::string Final()
    {
        unsigned char resumo[EVP_MAX_MD_SIZE];
        unsigned int tamanho = 0;
        EVP_DigestFinal_ex(vContexto, resumo, &tamanho);
        return Hex(resumo, tamanho, true);
    }

private:
    EVP_MD_CTX* vContexto;
};

// Reads the file in blocks of 1 MiB, so its size does not matter for memory. An empty result means
// that the file could not be opened; an empty file still gives the 32 digits of the MD5 of no
// bytes.
std::string MD5Arquivo(const fs::path& pArquivo)
{
    std::ifstream entrada(pArquivo, std::ios::binary);
    if (!entrada)
        return {};
    TMD5 md5;
    std::vector<char> bloco(1 << 20);
    // The last read is usually short and fails at the end of the file, though it did deliver
    // bytes; gcount keeps that tail. For 1.5 MiB the first read gives 1 MiB, the second fails with
    // 524288 bytes that are still fed, and the third gives 0 and ends the loop.
    while (entrada.read(bloco.data(), static_cast<std::streamsize>(bloco.size())) || entrada.gcount() > 0)
        md5.Atualiza(bloco.data(), static_cast<size_t>(entrada.gcount()));
    return md5.Final();
}

// Decodes the credentials of a Basic header. Text whose length is not a multiple of 4, or which
// OpenSSL refuses, gives an empty string, which cannot equal the "client:secret" text it is
// compared with, since that holds at least the colon.
std::string Base64(const std::string& pTexto)
{
    if (pTexto.empty() || pTexto.size() % 4 != 0)
        return {};
    std::string bytes(pTexto.size() / 4 * 3, '\0');
    int tamanho = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                  reinterpret_cast<const unsigned char*>(pTexto.data()), static_cast<int>(pTexto.size()));
    if (tamanho < 0)
        return {};
    // EVP_DecodeBlock counts the padding as decoded zero bytes, so each "=" at the end takes one
    // off. "YQ==" decodes to 3 bytes, loses 2 and leaves the single byte "a".
    for (auto c = pTexto.rbegin(); c != pTexto.rend() && *c == '='; ++c)
        --tamanho;
    bytes.resize(static_cast<size_t>(tamanho));
    return bytes;
}

// File names that come from outside stay inside the company's folder; a leading dot is kept
// for our own temporary names.
bool NomeArquivoValido(const std::string& pNome)
{
    // The ban on ".." holds anywhere in the name, so "a..b" is refused too. Control bytes below
    // 0x20 are refused, while bytes from 0x80 up pass, which lets accented UTF-8 names through.
    return !pNome.empty() && pNome.front() != '.' && pNome.find('/') == std::string::npos
        && pNome.find('\\') == std::string::npos && pNome.find("..") == std::string::npos
        && std::none_of(pNome.begin(), pNome.end(), [](unsigned char c) { return c < 0x20; });
}

// The folder of a company: the letters and digits of its CNPJ.
std::string PastaCnpj(const std::string& pCnpj)
{
    // "12.345.678/0001-90" and "12345678000190" give the same folder, "12345678000190". Accounts,
    // in contrast, are looked up by the exact text of the CNPJ.
    std::string pasta;
    for (const unsigned char c : pCnpj)
        if (std::isalnum(c))
            pasta += static_cast<char>(c);
    return pasta;
}

// The server takes its routes as regular expressions, so the literal prefix must be escaped before
// a pattern is appended: "/v1.0" becomes "/v1\.0" and no longer matches "/v1x0".
std::string EscapaRegex(const std::string& pTexto)
{
    std::string escapado;
    for (const char c : pTexto) {
        if (std::strchr(".^$|()[]{}*+?\\", c))
            escapado += '\\';
        escapado += c;
    }
    return escapado;
}

// A member that is missing or is not a JSON boolean, such as 1 or "true", gives pPadrao, and so
// does a pObjeto that is not an object.
bool Logico(const Json& pObjeto, const char* pChave, bool pPadrao)
{
    const auto membro = pObjeto.is_object() ? pObjeto.find(pChave) : pObjeto.end();
    return membro != pObjeto.end() && membro->is_boolean() ? membro->get<bool>() : pPadrao;
}

// Gives a copy of the member, of whatever kind it is, or null when there is none. Callers can pass
// the result straight to Normaliza, which answers a value that is not an object with the plain
// model.
Json Objeto(const Json& pObjeto, const char* pChave)
{
    const auto membro = pObjeto.is_object() ? pObjeto.find(pChave) : pObjeto.end();
    return membro != pObjeto.end() ? *membro : Json();
}

// The members of a protocol object in its order, read from the received one without regard to
// the case of the keys; members missing or of another kind keep the model's value.
Json Normaliza(const Json& pRecebido, const Json& pModelo)
{
    // Starting from the model guarantees that each of its members is present, so later code can
    // index them unchecked. Received members that the model lacks are dropped.
    Json objeto = pModelo;
    if (!pRecebido.is_object())
        return objeto;
    for (auto& [chave, valor] : objeto.items())
        for (const auto& [recebida, recebido] : pRecebido.items())
            if (Maiusculas(recebida) == Maiusculas(chave)) {
                // Numbers may differ in kind, since the model's 0 is an integer and the received
                // value may be unsigned or fractional; a null in the model accepts anything. With
                // ModeloBackup, {"UNIQUEID":"A1","id":"7"} gives uniqueID "A1" and leaves id at 0,
                // because a string is no number.
                if ((valor.is_number() && recebido.is_number()) || valor.type() == recebido.type() || valor.is_null())
                    valor = recebido;
                // The first key that matches decides, even when its value was refused for its
                // kind.
                break;
            }
    return objeto;
}

// The default values also fix the kinds that Normaliza accepts, so changing "" to 0 here would
// make it refuse strings for that member. The id is a placeholder: the registering code replaces
// it with ProximoId.
const Json& ModeloBackup()
{
    static const Json modelo = {{"id", 0},          {"data", ""},           {"descricao", ""}, {"uniqueID", ""},
                                {"nomeArquivo", ""}, {"senhaCripto", ""},    {"status", ""},    {"tamanhoArquivo", 0},
                                {"md5", ""},         {"tipoBackup", ""},     {"dataAgendado", ""}};
    return modelo;
}

// Shapes the company sent to /api/cadastrarEmpresa, the one that ControleConta makes up, and the
// "empresa" inside a scheduled backup.
const Json& ModeloEmpresa()
{
    static const Json modelo = {{"ativo", false},    {"bairro", ""},      {"cep", ""},      {"cidade", ""},
                                {"cnpj", ""},        {"codigoClienteSac", 0}, {"codigoIbge", ""}, {"complemento", ""},
                                {"csc", ""},         {"endereco", ""},    {"estado", ""},   {"idToken", ""},
                                {"nomeFantasia", ""}, {"numero", ""},     {"razaoSocial", ""}, {"telefone", ""},
                                {"diretorio", ""}};
    return modelo;
}

// The id 0 of the model stands for an account without a plan: /api/planos/buscaPorCnpj then
// answers 204.
const Json& ModeloPlano()
{
    static const Json modelo = {{"ativo", false}, {"codigoSac", 0}, {"descricao", ""}, {"id", 0}, {"tamanho", 0}};
    return modelo;
}

// The id is given by the simulator when the log is registered, whatever the client sent.
const Json& ModeloLog()
{
    static const Json modelo = {{"id", 0},          {"data", ""},        {"tipo", ""},
                                {"uniqueID", ""},   {"observacao", ""},  {"versao", ""}};
    return modelo;
}

// The null of "empresa" would let a value of any kind through Normaliza, so the route overwrites
// that member with a company normalized on its own.
const Json& ModeloBackupCadastrado()
{
    static const Json modelo = {{"empresa", nullptr}, {"id", 0},          {"uniqueID", ""},
                                {"ativo", true},      {"dataAgendado", ""}, {"dataProximoBackup", ""}};
    return modelo;
}

// "dadosValidos" stays true in refusals as well; the outcome is carried by "sucesso" and the
// messages.
Json Validacao(bool pSucesso, const std::vector<std::string>& pMensagens = {})
{
    return {{"dadosValidos", true}, {"mensagens", pMensagens}, {"sucesso", pSucesso}};
}

// TBaseResponse; with pObjeto also "retornoObjeto" (TBaseResponseBackup, TBaseResponseRestore).
Json Resposta(bool pSucesso, const std::vector<std::string>& pMensagens = {}, const Json& pStatus = nullptr,
              const std::optional<Json>& pObjeto = std::nullopt)
{
    // Refusals built here normally travel with HTTP status 200, so a client has to read "sucesso"
    // to learn the outcome.
    Json corpo = {{"retornoStatus", pStatus}, {"retornoValidacao", Validacao(pSucesso, pMensagens)}};
    // An absent pObjeto leaves "retornoObjeto" out, while a Json() passed in writes it as null.
    // The restore and backup routes use the null form in their refusals.
    if (pObjeto)
        corpo["retornoObjeto"] = *pObjeto;
    return corpo;
}

// The error shape of OAuth answers, used for the other HTTP errors too. The description is left
// out when there is none.
Json Erro(const std::string& pErro, const std::string& pDescricao = {})
{
    Json corpo = {{"error", pErro}};
    if (!pDescricao.empty())
        corpo["error_description"] = pDescricao;
    return corpo;
}

// Writes on one line. Invalid UTF-8, which may arrive in file names, is replaced by a substitute
// character; the library's strict default would throw in the middle of an answer or of a save.
std::string Serializa(const Json& pJson)
{
    return pJson.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// What a handler returns while the state is locked. Handlers do not touch the HTTP answer
// themselves: Api and Controle run the slow part, if there is one, and then write the final
// result.
struct TResultado {
    int Status = 200;
    std::optional<Json> Corpo; // none: no body
    // Slow work (MD5 of big files, joins) done with the state unlocked; its result replaces this one.
    std::function<TResultado()> ForaDaTrava;
};

// Shorthand for a finished answer, with no slow part left to run.
TResultado Com(int pStatus, const Json& pCorpo)
{
    return {pStatus, pCorpo, {}};
}

// Holds the state and serves it to the server's worker threads. A request locks vTrava, takes a
// queued fault if one is due and works on vEstado; hashing, joining and reading bodies happen with
// the lock released, so other requests go on meanwhile. Protocol requests end in Diario and
// control requests pass through Controle, and both save vEstado to disk. A join may outlive the
// request that began it, so Para has to be called before the object is destroyed.
class TSimulador {
public:
    explicit TSimulador(const TOpcoes& pOpcoes);
    // To be called before the server listens. The handlers keep a pointer to this object, which
    // therefore has to live as long as requests are served.
    void Registra(httplib::Server& pServidor);
    // Ends the joins in progress (their results are dropped) and waits for them.
    void Para();

private:
    using TTratador = std::function<TResultado(const httplib::Request&, const Json& pCorpo, const Json& pConta)>;

    // pPadrao is a regular expression matched after the prefix, whose first group, if it has one,
    // is the CNPJ. pRota is the plain name under which faults and the journal know the route.
    void Api(httplib::Server& pServidor, bool pPost, const std::string& pPadrao, const std::string& pRota, TTratador pTratador);
    void Controle(httplib::Server& pServidor, bool pPost, const std::string& pCaminho,
                  std::function<TResultado(const Json& pCorpo)> pTratador);
    void Token(const httplib::Request& pPedido, httplib::Response& pResposta);
    // Takes a reader instead of a finished body, so a big file goes to disk piece by piece and is
    // not held in memory.
    void Upload(const httplib::Request& pPedido, httplib::Response& pResposta, const httplib::ContentReader& pLeitor,
                bool pParte);
    void Download(const httplib::Request& pPedido, httplib::Response& pResposta);

    TResultado ConsultarStatus(const Json& pConta);
    TResultado ArquivoExiste(const Json& pCorpo, const Json& pConta);
    TResultado Juncao(const Json& pCorpo, const Json& pConta);
    TResultado ExcluiArquivo(const Json& pCorpo, const Json& pConta);
    TResultado RegistrarBackup(const Json& pCorpo, const Json& pConta);
    TResultado RegistrarRestore(const Json& pCorpo, const Json& pConta);
    TResultado ConfirmaRestore(const Json& pCorpo, const Json& pConta);
    TResultado ControleConta(const Json& pCorpo);
    TResultado ControleBackup(const Json& pCorpo);
    TResultado ControleFalha(const Json& pCorpo);
    TResultado ControleArquivo(const Json& pCorpo);
    TResultado ControleEstado();
    TResultado ControleLimpa();

    // Joins the parts nome.001, nome.002, ... into nome.zarv; true when it has the MD5 expected.
    bool Junta(const std::string& pCnpj, const std::string& pNome, const std::string& pMD5, unsigned pGeracao);

    // With the state locked:
    Json* Conta(const std::string& pCnpj);
    Json* ContaDoUsuario(const std::string& pUsuario);
    // Empty when the request has no bearer token, or one that is unknown or expired.
    std::string UsuarioDoToken(const httplib::Request& pPedido);
    // As TFilaFalhas::Toma; a delay is served here (the lock released meanwhile) and gives no fault.
    std::optional<TFalha> TomaFalhaOuAtrasa(const std::string& pRota, std::unique_lock<std::mutex>& pTrava);
    // Holds a request pMs ms, the lock released meanwhile; the simulator's stop ends the wait.
    void Segura(std::unique_lock<std::mutex>& pTrava, int pMs);
    fs::path Pasta(const std::string& pCnpj) const { return vOpcoes.Dados / "empresas" / PastaCnpj(pCnpj); }
    Json& Backups(const std::string& pCnpj);
    int ProximoId(const char* pContador);
    void Diario(const httplib::Request& pPedido, const std::string& pRota, const std::string& pUsuario,
                const Json& pCorpo, int pStatus, const std::string& pFalha = {});
    void Salva();

    // Unlocked (own lock): the MD5 of a file, kept while its size and time stay.
    std::string MD5(const fs::path& pArquivo);
    void MemorizaMD5(const fs::path& pArquivo, const std::string& pMD5);

    // The path must begin with the prefix, because it is cut by length alone; the error handler
    // checks this before it journals an unknown route.
    std::string Caminho(const httplib::Request& pPedido) const { return pPedido.path.substr(vOpcoes.Prefixo.size()); }

    // Constant after construction, so threads read it without the lock.
    const TOpcoes vOpcoes;
    // Guards vEstado and the other members below up to vTravaMD5. It is not recursive: a
    // ForaDaTrava that locks it again works because Api and Controle released it first.
    std::mutex vTrava;
    // Shared by held requests, waiting joins and Para. Each of them checks its own condition again
    // after waking, so notify_all is used throughout.
    std::condition_variable vMudou;
    // The part of the state that Salva writes to estado.json. The queued faults, the join marks
    // and the configured delays live in memory and do not survive a restart.
    Json vEstado;
    TFilaFalhas vFalhas;
    std::set<std::string> vJuncoes;       // cnpj + "/" + file being joined
    std::set<std::string> vJuncoesFalhas; // joins whose result had another MD5
    unsigned vGeracao = 0;                // raised by /controle/limpa: joins of before are dropped
    // Counts joins until their last step, including those that ControleLimpa dropped from
    // vJuncoes, so Para cannot use the size of that set instead.
    int vJuncoesAtivas = 0;
    // Set by Para and not lowered again: later waits end at once and later joins are dropped.
    bool vParando = false;
    int vAtrasoJuncaoMs = 0;
    int vValidadeToken;

    // Separate from vTrava so that a cache lookup does not wait for the state. Where both are
    // held, vTrava was taken first; the code that holds this one does not take vTrava, and that
    // order must stay to avoid a deadlock.
    std::mutex vTravaMD5;
    // By path: size, modification time and MD5. An entry counts while the first two still equal
    // those of the file.
    std::map<std::string, std::tuple<uintmax_t, fs::file_time_type, std::string>> vMD5s;
};

TSimulador::TSimulador(const TOpcoes& pOpcoes) : vOpcoes(pOpcoes), vValidadeToken(pOpcoes.ValidadeToken)
{
    // Creates DIR as well, so the first Salva finds a folder to write in.
    fs::create_directories(vOpcoes.Dados / "empresas");
    std::ifstream arquivo(vOpcoes.Dados / "estado.json");
    if (arquivo)
        vEstado = Json::parse(arquivo, nullptr, false);
    // A missing file leaves the value null, and a file that does not parse leaves it discarded,
    // since the parser was told not to throw. In both cases the simulator starts with an empty
    // state.
    if (!vEstado.is_object())
        vEstado = Json::object();
    // Indexing a missing key inserts a null, which is then replaced by an empty list. From here on
    // the code appends to these lists and walks them without checking their kind, also with a file
    // that lacks some of them.
    for (const char* lista : {"contas", "logs", "restauracoes", "backupsCadastrados", "diario", "excluidos"})
        if (!vEstado[lista].is_array())
            vEstado[lista] = Json::array();
    for (const char* mapa : {"backups", "tokens", "contadores"})
        if (!vEstado[mapa].is_object())
            vEstado[mapa] = Json::object();
}

// Called with vTrava held. The state goes to a temporary file that then replaces estado.json in
// one step, so a stop in the middle of writing leaves the earlier file whole.
void TSimulador::Salva()
{
    const fs::path destino = vOpcoes.Dados / "estado.json";
    // Kept in the same folder as the target because a rename cannot cross file systems.
    const fs::path temporario = vOpcoes.Dados / (".estado.json." + Aleatorio(6));
    {
        std::ofstream arquivo(temporario, std::ios::binary | std::ios::trunc);
        arquivo << Serializa(vEstado);
        // Also true when the file could not be opened. Returning here skips the rename, so an
        // incomplete file does not take the place of the last good state.
        if (!arquivo.flush()) {
            std::fprintf(stderr, "zarvcloud-simulador: não foi possível gravar %s\n", temporario.c_str());
            return;
        }
    }
    std::error_code erro;
    fs::rename(temporario, destino, erro);
    if (erro)
        std::fprintf(stderr, "zarvcloud-simulador: não foi possível gravar %s: %s\n", destino.c_str(), erro.message().c_str());
}

// The pointer leads into the list of accounts: adding or removing an account, or releasing vTrava,
// may leave it dangling.
Json* TSimulador::Conta(const std::string& pCnpj)
{
    for (Json& conta : vEstado["contas"])
        if (conta["cnpj"] == pCnpj)
            return &conta;
    return nullptr;
}

// At most one account can match, because ControleConta removes earlier accounts with the same user
// before it adds one.
Json* TSimulador::ContaDoUsuario(const std::string& pUsuario)
{
    for (Json& conta : vEstado["contas"])
        if (conta["usuario"] == pUsuario)
            return &conta;
    return nullptr;
}

Json& TSimulador::Backups(const std::string& pCnpj)
{
    // Creates the company's list on first use, so callers get a list even for a CNPJ without
    // backups. The reference leads into vEstado and holds only while vTrava is held.
    Json& backups = vEstado["backups"][pCnpj];
    if (!backups.is_array())
        backups = Json::array();
    return backups;
}

// The counters are separate by name and saved with the state, so numbering goes on after a restart
// and the id of a deleted backup is not given again. ControleLimpa starts them over.
int TSimulador::ProximoId(const char* pContador)
{
    Json& contador = vEstado["contadores"][pContador];
    // A counter not used before is null and gives 1; the next call finds 1 and gives 2.
    const int id = contador.is_number() ? contador.get<int>() + 1 : 1;
    contador = id;
    return id;
}

std::string TSimulador::UsuarioDoToken(const httplib::Request& pPedido)
{
    const std::string cabecalho = pPedido.get_header_value("Authorization");
    // rfind with position 0 tests for the prefix alone; its 7 characters are cut off below.
    if (cabecalho.rfind("Bearer ", 0) != 0)
        return {};
    const Json& tokens = vEstado["tokens"];
    const auto token = tokens.find(cabecalho.substr(7));
    if (token == tokens.end())
        return {};
    // Seconds since the epoch, the same unit in which Token stores "expira".
    const double agora = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A token ends at its expiry instant, since the comparison is strict. An expired one is
    // refused here but stays in the map until Token sweeps it.
    return agora < Numero(*token, "expira") ? Texto(*token, "usuario") : std::string();
}

std::optional<TFalha> TSimulador::TomaFalhaOuAtrasa(const std::string& pRota, std::unique_lock<std::mutex>& pTrava)
{
    // The fault is taken from the queue under the lock, so two requests arriving together cannot
    // both use up the same single fault.
    auto falha = vFalhas.Toma(pRota);
    if (!falha || falha->Acao != "atrasar")
        return falha;
    // Other requests change the state during this wait, so callers have to look up accounts after
    // this function, not before it.
    Segura(pTrava, falha->AtrasoMs);
    return std::nullopt;
}

void TSimulador::Segura(std::unique_lock<std::mutex>& pTrava, int pMs)
{
    // The condition keeps notifications meant for others, such as a changed configuration or a
    // finished join, from ending the wait early. If Para was already called, the wait returns at
    // once.
    vMudou.wait_for(pTrava, std::chrono::milliseconds(pMs), [this] { return vParando; });
}

void TSimulador::Diario(const httplib::Request& pPedido, const std::string& pRota, const std::string& pUsuario,
                        const Json& pCorpo, int pStatus, const std::string& pFalha)
{
    // Call with vTrava held. Saving here also puts on disk what the protocol handler has just
    // changed; those handlers do not save by themselves, so a route that skipped the journal would
    // lose its changes at a restart.
    Json registro = {{"metodo", pPedido.method}, {"rota", Caminho(pPedido)}, {"padrao", pRota},
                     {"usuarioToken", pUsuario}, {"corpo", pCorpo}, {"status", pStatus}};
    if (!pFalha.empty())
        registro["falha"] = pFalha;
    vEstado["diario"].push_back(std::move(registro));
    Salva();
}

// Runs without vTrava, since hashing a big file takes long. An empty result means that the file is
// missing or unreadable.
std::string TSimulador::MD5(const fs::path& pArquivo)
{
    std::error_code erro;
    // Size and time are read before the hashing. If the file changes while it is being read, the
    // entry carries the earlier time and a later lookup hashes the file again.
    const uintmax_t tamanho = fs::file_size(pArquivo, erro);
    const fs::file_time_type hora = fs::last_write_time(pArquivo, erro);
    if (erro)
        return {};
    {
        // Held for the lookup alone, so hashing one file does not block lookups of others. Two
        // requests may then hash the same file at once, and the later result overwrites the
        // earlier.
        std::lock_guard trava(vTravaMD5);
        const auto guardado = vMD5s.find(pArquivo.string());
        if (guardado != vMD5s.end() && std::get<0>(guardado->second) == tamanho && std::get<1>(guardado->second) == hora)
            return std::get<2>(guardado->second);
    }
    const std::string md5 = MD5Arquivo(pArquivo);
    if (!md5.empty()) {
        std::lock_guard trava(vTravaMD5);
        vMD5s[pArquivo.string()] = {tamanho, hora, md5};
    }
    return md5;
}

// Stores a digest computed while the bytes were being written, which spares reading the file
// again. It has to be called after the file got its final name, because the cache goes by path.
void TSimulador::MemorizaMD5(const fs::path& pArquivo, const std::string& pMD5)
{
    std::error_code erro;
    const uintmax_t tamanho = fs::file_size(pArquivo, erro);
    const fs::file_time_type hora = fs::last_write_time(pArquivo, erro);
    if (erro)
        return;
    std::lock_guard trava(vTravaMD5);
    vMD5s[pArquivo.string()] = {tamanho, hora, pMD5};
}

// A result without a body, as in the 204 answers, sets the status alone.
void Escreve(httplib::Response& pResposta, const TResultado& pResultado)
{
    pResposta.status = pResultado.Status;
    if (pResultado.Corpo)
        pResposta.set_content(Serializa(*pResultado.Corpo), kTipoJson);
}

// A fault's answer: its body as JSON when it is JSON, as HTML when it starts with "<" (a proxy's
// or a web server's error page), else as plain text.
void EscreveFalha(httplib::Response& pResposta, const TFalha& pFalha)
{
    // The JSON test comes first, so a body such as 12, which is valid JSON by itself, goes out as
    // JSON and not as plain text.
    pResposta.status = pFalha.Status;
    const char* tipo = Json::accept(pFalha.Corpo) ? kTipoJson
        : pFalha.Corpo.starts_with('<')          ? "text/html; charset=utf-8"
                                                 : "text/plain; charset=utf-8";
    pResposta.set_content(pFalha.Corpo, tipo);
}

void TSimulador::Api(httplib::Server& pServidor, bool pPost, const std::string& pPadrao, const std::string& pRota,
                     TTratador pTratador)
{
    // Captures copies of the name and the handler because the server runs this lambda long after
    // Api returned. Its steps are: fault, token, body, company, handler, slow work, answer,
    // journal.
    const auto atende = [this, pRota, pTratador](const httplib::Request& pPedido, httplib::Response& pResposta) {
        // An empty body counts as {}, so GET routes pass the object check below. A malformed one
        // becomes a discarded value instead of an exception and ends in 400.
        const Json corpo = pPedido.body.empty() ? Json::object() : Json::parse(pPedido.body, nullptr, false);
        // A body that is empty or not valid JSON is journaled as null.
        const Json corpoDiario = pPedido.body.empty() || corpo.is_discarded() ? Json() : corpo;
        std::unique_lock trava(vTrava);
        // Faults come before the token check, so a test can make a route fail even for a request
        // without a valid token. The journal then shows no user.
        if (const auto falha = TomaFalhaOuAtrasa(pRota, trava)) {
            if (falha->Acao == "status") {
                EscreveFalha(pResposta, *falha);
                Diario(pPedido, pRota, "", corpoDiario, falha->Status, falha->Acao);
            } else {
                // Journaled before the drop, so the entry is already there when the client sees
                // its connection end.
                Diario(pPedido, pRota, "", corpoDiario, 0, falha->Acao);
                trava.unlock();
                DerrubaConexao(pPedido);
            }
            return;
        }
        // Looked up after a possible delay: the token may have expired, or the account may have
        // been replaced, while the request was held.
        const std::string usuario = UsuarioDoToken(pPedido);
        const Json* conta = usuario.empty() ? nullptr : ContaDoUsuario(usuario);
        TResultado resultado;
        if (!conta)
            resultado = Com(401, Erro("invalid_token", "Token ausente, desconhecido ou expirado."));
        else if (!corpo.is_object())
            resultado = Com(400, Erro("invalid_request", "O corpo da requisição não é um objeto JSON."));
        else {
            // matches[0] is the whole path, so a size above 1 means that the pattern has a CNPJ
            // group. Without one the CNPJ comes from the body, directly or inside "empresa".
            std::string cnpj = pPedido.matches.size() > 1 ? pPedido.matches[1].str() : Texto(corpo, "cnpj");
            if (cnpj.empty())
                cnpj = Texto(Objeto(corpo, "empresa"), "cnpj");
            // A sign-up without a CNPJ is let through because its handler answers that case
            // itself, with 200 and "sucesso" false. Elsewhere an absent CNPJ gives 403 like a
            // foreign one.
            if (cnpj != Texto(*conta, "cnpj") && !(cnpj.empty() && pRota == "/api/cadastrarEmpresa"))
                resultado = Com(403, Erro("Token não pertence à empresa informada."));
            else
                resultado = pTratador(pPedido, corpo, Json(*conta));
        }
        // The lock is taken again after the slow part because Diario changes and saves the state.
        if (resultado.ForaDaTrava) {
            trava.unlock();
            resultado = resultado.ForaDaTrava();
            trava.lock();
        }
        Escreve(pResposta, resultado);
        Diario(pPedido, pRota, usuario, corpoDiario, resultado.Status);
    };
    // The prefix is literal text and gets escaped; pPadrao is already a regular expression and
    // must not be.
    const std::string padrao = EscapaRegex(vOpcoes.Prefixo) + pPadrao;
    if (pPost)
        pServidor.Post(padrao, atende);
    else
        pServidor.Get(padrao, atende);
}

void TSimulador::Controle(httplib::Server& pServidor, bool pPost, const std::string& pCaminho,
                          std::function<TResultado(const Json& pCorpo)> pTratador)
{
    // Control requests need no token, take no faults and are not journaled, so tests can use them
    // without disturbing what they observe.
    const auto atende = [this, pTratador](const httplib::Request& pPedido, httplib::Response& pResposta) {
        const Json corpo = pPedido.body.empty() ? Json::object() : Json::parse(pPedido.body, nullptr, false);
        if (!corpo.is_object()) {
            Escreve(pResposta, Com(400, Erro("O corpo deve ser um objeto JSON.")));
            return;
        }
        std::unique_lock trava(vTrava);
        TResultado resultado = pTratador(corpo);
        // Saves what the handler changed under the lock. A ForaDaTrava that changes the state runs
        // after this and has to save again, as those of ControleBackup and ControleArquivo do.
        Salva();
        if (resultado.ForaDaTrava) {
            trava.unlock();
            resultado = resultado.ForaDaTrava();
        }
        Escreve(pResposta, resultado);
    };
    if (pPost)
        pServidor.Post(pCaminho, atende);
    else
        pServidor.Get(pCaminho, atende);
}

void TSimulador::Registra(httplib::Server& pServidor)
{
    const std::string prefixo = EscapaRegex(vOpcoes.Prefixo);
    pServidor.Post(prefixo + EscapaRegex(kRotaToken),
                   [this](const httplib::Request& pPedido, httplib::Response& pResposta) { Token(pPedido, pResposta); });

    Api(pServidor, true, "/api/consultarStatus", "/api/consultarStatus",
        [this](const httplib::Request&, const Json&, const Json& pConta) { return ConsultarStatus(pConta); });
    Api(pServidor, false, "/api/empresas/cnpj/([^/]+)", "/api/empresas/cnpj",
        [](const httplib::Request&, const Json&, const Json& pConta) {
            // An account whose company is not registered yet is valid but has nothing to show: 204
            // without a body.
            return pConta["empresa"].is_object() ? Com(200, pConta["empresa"]) : TResultado{204, std::nullopt, {}};
        });
    Api(pServidor, true, "/api/cadastrarEmpresa", "/api/cadastrarEmpresa",
        [this](const httplib::Request&, const Json& pCorpo, const Json& pConta) {
            const std::string cnpj = Texto(pCorpo, "cnpj");
            if (cnpj.empty())
                return Com(200, Resposta(false, {"CNPJ não informado."}));
            if (pConta["empresa"].is_object())
                return Com(200, Resposta(false, {"Empresa já cadastrada."}));
            // Conta cannot give null here: Api found that this CNPJ is the one of the token's
            // account, and the lock has been held since. pConta is a copy, so the change has to be
            // made on the stored account.
            Json& conta = *Conta(cnpj);
            conta["empresa"] = Normaliza(pCorpo, ModeloEmpresa());
            conta["cadastrada"] = true;
            return Com(200, Resposta(true));
        });
    Api(pServidor, false, "/api/planos/buscaPorCnpj/([^/]+)", "/api/planos/buscaPorCnpj",
        [](const httplib::Request&, const Json&, const Json& pConta) {
            // Normaliza leaves the id at 0 when the account was created without a plan.
            return Numero(pConta["plano"], "id") != 0 ? Com(200, pConta["plano"]) : TResultado{204, std::nullopt, {}};
        });
    Api(pServidor, true, "/api/arquivoExiste", "/api/arquivoExiste",
        [this](const httplib::Request&, const Json& pCorpo, const Json& pConta) { return ArquivoExiste(pCorpo, pConta); });
    Api(pServidor, true, "/api/upload/joint", "/api/upload/joint",
        [this](const httplib::Request&, const Json& pCorpo, const Json& pConta) { return Juncao(pCorpo, pConta); });
    Api(pServidor, true, "/api/excluiArquivo", "/api/excluiArquivo",
        [this](const httplib::Request&, const Json& pCorpo, const Json& pConta) { return ExcluiArquivo(pCorpo, pConta); });
    Api(pServidor, true, "/api/listaBackups", "/api/listaBackups",
        [this](const httplib::Request&, const Json& pCorpo, const Json& pConta) {
            // An empty or absent "uniqueid" lists the backups of the whole company; otherwise the
            // text must equal the backup's uniqueID, including its case.
            const std::string plano = Texto(pCorpo, "uniqueid");
            Json lista = Json::array();
            for (const Json& backup : Backups(Texto(pConta, "cnpj")))
                if (plano.empty() || backup["uniqueID"] == plano)
                    lista.push_back(backup);
            return Com(200, Json{{"backups", lista}});
        });
    Api(pServidor, true, "/api/registrarBackup", "/api/registrarBackup",
        [this](const httplib::Request&, const Json& pCorpo, const Json& pConta) { return RegistrarBackup(pCorpo, pConta); });
    Api(pServidor, true, "/api/registrarLog", "/api/registrarLog",
        [this](const httplib::Request&, const Json& pCorpo, const Json& pConta) {
            Json log = Normaliza(Objeto(pCorpo, "log"), ModeloLog());
            // Replaces whatever id the client sent.
            log["id"] = ProximoId("log");
            vEstado["logs"].push_back({{"cnpj", pConta["cnpj"]}, {"log", log}});
            // Json() makes "retornoObjeto" appear as null.
            return Com(200, Resposta(true, {}, nullptr, Json()));
        });
    Api(pServidor, true, "/api/registrarRestore", "/api/registrarRestore",
        [this](const httplib::Request&, const Json& pCorpo, const Json& pConta) { return RegistrarRestore(pCorpo, pConta); });
    Api(pServidor, true, "/api/confirmaRestore", "/api/confirmaRestore",
        [this](const httplib::Request&, const Json& pCorpo, const Json& pConta) { return ConfirmaRestore(pCorpo, pConta); });
    Api(pServidor, true, "/api/atualizarBackupCadastrado", "/api/atualizarBackupCadastrado",
        [this](const httplib::Request&, const Json& pCorpo, const Json&) {
            Json cadastrado = Normaliza(pCorpo, ModeloBackupCadastrado());
            cadastrado["empresa"] = Normaliza(Objeto(pCorpo, "empresa"), ModeloEmpresa());
            Json& lista = vEstado["backupsCadastrados"];
            // The earlier entry with this uniqueID goes before the new one is added, so sending
            // the same schedule again updates it instead of adding a second.
            lista.erase(std::remove_if(lista.begin(), lista.end(),
                                       [&](const Json& pItem) { return pItem["uniqueID"] == cadastrado["uniqueID"]; }),
                        lista.end());
            lista.push_back(cadastrado);
            return Com(200, Resposta(true));
        });

    const std::string conexao = "/api/upload/verifica_conexao";
    // Registered outside Api because this check answers without a token. Faults and the journal
    // work here as they do there.
    pServidor.Get(prefixo + conexao, [this, conexao](const httplib::Request& pPedido, httplib::Response& pResposta) {
        const std::string& rota = conexao;
        std::unique_lock trava(vTrava);
        if (const auto falha = TomaFalhaOuAtrasa(rota, trava)) {
            Diario(pPedido, rota, "", nullptr, falha->Acao == "status" ? falha->Status : 0, falha->Acao);
            if (falha->Acao == "status")
                return EscreveFalha(pResposta, *falha);
            trava.unlock();
            return DerrubaConexao(pPedido);
        }
        pResposta.set_content("OK", "text/plain; charset=utf-8");
        Diario(pPedido, rota, "", nullptr, 200);
    });
    // The content readers are matched before the other POST routes: "joint" is not a CNPJ.
    pServidor.Post(prefixo + "/api/upload/(?!joint$)([^/]+)",
                   [this](const httplib::Request& pPedido, httplib::Response& pResposta, const httplib::ContentReader& pLeitor) {
                       Upload(pPedido, pResposta, pLeitor, false);
                   });
    // A group does not cross a slash and a pattern has to match the whole path, so the route for
    // whole uploads does not catch paths ending in "/partial".
    pServidor.Post(prefixo + "/api/upload/([^/]+)/partial",
                   [this](const httplib::Request& pPedido, httplib::Response& pResposta, const httplib::ContentReader& pLeitor) {
                       Upload(pPedido, pResposta, pLeitor, true);
                   });
    // The first group is the CNPJ and the second the file name, in the order Download reads them.
    pServidor.Get(prefixo + "/api/upload/([^/]+)/([^/]+)",
                  [this](const httplib::Request& pPedido, httplib::Response& pResposta) { Download(pPedido, pResposta); });

    Controle(pServidor, true, "/controle/conta", [this](const Json& pCorpo) { return ControleConta(pCorpo); });
    Controle(pServidor, true, "/controle/backup", [this](const Json& pCorpo) { return ControleBackup(pCorpo); });
    Controle(pServidor, true, "/controle/falha", [this](const Json& pCorpo) { return ControleFalha(pCorpo); });
    Controle(pServidor, true, "/controle/arquivo", [this](const Json& pCorpo) { return ControleArquivo(pCorpo); });
    Controle(pServidor, true, "/controle/config", [this](const Json& pCorpo) {
        // A member left out keeps its present value, so each setting can be changed on its own.
        vAtrasoJuncaoMs = static_cast<int>(Numero(pCorpo, "atrasoJuncaoMs", vAtrasoJuncaoMs));
        vValidadeToken = static_cast<int>(Numero(pCorpo, "validadeToken", vValidadeToken));
        // Wakes the joins that are waiting, so they work out their end again with the new delay.
        vMudou.notify_all();
        return Com(200, Json{{"atrasoJuncaoMs", vAtrasoJuncaoMs}, {"validadeToken", vValidadeToken}});
    });
    Controle(pServidor, false, "/controle/estado", [this](const Json&) { return ControleEstado(); });
    Controle(pServidor, true, "/controle/limpa", [this](const Json&) { return ControleLimpa(); });

    // Everything else: 404, journaled when it is under the prefix.
    pServidor.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request& pPedido,
                                                                            httplib::Response& pResposta) {
        // Answers that a handler already gave a body, and errors other than 404, stay as they are.
        if (pResposta.status != 404 || !pResposta.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        pResposta.set_content(Serializa(Erro("Rota não encontrada.")), kTipoJson);
        // Paths outside the prefix cannot be journaled, since Diario cuts the prefix off the path.
        if (pPedido.path.rfind(vOpcoes.Prefixo + "/", 0) == 0) {
            std::lock_guard trava(vTrava);
            Diario(pPedido, "", "", nullptr, 404);
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
}

void TSimulador::Token(const httplib::Request& pPedido, httplib::Response& pResposta)
{
    std::unique_lock trava(vTrava);
    if (const auto falha = TomaFalhaOuAtrasa(kRotaToken, trava)) {
        Diario(pPedido, kRotaToken, "", nullptr, falha->Acao == "status" ? falha->Status : 0, falha->Acao);
        if (falha->Acao == "status")
            return EscreveFalha(pResposta, *falha);
        trava.unlock();
        return DerrubaConexao(pPedido);
    }
    const std::string basico = pPedido.get_header_value("Authorization");
    // Looked up after the fault step, which may have released the lock. The pointer stays good
    // below because the list of accounts is not changed here.
    const Json* conta = ContaDoUsuario(pPedido.get_param_value("username"));
    TResultado resultado;
    // The client is checked before the grant type, and the user last. The client id has to arrive
    // twice: in the Basic header and in the form field "client".
    if (basico.rfind("Basic ", 0) != 0 || Base64(basico.substr(6)) != vOpcoes.Cliente + ":" + vOpcoes.Segredo
        || pPedido.get_param_value("client") != vOpcoes.Cliente)
        resultado = Com(401, Erro("invalid_client", "Credenciais do cliente inválidas."));
    else if (pPedido.get_param_value("grant_type") != "password")
        resultado = Com(400, Erro("unsupported_grant_type", "Tipo de concessão não suportado."));
    else if (!conta || Texto(*conta, "senha") != pPedido.get_param_value("password"))
        resultado = Com(401, Erro("invalid_grant", "Usuário ou senha inválidos."));
    else {
        const double agora = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        Json& tokens = vEstado["tokens"];
        // Each new token sweeps out the expired ones, so the saved map does not grow without end.
        // erase gives the next position, which the loop continues from.
        for (auto token = tokens.begin(); token != tokens.end();)
            token = Numero(*token, "expira") <= agora ? tokens.erase(token) : std::next(token);
        const std::string token = Aleatorio(24);
        // The expiry is fixed at this moment: a token issued at second 1000 with 3600 is accepted
        // until just before 4600, and a validity configured later affects new tokens alone. The
        // token stores the user, not the account, so it goes on working when the account is
        // replaced under the same user.
        tokens[token] = {{"usuario", (*conta)["usuario"]}, {"expira", agora + vValidadeToken}};
        resultado = Com(200, Json{{"access_token", token}, {"expires_in", vValidadeToken}, {"jti", Aleatorio(16)}});
    }
    Escreve(pResposta, resultado);
    Diario(pPedido, kRotaToken, "", nullptr, resultado.Status); // the form carries the password: not journaled
}

TResultado TSimulador::ConsultarStatus(const Json& pConta)
{
    // A refusal leaves "retornoStatus" null, so an unregistered company gets no figures.
    if (!pConta["empresa"].is_object())
        return Com(200, Resposta(false, {"Empresa não cadastrada."}));
    const std::string cnpj = Texto(pConta, "cnpj");
    const Json& backups = Backups(cnpj);
    double bytes = 0;
    std::string ultimo;
    for (const Json& backup : backups) {
        // A fresh error code for each backup: one missing file is left out of the sum and does not
        // affect the next. Two backups with the same file name count that file twice.
        std::error_code erro;
        const std::string nome = Texto(backup, "nomeArquivo");
        const uintmax_t tamanho = NomeArquivoValido(nome) ? fs::file_size(Pasta(cnpj) / nome, erro) : 0;
        if (!erro)
            bytes += static_cast<double>(tamanho);
        // Compares dates as text, which yields the latest one when they are written with the year
        // first and in fixed width.
        ultimo = std::max(ultimo, Texto(backup, "data"));
    }
    // 1048576 bytes make one MiB: files of 5242880 bytes and an espacoExtraMiB of 10 give 5 + 10 =
    // 15.
    const Json status = {{"dataUltimoBackup", ultimo},
                         {"espacoUtilizado", bytes / 1048576.0 + Numero(pConta, "espacoExtraMiB")},
                         {"plano", pConta["plano"]},
                         {"quantidadeBackups", backups.size()},
                         {"emailSuporte", pConta["emailSuporte"]},
                         {"emailRespCliente", pConta["emailRespCliente"]},
                         {"usuarioUpload", pConta["usuarioUpload"]},
                         {"senhaUpload", pConta["senhaUpload"]}};
    return Com(200, Resposta(true, {}, status));
}

TResultado TSimulador::ArquivoExiste(const Json& pCorpo, const Json& pConta)
{
    const std::string cnpj = Texto(pConta, "cnpj"), nome = Texto(pCorpo, "nomeArquivo");
    if (!NomeArquivoValido(nome))
        return Com(200, Resposta(false, {"Nome de arquivo inválido."}));
    const std::string chave = cnpj + "/" + nome;
    // Checked before the file itself, because while a join runs its result is not there yet, or an
    // older file still has the name. The client gets "MERGE" and can ask again.
    if (vJuncoes.count(chave))
        return Com(200, Resposta(false, {"Arquivo em unificação. MERGE."}));
    const fs::path arquivo = Pasta(cnpj) / nome;
    if (!fs::is_regular_file(arquivo))
        return Com(200, Resposta(false, {vJuncoesFalhas.count(chave) ? "Falha na unificação: MD5 divergente."
                                                                     : "Arquivo não encontrado no servidor."}));
    const std::string esperado = Maiusculas(Texto(pCorpo, "md5"));
    TResultado resultado;
    // Captures copies, since it runs after the lock was released. The file may be deleted by then,
    // which the empty MD5 below reports as not found.
    resultado.ForaDaTrava = [this, arquivo, esperado] {
        const std::string md5 = MD5(arquivo);
        if (md5.empty())
            return Com(200, Resposta(false, {"Arquivo não encontrado no servidor."}));
        return Com(200, md5 == esperado ? Resposta(true) : Resposta(false, {"MD5 divergente."}));
    };
    return resultado;
}

TResultado TSimulador::Juncao(const Json& pCorpo, const Json& pConta)
{
    // "nomeArquivo" comes here without ".zarv": for "b1" the parts are b1.001, b1.002 and so on,
    // and the result is b1.zarv.
    const std::string cnpj = Texto(pConta, "cnpj"), nome = Texto(pCorpo, "nomeArquivo");
    if (!NomeArquivoValido(nome) || !NomeArquivoValido(nome + ".zarv"))
        return Com(200, Resposta(false, {"Nome de arquivo inválido."}));
    const std::string chave = cnpj + "/" + nome + ".zarv";
    if (vJuncoes.count(chave))
        return Com(200, Resposta(false, {"Arquivo em unificação. MERGE."}));
    // Only the first part is required; Junta finds the others, and a missing one shows up as a
    // different MD5.
    if (!fs::is_regular_file(Pasta(cnpj) / (nome + ".001")))
        return Com(200, Resposta(false, {"Partes não encontradas."}));
    // Marked before the lock is released, so a second request for the same file is turned away and
    // arquivoExiste already reports the join.
    vJuncoes.insert(chave);
    // A new attempt clears the earlier failure, so that arquivoExiste does not report an outdated
    // result.
    vJuncoesFalhas.erase(chave);
    // Raised here and not inside the thread: otherwise Para could see zero and return between the
    // thread's creation and its start.
    ++vJuncoesAtivas;
    const std::string md5 = Maiusculas(Texto(pCorpo, "md5"));
    const unsigned geracao = vGeracao;
    // With "thread" true the answer comes at once and the client follows the join through
    // arquivoExiste. Without it, the request itself waits for the join and carries the result.
    if (Logico(pCorpo, "thread", false)) {
        // The thread may be detached because Para waits for vJuncoesAtivas to reach zero before
        // the object goes away.
        std::thread([this, cnpj, nome, md5, geracao] { Junta(cnpj, nome, md5, geracao); }).detach();
        return Com(200, Resposta(true));
    }
    TResultado resultado;
    resultado.ForaDaTrava = [this, cnpj, nome, md5, geracao] {
        return Com(200, Junta(cnpj, nome, md5, geracao) ? Resposta(true)
                                                        : Resposta(false, {"Falha na unificação: MD5 divergente."}));
    };
    return resultado;
}

bool TSimulador::Junta(const std::string& pCnpj, const std::string& pNome, const std::string& pMD5, unsigned pGeracao)
{
    // The minimum duration counts from here, so the time spent copying is part of the delay.
    const auto inicio = std::chrono::steady_clock::now();
    const fs::path pasta = Pasta(pCnpj);
    const fs::path destino = pasta / (pNome + ".zarv");
    // In the destination's folder, so the rename stays within one file system. The leading dot
    // keeps it out of ControleEstado's list and out of reach for clients.
    const fs::path temporario = pasta / ("." + pNome + ".zarv." + Aleatorio(6) + ".juncao");
    std::vector<fs::path> partes;
    TMD5 md5;
    bool gravou = false;
    {
        std::ofstream saida(temporario, std::ios::binary | std::ios::trunc);
        std::vector<char> bloco(1 << 20);
        // Three digits allow parts 001 to 999. The first number without a file ends the loop: with
        // .001, .002 and .004 present, two parts are joined and the MD5 shows the gap.
        for (int parte = 1; saida && parte <= 999; ++parte) {
            char sufixo[16];
            std::snprintf(sufixo, sizeof sufixo, ".%03d", parte);
            std::ifstream entrada(pasta / (pNome + sufixo), std::ios::binary);
            if (!entrada)
                break;
            // Remembers exactly the parts that were read, so that a successful join removes those
            // and no others.
            partes.push_back(pasta / (pNome + sufixo));
            while (entrada.read(bloco.data(), static_cast<std::streamsize>(bloco.size())) || entrada.gcount() > 0) {
                // The digest is taken in the same pass as the copy, so the result is not read a
                // second time.
                md5.Atualiza(bloco.data(), static_cast<size_t>(entrada.gcount()));
                saida.write(bloco.data(), entrada.gcount());
            }
        }
        // flush brings out write errors that are still buffered, such as a full disk. The block
        // then closes the file before it is renamed.
        gravou = !partes.empty() && saida.flush().good();
    }
    const std::string obtido = md5.Final();

    std::unique_lock trava(vTrava);
    for (;;) {
        // Worked out again on each turn, because /controle/config may change the delay during the
        // wait.
        const auto fim = inicio + std::chrono::milliseconds(vAtrasoJuncaoMs);
        // Ends at a stop, after a wipe or when the time is up. Until then the file stays marked as
        // joining, even though its bytes are complete.
        if (vParando || vGeracao != pGeracao || std::chrono::steady_clock::now() >= fim)
            break;
        vMudou.wait_until(trava, fim);
    }
    std::error_code erro;
    const std::string chave = pCnpj + "/" + pNome + ".zarv";
    bool juntou = false;
    // A join from before a wipe leaves the sets alone: they were emptied, and a newer join of the
    // same name may now own the mark.
    if (vGeracao == pGeracao && !vParando) {
        vJuncoes.erase(chave);
        // The final name appears in one step, after the MD5 was confirmed, so a download cannot
        // meet a half-joined file.
        if (gravou && obtido == pMD5)
            fs::rename(temporario, destino, erro);
        juntou = gravou && obtido == pMD5 && !erro;
        if (juntou) {
            MemorizaMD5(destino, obtido);
            // The parts go only after the rename worked. A failed join leaves them in place, so it
            // can be requested again.
            for (const fs::path& parte : partes)
                fs::remove(parte, erro);
        } else
            vJuncoesFalhas.insert(chave);
    }
    // Covers a wrong MD5, a failed write and a join dropped by a stop or a wipe.
    if (!juntou)
        fs::remove(temporario, erro);
    // The last step, done under the lock: once the count reaches zero, Para may return and the
    // object may be destroyed.
    --vJuncoesAtivas;
    vMudou.notify_all();
    return juntou;
}

void TSimulador::Para()
{
    std::unique_lock trava(vTrava);
    // Ends held requests and makes waiting joins give up, since each of these waits looks at this
    // flag.
    vParando = true;
    vMudou.notify_all();
    // The wait releases vTrava, which the joins need in order to finish. Calling Para a second
    // time is allowed and returns as soon as no join is active.
    vMudou.wait(trava, [this] { return vJuncoesAtivas == 0; });
}

TResultado TSimulador::ExcluiArquivo(const Json& pCorpo, const Json& pConta)
{
    const std::string cnpj = Texto(pConta, "cnpj"), nome = Texto(pCorpo, "nomeArquivo");
    if (!NomeArquivoValido(nome))
        return Com(200, Resposta(false, {"Arquivo não encontrado."}));
    std::error_code erro;
    // The error code variant does not throw; a missing file gives false, as there was nothing to
    // remove.
    const bool removeu = fs::remove(Pasta(cnpj) / nome, erro);
    Json& backups = Backups(cnpj);
    const auto registrados = std::remove_if(backups.begin(), backups.end(),
                                            [&](const Json& pBackup) { return pBackup["nomeArquivo"] == nome; });
    // Has to be found out before the erase below, which makes the iterator invalid.
    const bool registrado = registrados != backups.end();
    backups.erase(registrados, backups.end());
    // Either one is enough for success: a file without a registered backup, or a registration
    // whose file is already gone.
    if (!removeu && !registrado)
        return Com(200, Resposta(false, {"Arquivo não encontrado."}));
    // Kept so that tests can see through /controle/estado what was deleted.
    vEstado["excluidos"].push_back({{"cnpj", cnpj}, {"nomeArquivo", nome}});
    return Com(200, Resposta(true));
}

TResultado TSimulador::RegistrarBackup(const Json& pCorpo, const Json& pConta)
{
    const std::string cnpj = Texto(pConta, "cnpj");
    // The backup arrives inside the member "backup"; when that is missing, the model is used and
    // its empty file name is refused below.
    Json backup = Normaliza(Objeto(pCorpo, "backup"), ModeloBackup());
    const std::string nome = Texto(backup, "nomeArquivo");
    const fs::path arquivo = Pasta(cnpj) / nome;
    if (!NomeArquivoValido(nome) || !fs::is_regular_file(arquivo))
        return Com(200, Resposta(false, {"Arquivo não encontrado no servidor."}, nullptr, Json()));
    TResultado resultado;
    // mutable, because the lambda's own copy of the backup receives its id when it runs.
    resultado.ForaDaTrava = [this, cnpj, arquivo, backup]() mutable {
        // The MD5 declared by the client has to be that of the stored file, in either letter case.
        // A refusal returns before ProximoId and uses up no number.
        if (MD5(arquivo) != Maiusculas(Texto(backup, "md5")))
            return Com(200, Resposta(false, {"MD5 divergente."}, nullptr, Json()));
        // Api released the lock before calling this. The lock ends with the lambda, and Api takes
        // it again to journal, which also saves the new backup.
        std::lock_guard trava(vTrava);
        backup["id"] = ProximoId("backup");
        Backups(cnpj).push_back(backup);
        return Com(200, Resposta(true, {}, nullptr, backup));
    };
    return resultado;
}

TResultado TSimulador::RegistrarRestore(const Json& pCorpo, const Json& pConta)
{
    const std::string cnpj = Texto(pConta, "cnpj");
    const double backupId = Numero(pCorpo, "backupId");
    // Points into the company's list, which is not changed before the last use.
    const Json* backup = nullptr;
    for (const Json& item : Backups(cnpj))
        if (Numero(item, "id") == backupId)
            backup = &item;
    if (!backup)
        return Com(200, Resposta(false, {"Backup não encontrado."}, nullptr, Json()));
    // Stores a copy of the backup, so the restore record stays complete when the backup is deleted
    // later.
    const Json restauracao = {{"id", ProximoId("restauracao")},
                              {"cnpj", cnpj},
                              {"backup", *backup},
                              {"dataInicio", Texto(pCorpo, "dataInicio")},
                              {"dataFim", ""},
                              {"maquina", Texto(pCorpo, "maquina")},
                              {"status", Texto(pCorpo, "status")},
                              {"usuario", Texto(pCorpo, "usuario")}};
    vEstado["restauracoes"].push_back(restauracao);
    // The answer adds the company and leaves out "usuario" and "cnpj", which stay in the stored
    // record.
    const Json objeto = {{"id", restauracao["id"]},          {"backup", *backup},     {"empresa", pConta["empresa"]},
                         {"dataInicio", restauracao["dataInicio"]}, {"dataFim", ""},   {"maquina", restauracao["maquina"]},
                         {"status", restauracao["status"]}};
    return Com(200, Resposta(true, {}, nullptr, objeto));
}

TResultado TSimulador::ConfirmaRestore(const Json& pCorpo, const Json& pConta)
{
    for (Json& restauracao : vEstado["restauracoes"])
        if (restauracao["cnpj"] == pConta["cnpj"] && Numero(restauracao, "id") == Numero(pCorpo, "restauracaoID")) {
            restauracao["dataFim"] = Texto(pCorpo, "dataFim");
            // Set whatever status the request carries: confirming is what completes a restore.
            restauracao["status"] = "CONCLUIDO";
            const Json objeto = {{"id", restauracao["id"]},       {"backup", restauracao["backup"]},
                                 {"empresa", pConta["empresa"]},   {"dataInicio", restauracao["dataInicio"]},
                                 {"dataFim", restauracao["dataFim"]}, {"maquina", restauracao["maquina"]},
                                 {"status", restauracao["status"]}};
            return Com(200, Resposta(true, {}, nullptr, objeto));
        }
    return Com(200, Resposta(false, {"Restauração não encontrada."}, nullptr, Json()));
}

void TSimulador::Upload(const httplib::Request& pPedido, httplib::Response& pResposta, const httplib::ContentReader& pLeitor,
                        bool pParte)
{
    // The two kinds of upload differ in this name alone, for faults and the journal. A part is
    // stored like a whole file, under the name the client sent, and Junta later finds it by its
    // numbered suffix.
    const std::string rota = pParte ? "/api/upload/partial" : "/api/upload";
    const std::string cnpj = pPedido.matches[1];
    std::optional<TFalha> falha;
    std::optional<int> atraso;
    bool empresaConhecida = false;
    {
        // The lock covers just the choice of fault and the account lookup. It is released while
        // the body arrives, so a slow upload does not stop other requests.
        std::lock_guard trava(vTrava);
        falha = vFalhas.Toma(rota);
        empresaConhecida = Conta(cnpj) != nullptr;
        // a held upload is stored as usual; only its answer waits
        if (falha && falha->Acao == "atrasar") {
            // The delay is remembered and the fault cleared, so the code below stores the upload
            // as a usual one.
            atraso = falha->AtrasoMs;
            falha.reset();
        }
        if (falha && falha->Acao == "derrubar")
            Diario(pPedido, rota, "", nullptr, 0, falha->Acao);
    }
    if (falha && falha->Acao == "derrubar")
        return DerrubaConexao(pPedido);

    // The body is always read to its end (what is not kept is dropped), so that the answer
    // reaches a client that is still sending.
    const bool cortar = falha && falha->Acao == "cortar";
    // With a fault or an unknown company the bytes are read but not written, which leaves the
    // folder untouched.
    const bool guardar = empresaConhecida && !falha;
    const fs::path pasta = Pasta(cnpj);
    std::string nome, md5;
    fs::path temporario;
    std::ofstream saida;
    TMD5 resumo;
    bool campoArquivo = false, noArquivo = false, cortou = false;
    uint64_t recebidos = 0;
    bool leu = false;
    if (!pPedido.is_multipart_form_data())
        leu = pLeitor([](const char*, size_t) { return true; });
    else
        leu = pLeitor(
            [&](const httplib::MultipartFormData& pCampo) {
                // Only the first field named "file" counts. The flag tells the data callback
                // whether the current bytes belong to it.
                noArquivo = pCampo.name == "file" && !campoArquivo;
                if (noArquivo) {
                    campoArquivo = true;
                    nome = pCampo.filename;
                    if (guardar && NomeArquivoValido(nome)) {
                        // Received under a hidden temporary name, so an upload in progress is
                        // neither listed nor downloadable, and an existing file of that name stays
                        // whole until the rename.
                        temporario = pasta / ("." + nome + "." + Aleatorio(6) + ".parcial");
                        fs::create_directories(pasta);
                        saida.open(temporario, std::ios::binary | std::ios::trunc);
                    }
                } else if (saida.is_open())
                    saida.close();
                return true;
            },
            [&](const char* pDados, size_t pTamanho) {
                if (!noArquivo)
                    return true;
                // Cuts at the block that would reach the limit, and that block is not counted.
                // With aposBytes 1000 and blocks of 400, the first two pass (800 bytes) and the
                // third, which would make 1200, stops the reading.
                if (cortar && recebidos + pTamanho >= falha->AposBytes) {
                    cortou = true;
                    return false;
                }
                // Counted even when nothing is kept, because the cut above depends on it.
                recebidos += pTamanho;
                if (saida.is_open()) {
                    // Hashing while writing gives the MD5 without reading the file again.
                    resumo.Atualiza(pDados, pTamanho);
                    saida.write(pDados, static_cast<std::streamsize>(pTamanho));
                }
                return true;
            });
    const bool gravou = saida.is_open() && saida.flush().good();
    saida.close();
    md5 = resumo.Final();

    std::unique_lock trava(vTrava);
    TResultado resultado;
    std::error_code erro;
    // Applies even when the file was shorter than aposBytes: the connection is dropped without an
    // answer in that case too.
    if (cortar) {
        fs::remove(temporario, erro);
        Diario(pPedido, rota, "", nullptr, 0, falha->Acao);
        trava.unlock();
        return DerrubaConexao(pPedido);
    }
    if (falha) {
        EscreveFalha(pResposta, *falha);
        Diario(pPedido, rota, "", nullptr, falha->Status, falha->Acao);
        return;
    }
    // The first reason that applies decides the answer, from the company down to the completeness
    // of the file; the file gets its name only when none applies.
    if (!empresaConhecida)
        resultado = Com(404, Erro("Empresa não encontrada."));
    else if (!pPedido.is_multipart_form_data() || !campoArquivo)
        resultado = Com(400, Erro("Envie o arquivo no campo \"file\" de um corpo multipart/form-data."));
    else if (!NomeArquivoValido(nome))
        resultado = Com(400, Erro("Nome de arquivo inválido."));
    else if (!leu || !gravou)
        resultado = Com(400, Erro("O arquivo não foi recebido por inteiro."));
    else {
        // Replaces an earlier file of the same name in one step. Backups registered under that
        // name keep the MD5 they had.
        fs::rename(temporario, pasta / nome, erro);
        if (erro)
            resultado = Com(500, Erro("Não foi possível gravar o arquivo.", erro.message()));
        else {
            MemorizaMD5(pasta / nome, md5);
            // A complete file under this name makes an earlier failed join of it irrelevant.
            vJuncoesFalhas.erase(cnpj + "/" + nome);
            resultado = Com(200, Json{{"nomeArquivo", nome}, {"tamanho", recebidos}, {"md5", md5}});
        }
    }
    // Nothing of a refused upload stays behind. The path is empty when no temporary file was
    // opened.
    if (resultado.Status != 200 && !temporario.empty())
        fs::remove(temporario, erro);
    // The file is already in place here, so a client that gives up waiting for the answer will
    // still find it stored.
    if (atraso)
        Segura(trava, *atraso);
    Escreve(pResposta, resultado);
    Diario(pPedido, rota, "", nullptr, resultado.Status, atraso ? "atrasar" : "");
}

void TSimulador::Download(const httplib::Request& pPedido, httplib::Response& pResposta)
{
    // Not a real path but the name by which faults and the journal know downloads, distinct from
    // that of uploads.
    const std::string rota = "/api/upload/download";
    const std::string cnpj = pPedido.matches[1], nome = pPedido.matches[2];
    std::unique_lock trava(vTrava);
    const auto falha = vFalhas.Toma(rota);
    if (falha && falha->Acao == "derrubar") {
        Diario(pPedido, rota, "", nullptr, 0, falha->Acao);
        trava.unlock();
        return DerrubaConexao(pPedido);
    }
    if (falha && falha->Acao == "status") {
        EscreveFalha(pResposta, *falha);
        return Diario(pPedido, rota, "", nullptr, falha->Status, falha->Acao);
    }
    // Done before the file and the account are looked up, since both may change while the lock is
    // released.
    if (falha && falha->Acao == "atrasar")
        Segura(trava, falha->AtrasoMs);
    const fs::path arquivo = Pasta(cnpj) / nome;
    std::error_code erro;
    const uintmax_t tamanho = NomeArquivoValido(nome) ? fs::file_size(arquivo, erro) : 0;
    // Shared because the content provider reads from it after this method has returned.
    auto entrada = std::make_shared<std::ifstream>();
    // Opened under the lock. On POSIX the open stream keeps reading the same file even if a
    // deletion or a new upload removes or replaces the name during the download.
    if (NomeArquivoValido(nome) && !erro)
        entrada->open(arquivo, std::ios::binary);
    if (!NomeArquivoValido(nome))
        Escreve(pResposta, Com(400, Erro("Nome de arquivo inválido.")));
    else if (!Conta(cnpj))
        Escreve(pResposta, Com(404, Erro("Empresa não encontrada.")));
    else if (!entrada->is_open())
        Escreve(pResposta, Com(404, Erro("Arquivo não encontrado.")));
    else {
        // A cut download sends its first aposBytes bytes and then fails the provider, which
        // closes the connection before the promised length.
        const uint64_t limite = falha && falha->Acao == "cortar" ? falha->AposBytes : UINT64_MAX;
        pResposta.set_content_provider(
            static_cast<size_t>(tamanho), "application/octet-stream",
            [entrada, limite](size_t pInicio, size_t pTamanho, httplib::DataSink& pDestino) {
                // Reached when the bytes of a cut are used up; returning false makes the server
                // give up the answer.
                if (pInicio >= limite)
                    return false;
                // Sends at most 64 KiB per call and stops exactly at the limit. With aposBytes
                // 100000 the calls send 65536 and then 34464 bytes, and the next one, starting at
                // 100000, fails.
                std::vector<char> bloco(std::min<uint64_t>({pTamanho, uint64_t(1) << 16, limite - pInicio}));
                // The server says where each piece starts, so the position is set on each call and
                // not carried over from the last.
                entrada->seekg(static_cast<std::streamoff>(pInicio));
                entrada->read(bloco.data(), static_cast<std::streamsize>(bloco.size()));
                return entrada->gcount() > 0 && pDestino.write(bloco.data(), static_cast<size_t>(entrada->gcount()));
            });
        pResposta.status = 200;
    }
    // Written before the bytes are sent, so the status tells how the download began, not whether
    // it reached its end. A cut one shows 200 with "cortar" beside it.
    Diario(pPedido, rota, "", nullptr, pResposta.status, falha ? falha->Acao : std::string());
}

TResultado TSimulador::ControleConta(const Json& pCorpo)
{
    const std::string cnpj = Texto(pCorpo, "cnpj"), usuario = Texto(pCorpo, "usuario");
    // At least one letter or digit is required, because without any the folder name would be empty
    // and the company's path would be the common "empresas" folder itself.
    if (PastaCnpj(cnpj).empty() || cnpj.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz./-")
                                       != std::string::npos)
        return Com(400, Erro("CNPJ inválido: letras e dígitos, com \".\", \"/\" e \"-\"."));
    if (usuario.empty())
        return Com(400, Erro("Usuário não informado."));
    Json empresa = nullptr;
    // An account counts as registered unless the request says otherwise. Replacing an account
    // keeps the company data it already had; with "cadastrada" false that data is dropped, so a
    // sign-up can be tested.
    if (Logico(pCorpo, "cadastrada", true)) {
        const Json* anterior = Conta(cnpj);
        empresa = anterior && (*anterior)["empresa"].is_object()
            ? (*anterior)["empresa"]
            : Normaliza(Json{{"ativo", true}, {"cnpj", cnpj}, {"nomeFantasia", "Empresa " + cnpj},
                             {"razaoSocial", "Empresa " + cnpj}, {"diretorio", "/dados-servidor/" + cnpj}},
                        ModeloEmpresa());
    }
    const Json conta = {{"cnpj", cnpj},
                        {"usuario", usuario},
                        {"senha", Texto(pCorpo, "senha")},
                        {"cadastrada", !empresa.is_null()},
                        {"empresa", empresa},
                        {"plano", Normaliza(Objeto(pCorpo, "plano"), ModeloPlano())},
                        {"espacoExtraMiB", Numero(pCorpo, "espacoExtraMiB")},
                        {"emailSuporte", Texto(pCorpo, "emailSuporte")},
                        {"emailRespCliente", Texto(pCorpo, "emailRespCliente")},
                        {"usuarioUpload", Texto(pCorpo, "usuarioUpload")},
                        {"senhaUpload", Texto(pCorpo, "senhaUpload")}};
    Json& contas = vEstado["contas"];
    // Removing by CNPJ and by user keeps both unique, and so may remove two accounts at once.
    // Backups and files are stored by CNPJ elsewhere and stay.
    contas.erase(std::remove_if(contas.begin(), contas.end(),
                                [&](const Json& pConta) { return pConta["cnpj"] == cnpj || pConta["usuario"] == usuario; }),
                 contas.end());
    contas.push_back(conta);
    fs::create_directories(Pasta(cnpj));
    return Com(200, conta);
}

TResultado TSimulador::ControleBackup(const Json& pCorpo)
{
    const std::string cnpj = Texto(pCorpo, "cnpj"), nome = Texto(pCorpo, "nomeArquivo");
    if (!Conta(cnpj))
        return Com(404, Erro("Empresa não encontrada."));
    if (!NomeArquivoValido(nome))
        return Com(400, Erro("Nome de arquivo inválido."));
    const fs::path arquivo = Pasta(cnpj) / nome;
    std::error_code erro;
    // The new file is sized under a temporary name and then renamed, so a failure leaves an
    // existing file as it was. Without "bytes" the backup is registered even when there is no
    // file.
    if (pCorpo.contains("bytes")) {
        const fs::path temporario = Pasta(cnpj) / ("." + nome + "." + Aleatorio(6) + ".parcial");
        std::ofstream(temporario, std::ios::binary | std::ios::trunc).close();
        // Growing the empty file fills it with zeros without writing them one by one, so big
        // backups can be made quickly.
        fs::resize_file(temporario, static_cast<uintmax_t>(Numero(pCorpo, "bytes")), erro);
        if (!erro)
            fs::rename(temporario, arquivo, erro);
        if (erro) {
            fs::remove(temporario, erro);
            return Com(500, Erro("Não foi possível gravar o arquivo."));
        }
    }
    Json backup = Normaliza(pCorpo, ModeloBackup());
    if (!pCorpo.contains("status"))
        backup["status"] = "CONCLUIDO";
    if (!pCorpo.contains("tipoBackup"))
        backup["tipoBackup"] = "MANUAL";
    // Without a scheduled date the backup counts as scheduled for the moment it was made.
    if (!pCorpo.contains("dataAgendado"))
        backup["dataAgendado"] = backup["data"];
    // In KiB, rounded up: 1500 bytes give (1500 + 1023) / 1024 = 2, exactly 1024 give 1, and a
    // missing file gives 0.
    if (!pCorpo.contains("tamanhoArquivo"))
        backup["tamanhoArquivo"] = (fs::exists(arquivo, erro) ? fs::file_size(arquivo, erro) + 1023 : 0) / 1024;
    TResultado resultado;
    // An MD5 given in the request is kept as it is, even if it differs from the file's; that lets
    // a test register a backup that does not match.
    resultado.ForaDaTrava = [this, cnpj, arquivo, backup, md5Dado = pCorpo.contains("md5")]() mutable {
        if (!md5Dado)
            backup["md5"] = MD5(arquivo);
        std::lock_guard trava(vTrava);
        backup["id"] = ProximoId("backup");
        Backups(cnpj).push_back(backup);
        // Needed because Controle saved the state before this part ran.
        Salva();
        return Com(200, backup);
    };
    return resultado;
}

TResultado TSimulador::ControleArquivo(const Json& pCorpo)
{
    const std::string cnpj = Texto(pCorpo, "cnpj"), nome = Texto(pCorpo, "nomeArquivo");
    if (!Conta(cnpj))
        return Com(404, Erro("Empresa não encontrada."));
    const fs::path arquivo = Pasta(cnpj) / nome;
    std::error_code erro;
    if (!NomeArquivoValido(nome) || !fs::is_regular_file(arquivo, erro))
        return Com(404, Erro("Arquivo não encontrado."));
    if (pCorpo.contains("inverteByte")) {
        // the bytes rot in storage: the registered MD5 stays that of the file sent
        const auto posicao = static_cast<std::streamoff>(Numero(pCorpo, "inverteByte"));
        // Opening for both reading and writing keeps the content; output alone would empty the
        // file.
        std::fstream dados(arquivo, std::ios::in | std::ios::out | std::ios::binary);
        char byte = 0;
        // Reading the byte also proves that the position lies inside the file: one equal to the
        // size can be sought but gives no byte.
        if (posicao < 0 || !dados.seekg(posicao) || !dados.get(byte))
            return Com(400, Erro("Posição fora do arquivo."));
        // The read moved the position on by one, so it has to go back for the write to hit the
        // same byte.
        dados.seekp(posicao);
        // Flips the lowest bit: 0x41 becomes 0x40, and a second request turns it back into 0x41.
        // The size stays the same, so the MD5 cache notices the change by the file's time alone.
        dados.put(static_cast<char>(byte ^ 0x01));
        dados.close();
        return Com(200, Json{{"nomeArquivo", nome}});
    }
    // another file served under the name, consistently: its MD5 and size are listed
    const std::string origem = Texto(pCorpo, "copiaDe");
    if (!NomeArquivoValido(origem) || !fs::is_regular_file(Pasta(cnpj) / origem, erro))
        return Com(400, Erro("Informe \"inverteByte\" ou, em \"copiaDe\", outro arquivo da empresa."));
    // The destination has to exist already, as checked above, and its content is replaced.
    if (!fs::copy_file(Pasta(cnpj) / origem, arquivo, fs::copy_options::overwrite_existing, erro))
        return Com(500, Erro("Não foi possível copiar o arquivo."));
    TResultado resultado;
    resultado.ForaDaTrava = [this, cnpj, nome, arquivo] {
        const std::string md5 = MD5(arquivo);
        std::error_code erro;
        // Rounded up to KiB like the size in ControleBackup, so both ways of registering list the
        // same figure for a file.
        const auto tamanho = (fs::file_size(arquivo, erro) + 1023) / 1024;
        std::lock_guard trava(vTrava);
        // Updates each backup registered under the name, so the listing agrees with the new
        // content. With none registered, only the file changes.
        for (Json& backup : Backups(cnpj))
            if (backup["nomeArquivo"] == nome) {
                backup["md5"] = md5;
                backup["tamanhoArquivo"] = tamanho;
            }
        Salva();
        return Com(200, Json{{"nomeArquivo", nome}, {"md5", md5}});
    };
    return resultado;
}

TResultado TSimulador::ControleFalha(const Json& pCorpo)
{
    // The check passed here refuses just an empty route; it does not compare the name with the
    // registered routes.
    if (!vFalhas.Adiciona(pCorpo, [](const std::string& pRota) { return !pRota.empty(); }))
        return Com(400, Erro("Informe \"rota\", \"acao\" (status, derrubar, cortar ou atrasar) e \"vezes\" "
                             "diferente de 0."));
    return Com(200, vFalhas.ParaJson());
}

TResultado TSimulador::ControleEstado()
{
    // A snapshot taken under the lock, so its parts agree with one another. The files are added
    // later without the lock and may already reflect newer requests.
    Json estado = {{"contas", vEstado["contas"]},
                   {"backups", vEstado["backups"]},
                   {"arquivos", Json::object()},
                   {"logs", vEstado["logs"]},
                   {"restauracoes", vEstado["restauracoes"]},
                   {"backupsCadastrados", vEstado["backupsCadastrados"]},
                   {"diario", vEstado["diario"]},
                   {"tokens", vEstado["tokens"]},
                   {"excluidos", vEstado["excluidos"]},
                   {"juncoes", {{"emAndamento", vJuncoes}, {"falhas", vJuncoesFalhas}}},
                   {"falhas", vFalhas.ParaJson()},
                   {"config", {{"atrasoJuncaoMs", vAtrasoJuncaoMs}, {"validadeToken", vValidadeToken}}}};
    std::vector<std::pair<std::string, fs::path>> pastas;
    // The folders are worked out under the lock, because the account list may not be read after it
    // is released.
    for (const Json& conta : vEstado["contas"])
        pastas.emplace_back(Texto(conta, "cnpj"), Pasta(Texto(conta, "cnpj")));
    TResultado resultado;
    resultado.ForaDaTrava = [this, estado, pastas]() mutable {
        for (const auto& [cnpj, pasta] : pastas) {
            std::vector<fs::path> arquivos;
            std::error_code erro;
            // With an error code, a missing folder gives an empty list instead of an exception.
            // Names with a leading dot, which are uploads and joins in progress, are skipped.
            for (const auto& item : fs::directory_iterator(pasta, erro))
                if (item.is_regular_file() && item.path().filename().string().front() != '.')
                    arquivos.push_back(item.path());
            // The order of a directory listing is unspecified; sorting gives tests a stable
            // answer.
            std::sort(arquivos.begin(), arquivos.end());
            Json lista = Json::array();
            const Json& backups = estado["backups"].contains(cnpj) ? estado["backups"][cnpj] : Json::array();
            for (const fs::path& arquivo : arquivos) {
                const std::string nome = arquivo.filename().string();
                // Tells files with a registered backup apart from the rest, such as parts not
                // joined yet.
                const bool registrado = std::any_of(backups.begin(), backups.end(),
                                                    [&](const Json& pBackup) { return Texto(pBackup, "nomeArquivo") == nome; });
                // MD5 uses the cache, so asking for the state repeatedly does not hash unchanged
                // files again.
                lista.push_back({{"nome", nome}, {"tamanho", fs::file_size(arquivo, erro)}, {"md5", MD5(arquivo)},
                                 {"registrado", registrado}});
            }
            estado["arquivos"][cnpj] = lista;
        }
        return Com(200, estado);
    };
    return resultado;
}

TResultado TSimulador::ControleLimpa()
{
    // Joins in progress compare this with the number they started with and drop their result.
    // vJuncoesAtivas is left alone, since those joins still lower it when they end.
    ++vGeracao;
    // Lists the same members that the constructor ensures; a new one has to be added in both
    // places. Controle saves the empty state afterwards.
    vEstado = Json::parse(R"({"contas":[],"backups":{},"tokens":{},"contadores":{},"logs":[],"restauracoes":[],
                             "backupsCadastrados":[],"diario":[],"excluidos":[]})");
    vFalhas.Limpa();
    vJuncoes.clear();
    vJuncoesFalhas.clear();
    vAtrasoJuncaoMs = 0;
    vValidadeToken = vOpcoes.ValidadeToken;
    std::error_code erro;
    // The common folder is made again at once, while those of the companies come back with the
    // next account or upload.
    fs::remove_all(vOpcoes.Dados / "empresas", erro);
    fs::create_directories(vOpcoes.Dados / "empresas", erro);
    // Lets waiting joins see the new generation now instead of at the end of their delay.
    vMudou.notify_all();
    return Com(200, Json::object());
}

bool LeOpcoes(int argc, char** argv, TOpcoes& pOpcoes)
{
    for (int i = 1; i < argc; ++i) {
        const std::string opcao = argv[i];
        // Gives the argument pDepois places ahead, or null past the end. An option without its
        // value therefore fails its test and ends in the error branch, like an unknown one.
        const auto valor = [&](int pDepois = 1) -> const char* { return i + pDepois < argc ? argv[i + pDepois] : nullptr; };
        if (opcao == "--porta" && valor())
            pOpcoes.Porta = std::atoi(argv[++i]);
        else if (opcao == "--dados" && valor())
            pOpcoes.Dados = argv[++i];
        else if (opcao == "--prefixo" && valor())
            pOpcoes.Prefixo = argv[++i];
        else if (opcao == "--https" && valor(2)) {
            // Each value taken advances i, so the loop continues after it: with --https at
            // position 1, the certificate is 2, the key 3, and the next option is read at 4.
            pOpcoes.Certificado = argv[++i];
            pOpcoes.Chave = argv[++i];
        } else if (opcao == "--cliente" && valor())
            pOpcoes.Cliente = argv[++i];
        else if (opcao == "--segredo" && valor())
            pOpcoes.Segredo = argv[++i];
        else if (opcao == "--validade-token" && valor())
            pOpcoes.ValidadeToken = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "zarvcloud-simulador: opção desconhecida ou sem valor: %s\n", opcao.c_str());
            return false;
        }
    }
    if (pOpcoes.Dados.empty()) {
        std::fprintf(stderr, "zarvcloud-simulador: informe --dados PASTA\n");
        return false;
    }
    // Routes are written as the prefix followed by "/api/...", so a final slash would double it.
    // An empty prefix is accepted and puts the routes at the root, while "/" alone is refused.
    if (!pOpcoes.Prefixo.empty() && (pOpcoes.Prefixo.front() != '/' || pOpcoes.Prefixo.back() == '/')) {
        std::fprintf(stderr, "zarvcloud-simulador: o prefixo começa com \"/\" e não termina com \"/\"\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The exit code is 2 for wrong arguments, 1 when the certificate, the port or the serving
    // fails, and 0 after a normal stop.
    TOpcoes opcoes;
    if (!LeOpcoes(argc, argv, opcoes)) {
        std::fprintf(stderr, "uso: zarvcloud-simulador --dados PASTA [--porta N] [--prefixo P] [--https CERT CHAVE]\n"
                             "       [--cliente ID --segredo S] [--validade-token SEG]\n");
        return 2;
    }
    // SIGTERM and SIGINT are taken by one thread that stops the server
    const sigset_t sinais = BloqueiaSinaisDeTermino();

    std::unique_ptr<httplib::Server> servidor;
    if (opcoes.Certificado.empty())
        servidor = std::make_unique<httplib::Server>();
    else
        servidor = ServidorTls(opcoes.Certificado, opcoes.Chave);
    // Tested before the simulator exists, so a bad certificate creates no data folder.
    if (!servidor->is_valid()) {
        std::fprintf(stderr, "zarvcloud-simulador: certificado ou chave inválidos: %s %s\n", opcoes.Certificado.c_str(),
                     opcoes.Chave.c_str());
        return 1;
    }
    TSimulador simulador(opcoes);
    simulador.Registra(*servidor);
    // Port 0 lets the system choose and gives the number chosen; a port asked for gives itself or
    // -1. Binding is separate from serving so that the number can be printed in between.
    const int porta = opcoes.Porta == 0 ? servidor->bind_to_any_port("127.0.0.1")
                                        : (servidor->bind_to_port("127.0.0.1", opcoes.Porta) ? opcoes.Porta : -1);
    if (porta < 0) {
        std::fprintf(stderr, "zarvcloud-simulador: a porta %d não está livre\n", opcoes.Porta);
        return 1;
    }
    std::printf("PORTA %d\n", porta);
    // A program that starts this one may read the line through a pipe, where the output is
    // buffered and would otherwise not arrive while the server runs.
    std::fflush(stdout);

    // sigwait needs its signals blocked in the process's threads, and a new thread inherits the
    // mask of its creator, so the blocking above has to stay ahead of the threads.
    std::thread vigia([&] {
        int sinal = 0;
        sigwait(&sinais, &sinal);
        // held requests let go first: the server's stop waits for them
        simulador.Para();
        servidor->stop();
    });
    // Returns when the watching thread stops the server, or by itself on a failure, which the exit
    // code then reports.
    const bool serviu = servidor->listen_after_bind();
    pthread_kill(vigia.native_handle(), SIGTERM); // ends the wait when the server stopped by itself
    // The thread uses the server and the simulator by reference, so it has to end before main
    // leaves their scope.
    vigia.join();
    // Requests are still served between the watcher's call to Para and the server's stop, so a
    // join may have begun in that gap; this second call waits for it before the simulator is
    // destroyed.
    simulador.Para();
    return serviu ? 0 : 1;
}
