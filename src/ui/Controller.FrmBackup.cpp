/*
 * Reads a plan with its status and run dates for display, and guards the way into the manual
 * backup and restore windows. The Solicita methods check the permission first and then take a
 * fresh count of the runs in progress; the matching Realiza method opens the window and checks
 * nothing itself. DadosCartao and the permission test work on the shared connection, while the
 * activities are read on one opened for that call. DataInformada decides which stored dates count,
 * so a zero date reaches the card as an invalid one.
 */
#include "ui/Controller.FrmBackup.h"

#include "backup/BO.Backup.h"
#include "backup/BO.Feriado.h"
#include "platform/Platform.Mensagens.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
#include "store/BO.Atividade.h"
#include "store/DAO.Verificacao.h"
#include "store/Store.Conexao.h"
#include "store/Util.SessaoBkp.h"
#include "ui/View.BackupManual.h"
#include "ui/View.Restore.h"

#include <algorithm>

TFrmBackupController::TFrmBackupController() = default;

std::optional<TPlanoBackup> TFrmBackupController::BuscaPlanoBackup(int pID)
{
    if (pID <= 0)
        return std::nullopt;
    return vPlanoDAO.Retorna(TCondicao(QStringLiteral(" ID = ?"), {pID}));
}

std::optional<TDadosCartaoBackup> TFrmBackupController::DadosCartao(int pID)
{
    auto plano = BuscaPlanoBackup(pID);
    if (!plano)
        return std::nullopt;
    TSQLConnection& conexao = TConexao::Exige(TConexao::get().getConn());
    TBackupBO backup(&conexao);
    TDadosCartaoBackup dados;
    dados.Status = backup.RetornaStatusBackup(plano->ID);
    // allowed on holidays: the next date as the timetable gives it, marked when it is one
    const bool permiteFeriado = TSessaoBkp::get().getConfiguracoes(conexao).PermiteBkpFeriado;
    // With PermiteBkpFeriado on, the argument is false and the date may fall on a holiday, which
    // is looked up below. With it off, the argument is true and ProximoFeriado keeps its default
    // of false.
    dados.ProximoBackup = backup.RetornaDataProximoBackup(*plano, !permiteFeriado);
    // A zero date becomes a null QDateTime, and the else keeps the holiday lookup from running on
    // a date that means none.
    if (!DataInformada(dados.ProximoBackup))
        dados.ProximoBackup = QDateTime();
    else if (permiteFeriado)
        dados.ProximoFeriado = TFeriadoBO(conexao).VerificaFeriado(dados.ProximoBackup.date());
    // A last run without a real conclusion date leaves both fields at their defaults, so the card
    // never gets a level without its date.
    if (const auto ultimo = backup.RetornaUltimoBackup(*plano); ultimo && DataInformada(ultimo->Conclusao)) {
        dados.UltimoBackup = ultimo->Conclusao;
        dados.UltimoNivel = ultimo->Nivel;
    }
    // Moved only here, because the calls above still read *plano.
    dados.Plano = std::move(*plano);
    return dados;
}

std::optional<TVerificacaoBackup> TFrmBackupController::UltimaVerificacao(int pID)
{
    if (pID <= 0)
        return std::nullopt;
    return TVerificacaoBackupDAO().Ultima(pID);
}

bool TFrmBackupController::RealizaBackupManual(const TPlanoBackup& pBackup, QWidget* pPai)
{
    return TfrmBackupManual::RealizaBackupManual(pBackup, pPai);
}

void TFrmBackupController::RealizaRestore(const TPlanoBackup& pBackup, QWidget* pPai)
{
    TfrmRestore::RealizaRestore(pBackup, pPai);
}

