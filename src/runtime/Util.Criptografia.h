#pragma once

#include <QString>

// Reversible scrambling of stored credentials (not a cipher), and the decimal-code form of
// login passwords. The key text and the three constants are installation settings; values
// scrambled under other settings cannot be read back.
struct TParametrosCriptografia {
    QString Chave = QStringLiteral("QUMBRO");
    quint32 M = 19;    // offset modulus: offset + 15 stays within the 36 symbols
    quint32 K = 31;    // state multiplier
    quint32 N = 65521; // state modulus: the state fits 16 bits
};

class TCriptografia {
public:
    using TParametros = TParametrosCriptografia;

    explicit TCriptografia(TParametros pParametros = {});
    // The shared instance, built from the installation settings.
    static TCriptografia& get();
    // Reads the settings, raising on an invalid one.
    static TParametros ParametrosInstalacao();

    // Whether every character of pValor survives scrambling: codes 1 to 255 only (the scrambled
    // form keeps 8 bits of each character, and code 0 ends the text).
    static bool TextoAceito(const QString& pValor);
    // Raises, naming the field and the first character refused, when TextoAceito is false.
    static void ExigeTextoAceito(const QString& pCampo, const QString& pValor);

    QString encriptaString(const QString& pValor, int pTamanho) const;
    QString decriptaString(const QString& pValor) const;
    QString EncriptaASCII(const QString& pString, quint16 pTamanho) const;
    QString DecriptaASCII(const QString& pString, quint16 pTamanho) const;

private:
    quint16 ProximoEstado(quint16 pEstado, quint32 pValor, int pPosicao) const;
    TParametros vParametros;
};
