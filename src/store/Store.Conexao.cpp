/*
 * Finds the parameters of the program's own database and opens connections with them. Parameters
 * go from the registry into the RegistroWindows fields, and from there CarregaParametros copies
 * them to the working fields that the connections use; DefineParametros fills the working fields
 * directly. The shared connection is opened on the first getConn and also serves the transaction
 * methods when the caller passes none. No lock guards this state.
 */
#include "store/Store.Conexao.h"

#include "store/Store.Transacao.h"

#include "platform/Platform.ApplicationFolder.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Log.h"

#include <QCoreApplication>

namespace {
// Reading and writing share these value names. The path is stored as plain text, the user and the
// password scrambled.
const QString cCaminhoBD = QStringLiteral("CaminhoBD");
const QString cUsuarioBD = QStringLiteral("UsuarioBD");
const QString cSenhaBD = QStringLiteral("SenhaBD");
} // namespace

TConexao::TConexao(const TWindowsRegistryUtil& pRegistro, const TCriptografia& pCriptografia)
    : vRegistro(pRegistro), vCriptografia(pCriptografia)
{
}

TConexao::~TConexao()
{
    // Once the application object is gone Qt SQL may be gone too: a connection still open then
    // is left to the end of the process instead of being closed through it.
    if (!QCoreApplication::instance())
        (void)vConexao.release();
}

TConexao& TConexao::get()
{
    // The instance is static, so the lambda below reaches it without a capture; qAddPostRoutine
    // takes a plain function pointer and would refuse a capturing one.
    static TConexao instancia(TWindowsRegistryUtil::get(), TCriptografia::get());
    // the shared connection is closed while Qt SQL is still there, when the application object ends
    static const bool fechaNaSaida = [] {
        qAddPostRoutine([] { instancia.FechaConexaoCompartilhada(); });
        return true;
    }();
    (void)fechaNaSaida;
    return instancia;
}

void TConexao::FechaConexaoCompartilhada()
{
    // Destroying the connection rolls back a transaction still open on it. A later getConn would
    // open a new one.
    vConexao.reset();
}

QString TConexao::SenhaPadraoSYSDBA()
{
    return TAjustesInstalacao::Texto(QStringLiteral("SenhaPadraoSYSDBA"), QStringLiteral("masterkey"));
}

int TConexao::TempoLimiteConexao()
{
    return TAjustesInstalacao::Inteiro(QStringLiteral("TempoLimiteConexao"), 30, 1, 3600);
}

QString TConexao::NomeBDPadrao(const QString& pArquivo)
{
    // The host prefix makes the client go through the server instead of opening the file itself:
    // "/dados/a.fb" becomes "localhost:/dados/a.fb".
    return QStringLiteral("localhost:") + pArquivo;
}

std::unique_ptr<TSQLConnection> TConexao::CreateConnection(const QString& pCaminhoBD, const QString& pUsuarioBD,
                                                           const QString& pSenhaBD)
{
    // An empty path is not an error here: the caller gets null, and those that need a connection
    // turn it into an exception with Exige.
    if (pCaminhoBD.isEmpty())
        return nullptr;
    try {
        return std::make_unique<TSQLConnection>(pCaminhoBD,
                                                pUsuarioBD.isEmpty() ? QStringLiteral("SYSDBA") : pUsuarioBD,
                                                pSenhaBD.isEmpty() ? SenhaPadraoSYSDBA() : pSenhaBD,
                                                TempoLimiteConexao());
    } catch (const std::exception& e) {
        const QString texto = QStringLiteral("Ocorreu um erro ao tentar comunicar com o banco de dados.\r\nMotivo: ")
            + MensagemExcecao(e);
        Log().Erro(this, texto);
        throw Exception(texto);
    }
}

bool TConexao::ParametrosCompletos() const
{
    return !vCaminhoBD.isEmpty() && !vUsuarioBD.isEmpty() && !vSenhaBD.isEmpty();
}

std::unique_ptr<TSQLConnection> TConexao::CreateConnection()
{
    // One missing parameter reloads all three. If the path is still empty after that, the result
    // is null.
    if (!ParametrosCompletos())
        CarregaParametros();
    return CreateConnection(vCaminhoBD, vUsuarioBD, vSenhaBD);
}

TSQLConnection* TConexao::getConn()
{
    // With no database configured this stays null, so each call tries the registry again. A closed
    // connection is reopened in the same object, which keeps pointers handed out earlier valid.
    if (!vConexao) {
        vConexao = CreateConnection();
    } else if (!vConexao->Conectado()) {
        vConexao->Reabre();
    }
    return vConexao.get();
}

TSQLConnection& TConexao::Exige(TSQLConnection* pConexao)
{
    if (!pConexao)
        throw Exception(QStringLiteral("Nenhum banco de dados local está configurado. Informe o caminho do banco "
                                       "(valor \"CaminhoBD\" da chave \"SOFTWARE\\Zarv Informatica\\Velmor Salvex\" "
                                       "do registro)."));
    return *pConexao;
}

