#pragma once

#include <QString>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback port that takes connections (the system completes them) and never answers.
class TServidorMudo {
public:
    TServidorMudo()
    {
        vSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof endereco;
        if (::bind(vSocket, reinterpret_cast<sockaddr*>(&endereco), tamanho) != 0 || ::listen(vSocket, 8) != 0
            || ::getsockname(vSocket, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
            ADD_FAILURE() << "no loopback listener";
        vPorta = ntohs(endereco.sin_port);
    }
    ~TServidorMudo() { ::close(vSocket); }
    // The database name of a file behind this port.
    QString Banco() const { return QStringLiteral("127.0.0.1/%1:/banco.fdb").arg(vPorta); }
    int Porta() const { return vPorta; }
    // The listening socket, for a test that serves its connections after all.
    int Socket() const { return vSocket; }
    // Waits for a client to connect.
    bool AguardaCliente(int pMilissegundos) const
    {
        pollfd espera{vSocket, POLLIN, 0};
        return ::poll(&espera, 1, pMilissegundos) == 1;
    }

private:
    int vSocket = -1;
    int vPorta = 0;
};

