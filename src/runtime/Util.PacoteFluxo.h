#pragma once

#include "runtime/Util.FluxoDados.h"
#include "runtime/Util.Files.h"

#include <QSaveFile>
#include <QCryptographicHash>
#include <memory>

class TZipFluxoEscrita;

// The backup file made from a stream as it comes: a ZIP archive of one entry and, with a key, its
// .zarv cipher, with the MD5 of what is written. The file is written under a temporary name,
// readable by this user only, and put in place only when the stream ended whole; a cancelled or
// failed stream leaves nothing.
class TPacoteFluxo : public IConsumidorFluxo {
public:
    // pChave empty: the archive itself, not enciphered. pPrioridade: added to the nice value of
    // the thread that packs.
    TPacoteFluxo(const QString& pArquivo, const QString& pNomeEntrada, int pNivel, const QByteArray& pChave, int pPrioridade = 0);
    ~TPacoteFluxo() override;

    // Called on the packing thread once the file is in place, with its size.
    void setAoConcluir(std::function<void(qint64 pTamanho)> pAoConcluir) { vAoConcluir = std::move(pAoConcluir); }

    void Recebe(const QByteArray& pPedaco) override;
    void Conclui() override;
    void Cancela() noexcept override;
    int Prioridade() const override { return vPrioridade; }

    // Once concluded: the file's size and MD5 (32 upper-case hexadecimal digits).
    qint64 Tamanho() const { return vTamanho; }
    const QString& MD5() const { return vMD5; }

private:
    void Grava(const char* pDados, qsizetype pTamanho);

    QString vArquivo;
    QSaveFile vDestino;
    QCryptographicHash vResumo{QCryptographicHash::Md5};
    std::unique_ptr<TCifraZarv> vCifra;
    std::unique_ptr<TZipFluxoEscrita> vZip;
    qint64 vTamanho = 0;
    QString vMD5;
    int vPrioridade;
    std::function<void(qint64)> vAoConcluir;
};
