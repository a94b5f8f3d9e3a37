#include "backup/BO.Backup.h"

#include "backup/BO.Feriado.h"
#include "notify/BO.EnvioEmail.h"
#include "store/Store.Conexao.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Log.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "runtime/Util.Excecao.h"

namespace {
// Runs in the constructor's initializer, so a null pointer throws before the reference member is
// bound and no half-built object is left.
TSQLConnection& Exige(TSQLConnection* pConexao)
{
    if (!pConexao)
        throw Exception(QStringLiteral("Não foi possível criar o BackupBO.\rMotivo: É necessário inforamr uma conexão com o "
                                       "banco de dados!"));
    return *pConexao;
}
} // namespace

TBackupBO::TBackupBO(TSQLConnection* pConexao) : vConexao(Exige(pConexao)) {}

// The order of the tests matters: an error on either side wins over the later cases, so
// seAdicionado with stErro gives 2, not 5. Pairs that match no case, such as seConcluido with
// stEmTransferencia, give 6.
int TBackupBO::ConverteStatusBackupEmStatusResumidoBackup(TStatusExecucao pStatusExecucaoBackup,
                                                          TStatusTransferencia pStatusTransferencia)
{
    if (pStatusExecucaoBackup == seConcluido && pStatusTransferencia == stConcluido)
        return 1;
    if (pStatusExecucaoBackup == seErro || pStatusTransferencia == stErro)
        return 2;
    if (pStatusExecucaoBackup == seFilaTransferencia && pStatusTransferencia == stAdicionado)
        return 3;
    if (pStatusExecucaoBackup == seTransferencia && pStatusTransferencia == stEmTransferencia)
        return 4;
    if (pStatusExecucaoBackup == seAdicionado)
        return 5;
    return 6;
}

// An execution still in progress takes precedence over a newer finished one; only without one does
// the latest execution of any status decide. 0 means no plan ID or no execution at all.
int TBackupBO::RetornaStatusBackup(int pID_Backup)
{
    if (pID_Backup == 0)
        return 0;
    TExecucaoBackupDAO execucoes(&vConexao);
    // The condition is joined with no space on either side, so the text it returns must bring its
    // own separators.
    auto execucao = execucoes.RetornaListaFirst({QStringLiteral(" ID_BACKUP = ? AND") + CondicaoExecucoesEmAndamento() + QStringLiteral("ORDER BY ID DESC"),
                                                 {pID_Backup}},
                                                1);
    if (!execucao)
        execucao = execucoes.RetornaListaFirst({QStringLiteral(" ID_BACKUP = ? ORDER BY ID DESC"), {pID_Backup}}, 1);
    if (!execucao)
        return 0;
    return ConverteStatusBackupEmStatusResumidoBackup(execucao->front().Status, execucao->front().Status_Transf);
}

