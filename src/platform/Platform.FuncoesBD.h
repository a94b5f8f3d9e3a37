#pragma once

#include <QString>

// Machine and Firebird facts the start-up checks need.
class TFuncoesBD {
public:
    // The computer's name, at most 15 characters.
    static QString NomeMaquina();
    // Version of the installed Firebird as major.minor.release.build, or empty when unknown.
    static QString RetornaVersaoFB();
    // The Firebird version out of the client library's version text
    // ("LI-V6.3.11.33637 Firebird 3.0" gives "3.0.11.33637"); empty when it does not match.
    static QString VersaoDoTextoCliente(const QString& pTexto);
    // True when a Firebird server process is running.
    static bool FireBirdRodando();
    // Whether a version text passes the start-up floor of 2.5 (empty or unreadable passes).
    static bool VersaoFBAceita(const QString& pVersao);
};
