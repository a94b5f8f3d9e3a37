#pragma once

#include "store/Model.Email.h"

#include <QString>

// One sending: server, sender and the message.
struct TDadosEnvio {
    QString Remetente;     // sender address
    QString Senha;         // SMTP password, plain; never logged
    QString SMTP;          // server host
    QString Destinatario;  // extra recipients, separated by commas; may be empty
    QString Assunto;
    QString TextoEmail;    // HTML body
    QString Anexo;         // file attached when not blank
    QString Username;      // SMTP user; also the sender's display name
    int PortaSMTP = 0;
    bool UtilizaSSL = false;
};

// Sends e-mail over SMTP. Port 465 speaks TLS from the start; any other port upgrades with
// STARTTLS, required with UtilizaSSL and used whenever the server offers it otherwise. The
// server's certificate and host name are verified (TLS 1.2 or later; the installation's CA
// bundle "ArquivoCertificadosCA" is trusted when set).
class TEmailUtil {
public:
    // Sends one message to Destinatario and every address of pLista; true when sent. Raises
    // Exception with the reason when a field is unusable or the server refuses.
    static bool Enviar(const TDadosEnvio& pDados, const TEmailList* pLista);
};
