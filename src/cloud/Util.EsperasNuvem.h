#pragma once

#include <QString>

// The waits and fixed values of the cloud work. Installation settings (registry file, section
// Parametros) whose defaults are the values the cloud service expects; tests set the waits to 0.
struct TAjustesNuvem {
    int EsperaAposRequisicaoMs = 1000;     // after each upload request and each registration try
    int EsperaAntesParteMs = 3000;         // before each try of a part
    int EsperaEntreExclusoesMs = 30000;    // between tries to delete a failed upload on the server
    int EsperaVerificaJuncaoMs = 300000;   // between checks of a join running on the server
    int LimiteJuncaoMs = 3600000;          // how long a join is waited for
    int EsperaConsultaMs = 500;            // between availability queries
    int EsperaPlanoMs = 1000;              // between plan queries
    int TempoLimiteRequisicaoMs = 30000;   // longest silence of the server in a request of the API
    QString ClienteID = QStringLiteral("velmor.salvex@zarv"); // basic credentials of the token request
    QString SegredoCliente = QStringLiteral("Kov@5291");
    // Read from the installation settings; raises on a value out of range.
    static TAjustesNuvem Instalacao();
    // Sleeps in short steps; false (at once) when a stop was requested.
    static bool Espera(int pMs);
};
