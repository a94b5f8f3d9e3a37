#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

// The SMTP peer as a process of its own on a free port of 127.0.0.1, keeping what it receives
// in a temporary folder; with TLS under a self-signed certificate for 127.0.0.1 made here.
// Stopped when the object goes; failing to start raises std::runtime_error.
class TSimuladorSmtp {
public:
    struct TOpcoes {
        bool Tls = true;         // offers STARTTLS
        bool ExigeTls = false;   // refuses AUTH and MAIL before STARTTLS
        bool Implicito = false;  // TLS from the connection's start (port 465's way)
        QString Usuario;         // AUTH required when given
        QString Senha;
    };
    struct TMensagem {
        QString MailFrom;
        QStringList Destinatarios;  // the envelope's
        bool Tls = false;
        QString Usuario;            // who authenticated, empty without AUTH
        QString Assunto, De, Para;  // headers, decoded
        QString Html, Charset;      // the HTML part, decoded
        QStringList Anexos;         // "name:bytes"
        QByteArray Bruta;           // the message as it arrived
    };
    struct TAutenticacao {
        QString Usuario;
        bool Tls = false;
        bool Aceito = false;
    };

    // STARTTLS required before AUTH, with that login.
    static TOpcoes ComSenha(const QString& pUsuario, const QString& pSenha)
    {
        TOpcoes opcoes;
        opcoes.ExigeTls = true;
        opcoes.Usuario = pUsuario;
        opcoes.Senha = pSenha;
        return opcoes;
    }

    explicit TSimuladorSmtp(const TOpcoes& pOpcoes);
    TSimuladorSmtp() : TSimuladorSmtp(TOpcoes{}) {}
    ~TSimuladorSmtp();
    TSimuladorSmtp(const TSimuladorSmtp&) = delete;
    TSimuladorSmtp& operator=(const TSimuladorSmtp&) = delete;

    int Porta() const { return vPorta; }
    // The PEM certificate the peer presents (empty without TLS): the CA to trust.
    QString ArquivoCertificado() const { return vCertificado; }
    std::vector<TMensagem> Mensagens() const;
    std::vector<TAutenticacao> Autenticacoes() const;

private:
    QTemporaryDir vPasta;
    QString vCertificado;
    QProcess vProcesso;
    int vPorta = 0;
};
