#pragma once

#include <QString>

// A customer company and its cloud account.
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
