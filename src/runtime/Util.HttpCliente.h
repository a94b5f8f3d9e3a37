#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TOpcoesHttp {
    int TempoConexaoMs = 30000;
    int TempoLeituraMs = 30000; // longest pause without data
    QString Agente = QStringLiteral("VelmorSalvex");
    QStringList Cabecalhos;     // "Name: value"
};

struct TRespostaHttp {
    bool Transportou = false; // a response arrived
    long Status = 0;
    QByteArray Corpo;
    QString Erro;             // why no response arrived
};

// Blocking HTTP over libcurl: certificates and host names verified, TLS 1.2 or later,
// proxies from the environment, redirects not followed.
class THttpCliente {
public:
    static TRespostaHttp Get(const QString& pUrl, const TOpcoesHttp& pOpcoes = {});
};
