#pragma once

#include "runtime/Util.FluxoDados.h"

#include <QByteArray>
#include <QtGlobal>
#include <memory>

// Version 2 of the .zarv files: the key comes from the plan's encryption password (Argon2id with a
// random salt) and the data goes in authenticated chunks (XChaCha20-Poly1305 secretstream), so that
// a wrong password, a cut, a changed byte or chunks out of order are each found and named.
//
// Layout, integers little-endian. The header, 102 bytes:
//    8  magic "\x89ZARV\r\n\x1a"
//    1  version, 2
//    1  key derivation, crypto_pwhash_ALG_ARGON2ID13
//    4  plaintext bytes per chunk (65536)
//    8  Argon2id passes (opslimit)
//    8  Argon2id memory in bytes (memlimit)
//   16  salt
//   24  secretstream header
//   32  key check
// master = Argon2id(32 bytes, password, salt, passes, memory); the cipher key and the key check are
// crypto_kdf subkeys 1 and 2 of the master, context "zarvcifr".
// Then the chunks: each but the last enciphers exactly a chunk of plaintext with TAG_MESSAGE; the
// last one, always present (also for an empty stream), the remaining 0 to a whole chunk with
// TAG_FINAL. The whole header is the additional data of the first chunk.

// The cost of deriving the key: Argon2id passes and memory in bytes.
struct TCustoChaveZarv {
    quint64 Operacoes;
    quint64 Memoria;
    // 3 passes over 64 MiB.
    static TCustoChaveZarv Padrao();
};

// Enciphers a stream into version 2. The password is UTF-8; an empty one is refused.
class TCifraZarvSenha : public IEtapaFluxo {
public:
    TCifraZarvSenha(const QByteArray& pSenha, TSaidaFluxo pSaida, TCustoChaveZarv pCusto = TCustoChaveZarv::Padrao());
    ~TCifraZarvSenha() override;
    TCifraZarvSenha(const TCifraZarvSenha&) = delete;
    TCifraZarvSenha& operator=(const TCifraZarvSenha&) = delete;
    void Escreve(const char* pDados, qsizetype pTamanho) override;
    void Conclui() override;

private:
    struct TEstado;
    std::unique_ptr<TEstado> vEstado;
};

// Deciphers version 2. A chunk's bytes go on only once it authenticated, and the last chunk's only
// at Conclui: what reaches pSaida from a stream that is not whole never includes its end.
class TDecifraZarvSenha : public IEtapaFluxo {
public:
    TDecifraZarvSenha(const QByteArray& pSenha, TSaidaFluxo pSaida);
    ~TDecifraZarvSenha() override;
    TDecifraZarvSenha(const TDecifraZarvSenha&) = delete;
    TDecifraZarvSenha& operator=(const TDecifraZarvSenha&) = delete;
    void Escreve(const char* pDados, qsizetype pTamanho) override;
    void Conclui() override;

private:
    struct TEstado;
    std::unique_ptr<TEstado> vEstado;
};

// Deciphers a .zarv of either version: one that starts with the version 2 magic with the password,
// any other as the old layout with pChaveLegada. The first bytes are held until they tell. A file
// that starts with the magic but for a byte or two is a damaged version 2, and one of the old
// layout must be whole AES blocks: each is refused naming that.
class TDecifraZarv : public IEtapaFluxo {
public:
    TDecifraZarv(const QByteArray& pSenha, const QByteArray& pChaveLegada, TSaidaFluxo pSaida);
    ~TDecifraZarv() override;
    TDecifraZarv(const TDecifraZarv&) = delete;
    TDecifraZarv& operator=(const TDecifraZarv&) = delete;
    void Escreve(const char* pDados, qsizetype pTamanho) override;
    void Conclui() override;

    // Whether a file that starts with pInicio is of version 2 (false for fewer bytes than the magic).
    static bool Versao2(const QByteArray& pInicio);

private:
    void Escolhe();

    QByteArray vSenha;
    QByteArray vChaveLegada;
    TSaidaFluxo vSaida;
    QByteArray vInicio; // the first bytes, until they tell the version
    std::unique_ptr<IEtapaFluxo> vEtapa;
    bool vLegado = false;
    qint64 vTamanho = 0; // bytes written
};

// Readies libsodium once for the process (before any of its functions); raises when it cannot.
void IniciaSodio();
