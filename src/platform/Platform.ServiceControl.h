#pragma once

#include <QString>
#include <QStringList>

// State of a system service.
enum TStatusServico { ssIndefinido, ssNaoInstalado, ssEmExecucao, ssParado, ssPausado };

// Control of system services through systemctl. VELMORSALVEX_SERVICE_CTL may name another
// executable that takes the same verbs ("status NAME", "start NAME", "stop NAME") and answers
// with its exit code and one word: running, stopped, paused, pending or not-installed.
class TServiceControl {
public:
    // The program's companion service.
    static QString NomeServicoVelmor() { return QStringLiteral("VelmorSalvexService"); }
    static TStatusServico Status(const QString& pNomeServico);
    // Both only ask: true when the request was accepted, without waiting for the new state.
    static bool Start(const QString& pNomeServico);
    static bool Stop(const QString& pNomeServico);

private:
    struct TResposta {
        bool Executou = false;
        int CodigoSaida = -1;
        QString Saida;
    };
    static TResposta Executa(const QStringList& pArgumentos);
    static bool Pede(const QString& pVerbo, const QString& pNomeServico);
};
