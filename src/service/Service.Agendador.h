#pragma once

#include "backup/Util.ObservadorExecucao.h"
#include "store/Model.PlanoBackup.h"
#include "runtime/Util.Relogio.h"
#include "store/Store.SQLConnection.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <vector>

// The timetable of the scheduled runs: at each look it reads the active plans again, sends the
// alert an hour before a run, starts the runs that are due (one after another, oldest first)
// and tries again the runs that failed, and gives the moment of its next look. In idle time it
// verifies, one at a time, the newest backup of each active plan every "VerificarBackupsDias"
// days (installation setting, 7 by default, 0 for never), when no run is due before it should end. When "ArquivoMetricas" names a file,
// the plans' metrics are written there at the first look and after every run. Everything goes
// by the program's clock, so a test sets the time and looks.
class TAgendadorServico {
public:
    // The longest sleep between two looks: a changed plan is seen at most this late.
    static constexpr int cSegundosReleitura = 30;
    // Idle time: no run due within these minutes, nor within three times the plan's last backup.
    static constexpr int cMinutosOciosos = 15;
    // A verification that could not start is tried again this much later.
    static constexpr int cMinutosNovaVerificacao = 60;
    // Without the plan's own retry settings a failed transfer is still tried this often.
    static constexpr int cTentativasTransferencia = 3;
    static constexpr int cMinutosEntreTentativas = 5;

    // pObservador is not owned and may be none.
    explicit TAgendadorServico(IObservadorExecucao* pObservador = nullptr);

    // Ends the runs of this computer whose process is gone; the number ended.
    int EncerraInterrompidas();
    // Does what is due now and gives when to look again. Failures are logged, never raised.
    QDateTime Verifica();

private:
    // A failed run to try again: the whole run, or only the transfer of its file.
    struct TNovaTentativa {
        int Execucao = 0; // the execution whose transfer failed; 0 for a whole new run
        int Feitas = 0;
        int Limite = 0;
        int Minutos = 0;
        QDateTime Quando;
    };
    struct TEstadoPlano {
        QDateTime Proxima;       // the next run as last computed
        QDateTime Desde;         // runs before this moment are served
        QDateTime AlertaEnviado; // the run whose alert went out
        std::optional<TNovaTentativa> Tentativa;
    };
    struct TPendente {
        QDateTime Momento;
        int Plano = 0;
        bool NovaTentativa = false;
    };

    QDateTime Agenda(TSQLConnection& pConexao, const TPlanoBackup& pPlano, bool pVerificaFeriado,
                     const QDateTime& pAgora, std::vector<TPendente>& pPendentes);
    // False when the run was refused: another run holds the turn or the plan (a restore or a
    // verification of it), and the due run waits for it.
    bool Executa(const TPlanoBackup& pPlano, const TPendente& pPendente);
    // The active plan whose newest backup is due a verification now, 0 when none.
    int PlanoAVerificar(TSQLConnection& pConexao, const std::map<int, TPlanoBackup>& pPlanos, const QDateTime& pAgora);
    void AposExecucao(const TPlanoBackup& pPlano, TEstadoPlano& pEstado, bool pSucesso, bool pTransferirNovamente,
                      int pExecucao);

    IObservadorExecucao* vObservador;
    std::map<int, TEstadoPlano> vPlanos;
    std::map<int, QDateTime> vVerificacaoRecusada; // plan → when its verification could not start
    QDateTime vDesde = TRelogio::Agora(); // the service's start, in its metrics
    bool vMetricasGravadas = false;
    QDate vDiaFeriados;
    QString vFalhaLeitura; // the last reason the plans could not be read
    bool vAguardando = false; // due runs wait for a run of another process
};
