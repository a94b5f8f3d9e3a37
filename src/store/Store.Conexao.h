#pragma once

#include "Util.Criptografia.h"
#include "Util.WindowsRegistry.h"

#include <QString>

// Where the program's own database is and how to log in to it. The connection parameters
// live in the registry under the maker's key; user and password are stored scrambled.
class TConexao {
public:
    TConexao(const TWindowsRegistryUtil& pRegistro, const TCriptografia& pCriptografia);
    static TConexao& get();
    static TConexao& getInstance() { return get(); }

    // Reads the parameters of the key; true when path, user and password are all known.
    // Never raises: failures are logged and answer false.
    bool VerificaParametrosConexaoRegistroWindows(const QString& pKeyName);
    // Writes the path, and the user and password when given (scrambled). Never raises.
    bool AtualizaOuInsereParametrosConexaoRegistroWindows(const QString& pKeyName, const QString& pCaminhoBD,
                                                          const QString& pUsuarioBD, const QString& pSenhaBD);

    QString CaminhoBDRegistroWindows() const { return vCaminhoBDRegistroWindows; }
    QString UsuarioBDRegistroWindows() const { return vUsuarioBDRegistroWindows; }
    QString SenhaBDRegistroWindows() const { return vSenhaBDRegistroWindows; }

    // The Firebird server's factory SYSDBA password, an installation setting.
    static QString SenhaPadraoSYSDBA();

private:
    const TWindowsRegistryUtil& vRegistro;
    const TCriptografia& vCriptografia;
    QString vCaminhoBDRegistroWindows;
    QString vUsuarioBDRegistroWindows;
    QString vSenhaBDRegistroWindows;
};
