#pragma once

#include "runtime/Util.FluxoDados.h"
#include "runtime/Util.Files.h"

#include <QSaveFile>
#include <QCryptographicHash>
#include <memory>

class TZipFluxoEscrita;

// Makes the cipher of a backup file, writing to the given output.
using TCriaCifra = std::function<std::unique_ptr<IEtapaFluxo>(TSaidaFluxo pSaida)>;

// The backup file made from a stream as it comes: a ZIP archive of one entry (or of a small first
// entry given before the stream, then the stream's) and, with a key, its
// .zarv cipher, with the MD5 of what is written. The file is written under a temporary name,
// readable by this user only, and put in place only when the stream ended whole; a cancelled or
// failed stream leaves nothing.
class TPacoteFluxo : public IConsumidorFluxo {
public:
    // pCifra empty: the archive itself, not enciphered. pPrioridade: added to the nice value of
    // the thread that packs.
    TPacoteFluxo(const QString& pArquivo, const QString& pNomeEntrada, int pNivel, const TCriaCifra& pCifra, int pPrioridade = 0);

    // The .zarv of the older layout, AES-128-ECB under pChave.
    static TCriaCifra CifraLegada(const QByteArray& pChave);
    // The .zarv this installation writes for a plan's password: the authenticated version keyed by
    // the password, or the older layout under the installation's key when "FormatoZarvLegado" is
    // S. Raises when that layout's key is not valid.
    static TCriaCifra CifraDaInstalacao(const QString& pSenha);
    ~TPacoteFluxo() override;

    // Called on the packing thread once the file is in place, with its size.
    void setAoConcluir(std::function<void(qint64 pTamanho)> pAoConcluir) { vAoConcluir = std::move(pAoConcluir); }

    // The small entry that goes before the stream's, given before its first byte (a manifest of
    // what the stream is).
    void PoeEntradaInicial(const QString& pNome, const QByteArray& pDados);

    void Recebe(const QByteArray& pPedaco) override;
    void Conclui() override;
    void Cancela() noexcept override;
    int Prioridade() const override { return vPrioridade; }

    // Once concluded: the file's size and MD5 (32 upper-case hexadecimal digits).
    qint64 Tamanho() const { return vTamanho; }
    const QString& MD5() const { return vMD5; }

private:
    void Grava(const char* pDados, qsizetype pTamanho);
    // The archive's writer, made at the stream's first byte (or its end), after the first entry is known.
    TZipFluxoEscrita& Zip();

    QString vArquivo;
    QSaveFile vDestino;
    QCryptographicHash vResumo{QCryptographicHash::Md5};
    std::unique_ptr<IEtapaFluxo> vCifra;
    std::unique_ptr<TZipFluxoEscrita> vZip;
    QString vNomeEntrada;
    int vNivel;
    QString vNomeInicial;
    QByteArray vDadosInicial;
    qint64 vTamanho = 0;
    QString vMD5;
    int vPrioridade;
    std::function<void(qint64)> vAoConcluir;
};
