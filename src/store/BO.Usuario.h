#pragma once

#include "store/DAO.Cadastros.h"
#include "store/Store.TabelaMemoria.h"

#include <optional>
#include <vector>

// User rules: reading and saving the program's operators and their permissions.
class TUsuarioBO {
public:
    // The built-in administrator's name.
    static const QString cAdministrador;

    // Raises when no connection is given.
    explicit TUsuarioBO(TSQLConnection* pConexao);

    std::optional<TUsuario> RetornaUsuario(int pID);
    // The user with exactly this name.
    std::optional<TUsuario> RetornaUsuario(const QString& pUsuario);
    // The user whose name, upper-cased, is pUsuario upper-cased (the login's look-up).
    std::optional<TUsuario> RetornaUsuarioLogin(const QString& pUsuario);
    std::vector<TUsuario> RetornaLista();
    // Every user but the administrator, in the store's order (the user search).
    std::vector<TUsuario> RetornaListaPesquisa();
    bool UsuarioExiste(const QString& pUsuario);
    // Whether a user other than the administrator is stored.
    bool ExisteUsuarioCadastrado();
    // The name check of a new user, on the trimmed name: the warning to show, empty when it passes.
    QString ChecaNomeNovo(const QString& pNome);

    // The stored PERMISSAO of the user for the function's code; 0 when there is none or the
    // identifier is below 1.
    int RetornaPermissao(const QString& pFunc, int pID);
    // Empties the table and gives it one row per function puNOVOPLANO to puGERENCIASERVICO:
    // FUNCIONALIDADE (the text shown), PERMISSAO (1 or 0) and ID_FUNC (the stored code).
    void PreencheCDSPermissoes(TTabelaMemoria& pCds, int pID_Usuario);
    // One permission per function puNOVOPLANO to puNULL, allowed exactly when 1 is stored.
    TPermissaoList PreencheListaPermissoes(int pID_Usuario);

    // The check of a password being set for a user: the warning to show, empty when it passes.
    static QString ChecaSenhaNova(const QString& pSenha);
    // Puts the stored form of a typed password into the user; an empty one keeps his current
    // password.
    static void DefineSenha(TUsuario& pUsuario, const QString& pSenha);
    // Inserts a user whose ID is below 1 (he gets his new ID) or updates him, then stores each
    // row of the permissions table for him (all functions at 0 when the table is empty), in one
    // transaction. Raises when the name is not one the column holds or the store refuses; the
    // user keeps his ID then.
    bool GravaUsuario(TUsuario& pUsuario, TTabelaMemoria& pCdsPermissoes);
    // Stores the user (as he was read) with this stored password.
    void GravaSenha(TUsuario& pUsuario, const QString& pSenhaArmazenada);

private:
    static TSQLConnection* Exige(TSQLConnection* pConexao);
    TUsuarioDAO vUsuarioDAO;
};
