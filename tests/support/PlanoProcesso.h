#pragma once

#include "BancoTeste.h"
#include "SimuladorNuvem.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A local database (a file, or shared through the server) with one plan that checks, copies,
// proves, packs, enciphers and uploads a source large enough for its tools to run a while, to a
// cloud simulator whose waits are set to 0: the fixture of runs made by another process.
struct TPlanoProcesso {
    explicit TPlanoProcesso(bool pServidor);
    ~TPlanoProcesso();
    TPlanoProcesso(const TPlanoProcesso&) = delete;
    TPlanoProcesso& operator=(const TPlanoProcesso&) = delete;

    // The command line's backup of the plan.
    QStringList Argumentos() const;

    TSimuladorNuvem Nuvem;
    TBancoTeste Banco;
    QTemporaryDir Pasta;
    int ID = 0;
};

// The first child process of pPai (a tool its run started); 0 when pPai ends first.
qint64 PrimeiroFilho(QProcess& pPai);
