#pragma once

#include <QString>

// Stored form of the operators' login passwords: a salted PBKDF2-HMAC-SHA256 hash written as
// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>". Passwords are typed in upper case and
// compared upper-cased and without surrounding blanks, at their full length. The older form, the
// decimal codes of the first 8 characters, is still accepted so that it can be replaced at the
// first login.
class TSenhaUsuario {
public:
    static constexpr int cIteracoes = 210000;

    // The administrator's factory passwords: the first one and those the data scripts 2304 and
    // 2702 set.
    enum TSenhaFabrica { sfInicial, sf2304, sf2702 };

    // A new stored form of the password (a new random salt every time).
    static QString Gera(const QString& pSenha);
    // Whether the typed password matches the stored form, in either form; false for a stored
    // value that is neither.
    static bool Confere(const QString& pSenha, const QString& pArmazenada);
    // True when the stored value is not a hash of ours: the older decimal-code form.
    static bool Legada(const QString& pArmazenada);
    // Whether two typed passwords are the same password, as the login compares them.
    static bool Mesma(const QString& pSenha, const QString& pOutra);

    // A factory password in the older stored form, from the installation settings.
    static QString Fabrica(TSenhaFabrica pSenha);
    // Whether the typed password is one of the factory passwords: known to everyone who has the
    // program, it is never a password of one's own.
    static bool DeFabrica(const QString& pSenha);
};
