#pragma once

#include "store/Util.EnumBackup.h"

#include <QString>
#include <vector>

// An operator of the program and his permissions.
struct TUsuario {
    int ID = 0; // 0 until stored
    QString Nome;
    QString Senha; // stored form
    bool Ativo = true;
};

struct TPermissao {
    int ID = 0;
    TPermissoesUsuario Funcionalidade = puNULL;
    bool PossuiPermissao = false;
};

struct TPermissaoList : std::vector<TPermissao> {
    // The flag of the first entry for the function; false when there is none.
    bool VerificaPermissao(TPermissoesUsuario pFuncao) const
    {
        for (const auto& permissao : *this)
            if (permissao.Funcionalidade == pFuncao)
                return permissao.PossuiPermissao;
        return false;
    }
};
