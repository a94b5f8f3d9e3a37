#pragma once

#include <QString>
#include <functional>

// The upload speed test without its window: writes the test file, sends it to the company's
// upload address on the calling thread (with a connection of its own) and ends with the text
// to show. The window runs it on a worker thread and shows the progress it reports.
class TTesteUpload {
public:
    // Bytes sent so far, whole seconds since the test started, size of the test file in KiB.
    using TProgresso = std::function<void(qint64 pBytes, qint64 pSegundos, qint64 pTamanhoKB)>;

    explicit TTesteUpload(TProgresso pProgresso = {}) : vProgresso(std::move(pProgresso)) {}

    void Executa();
    const QString& Mensagem() const { return vMensagem; }
    // True until the test succeeds.
    bool Erro() const { return vErro; }

    // "Quantidade transferida: N KB. Duração: S segundos"
    static QString TextoMensagem(qint64 pTransferidoKB, qint64 pSegundos);
    // KiB per second with two decimals ("512,00 KB/s"); empty while no whole second has passed
    // or nothing was sent.
    static QString TextoVelocidade(qint64 pTransferidoKB, qint64 pSegundos);
    // Share of the file sent, 0 to 100.
    static int Percentual(qint64 pTransferidoKB, qint64 pTamanhoKB);

private:
    TProgresso vProgresso;
    QString vMensagem;
    bool vErro = true;
};
