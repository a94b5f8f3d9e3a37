/*
 * Loads the cloud timings and credentials from the installation settings, and provides a wait that
 * a stop request can cut short.
 */
#include "cloud/Util.EsperasNuvem.h"

#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Interrupcao.h"

#include <QThread>
#include <algorithm>

TAjustesNuvem TAjustesNuvem::Instalacao()
{
    constexpr int cUmDia = 86400000;
    TAjustesNuvem ajustes;
    // Each field goes in as its own default and comes back with the setting, so the defaults live
    // only in the struct. Waits range from 0 to one day.
    const auto espera = [](const char* pNome, int& pValor) {
        pValor = TAjustesInstalacao::Inteiro(QString::fromLatin1(pNome), pValor, 0, cUmDia);
    };
    espera("EsperaAposRequisicaoMs", ajustes.EsperaAposRequisicaoMs);
    espera("EsperaAntesParteMs", ajustes.EsperaAntesParteMs);
    espera("EsperaEntreExclusoesMs", ajustes.EsperaEntreExclusoesMs);
    espera("EsperaVerificaJuncaoMs", ajustes.EsperaVerificaJuncaoMs);
    espera("LimiteJuncaoMs", ajustes.LimiteJuncaoMs);
    espera("EsperaConsultaMs", ajustes.EsperaConsultaMs);
    espera("EsperaPlanoMs", ajustes.EsperaPlanoMs);
    // The floor is 1000 ms, unlike the waits, which may be 0.
    ajustes.TempoLimiteRequisicaoMs = TAjustesInstalacao::Inteiro(QStringLiteral("TempoLimiteRequisicaoMs"),
                                                                  ajustes.TempoLimiteRequisicaoMs, 1000, cUmDia);
    ajustes.ClienteID = TAjustesInstalacao::Texto(QStringLiteral("ClienteZarvCloud"), ajustes.ClienteID);
    ajustes.SegredoCliente = TAjustesInstalacao::Texto(QStringLiteral("SegredoClienteZarvCloud"), ajustes.SegredoCliente);
    return ajustes;
}

bool TAjustesNuvem::Espera(int pMs)
{
    constexpr int cPasso = 100;
    // Sleeping 250 ms takes steps of 100, 100 and 50, checking for a stop before each. With 0 or
    // less nothing is slept and only the final check decides.
    for (int restante = pMs; restante > 0; restante -= cPasso) {
        if (TInterrupcao::Solicitada())
            return false;
        QThread::msleep(static_cast<unsigned long>(std::min(restante, cPasso)));
    }
    return !TInterrupcao::Solicitada();
}
