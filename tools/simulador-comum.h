// What the HTTP peer simulators share: their TLS listener, the dropping of a connection, the
// reading of control bodies and the queue of faults for the next requests of a route.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <list>
#include <memory>
#include <optional>
#include <string>

// A listener serving TLS 1.2 or later with the PEM certificate and key; is_valid() tells
// whether they could be loaded.
inline std::unique_ptr<httplib::SSLServer> ServidorTls(const std::string& pCertificado, const std::string& pChave)
{
    return std::make_unique<httplib::SSLServer>([pCertificado, pChave](SSL_CTX& pContexto) {
        return SSL_CTX_set_min_proto_version(&pContexto, TLS1_2_VERSION) == 1
            && SSL_CTX_use_certificate_chain_file(&pContexto, pCertificado.c_str()) == 1
            && SSL_CTX_use_PrivateKey_file(&pContexto, pChave.c_str(), SSL_FILETYPE_PEM) == 1
            && SSL_CTX_check_private_key(&pContexto) == 1;
    });
}

inline int PortaDe(const sockaddr_storage& pEndereco)
{
    if (pEndereco.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(pEndereco).sin_port);
    if (pEndereco.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(pEndereco).sin6_port);
    return -1;
}

// Closes the connection a request came on: the peer gets no answer, or a cut one. The server
// then fails to write and drops the socket.
inline void DerrubaConexao(const httplib::Request& pPedido)
{
    DIR* descritores = opendir("/proc/self/fd");
    if (!descritores)
        return;
    while (const dirent* item = readdir(descritores)) {
        const int descritor = std::atoi(item->d_name);
        if (descritor <= 2 || descritor == dirfd(descritores))
            continue;
        sockaddr_storage local{}, remoto{};
        socklen_t tamanhoLocal = sizeof local, tamanhoRemoto = sizeof remoto;
        if (getsockname(descritor, reinterpret_cast<sockaddr*>(&local), &tamanhoLocal) != 0
            || getpeername(descritor, reinterpret_cast<sockaddr*>(&remoto), &tamanhoRemoto) != 0)
            continue;
        if (PortaDe(remoto) == pPedido.remote_port && (pPedido.local_port <= 0 || PortaDe(local) == pPedido.local_port)) {
            shutdown(descritor, SHUT_RDWR);
            break;
        }
    }
    closedir(descritores);
}

// A peer gone in the middle of a write must not end the process (SIGPIPE ignored); SIGTERM and
// SIGINT are blocked in every thread started from here on, for one thread to wait for them.
inline sigset_t BloqueiaSinaisDeTermino()
{
    signal(SIGPIPE, SIG_IGN);
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    return sinais;
}

using Json = nlohmann::ordered_json;

// A text member of a control body; empty when missing or not a text.
inline std::string Texto(const Json& pObjeto, const char* pChave)
{
    const auto membro = pObjeto.is_object() ? pObjeto.find(pChave) : pObjeto.end();
    return membro != pObjeto.end() && membro->is_string() ? membro->get<std::string>() : std::string();
}

inline double Numero(const Json& pObjeto, const char* pChave, double pPadrao = 0)
{
    const auto membro = pObjeto.is_object() ? pObjeto.find(pChave) : pObjeto.end();
    return membro != pObjeto.end() && membro->is_number() ? membro->get<double>() : pPadrao;
}

// A fault for the next requests of a route: "status" answers Status with Corpo, "derrubar"
// closes the connection, "cortar" closes it after AposBytes bytes, "atrasar" holds the answer
// AtrasoMs. Vezes: how many requests (-1: all); Depois: how many requests of the route are served
// as usual before the fault begins.
struct TFalha {
    std::string Rota, Acao, Corpo;
    int Status = 500;
    int Vezes = 1;
    int Depois = 0;
    uint64_t AposBytes = 0;
    int AtrasoMs = 0;
    Json ParaJson() const
    {
        return {{"rota", Rota},   {"acao", Acao},     {"status", Status},       {"corpo", Corpo},
                {"vezes", Vezes}, {"depois", Depois}, {"aposBytes", AposBytes}, {"atrasoMs", AtrasoMs}};
    }
};

class TFilaFalhas {
public:
    // The fault of POST /controle/falha; false when it is not one (no valid route or action, or
    // "vezes" 0). pRotaValida tells the routes the simulator knows.
    template <class TValidaRota>
    bool Adiciona(const Json& pCorpo, TValidaRota pRotaValida)
    {
        TFalha falha;
        falha.Rota = Texto(pCorpo, "rota");
        falha.Acao = Texto(pCorpo, "acao");
        falha.Status = static_cast<int>(Numero(pCorpo, "status", 500));
        falha.Corpo = Texto(pCorpo, "corpo");
        falha.Vezes = static_cast<int>(Numero(pCorpo, "vezes", 1));
        falha.Depois = static_cast<int>(Numero(pCorpo, "depois"));
        falha.AposBytes = static_cast<uint64_t>(Numero(pCorpo, "aposBytes"));
        falha.AtrasoMs = static_cast<int>(Numero(pCorpo, "atrasoMs"));
        if (!pRotaValida(falha.Rota)
            || (falha.Acao != "status" && falha.Acao != "derrubar" && falha.Acao != "cortar" && falha.Acao != "atrasar")
            || falha.Vezes == 0 || falha.Depois < 0)
            return false;
        vFalhas.push_back(falha);
        return true;
    }
    // The first fault queued for the route, counted; it leaves the queue when its count ends.
    // None while that fault still lets requests through (Depois).
    std::optional<TFalha> Toma(const std::string& pRota)
    {
        for (auto falha = vFalhas.begin(); falha != vFalhas.end(); ++falha)
            if (falha->Rota == pRota) {
                if (falha->Depois > 0) {
                    --falha->Depois;
                    return std::nullopt;
                }
                const TFalha aplicada = *falha;
                if (falha->Vezes > 0 && --falha->Vezes == 0)
                    vFalhas.erase(falha);
                return aplicada;
            }
        return std::nullopt;
    }
    Json ParaJson() const
    {
        Json fila = Json::array();
        for (const TFalha& falha : vFalhas)
            fila.push_back(falha.ParaJson());
        return fila;
    }
    void Limpa() { vFalhas.clear(); }

private:
    std::list<TFalha> vFalhas;
};
