#pragma once

#include <atomic>
#include <functional>
#include <memory>

// Stop requests from SIGTERM and SIGINT. Outside a run a signal ends the process as it always
// would; while a run holds a TEscopoInterrupcao the signal only raises the request, and the run
// stops its child tool, removes its partial files and ends itself with a true status. A run still
// going after the installation's grace "TempoLimiteInterrupcaoSeg" (60 s) ends the process with
// exit code 1: its record is ended as interrupted at the next start.
class TInterrupcao
{
public:
    // Console programs call this first thing in main, before any other thread exists: the two
    // signals are blocked in every thread and taken by one thread of ours with sigwait, so they
    // never interrupt a call inside the embedded database engine (which leaves its shared files
    // unusable) and never reach the handlers the Firebird client installs for itself.
    static void InstalaSinais();
    // For a child process between fork and exec: the signals unblocked again. Async-signal-safe.
    static void DesbloqueiaSinais();
    // Called on the signal thread after each request is raised (a daemon wakes its loop with it).
    static void setAviso(std::function<void()> pAviso);
    // Whether a stop was asked for, of the process or of this thread's work (TEscopoParada);
    // never on a thread inside a TEscopoIninterrupto.
    static bool Solicitada();
    // The check of the long loops: raises "Operação interrompida." when a stop was asked for.
    static void ExigeContinuacao();
    static void Solicita();
    static void Limpa();
    // Whether a run currently takes signals as stop requests.
    static bool EmEscopo();
};

// Held by a run for its whole length. The request ends with the outermost scope: the run that
// held it has served it, and the next run of the same process starts without it.
class TEscopoInterrupcao
{
public:
    TEscopoInterrupcao();
    ~TEscopoInterrupcao();
    TEscopoInterrupcao(const TEscopoInterrupcao&) = delete;
    TEscopoInterrupcao& operator=(const TEscopoInterrupcao&) = delete;
};

// Held around work that must end once it has begun: a file the cloud has taken whole is
// confirmed and registered. On this thread a stop request waits until the scope ends (the
// work's exchanges keep their own time limits); it is served after it.
class TEscopoIninterrupto
{
public:
    TEscopoIninterrupto();
    ~TEscopoIninterrupto();
    TEscopoIninterrupto(const TEscopoIninterrupto&) = delete;
    TEscopoIninterrupto& operator=(const TEscopoIninterrupto&) = delete;
};

// A stop request for one piece of work, raised by whoever started it (a window that goes while its
// work still waits on a peer). Copies share the request.
class TPedidoParada
{
public:
    void Solicita() const { vSolicitada->store(true); }

private:
    friend class TEscopoParada;
    std::shared_ptr<std::atomic<bool>> vSolicitada = std::make_shared<std::atomic<bool>>(false);
};

// Held by the work on its own thread: there, TInterrupcao::Solicitada also answers pPedido, so
// every loop and exchange that honours a stop of the process honours this one too.
class TEscopoParada
{
public:
    explicit TEscopoParada(TPedidoParada pPedido);
    ~TEscopoParada();
    TEscopoParada(const TEscopoParada&) = delete;
    TEscopoParada& operator=(const TEscopoParada&) = delete;

private:
    TPedidoParada vPedido;
    const std::atomic<bool>* vAnterior;
};