namespace {
constexpr int cLimiteFeriados = 400; // a timetable made only of holidays ends the search

// Dropping the seconds keeps an entry due in the current minute: at 14:30:45 the limit becomes
// 14:30:00, and a 14:30 entry still passes the inclusive comparison.
QDateTime AoMinuto(const QDateTime& pMomento)
{
    return QDateTime(pMomento.date(), QTime(pMomento.time().hour(), pMomento.time().minute()));
}

// The first search is inclusive; the step past a holiday must be strict, or it would find the same
// moment again.
bool Depois(const QDateTime& pCandidato, const QDateTime& pLimite, bool pInclusivo)
{
    return pInclusivo ? pCandidato >= pLimite : pCandidato > pLimite;
}

// Next moment of a weekly entry from pLimite on.
QDateTime ProximaSemanal(const TAgendamento& pEntrada, const QDateTime& pLimite, bool pInclusivo)
{
    // Eight days are tried, not seven: on a Monday at 10:00, an entry for Monday 08:00 fails at 0
    // and is found at 7.
    for (int dias = 0; dias <= 7; ++dias) {
        const QDate data = pLimite.date().addDays(dias);
        const QDateTime candidato(data, pEntrada.Hora());
        // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0, so Dia runs from 0
        // (Sunday) to 6 (Saturday).
        if (data.dayOfWeek() % 7 == pEntrada.Dia && Depois(candidato, pLimite, pInclusivo))
            return candidato;
    }
    return QDateTime();
}

// Next moment of a monthly entry from pLimite on; days a month lacks are passed over.
QDateTime ProximaMensal(const TAgendamento& pEntrada, const QDateTime& pLimite, bool pInclusivo, int pUltimoAno)
{
    // Dia is zero-based here, so 30 is the 31st and 31 is free to act as a marker; Mes is ignored
    // in this case.
    if (pEntrada.Dia == 31) { // the last day of each month
        for (QDate mes(pLimite.date().year(), pLimite.date().month(), 1); mes.year() <= pUltimoAno; mes = mes.addMonths(1)) {
            // Going from the 1st to the next 1st and back one day handles every month length: 1
            // February 2024 gives 29 February.
            const QDateTime candidato(mes.addMonths(1).addDays(-1), pEntrada.Hora());
            if (Depois(candidato, pLimite, pInclusivo))
                return candidato;
        }
        return QDateTime();
    }
    for (int ano = pLimite.date().year(); ano <= pUltimoAno; ++ano) {
        // Mes and Dia both count from 0, so Mes 1 with Dia 28 is 29 February: invalid in 2025 to
        // 2027, accepted in 2028 if pUltimoAno reaches it.
        const QDate data(ano, pEntrada.Mes + 1, pEntrada.Dia + 1);
        if (data.isValid() && Depois(QDateTime(data, pEntrada.Hora()), pLimite, pInclusivo))
            return QDateTime(data, pEntrada.Hora());
    }
    return QDateTime();
}

// An invalid date counts as absent rather than as the earliest; the result is invalid only when
// both are.
QDateTime Menor(const QDateTime& pA, const QDateTime& pB)
{
    if (!pA.isValid())
        return pB;
    if (!pB.isValid())
        return pA;
    return std::min(pA, pB);
}

template <class TProxima>
QDateTime MenorDe(const std::vector<TAgendamento>& pEntradas, const TProxima& pProxima)
{
    QDateTime menor;
    for (const auto& entrada : pEntradas)
        menor = Menor(menor, pProxima(entrada));
    return menor;
}
} // namespace

bool TBackupBO::Feriado(const QDate& pData)
{
    return TFeriadoBO(vConexao).VerificaFeriado(pData);
}

QDateTime TBackupBO::RetornaDataProximoBackup(const TPlanoBackup& pBackup, bool pVerificaFeriado, const QDateTime& pAgora)
{
    const QDateTime agora = AoMinuto(pAgora);
    TAgendamentoDAO agendamentos(&vConexao);
    const auto semanais = agendamentos.DoPlano(pBackup.ID, taDiario);
    const auto mensais = agendamentos.DoPlano(pBackup.ID, taMensal);
    const int ano = agora.date().year();

    QDateTime semanal = MenorDe(semanais, [&](const TAgendamento& e) { return ProximaSemanal(e, agora, true); });
    QDateTime mensal = MenorDe(mensais, [&](const TAgendamento& e) { return ProximaMensal(e, agora, true, ano); });
    if (pVerificaFeriado) {
        // Each step searches all the weekly entries again from the rejected moment, so a later
        // entry on the same holiday is also found and rejected before the next day is reached.
        for (int i = 0; semanal.isValid() && Feriado(semanal.date()) && i < cLimiteFeriados; ++i)
            semanal = MenorDe(semanais, [&](const TAgendamento& e) { return ProximaSemanal(e, semanal, false); });
        // The year limit is wider than in the first search because stepping off a late December
        // holiday may lead into the next year.
        for (int i = 0; mensal.isValid() && Feriado(mensal.date()) && i < cLimiteFeriados; ++i)
            mensal = MenorDe(mensais, [&](const TAgendamento& e) { return ProximaMensal(e, mensal, false, ano + 10); });
    }
    // Past this point there is no weekly date and at least one monthly entry, which is what lets
    // mensais.front() be used below.
    if (semanal.isValid() || mensal.isValid() || mensais.empty())
        return Menor(semanal, mensal);
    // monthly entries only, none left this year: their true next occurrence (29 February waits
    // for the next leap year)
    if (!pVerificaFeriado)
        return MenorDe(mensais, [&](const TAgendamento& e) { return ProximaMensal(e, agora, true, ano + 8); });

    // with holidays passed over: the first of them, next year, moving month by month (same day
    // and time) past holidays
    const TAgendamento& primeira = mensais.front();
    QDate mes(ano + 1, primeira.Mes + 1, 1);
    for (int i = 0; i < cLimiteFeriados; ++i, mes = mes.addMonths(1)) {
        // A day the month lacks gives an invalid date and the loop moves on: Dia 30 skips February
        // and lands on 31 March.
        const QDate data = primeira.Dia == 31 ? mes.addMonths(1).addDays(-1) : QDate(mes.year(), mes.month(), primeira.Dia + 1);
        if (data.isValid() && !(pVerificaFeriado && Feriado(data)))
            return QDateTime(data, primeira.Hora());
    }
    return QDateTime();
}