QString TConexao::CaminhoBD()
{
    if (!ParametrosCompletos())
        CarregaParametros();
    return vCaminhoBD;
}

void TConexao::DefineParametros(const QString& pCaminhoBD, const QString& pUsuarioBD, const QString& pSenhaBD)
{
    // A blank user or password gets its default here, so with a path given ParametrosCompletos
    // normally holds and the registry is not read over these values.
    vCaminhoBD = pCaminhoBD;
    vUsuarioBD = pUsuarioBD.isEmpty() ? QStringLiteral("SYSDBA") : pUsuarioBD;
    vSenhaBD = pSenhaBD.isEmpty() ? SenhaPadraoSYSDBA() : pSenhaBD;
    // The next getConn opens the new database; pointers obtained from getConn before this call are
    // no longer valid.
    vConexao.reset();
}

void TConexao::CarregaParametros()
{
    // Cleared first, so that a failed reading leaves the parameters blank and not those of the
    // previous database.
    vCaminhoBD.clear();
    vUsuarioBD.clear();
    vSenhaBD.clear();
    try {
        Log().Debug(this, QStringLiteral("CarregaParametros"));
        Log().Debug(this, QStringLiteral("Caminho atual: ") + TApplicationFolder::Pasta());
        // Copied only on a true answer, because a reading that fails halfway may already have
        // changed some of the RegistroWindows fields.
        if (VerificaParametrosConexaoRegistroWindows(QStringLiteral("Velmor Salvex"))) {
            Log().Debug(this, QStringLiteral("Carregando parâmetros de conexão via Registro do Windows"));
            vCaminhoBD = vCaminhoBDRegistroWindows;
            vUsuarioBD = vUsuarioBDRegistroWindows;
            vSenhaBD = vSenhaBDRegistroWindows;
        }
    } catch (const std::exception& e) {
        throw Exception(QStringLiteral("Não foi possível conectar ao banco de dados. \r\n") + MensagemExcecao(e));
    }
}

TSQLConnection& TConexao::Alvo(TSQLConnection* pConexao)
{
    // A given connection is used as it is, without opening the shared one.
    return Exige(pConexao ? pConexao : getConn());
}

bool TConexao::iniciaTransacao(TSQLConnection* pConexao)
{
    // The connection is looked up only when TTransacao calls the function. Failures come out as
    // exceptions; false is not returned.
    TTransacao::Inicia([&]() -> TSQLConnection& { return Alvo(pConexao); });
    return true;
}

bool TConexao::confirmaTransacao(TSQLConnection* pConexao)
{
    TTransacao::ConfirmaAberta([&]() -> TSQLConnection& { return Alvo(pConexao); });
    return true;
}

bool TConexao::cancelaTransacao(TSQLConnection* pConexao)
{
    TTransacao::CancelaAberta([&]() -> TSQLConnection& { return Alvo(pConexao); });
    return true;
}

bool TConexao::VerificaParametrosConexaoRegistroWindows(const QString& pKeyName)
{
    Log().Debug(this, QStringLiteral("Verificando parâmetros de conexão no Registro do Windows para a chave: ") + pKeyName);
    try {
        // Only the path is mandatory. Without it the RegistroWindows fields keep what an earlier
        // reading or writing left in them.
        if (!vRegistro.KeyExists(pKeyName) || !vRegistro.ValueExists(pKeyName, cCaminhoBD))
            return false;
        vCaminhoBDRegistroWindows = vRegistro.ReadString(pKeyName, cCaminhoBD);
        vUsuarioBDRegistroWindows = vRegistro.ValueExists(pKeyName, cUsuarioBD)
            ? vCriptografia.decriptaString(vRegistro.ReadString(pKeyName, cUsuarioBD))
            : QStringLiteral("SYSDBA");
        vSenhaBDRegistroWindows = vRegistro.ValueExists(pKeyName, cSenhaBD)
            ? vCriptografia.decriptaString(vRegistro.ReadString(pKeyName, cSenhaBD))
            : SenhaPadraoSYSDBA();
        // A missing user value becomes SYSDBA and passes, but one that is present and unscrambles
        // to an empty text makes the answer false.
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
        // A key that cannot be created answers false before anything is written, and without a log
        // entry.
        if (!vRegistro.KeyExists(pKeyName) && !vRegistro.CreateKey(pKeyName))
            return false;
        vRegistro.WriteString(pKeyName, cCaminhoBD, pCaminhoBD);
        // A blank user or password leaves the stored value as it was; it does not erase it.
        if (!pUsuarioBD.isEmpty())
            vRegistro.WriteString(pKeyName, cUsuarioBD, vCriptografia.encriptaString(pUsuarioBD, pUsuarioBD.size()));
        if (!pSenhaBD.isEmpty())
            vRegistro.WriteString(pKeyName, cSenhaBD, vCriptografia.encriptaString(pSenhaBD, pSenhaBD.size()));
        // Updated after the last write, so an exception above leaves the fields with their
        // previous values. The working parameters and an open shared connection are not changed
        // here.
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
