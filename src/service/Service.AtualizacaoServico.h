#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

// The companion service's share of the program's update. When the service starts and then once
// a day it asks, on a thread of its own (a download may take minutes; the runs go on), for a
// newer version. In a folder installation it downloads, checks and unpacks the signed release
// into "VERSOES_N"; then, between runs, once the waiting copies of the three programs are found
// good, it hands the whole replacement to the desktop program's service-update mode, which stops
// the service, replaces the service, the desktop program and the command line together and starts
// the service again. It replaces nothing itself. In an installation from the Debian package the
// service only asks for the update: the package manager replaces the files.
class TAtualizacaoServico {
public:
    static constexpr int cHorasEntreVerificacoes = 24;

    // pExecutavel: the running service's executable. pAoConcluir is called on the look's thread
    // when it ends (to wake the caller's loop).
    TAtualizacaoServico(QString pExecutavel, std::function<void()> pAoConcluir);
    // Waits for a look in progress (a stop request cuts its download short).
    ~TAtualizacaoServico();
    TAtualizacaoServico(const TAtualizacaoServico&) = delete;
    TAtualizacaoServico& operator=(const TAtualizacaoServico&) = delete;

    // Called between runs: starts the look when it is due, and hands the replacement over once a
    // look has a version ready. True when it was handed over (the service will be stopped).
    bool Verifica();

private:
    // The look itself; true when a downloaded version waits in "VERSOES_N".
    bool Procura();
    bool EntregaSubstituicao();

    QString vExecutavel;
    std::function<void()> vAoConcluir;
    QDateTime vProxima;
    std::thread vProcura;
    std::atomic<bool> vConcluida{false};
    bool vPronta = false; // written by the look before vConcluida
};
