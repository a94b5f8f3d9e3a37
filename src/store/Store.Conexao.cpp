#include "Store.Conexao.h"

#include "Util.AjustesInstalacao.h"
#include "Util.Log.h"

namespace {
const QString cCaminhoBD = QStringLiteral("CaminhoBD");
const QString cUsuarioBD = QStringLiteral("UsuarioBD");
const QString cSenhaBD = QStringLiteral("SenhaBD");
} // namespace

TConexao::TConexao(const TWindowsRegistryUtil& pRegistro, const TCriptografia& pCriptografia)
    : vRegistro(pRegistro), vCriptografia(pCriptografia)
{
}

TConexao& TConexao::get()
{
    static TConexao instancia(TWindowsRegistryUtil::get(), TCriptografia::get());
    return instancia;
}

QString TConexao::SenhaPadraoSYSDBA()
{
    return TAjustesInstalacao::Texto(QStringLiteral("SenhaPadraoSYSDBA"), QStringLiteral("masterkey"));
}

bool TConexao::VerificaParametrosConexaoRegistroWindows(const QString& pKeyName)
{
    Log().Debug(this, QStringLiteral("Verificando parâmetros de conexão no Registro do Windows para a chave: ") + pKeyName);
    try {
        if (!vRegistro.KeyExists(pKeyName) || !vRegistro.ValueExists(pKeyName, cCaminhoBD))
            return false;
        vCaminhoBDRegistroWindows = vRegistro.ReadString(pKeyName, cCaminhoBD);
        vUsuarioBDRegistroWindows = vRegistro.ValueExists(pKeyName, cUsuarioBD)
            ? vCriptografia.decriptaString(vRegistro.ReadString(pKeyName, cUsuarioBD))
            : QStringLiteral("SYSDBA");
        vSenhaBDRegistroWindows = vRegistro.ValueExists(pKeyName, cSenhaBD)
            ? vCriptografia.decriptaString(vRegistro.ReadString(pKeyName, cSenhaBD))
            : SenhaPadraoSYSDBA();
        return !vCaminhoBDRegistroWindows.isEmpty() && !vUsuarioBDRegistroWindows.isEmpty()
            && !vSenhaBDRegistroWindows.isEmpty();
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Não foi possível verificar os parâmetros  de conexão no Registro do Windows "
                                        "para a chave: ")
                             + pKeyName + QStringLiteral(". Motivo: ") + MensagemExcecao(e));
        return false;
    }
}

bool TConexao::AtualizaOuInsereParametrosConexaoRegistroWindows(const QString& pKeyName, const QString& pCaminhoBD,
                                                                 const QString& pUsuarioBD, const QString& pSenhaBD)
{
    Log().Debug(this, QStringLiteral("Atualizando ou Inserindo parâmetros de conexão no Registro do Windows para a chave: ")
                          + pKeyName);
    try {
        if (!vRegistro.KeyExists(pKeyName) && !vRegistro.CreateKey(pKeyName))
            return false;
        vRegistro.WriteString(pKeyName, cCaminhoBD, pCaminhoBD);
        if (!pUsuarioBD.isEmpty())
            vRegistro.WriteString(pKeyName, cUsuarioBD, vCriptografia.encriptaString(pUsuarioBD, pUsuarioBD.size()));
        if (!pSenhaBD.isEmpty())
            vRegistro.WriteString(pKeyName, cSenhaBD, vCriptografia.encriptaString(pSenhaBD, pSenhaBD.size()));
        vCaminhoBDRegistroWindows = pCaminhoBD;
        if (!pUsuarioBD.isEmpty())
            vUsuarioBDRegistroWindows = pUsuarioBD;
        if (!pSenhaBD.isEmpty())
            vSenhaBDRegistroWindows = pSenhaBD;
        return true;
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Não foi possível atualizar ou inserir os parâmetros  de conexão no Registro do "
                                        "Windows para a chave: ")
                             + pKeyName + QStringLiteral(".") + QStringLiteral("\r\n") + MensagemExcecao(e));
        return false;
    }
}
