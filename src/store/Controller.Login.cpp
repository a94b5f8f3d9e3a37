#include "store/Controller.Login.h"

#include "runtime/Util.Log.h"
#include "runtime/Util.SenhaUsuario.h"
#include "store/Util.SessaoBkp.h"

// vUsuarioBO raises on a null connection, so Conclui can dereference vConexao without testing it.
TLoginController::TLoginController(TSQLConnection* pConexao) : vConexao(pConexao), vUsuarioBO(pConexao) {}

bool TLoginController::VerificaUsuario(const QString& pUsuario)
{
    // Cleared first, so a failed look-up cannot leave the previous user in place for the password
    // check.
    vUsuario.reset();
    auto usuario = vUsuarioBO.RetornaUsuarioLogin(pUsuario.trimmed());
    if (!usuario)
        return false;
    // Raised before vUsuario is assigned, so an inactive user is not kept.
    if (!usuario->Ativo)
        throw EUsuarioDesativado(QStringLiteral("Usuário informado está desativado."));
    vUsuario = std::move(usuario);
    return true;
}

bool TLoginController::UsuarioDesativado() const
{
    return vUsuario && !vUsuario->Ativo;
}

bool TLoginController::VerificaSenhaUsuario(const QString& pSenha)
{
    if (!vUsuario)
        throw Exception(QStringLiteral("Usuário não informado."));
    return TSenhaUsuario::Confere(pSenha, vUsuario->Senha);
}

bool TLoginController::UsuarioAdmin() const
{
    return vUsuario && vUsuario->Nome.toUpper() == TUsuarioBO::cAdministrador;
}

bool TLoginController::VerificaUsuarioCadastrado()
{
    return vUsuarioBO.ExisteUsuarioCadastrado();
}

bool TLoginController::RealizaLogin(const QString& pUsuario, const QString& pSenha)
{
    // The order matters: VerificaSenhaUsuario raises when no user is kept, and the first test
    // stops before that. An inactive user leaves here as EUsuarioDesativado, not as false.
    if (!VerificaUsuario(pUsuario) || UsuarioDesativado() || !VerificaSenhaUsuario(pSenha))
        return false;
    Conclui(pSenha);
    return true;
}

void TLoginController::Conclui(const QString& pSenha)
{
    if (!vUsuario)
        throw Exception(QStringLiteral("Usuário não informado."));
    if (ExigeNovaSenha(pSenha))
        throw ESenhaFabrica(QStringLiteral("A senha informada é uma senha de fábrica e precisa ser trocada: entre no "
                                           "sistema pela tela de login para definir uma nova senha."));
    if (TSenhaUsuario::Legada(vUsuario->Senha))
        AtualizaSenhaLegada(pSenha);
    TSessaoBkp::get().setUsuario(*vUsuario, *vConexao);
}

bool TLoginController::ExigeNovaSenha(const QString& pSenha)
{
    return TSenhaUsuario::DeFabrica(pSenha);
}

QString TLoginController::TrocaSenha(const QString& pAtual, const QString& pNova, const QString& pConfirmacao)
{
    if (!vUsuario)
        throw Exception(QStringLiteral("Usuário não informado."));
    if (!pNova.trimmed().isEmpty() && TSenhaUsuario::Mesma(pNova, pAtual))
        return QStringLiteral("A nova senha deve ser diferente da senha atual.");
    if (const QString aviso = TUsuarioBO::ChecaSenhaNova(pNova); !aviso.isEmpty())
        return aviso;
    if (!TSenhaUsuario::Mesma(pNova, pConfirmacao))
        return QStringLiteral("A confirmação não confere com a nova senha.");
    vUsuarioBO.GravaSenha(*vUsuario, TSenhaUsuario::Gera(pNova));
    Log().Info(this, QStringLiteral("Nova senha definida para o usuário %1.").arg(vUsuario->Nome));
    return {};
}

std::function<bool()> TLoginController::ConferenciaSenha(const QString& pSenha) const
{
    if (!vUsuario)
        throw Exception(QStringLiteral("Usuário não informado."));
    // Both texts are captured by value, so the function stays usable when the controller looks up
    // another user or is gone before it runs.
    return [pSenha, armazenada = vUsuario->Senha] { return TSenhaUsuario::Confere(pSenha, armazenada); };
}

void TLoginController::AtualizaSenhaLegada(const QString& pSenha)
{
    // the login goes on when the new form cannot be stored: the old one still works next time
    try {
        vUsuarioBO.GravaSenha(*vUsuario, TSenhaUsuario::Gera(pSenha));
        Log().Info(this, QStringLiteral("Senha do usuário %1 convertida para o formato com hash.").arg(vUsuario->Nome));
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
    }
}

QString TLoginController::ChecaUsuario(const QString& pUsuario)
{
    if (pUsuario.trimmed().isEmpty())
        return QStringLiteral("Usuário não pode ficar em branco.");
    try {
        if (!VerificaUsuario(pUsuario))
            return QStringLiteral("Usuário não localizado.");
    } catch (const EUsuarioDesativado& e) {
        return e.Message();
    }
    if (UsuarioDesativado())
        return QStringLiteral("O usuário informado está desativado.");
    return {};
}

QString TLoginController::ChecaSenha(const QString& pSenha)
{
    // A blank password skips the comparison, and with it the raise for a missing user; AvisoSenha
    // then gives the blank warning whatever pConfere says.
    return AvisoSenha(pSenha, !pSenha.trimmed().isEmpty() && VerificaSenhaUsuario(pSenha));
}

QString TLoginController::AvisoSenha(const QString& pSenha, bool pConfere)
{
    if (pSenha.trimmed().isEmpty())
        return QStringLiteral("Senha do usuário não pode ficar em branco.");
    if (!pConfere)
        return QStringLiteral("Senha do usuário incorreta.");
    return {};
}
