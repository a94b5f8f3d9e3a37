#pragma once

#include "store/DAO.Cadastros.h"
#include "store/Util.SessaoBkp.h"

#include <initializer_list>

// Stores a user holding exactly the permissions given and makes him the logged user.
inline TUsuario EntraComPermissoes(TSQLConnection& pConexao, std::initializer_list<TPermissoesUsuario> pPermissoes)
{
    static int numero = 0;
    TUsuario usuario;
    usuario.Nome = QStringLiteral("OPERADOR%1").arg(++numero);
    TUsuarioDAO dao(&pConexao);
    dao.Insere(usuario, QStringLiteral("ID"));
    for (const TPermissoesUsuario permissao : pPermissoes)
        dao.GravaPermissao(usuario.ID, TextoArmazenado(permissao), 1);
    TSessaoBkp::get().setUsuario(usuario, pConexao);
    return usuario;
}