// An inactive or unknown plan yields an invalid date, the same answer as a plan with nothing
// scheduled.
QDateTime TBackupBO::RetornaDataProximoBackupID(int pID, bool pVerificaFeriado, const QDateTime& pAgora)
{
    const auto plano = TPlanoBackupDAO(&vConexao).Retorna({QStringLiteral(" ATIVO = 1 and ID = ?"), {pID}});
    return plano ? RetornaDataProximoBackup(*plano, pVerificaFeriado, pAgora) : QDateTime();
}

std::optional<TExecucaoBackup> TBackupBO::RetornaUltimoBackup(const TPlanoBackup& pBackup)
{
    auto execucoes = TExecucaoBackupDAO(&vConexao).RetornaListaFirst(
        {QStringLiteral(" ID_BACKUP = ? AND") + CondicaoExecucoesTransferidas() + QStringLiteral("ORDER BY DATA_CONCLUSAO DESC"),
         {pBackup.ID}}, 1);
    if (!execucoes || execucoes->empty())
        return std::nullopt;
    return std::move(execucoes->front());
}

QDateTime TBackupBO::RetornaDataUltimoBackup(const TPlanoBackup& pBackup)
{
    const auto ultimo = RetornaUltimoBackup(pBackup);
    return ultimo ? ultimo->Conclusao : QDateTime();
}

// The text promises a start within one hour, but pInicio is only printed, never checked, so the
// timing rests with the caller. False covers a missing plan, a notice switched off and a logged
// failure alike.
bool TBackupBO::EnviaEmailAvisoBkp(int pID, const QDateTime& pInicio)
{
    try {
        auto conexao = TConexao::get().CreateConnection();
        const auto plano = TPlanoBackupDAO(&TConexao::Exige(conexao.get())).Retorna({QStringLiteral(" ID = ?"), {pID}});
        if (!plano || !plano->AlertaInicio)
            return false;
        return TEnvioEmailBO(conexao.get())
            .EnvioEmailNotificacao(plano->EmpresaID,
                                   QStringLiteral("O backup ") + plano->Descricao + QStringLiteral(" será iniciado dentro de uma hora, as ")
                                       + pInicio.toString(QStringLiteral("HH:mm")),
                                   plano->UniqueID);
    } catch (const std::exception& e) {
        Log().Erro(TOrigemLog::Classe(QStringLiteral("TBackupBO")), QStringLiteral("Não foi possível enviar o aviso de início do backup. Motivo: ")
                                                                      + MensagemExcecao(e));
        return false;
    }
}

bool TBackupBO::AtualizaStatusBackupNoBancoDeOrigem(const TPlanoBackup* pBackup, TStatusExecucao pStatusExecucaoBackup,
                                                   TStatusTransferencia pStatusTransferencia,
                                                   TSQLConnection* pConexaoBancoOrigem)
{
    if (!pBackup || pBackup->Origem.isEmpty())
        return false;
    try {
        // A given connection is cloned, so the update does not run on the caller's own; the stored
        // password is decrypted only when a new connection has to be opened.
        auto origem = pConexaoBancoOrigem ? pConexaoBancoOrigem->Clone()
                                          : TConexao::get().CreateConnection(pBackup->Origem, pBackup->UsuarioBD,
                                                                             TCriptografia::get().decriptaString(pBackup->SenhaBD));
        // Both statuses must be supplied to be used; if either is null, the code comes from the
        // executions recorded for the plan.
        const int codigo = pStatusExecucaoBackup != seNull && pStatusTransferencia != stNull
            ? ConverteStatusBackupEmStatusResumidoBackup(pStatusExecucaoBackup, pStatusTransferencia)
            : RetornaStatusBackup(pBackup->ID);
        Log().Info(this, QStringLiteral("Atualizando status backup no banco de origem. Backup ID: %1 Origem: %2 Cód. Status "
                                        "Resumido Backup: %3")
                             .arg(pBackup->ID)
                             .arg(pBackup->Origem)
                             .arg(codigo));
        return TExecucaoBackupDAO(&vConexao).AtualizaStatusBackupNoBancoDeOrigem(codigo, TConexao::Exige(origem.get()));
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Ocorreu um erro ao tentar atualizar o status do backup no banco de origem. Motivo: ")
                             + MensagemExcecao(e));
        return false;
    }
}
