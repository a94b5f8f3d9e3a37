#pragma once

#include "platform/Platform.ServiceControl.h"

#include <QString>

// What the main window asks of the machine and of its own process: the companion service, a
// restart and the end of the program. Tests put their own in place.
class TAmbientePrincipal {
public:
    virtual ~TAmbientePrincipal() = default;
    virtual TStatusServico VerificaServico();
    // Asks for the start; true when the request was accepted.
    virtual bool IniciarServico();
    // Asks the version service whether a version newer than this one is published.
    virtual bool TemNovaVersaoPublicada();
    // Starts the program again with the argument given.
    virtual void Reinicia(const QString& pArgumento);
    // Ends the program with the code given, once the current event is handled.
    virtual void Encerra(int pCodigo);
    // The program is ending and workers still wait on a peer past the bound: the process ends
    // at once with the code given, leaving them.
    virtual void AbandonaTrabalhos(int pCodigo);

    static void ReiniciaPrograma(const QString& pArgumento);
};
