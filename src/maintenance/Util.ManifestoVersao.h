#pragma once

#include "runtime/Util.Files.h"

#include <QByteArray>
#include <QString>

// The signed description of a release of the folder installations. Beside the published archive
// "<nome>" the site holds "<nome>.sig" (the archive's signature), "<nome>.manifest" (this, JSON)
// and "<nome>.manifest.sig". Signatures are detached Ed25519 ones, base64 text of the 64 bytes,
// checked with the installation setting "ChavePublicaVersoes" (base64 of the 32-byte public key;
// the maker's key by default). scripts/sign-release.sh makes them:
//
//   {"formato": 1, "versao": "v.30.00.000(RL)",
//    "arquivo": {"nome": "VelmorSalvex.zip", "tamanho": 1234, "sha256": "<64 hex digits>"},
//    "arquivos": [{"nome": "velmorsalvex-service", "tamanho": 567, "sha256": "..."}, ...]}
//
// The files' names are plain ones: letters, digits, ".", "_", "-", and "/" between folders.
class TManifestoVersao {
public:
    // Most bytes of a manifest and of a signature as published.
    static constexpr qint64 cLimiteManifesto = 64 * 1024;
    static constexpr qint64 cLimiteAssinatura = 1024;

    QString Versao;            // the release's version label
    QString NomeArquivo;       // the archive's name
    TArquivoEsperado Arquivo;  // the archive's size and SHA-256
    TConteudoEsperado Arquivos; // the files in it

    // Reads pTexto once pAssinatura is found to be its signature; raises with the reason (a bad
    // or missing signature, a text that is no manifest).
    static TManifestoVersao Le(const QByteArray& pTexto, const QByteArray& pAssinatura);
    // Raises unless the file pCaminho is this manifest's archive: its size, its SHA-256 and its
    // signature pAssinatura.
    void ConfereArquivo(const QString& pCaminho, const QByteArray& pAssinatura) const;
    // Raises unless the file pCaminho is the release's file pNome, byte for byte.
    void ConfereConteudo(const QString& pNome, const QString& pCaminho) const;
};
