#pragma once

#include "store/Store.SQLConnection.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.WindowsRegistry.h"

#include <QString>
#include <memory>

// Where the program's own database is and how to log in to it. The connection parameters
// live in the registry under the maker's key; user and password are stored scrambled.
// Hands out connections: a shared one it owns (user-interface thread only) and fresh ones
// that belong to the caller.
class TConexao {
public:
    TConexao(const TWindowsRegistryUtil& pRegistro, const TCriptografia& pCriptografia);
    ~TConexao();
    TConexao(const TConexao&) = delete;
    TConexao& operator=(const TConexao&) = delete;
    static TConexao& get();
    static TConexao& getInstance() { return get(); }

    // A new open connection owned by the caller; none when the path is empty. Raises (after
    // logging) when the database cannot be opened.
    std::unique_ptr<TSQLConnection> CreateConnection(const QString& pCaminhoBD, const QString& pUsuarioBD,
                                                     const QString& pSenhaBD);
    // The same for the local database, loading the parameters first when one is missing.
    std::unique_ptr<TSQLConnection> CreateConnection();
    // The shared connection; none when no database path is known. It is closed when the
    // application object ends (or earlier, by FechaConexaoCompartilhada).
    TSQLConnection* getConn();
    void FechaConexaoCompartilhada();
    // The connection itself, or a clear error when there is none (no database configured).
    static TSQLConnection& Exige(TSQLConnection* pConexao);

    // On pConexao, or on the shared connection when none is given; true when they return.
    bool iniciaTransacao(TSQLConnection* pConexao = nullptr);
    bool confirmaTransacao(TSQLConnection* pConexao = nullptr);
    bool cancelaTransacao(TSQLConnection* pConexao = nullptr);

    // Reads the parameters of the key; true when path, user and password are all known.
    // Never raises: failures are logged and answer false.
    bool VerificaParametrosConexaoRegistroWindows(const QString& pKeyName);
    // Writes the path, and the user and password when given (scrambled). Never raises.
    bool AtualizaOuInsereParametrosConexaoRegistroWindows(const QString& pKeyName, const QString& pCaminhoBD,
                                                          const QString& pUsuarioBD, const QString& pSenhaBD);

    // The current database path, loading the parameters first when one is missing.
    QString CaminhoBD();
    QString CaminhoBDRegistroWindows() const { return vCaminhoBDRegistroWindows; }
    QString UsuarioBDRegistroWindows() const { return vUsuarioBDRegistroWindows; }
    QString SenhaBDRegistroWindows() const { return vSenhaBDRegistroWindows; }

    // Uses these parameters instead of the registry's (a database named on the command line).
    void DefineParametros(const QString& pCaminhoBD, const QString& pUsuarioBD, const QString& pSenhaBD);

    // The Firebird server's factory SYSDBA password, an installation setting.
    static QString SenhaPadraoSYSDBA();
    // Seconds a server may take to answer a connection, an installation setting (30 by default).
    static int TempoLimiteConexao();
    // The default name of the local database for a program folder: the file
    // "Banco/VelmorBackup.FB" opened through the local server, so that the program, its
    // command-line twin and the companion service can share it.
    static QString NomeBDPadrao(const QString& pArquivo);

private:
    void CarregaParametros();
    bool ParametrosCompletos() const;
    TSQLConnection& Alvo(TSQLConnection* pConexao);

    const TWindowsRegistryUtil& vRegistro;
    const TCriptografia& vCriptografia;
    std::unique_ptr<TSQLConnection> vConexao;
    QString vCaminhoBD, vUsuarioBD, vSenhaBD;
    QString vCaminhoBDRegistroWindows;
    QString vUsuarioBDRegistroWindows;
    QString vSenhaBDRegistroWindows;
};
