// What the HTTP peer simulators share: their TLS listener and the dropping of a connection.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>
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
