#pragma once

#include "runtime/Util.Funcoes.h"

#include <QProcessEnvironment>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The environment a program of ours is started with: the command's own variables over the few
// that locate things and texts (PATH, HOME, the user, the language, the time zone, the temporary
// folder, Firebird's own), nothing else of this process's (no password or setting of ours).
QProcessEnvironment AmbienteFilho(const TComando& pComando);

// A program whose standard input or standard output carries a stream of data through a pipe of
// ours, while its text (its other output and its standard error) goes to the callback, the output
// file and the interpreter as with ExecComandoECapturaSaida. Reads and writes of the pipe, and the
// wait for its end, go in short steps: a stop request, a program that made no progress for the
// command's bound while waited on (TVigiaProgresso), or Encerra from another thread, ends them and
// the program with the process group it started in.
class TProcessoFluxo {
public:
    enum TCanal { cDadosNaEntrada, cDadosNaSaida };

    TProcessoFluxo(TComando pComando, TCanal pCanal, TCallBackSaida_ExecComando pCallback, const QString& pArquivoSaida,
                   TInterpretadorSaida* pInterpretador);
    // A program still running is ended and waited for.
    ~TProcessoFluxo();
    TProcessoFluxo(const TProcessoFluxo&) = delete;
    TProcessoFluxo& operator=(const TProcessoFluxo&) = delete;

    // Starts the program; false with the reason in pMotivo.
    bool Inicia(QString& pMotivo);
    // Up to pMaximo bytes of the program's standard output, as many as come; 0 once the program
    // closed it, or when the program was ended.
    qsizetype Le(char* pDados, qsizetype pMaximo);
    // Hands all the bytes to the program's standard input; false when the program no longer takes
    // them (it ended, closed its input, or was ended).
    bool Escreve(const char* pDados, qsizetype pTamanho);
    // No more data for the program's standard input.
    void FechaEntrada();
    // Ends the program and what it started: SIGTERM, and SIGKILL when it has not ended 5 s later.
    // Any thread.
    void Encerra();
    // Waits for the program and the end of its text; its verdict, as ExecComandoECapturaSaida's.
    TResultadoProcesso Aguarda();

private:
    // Ends the program on a stop request or once it made no progress for its bound.
    void Vigia();
    // Waits up to a short step for the descriptor; false when the wait must end (stop, Encerra).
    bool EsperaPronto(int pDescritor, short pEvento);
    void LeTexto();

    TComando vComando;
    TCanal vCanal;
    TTextoProcesso vTexto;
    pid_t vPid = -1;
    int vDados = -1;
    int vTextoFd = -1;
    std::thread vLeitorTexto;
    std::unique_ptr<TRegistroProcesso> vRegistro;
    std::mutex vTravaPid;
    bool vRecolhido = false; // the pid was reaped
    std::atomic<bool> vEncerrar{false};
    std::atomic<bool> vInterrompido{false};
    std::atomic<bool> vTravado{false};
    std::atomic<std::chrono::steady_clock::rep> vMomentoEncerra{0};
    std::optional<TResultadoProcesso> vResultado;
};
