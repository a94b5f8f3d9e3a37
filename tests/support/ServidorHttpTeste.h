#pragma once

#include <QString>
#include <httplib.h>
#include <chrono>
#include <thread>

// An HTTP peer on a free loopback port: routes go on Servidor before Inicia; it stops with the object.
class TServidorHttpTeste {
public:
    ~TServidorHttpTeste() { Para(); }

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
    QString Url(const QString& pCaminho = QString()) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(vPorta).arg(pCaminho);
    }

    httplib::Server Servidor;

private:
    int vPorta = 0;
    std::thread vThread;
};
