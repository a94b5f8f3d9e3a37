#pragma once

// Stop requests from SIGTERM and SIGINT. Outside a run a signal ends the process as it always
// would; while a run holds a TEscopoInterrupcao the signal only raises the request, and the run
// stops its child tool, removes its partial files and ends itself with a true status.
class TInterrupcao
{
public:
    // Installs the handlers for SIGTERM and SIGINT (console programs). The Firebird client puts
    // handlers of its own in their place when it first attaches a database (the embedded engine
    // then closes every attachment on a signal), so each outermost scope installs ours again.
    static void InstalaSinais();
    static bool Solicitada();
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