void TFrmBackupController::SolicitaBackupManual(TPlanoBackup pBackup, QWidget* pPai,
                                                const std::function<void()>& pAoConfirmar,
                                                const std::function<void()>& pAoFechar)
{
    // Stands before the try: PossuiPermissao already turns a failed read into a refusal.
    if (!ConfirmaPermissao({puBACKUPMANUAL}))
        return;
    try {
        // Counted before the question, so that the operator is not asked to confirm a run that
        // would then be refused.
        if (BackupsEmExecucao() > 0) {
            TMensagemUtilFMX::Alerta(QStringLiteral("Existe um backup em execução no momento.\rAguarde a finalização do "
                                                    "mesmo para realizar um backup manual."));
            return;
        }
        if (!TMensagemUtilFMX::Pergunta(QStringLiteral("Deseja iniciar um backup manual?")))
            return;
        if (pAoConfirmar)
            pAoConfirmar();
        // Returns once the modal window has closed. The result is ignored, since pAoFechar has to
        // run whether or not the backup concluded.
        RealizaBackupManual(pBackup, pPai);
        if (pAoFechar)
            pAoFechar();
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
        TMensagemUtilFMX::Erro(MensagemExcecao(e));
    }
}

void TFrmBackupController::SolicitaRestore(TPlanoBackup pBackup, QWidget* pPai)
{
    if (!ConfirmaPermissao({puRESTORE}))
        return;
    try {
        if (BackupsEmExecucao() < 1)
            RealizaRestore(pBackup, pPai);
        else
            TMensagemUtilFMX::Alerta(QStringLiteral("Existe um backup em execução no momento.\rAguarde a finalização do "
                                                    "mesmo para realizar uma restauração."));
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
        TMensagemUtilFMX::Erro(MensagemExcecao(e));
    }
}

bool TFrmBackupController::CarregaCDSAtividades(TTabelaMemoria* pCDS, int pId_Backup)
{
    if (!pCDS)
        return false;
    auto conexao = TConexao::get().CreateConnection();
    const auto atividades = TAtividadeBO(conexao.get()).RetornaAtividades(pId_Backup, 20);
    // The old rows go before the result is tested, so a read that gives nothing leaves an empty
    // table and not the rows of another plan.
    pCDS->Colunas = {QStringLiteral("ID"), QStringLiteral("TIPO"), QStringLiteral("OBSERVACAO"), QStringLiteral("DATA")};
    pCDS->Linhas.clear();
    if (!atividades)
        return false;
    // A row holds bare values, so their order must follow that of Colunas.
    for (const auto& atividade : *atividades)
        pCDS->Linhas.append({atividade.Id, TAtividadeBO::RetornaTipoAtividade(atividade.Tipo), atividade.Observacao,
                             atividade.Data_Hora});
    return true;
}

bool TFrmBackupController::PossuiPermissao(TPermissoesUsuario pFuncao)
{
    try {
        return TSessaoBkp::get().UsuarioPossuiPermissao(pFuncao, TConexao::Exige(TConexao::get().getConn()));
    } catch (const std::exception& e) {
        Log().ErroExcecao(nullptr, e);
        return false;
    }
}

bool TFrmBackupController::PossuiPermissao(std::initializer_list<TPermissoesUsuario> pFuncoes)
{
    // Stops at the first permission held. One that cannot be read counts as not held and does not
    // hide the next; an empty list gives false.
    return std::any_of(pFuncoes.begin(), pFuncoes.end(), [](TPermissoesUsuario pFuncao) { return PossuiPermissao(pFuncao); });
}

bool TFrmBackupController::ConfirmaPermissao(std::initializer_list<TPermissoesUsuario> pFuncoes)
{
    if (PossuiPermissao(pFuncoes))
        return true;
    TMensagemUtilFMX::Alerta(QStringLiteral("Usuário sem permissão para esta operação."));
    return false;
}

int TFrmBackupController::BackupsEmExecucao()
{
    TSessaoBkp::get().SincronizaDadosSessaoCompartilhada(TConexao::get().getConn());
    return TSessaoBkp::get().InfoExecucoesBackup().CountOfBackupsEmExecucao();
}

bool TFrmBackupController::DataInformada(const QDateTime& pData)
{
    // The comparison is strict: 30/12/1899 at 10:00 still means none, 31/12/1899 is already a
    // date.
    return pData.isValid() && pData.date() > QDate(1899, 12, 30);
}
