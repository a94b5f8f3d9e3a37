#pragma once

#include <QString>

// Checks of what a typed text may hold before it goes into a column, shared by the rules of
// every record that is typed (companies, plans). Each raises naming the field.
class TCamposTexto {
public:
    // At most pTamanhoMaximo characters.
    static void ExigeTamanho(const QString& pCampo, const QString& pValor, int pTamanhoMaximo);
    // One line of at most pTamanhoMaximo characters, each one that the database's character set
    // (Windows-1252) holds.
    static void ExigeTexto(const QString& pCampo, const QString& pValor, int pTamanhoMaximo);
    // A password as stored (scrambled), after checking that it can be: one line of up to 30
    // characters (its scrambled form fills 60), each one that the scrambler keeps.
    static QString SenhaGuardada(const QString& pCampo, const QString& pSenha);
};
