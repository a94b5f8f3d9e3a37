#pragma once

#include "runtime/Util.Interrupcao.h"

#include <QString>
#include <QtGlobal>
#include <mutex>
#include <optional>
#include <thread>

// What a backup or restore run shows while it works: the command line prints it, the windows
// display it. Every call comes from the run's own thread; a window hands it to its own thread.
class IObservadorExecucao {
public:
    virtual ~IObservadorExecucao() = default;
    // A new message; pOcupado asks for a busy indicator instead of the progress bar.
    virtual void Mensagem(const QString& pTexto, bool pOcupado) = 0;
    // The progress bar of the current step, 0 to 100.
    virtual void Progresso(double pPercentual) = 0;
    // A piece of a tool's output.
    virtual void Saida(const QString& pTexto) = 0;
    // The run is over: pSucesso when it concluded (and its file went to or came from the cloud);
    // pTransferirNovamente when only the transfer failed and may be tried again with the file made.
    virtual void Final(bool pSucesso, const QString& pMensagem, bool pTransferirNovamente) = 0;
};

// Hands the reports of a run's several threads (its tools, its packing, an upload beside its
// proof restore) to one observer, one at a time. A progress report while the message shown asks
// for the busy indicator is work going on beside that step: it is held, and the bar shows the last
// one held once a message asks for the bar.
class TObservadorSerializado : public IObservadorExecucao {
public:
    // pDestino is not owned and may be none.
    explicit TObservadorSerializado(IObservadorExecucao* pDestino) : vDestino(pDestino) {}

    void Mensagem(const QString& pTexto, bool pOcupado) override;
    void Progresso(double pPercentual) override;
    void Saida(const QString& pTexto) override;
    void Final(bool pSucesso, const QString& pMensagem, bool pTransferirNovamente) override;

private:
    IObservadorExecucao* vDestino;
    std::mutex vTrava;
    bool vOcupado = true;
    std::optional<double> vRetido;
};

// The progress handlers a run hands to its steps: each turns its step's count into the bar's
// percentage, drops repeats and logs every tenth percent reached.
class TProgressoExecucao {
public:
    // pObservador may be none: the log lines are still written.
    explicit TProgressoExecucao(IObservadorExecucao* pObservador) : vObservador(pObservador) {}

    // Archive steps (zip, unzip): pFeito of pTotal bytes.
    void Arquivo(qint64 pFeito, qint64 pTotal);
    // Size of the file being uploaded, in kilobytes.
    void DefineTamanhoKB(double pTamanhoKB) { vTamanhoKB = pTamanhoKB; }
    // Upload: bytes sent so far of the file.
    void BytesEnviados(qint64 pBytes);
    // Upload in parts: pParte of pTotal parts sent.
    void Partes(int pParte, int pTotal);
    // Download: percentage received; shown only 5 points or more above the last one shown.
    void Download(int pPercentual);
    // A new step starts its bar at 0.
    void Reinicia();

private:
    // Shows pPercentual when it differs from the last shown; logs pRotulo at each tenth reached.
    void Mostra(double pPercentual, const QString& pRotulo, const QString& pSufixo = {});

    IObservadorExecucao* vObservador;
    double vTamanhoKB = 0;
    double vAnterior = -1;
    int vDezenaRegistrada = -1;
};

// A run that can go on a worker thread of its own. A subclass waits for its thread in its own
// destructor, while the object it runs is still whole.
class TRotinaSegundoPlano {
public:
    virtual ~TRotinaSegundoPlano() = default;
    // The whole run on the calling thread.
    virtual void Execute() = 0;
    // The run on a worker thread of its own, which serves the run's own stop request (Para) as
    // it serves one of the process; Aguarda waits for its end.
    void Inicia();
    void Aguarda();
    // Asks the run started by Inicia to stop at its next step; the rest of the process goes on.
    // Any thread.
    void Para() const { vParada.Solicita(); }
    // That request, for the threads the run starts for itself.
    const TPedidoParada& Parada() const { return vParada; }

private:
    TPedidoParada vParada;
    std::thread vThread;
};
