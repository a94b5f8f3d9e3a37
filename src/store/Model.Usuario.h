#pragma once

#include "store/Util.EnumBackup.h"

#include <QString>

// An operator of the program and his permissions.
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
