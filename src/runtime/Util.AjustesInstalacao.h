#pragma once

#include <QString>

// Settings of this installation that used to be fixed in the program (keys, constants,
// factory passwords). They live in the registry file under
// "SOFTWARE\Zarv Informatica\Velmor Salvex\Parametros"; a missing value gives its default.
class TAjustesInstalacao {
public:
    static QString NomeChave() { return QStringLiteral("Velmor Salvex\\Parametros"); }
    static QString Texto(const QString& pNome, const QString& pPadrao);
    // Raises with a clear message when the stored value is not a whole number in [pMinimo, pMaximo].
    static int Inteiro(const QString& pNome, int pPadrao, int pMinimo, int pMaximo);
};
