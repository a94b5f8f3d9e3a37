/*
 * Each look rereads the settings and the active plans, turns every plan's remembered state into a
 * list of due runs plus the moment of the next visit, and then does the work. Due runs go oldest
 * first; only when there are none may a single verification start. The state that links one look
 * to the next is kept in memory per plan: the next moment, the point up to which runs are served,
 * the alert sent and a retry waiting. A finished run moves the served point forward and its result
 * decides the retry, while a refused run leaves the state alone, so the next look offers it again.
 */
#include "service/Service.Agendador.h"

#include "backup/BO.Backup.h"
#include "backup/BO.Feriado.h"
#include "backup/BO.Processos.h"
#include "backup/Service.BackupThread.h"
#include "backup/Util.MetricasPlanos.h"
#include "restore/Service.VerificacaoBackup.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "store/DAO.Verificacao.h"
#include "store/Store.Conexao.h"
#include "store/Util.ExecucoesInterrompidas.h"
#include "store/Util.SessaoBkp.h"

#include <algorithm>
#include <utility>

namespace {
QString Momento(const QDateTime& pMomento)
{
    return pMomento.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString NomePlano(const TPlanoBackup& pPlano)
{
    return QStringLiteral("%1 (%2)").arg(pPlano.ID).arg(pPlano.Descricao);
}

// An invalid moment stands for "none" and loses to a valid one; with two invalid moments the
// result is invalid too.
QDateTime MaisCedo(const QDateTime& pUm, const QDateTime& pOutro)
{
    if (!pOutro.isValid())
        return pUm;
    return !pUm.isValid() || pOutro < pUm ? pOutro : pUm;
}
} // namespace

TAgendadorServico::TAgendadorServico(IObservadorExecucao* pObservador) : vObservador(pObservador) {}

// A failure is logged and answered as 0, the same as nothing to end, so the caller's start goes
// on.
int TAgendadorServico::EncerraInterrompidas()
{
    try {
        auto conexao = TConexao::get().CreateConnection();
        const int encerradas = TExecucoesInterrompidas::Encerra(TConexao::Exige(conexao.get()));
        // a physical copy those runs left under way may have left its source in backup mode
        TProcessosBO(conexao.get()).EncerraModosBackupInterrompidos();
        return encerradas;
    } catch (const std::exception& e) {
        Log().ErroExcecao(TOrigemLog::Classe(QStringLiteral("TAgendadorServico")), e);
        return 0;
    }
}

QDateTime TAgendadorServico::Verifica()
{
    // Stands before the database is read, so an unreachable database does not hold back the first
    // metrics.
    if (!std::exchange(vMetricasGravadas, true))
        TMetricasPlanos::Grava(vDesde);
    const QDateTime agora = TRelogio::Agora();
    // This is the upper bound of the sleep, and each plan can only bring it nearer: a run 12
    // seconds away gives 12 seconds, one two hours away still gives 30.
    QDateTime proximaVisita = agora.addSecs(cSegundosReleitura);
    // Declared outside the try block because the runs use them after the look's own connection has
    // gone out of scope.
    std::vector<TPendente> pendentes;
    std::map<int, TPlanoBackup> planos;
    bool outraEmExecucao = false;
    int verificar = 0;
    try {
        auto conexao = TConexao::get().CreateConnection();
        TSQLConnection& banco = TConexao::Exige(conexao.get());
        // the settings may have changed in the program since the last look
        TSessaoBkp::get().RecarregaDados();
        const auto configuracoes = TSessaoBkp::get().getConfiguracoes(banco);
        // The day is noted before the update, so an update that raises costs this one look and is
        // not repeated at every look of the same day.
        if (configuracoes.AtualizaFeriadoNacional && vDiaFeriados != agora.date()) {
            vDiaFeriados = agora.date();
            TFeriadoBO(banco).AtualizaFeriadosNacionais(vDiaFeriados);
        }
        // When the query gives no list it counts as no active plan.
        for (auto& plano : TPlanoBackupDAO(&banco).RetornaLista(" ATIVO = 1 ORDER BY ID").value_or(std::vector<TPlanoBackup>{}))
            planos.emplace(plano.ID, std::move(plano));
        // a plan switched off or removed takes its timetable and its retries with it
        std::erase_if(vPlanos, [&](const auto& pEstado) { return !planos.contains(pEstado.first); });
        // Agenda answers an invalid moment when the plan has nothing ahead, and MaisCedo then
        // keeps the value gathered so far.
        for (const auto& [id, plano] : planos)
            proximaVisita = MaisCedo(proximaVisita, Agenda(banco, plano, !configuracoes.PermiteBkpFeriado, agora, pendentes));
        // a run of the program or of its command line has the turn: what is due waits for it
        outraEmExecucao = !pendentes.empty() && TExecucaoBackupDAO(&banco).ExisteEmExecucao();
        // A due run goes before any verification, so the search is made only when nothing is
        // pending.
        if (pendentes.empty())
            verificar = PlanoAVerificar(banco, planos, agora);
    } catch (const std::exception& e) {
        // said once, not at every look, while the database stays out of reach
        const QString falha = MensagemExcecao(e);
        // The exchange stores the new reason while comparing it with the old one, so a failure
        // with a different text is logged again.
        if (falha != std::exchange(vFalhaLeitura, falha))
            Log().Erro(TOrigemLog::Classe(QStringLiteral("TAgendadorServico")),
                       QStringLiteral("Não foi possível ler os planos de backup. Motivo: ") + falha);
        // The plans' states stay in memory: a run that falls due during the outage is still found
        // by Agenda as a missed one when the database answers again.
        return proximaVisita;
    }
    // A reason left from an earlier look means this is the first good one since; clearing it here
    // makes the recovery message appear once.
    if (!std::exchange(vFalhaLeitura, QString()).isEmpty())
        Log().Info(TOrigemLog::Classe(QStringLiteral("TAgendadorServico")), QStringLiteral("Os planos de backup foram lidos novamente."));
    if (outraEmExecucao) {
        // The list of due runs is dropped here, but the states it came from are untouched, so the
        // next look builds it again. The flag keeps the message to one for the whole wait.
        if (!std::exchange(vAguardando, true))
            Log().Info(TOrigemLog::Classe(QStringLiteral("TAgendadorServico")),
                       QStringLiteral("Há backup agendado aguardando o fim do backup em execução."));
        return proximaVisita;
    }
    vAguardando = false;
    if (pendentes.empty() && verificar > 0) {
        TVerificacaoBackupService verificacao(verificar, 0, vObservador);
        verificacao.Executa();
        // Since the next look follows at once, this mark is what keeps PlanoAVerificar from
        // choosing the same plan over and over; it is left out for an hour and the other plans get
        // their chance.
        if (verificacao.Recusada())
            vVerificacaoRecusada[verificar] = agora;
        // it took its time: look again at once
        return TRelogio::Agora();
    }
    if (pendentes.empty())
        return proximaVisita;

    // Being stable, the sort leaves plans due at the same moment in the order of their ids, as the
    // map gave them.
    std::stable_sort(pendentes.begin(), pendentes.end(),
                     [](const TPendente& pUm, const TPendente& pOutro) { return pUm.Momento < pOutro.Momento; });
    bool recusada = false;
    for (const auto& pendente : pendentes) {
        // A stop is seen between two runs; those not started yet keep their state.
        if (TInterrupcao::Solicitada())
            break;
        // Executa must stay the left operand: with "recusada" first, one refusal would
        // short-circuit the expression and the remaining due runs would not be started.
        recusada = !Executa(planos.at(pendente.Plano), pendente) || recusada;
    }
    // the runs took their time: look again at once, unless one waits for another's end
    return recusada ? proximaVisita : TRelogio::Agora();
}

// Goes through the plans in the order of their ids and answers the first that passes every test,
// so a single call never yields more than one verification.
int TAgendadorServico::PlanoAVerificar(TSQLConnection& pConexao, const std::map<int, TPlanoBackup>& pPlanos,
                                       const QDateTime& pAgora)
{
    const int dias = TAjustesInstalacao::Inteiro(QStringLiteral("VerificarBackupsDias"), 7, 0, 3650);
    if (dias == 0 || TExecucaoBackupDAO(&pConexao).ExisteEmExecucao())
        return 0;
    // the runs and the verifications take turns on this loop: a verification starts only when it
    // should be over before the next run is due
    QDateTime proximaExecucao;
    // The earliest scheduled moment over all the plans, since a verification of one plan would
    // delay the run of another just as well.
    for (const auto& [id, estado] : vPlanos)
        if (estado.Proxima.isValid() && (!proximaExecucao.isValid() || estado.Proxima < proximaExecucao))
            proximaExecucao = estado.Proxima;
    // A first test that needs no query per plan: with the next run 15 minutes away or less, no
    // verification fits, however short the backup was.
    if (proximaExecucao.isValid() && proximaExecucao <= pAgora.addSecs(60 * cMinutosOciosos))
        return 0;
    TVerificacaoBackupDAO verificacoes(&pConexao);
    TExecucaoBackupDAO execucoes(&pConexao);
    for (const auto& [id, plano] : pPlanos) {
        const auto recusada = vVerificacaoRecusada.find(id);
        // A verification refused at 10:00 keeps its plan out until 11:00.
        if (recusada != vVerificacaoRecusada.end() && recusada->second.addSecs(60 * cMinutosNovaVerificacao) > pAgora)
            continue;
        const auto ultima = verificacoes.Ultima(id);
        // With 7 days, a plan whose last verification began three days ago is passed over.
        if (ultima && ultima->Inicio > pAgora.addDays(-dias))
            continue;
        // a plan with no backup of its own in the cloud yet has nothing to verify; a verification
        // restores what its backup copied and proved: it is given three times the backup's time
        const auto concluida = execucoes.RetornaListaFirst(
            {QStringLiteral(" ID_BACKUP = ? AND") + CondicaoExecucoesTransferidas() + QStringLiteral("ORDER BY DATA_CONCLUSAO DESC"), {id}},
            1);
        if (!concluida)
            continue;
        // A conclusion earlier than the start, as after a clock set back, counts as no time at all
        // instead of a negative one.
        const qint64 duracao = std::max<qint64>(0, concluida->front().Inicio.secsTo(concluida->front().Conclusao));
        // The idle minutes are the floor: a backup of 20 minutes asks for more than 60 free
        // minutes, while one of 3 minutes would ask for 9 and so needs more than 15. A plan that
        // does not fit is skipped, as a later one with a shorter backup still may.
        if (proximaExecucao.isValid() && proximaExecucao <= pAgora.addSecs(std::max<qint64>(60 * cMinutosOciosos, 3 * duracao)))
            continue;
        return id;
    }
    return 0;
}

// Brings the plan's state up to date, adds to pPendentes what is due and returns the nearest
// moment still ahead. What is already due is not part of the returned moment, which is invalid
// when nothing else lies ahead.
QDateTime TAgendadorServico::Agenda(TSQLConnection& pConexao, const TPlanoBackup& pPlano, bool pVerificaFeriado,
                                    const QDateTime& pAgora, std::vector<TPendente>& pPendentes)
{
    TBackupBO backups(&pConexao);
    // Creates an empty state the first time a plan is seen, and again for a plan that was switched
    // off and came back.
    TEstadoPlano& estado = vPlanos[pPlano.ID];
    // Asking it from a moment and getting the same moment back shows that the plan, as just read,
    // still has that run; this is how a missed run of a changed timetable is discarded.
    const auto proxima = [&](const QDateTime& pDesde) { return backups.RetornaDataProximoBackup(pPlano, pVerificaFeriado, pDesde); };

    // a run whose moment went by while the service slept or worked is still due, unless the plan
    // no longer has it
    const bool perdida = estado.Proxima.isValid() && estado.Proxima <= pAgora
                         && (!estado.Desde.isValid() || estado.Proxima >= estado.Desde) && proxima(estado.Proxima) == estado.Proxima;
    // A missed run keeps its old moment and so is started late; in any other case the next one is
    // computed afresh, which also picks up a change made to the plan.
    if (!perdida) {
        const QDateTime anterior = estado.Proxima;
        // Searching from the later of the two keeps a served minute from being offered again: when
        // the 22:00 run ends at 22:00:20, the search starts at 22:01.
        estado.Proxima = proxima(estado.Desde.isValid() ? std::max(pAgora, estado.Desde) : pAgora);
        // The moment is computed at every look, so it is logged only when it differs from the one
        // before.
        if (estado.Proxima.isValid() && estado.Proxima != anterior && estado.Proxima > pAgora)
            Log().Info(TOrigemLog::Classe(QStringLiteral("TAgendadorServico")),
                       QStringLiteral("Próximo backup do plano %1: %2.").arg(NomePlano(pPlano), Momento(estado.Proxima)));
    }
    // a service started again within the minute of a scheduled run it already made: served
    if (!estado.Desde.isValid() && estado.Proxima.isValid() && estado.Proxima <= pAgora
        && TExecucaoBackupDAO(&pConexao)
                   .RetornaValor(QStringLiteral("COUNT(*) AS QTD"),
                                 {QStringLiteral(" ID_BACKUP = ? AND BACKUP_MANUAL = 0 AND DATA_INICIO >= ?"), {pPlano.ID, estado.Proxima}})
                   .AsInteger()
               > 0) {
        // Besides moving the search past the served minute, a valid Desde keeps the query above
        // from being asked again for this plan.
        estado.Desde = estado.Proxima.addSecs(60);
        estado.Proxima = proxima(std::max(pAgora, estado.Desde));
    }
    QDateTime visita;
    if (estado.Proxima.isValid() && estado.Proxima <= pAgora) {
        pPendentes.push_back({estado.Proxima, pPlano.ID, false});
    } else if (estado.Proxima.isValid()) {
        visita = estado.Proxima;
        // For a run at 22:00 a look at 20:00 asks to come back at 21:00, when the alert goes out,
        // and the visit after that is 22:00. A run first seen less than an hour ahead has its
        // alert sent at once.
        const QDateTime aviso = estado.Proxima.addSecs(-3600);
        // The moment of the run is compared, not a flag, so a run moved to another time gets an
        // alert of its own.
        if (pPlano.AlertaInicio && estado.AlertaEnviado != estado.Proxima) {
            if (aviso <= pAgora) {
                // Marked before sending, so a send that raises is not repeated at every look.
                estado.AlertaEnviado = estado.Proxima;
                TBackupBO::EnviaEmailAvisoBkp(pPlano.ID, estado.Proxima);
            } else {
                visita = aviso;
            }
        }
    }
    // A retry has its own moment beside the timetable's, and the earlier of the two decides the
    // visit.
    if (estado.Tentativa) {
        if (estado.Tentativa->Quando <= pAgora)
            pPendentes.push_back({estado.Tentativa->Quando, pPlano.ID, true});
        else
            visita = MaisCedo(visita, estado.Tentativa->Quando);
    }
    return visita;
}

// Also true when a transfer is given up below: nothing waits in that case, and only a refusal
// makes Verifica hold off its next look.
bool TAgendadorServico::Executa(const TPlanoBackup& pPlano, const TPendente& pPendente)
{
    TEstadoPlano& estado = vPlanos[pPlano.ID];
    const TOrigemLog origem = TOrigemLog::Classe(QStringLiteral("TAgendadorServico"));
    TExecucaoBackup execucao = TBackupThread::NovaExecucao(pPlano.ID, ebAgendado);
    // An execution number in the retry means that the file is there and only its transfer failed;
    // 0 asks for the whole backup again.
    const bool apenasTransferir = pPendente.NovaTentativa && estado.Tentativa->Execucao > 0;
    if (apenasTransferir) {
        QString erro;
        std::optional<TExecucaoBackup> existente;
        try {
            auto conexao = TConexao::get().CreateConnection();
            existente = TBackupThread::ExecucaoParaTransferir(TConexao::Exige(conexao.get()), pPlano.ID,
                                                             estado.Tentativa->Execucao, erro);
        } catch (const std::exception& e) {
            erro = MensagemExcecao(e);
        }
        // Without an execution to transfer, further tries would meet the same end, so the retry is
        // dropped and the plan goes back to its timetable.
        if (!existente) {
            Log().Alerta(origem, QStringLiteral("A transferência do plano %1 não será tentada novamente: %2").arg(NomePlano(pPlano), erro));
            estado.Tentativa.reset();
            return true;
        }
        // The transfer goes on under the existing execution instead of the new one prepared above.
        execucao = *existente;
    }
    if (pPendente.NovaTentativa) {
        // Feitas counts the tries that failed, so the first retry is number 1. It grows only in
        // AposExecucao, and a refused run therefore uses up no try.
        execucao.Tentativa = estado.Tentativa->Feitas + 1;
        execucao.HoraTentativa = TRelogio::Agora().toString(QStringLiteral("HH:mm"));
        Log().Info(origem, QStringLiteral("Nova tentativa (%1 de %2) do backup do plano %3%4.")
                               .arg(execucao.Tentativa)
                               .arg(estado.Tentativa->Limite)
                               .arg(NomePlano(pPlano), apenasTransferir ? QStringLiteral(": só a transferência") : QString()));
    } else {
        Log().Info(origem, QStringLiteral("Iniciando o backup agendado do plano %1, previsto para %2.")
                               .arg(NomePlano(pPlano), Momento(pPendente.Momento)));
    }

    TBackupThread rotina(execucao, vObservador);
    rotina.setApenasTransferir(apenasTransferir);
    rotina.Execute();
    TMetricasPlanos::Grava(vDesde);
    if (rotina.Recusada()) {
        // another run, of the program or of its command line, has the turn or the plan: this one
        // waits for it
        Log().Info(origem, QStringLiteral("O backup do plano %1 aguarda: %2").arg(NomePlano(pPlano), rotina.Mensagem()));
        // Returns before any change to Desde, Proxima or Tentativa, so the same run is still due
        // at the next look.
        return false;
    }
    if (!pPendente.NovaTentativa) {
        // served; the moments that went by while it ran are not made up for
        estado.Desde = pPendente.Momento.addSecs(60);
        // With no moment held, Agenda computes the next from the clock: an hourly run of 22:00
        // that ends at 23:30 is followed by the one at 00:00, not by that of 23:00.
        estado.Proxima = QDateTime();
        // a new run starts the count of its own tries afresh
        estado.Tentativa.reset();
    }
    AposExecucao(pPlano, estado, rotina.Sucesso(), rotina.TransferirNovamente(), rotina.ExecBackup().ID);
    return true;
}

// Decides, from the result of a run that did start, whether the plan gets a retry, keeps counting
// the present one or gives up.
void TAgendadorServico::AposExecucao(const TPlanoBackup& pPlano, TEstadoPlano& pEstado, bool pSucesso,
                                     bool pTransferirNovamente, int pExecucao)
{
    const TOrigemLog origem = TOrigemLog::Classe(QStringLiteral("TAgendadorServico"));
    if (pSucesso) {
        pEstado.Tentativa.reset();
        return;
    }
    // a stop is no failure to try again: the next start of the service sees the plan afresh
    if (TInterrupcao::Solicitada())
        return;
    const bool configurada = pPlano.NovaTentativa && pPlano.Tentativas > 0;
    // A failed transfer is tried again even when the plan asks for no retries; a whole run that
    // failed needs the plan's own setting.
    if (!pTransferirNovamente && !configurada) {
        pEstado.Tentativa.reset();
        return;
    }
    const int execucao = pTransferirNovamente ? pExecucao : 0;
    // A change of kind starts a new count: when a retried whole run makes its file but fails to
    // transfer it, the tries of that transfer begin at 0. The plan's figures are held within
    // limits, so 10 tries every 30 minutes become 5 tries every 5 minutes.
    if (!pEstado.Tentativa || pEstado.Tentativa->Execucao != execucao) {
        pEstado.Tentativa = TNovaTentativa{execucao, 0, configurada ? std::min(pPlano.Tentativas, 5) : cTentativasTransferencia,
                                           configurada ? std::clamp(pPlano.TempoTentativas, 1, 5) : cMinutosEntreTentativas,
                                           {}};
    } else {
        ++pEstado.Tentativa->Feitas;
    }
    // Feitas is 0 after the first failure, so a limit of 3 means the original run and three more
    // before giving up.
    if (pEstado.Tentativa->Feitas >= pEstado.Tentativa->Limite) {
        Log().Erro(origem, QStringLiteral("O backup do plano %1 falhou em %2 novas tentativas e não será tentado novamente até o "
                                          "próximo horário.%3")
                               .arg(NomePlano(pPlano))
                               .arg(pEstado.Tentativa->Limite)
                               .arg(execucao > 0 ? QStringLiteral(" O arquivo da execução %1 continua disponível para uma nova "
                                                                  "transferência.")
                                                       .arg(execucao)
                                                 : QString()));
        pEstado.Tentativa.reset();
        return;
    }
    // The pause is counted from the end of the failed run, not from its start.
    pEstado.Tentativa->Quando = TRelogio::Agora().addSecs(60 * pEstado.Tentativa->Minutos);
    Log().Info(origem, QStringLiteral("Nova tentativa do backup do plano %1 em %2.").arg(NomePlano(pPlano), Momento(pEstado.Tentativa->Quando)));
}
