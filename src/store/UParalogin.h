#pragma once

#include <QString>

// The login-parameters row; this system keeps the proxy settings in it.
struct TParalogin {
    int DIASVENCIMENTO = 0;
    QString UTILIZAPROXY; // "S" or "N"
    QString PROXY;
    int PORTA = 0;
    QString AUTENTICACAOPROXY; // "S" or "N"
    QString USUARIOPROXY;
    QString SENHAPROXY; // scrambled
};
