#pragma once

#include <QString>
#include <chrono>
#include <httplib.h>
#include <thread>
#include <type_traits>

// An HTTP peer on a free loopback port: routes go on Servidor before Inicia; it stops with the object.
template <typename TServidor>
class TPeerHttpTeste {
public:
    template <typename... TArgumentos>
    explicit TPeerHttpTeste(TArgumentos&&... pArgumentos)
        : Servidor(std::forward<TArgumentos>(pArgumentos)...)
    {
    }
    ~TPeerHttpTeste() { Para(); }

    void Inicia()
    {
        vPorta = Servidor.bind_to_any_port("127.0.0.1");
        // already bound: connections wait in the backlog until the loop accepts them
        vThread = std::thread([this] { Servidor.listen_after_bind(); });
        // a stop that comes before the loop runs is lost, and the loop never ends
        while (!Servidor.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Para()
    {
        if (!vThread.joinable())
            return;
        Servidor.stop();
        vThread.join();
    }
    int Porta() const { return vPorta; }
    QString Url(const QString& pCaminho = QString(), const QString& pHost = QStringLiteral("127.0.0.1")) const
    {
        const QString esquema = std::is_same_v<TServidor, httplib::Server> ? QStringLiteral("http")
                                                                          : QStringLiteral("https");
        return QStringLiteral("%1://%2:%3%4").arg(esquema, pHost).arg(vPorta).arg(pCaminho);
    }

    TServidor Servidor;

private:
    int vPorta = 0;
    std::thread vThread;
};

using TServidorHttpTeste = TPeerHttpTeste<httplib::Server>;
using TServidorHttpsTeste = TPeerHttpTeste<httplib::SSLServer>;
