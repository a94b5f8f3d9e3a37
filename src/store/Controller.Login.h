#pragma once

#include "runtime/Util.Excecao.h"
#include "store/BO.Usuario.h"

#include <functional>

// The user found at login is inactive.
class EUsuarioDesativado : public Exception {
public:
    using Exception::Exception;
};

// The password typed is a factory password: it opens no session until it is replaced.
class ESenhaFabrica : public Exception {
public:
    using Exception::Exception;
};

// The login's checks and the login itself, on the main window's connection. Keeps the user last
// looked up.
class TLoginController {
public:
    // Raises when no connection is given.
    explicit TLoginController(TSQLConnection* pConexao);

    // Looks the user up by name, upper-cased (always read again: a password or active flag
    // changed meanwhile counts). Raises EUsuarioDesativado for an inactive user; false when
    // there is none.
    bool VerificaUsuario(const QString& pUsuario);
    bool UsuarioDesativado() const;
    // Whether the password matches the user looked up; raises when there is none.
    bool VerificaSenhaUsuario(const QString& pSenha);
    bool UsuarioAdmin() const;
    // Whether a user other than the administrator is stored.
    bool VerificaUsuarioCadastrado();
    // The checks above; when they pass the user becomes the session's user (his permissions
    // loaded), and a password still in the older stored form is replaced by its hash. Raises
    // ESenhaFabrica for a factory password.
    bool RealizaLogin(const QString& pUsuario, const QString& pSenha);

    // The login view's checks: the warning to show, empty when the check passes. The user
    // check comes first; the password check expects it passed.
    QString ChecaUsuario(const QString& pUsuario);
    QString ChecaSenha(const QString& pSenha);

    // The login in halves, for a window that keeps its thread free: the password check of the
    // user looked up, made to run on any thread (the stored form is slow to check by design and
    // needs no connection); the warning for its answer; and, the password found right, the login
    // itself without checking it again.
    std::function<bool()> ConferenciaSenha(const QString& pSenha) const;
    static QString AvisoSenha(const QString& pSenha, bool pConfere);
    // Raises ESenhaFabrica for a factory password.
    void Conclui(const QString& pSenha);

    // Whether the password typed, found right, must be replaced before the session opens: a
    // factory password.
    static bool ExigeNovaSenha(const QString& pSenha);
    // Replaces pAtual, the user's password found right, by pNova confirmed by pConfirmacao: the
    // warning to show, empty when the new password was stored (as every password is).
    QString TrocaSenha(const QString& pAtual, const QString& pNova, const QString& pConfirmacao);

    const std::optional<TUsuario>& Usuario() const { return vUsuario; }

private:
    void AtualizaSenhaLegada(const QString& pSenha);

    TSQLConnection* vConexao;
    TUsuarioBO vUsuarioBO;
    std::optional<TUsuario> vUsuario;
};
