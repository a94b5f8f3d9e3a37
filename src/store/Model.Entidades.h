#pragma once

#include "Util.EnumBackup.h"

#include <QDateTime>
#include <QString>

struct TAtividadeModel {
    int Id = -1;
    int Id_Backup = 0;
    int Tipo = 0;    // ordinal of the step's TStatusExecucao
    QString Acao;    // display text of the TTipoAcao
    QDateTime Data_Hora;
    QString Observacao;
};

struct TEmpresa {
    int ID = 0;
    QString Nome;
    QString RazaoSocial;
    QString CNPJ;
    int CodigoZarv = 0;
    QString SenhaInstalacao;
    QString ZARVCLOUD_Usuario;
    QString ZARVCLOUD_Senha; // scrambled
    QString EmailSuporte;
    QString EmailRespCliente;
    QString UsuarioUpload;
    QString SenhaUpload;
};

struct TUsuario {
    int ID = -1;
    QString Nome;
    QString Senha; // stored form
    bool Ativo = true;
};

struct TPermissao {
    int ID = 0;
    TPermissoesUsuario Funcionalidade = puNULL;
    bool PossuiPermissao = false;
};

struct TEmailNotificacao {
    int ID = -1;
    QString Nome;
    QString Email;
};

struct TConfiguracoes {
    QString Nome;
    QString Valor;
};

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
