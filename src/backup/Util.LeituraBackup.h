#pragma once

#include "runtime/Util.FluxoDados.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// A backup file (.zarv or .zip) read as one stream: the bytes its source hands over, deciphered
// on the way for a .zarv, go through a bounded pipe to a reader of the archive working on a thread
// of its own while the source runs on the caller's. Whichever side fails first stops the other,
// and the failure is told by the side that caused it.
class TLeituraBackup {
public:
    // What feeds the stream: called on the caller's thread with where the bytes go; false when it
    // failed, with its reason kept by itself.
    using TFonte = std::function<bool(const TSaidaFluxo& pSaida)>;
    // Reads the archive from the stream, on the reading thread; raises to stop it.
    using TLeitor = std::function<void(const TEntradaFluxo& pEntrada)>;

    enum TFalha { flNenhuma, flFonte, flCifra, flLeitura };
    struct TResultado {
        TFalha Falha = flNenhuma;
        // The reader's reason, or the cipher's ("Falha no processo de descriptografia: …"); empty
        // when the source failed (it keeps its own).
        QString Motivo;
        bool Sucesso() const { return Falha == flNenhuma; }
    };

    // The password that deciphers the backup file pNomeArquivo: its scrambled pSenhaCriptografia in
    // clear for a .zarv, none for a .zip.
    static std::optional<QByteArray> Senha(const QString& pNomeArquivo, const QString& pSenhaCriptografia);

    // pSenha: the password a .zarv was enciphered with (none for a .zip; the older layout takes
    // the installation's key). pAoFalharLeitura is called on the reading thread as soon as the
    // reader raised: what it fed is to be abandoned. Never raises.
    static TResultado Le(const TFonte& pFonte, const std::optional<QByteArray>& pSenha, const TLeitor& pLeitor,
                         const std::function<void()>& pAoFalharLeitura = {});
};
