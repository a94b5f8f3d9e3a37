/*
 * Turns a user's acknowledgement of a plan's failures into records. Ciencia builds one execution
 * record in memory, and the two Registra methods each take such a record, one to the local
 * database and the session, the other to the cloud's log. The local step raises to its caller
 * while the cloud step ends in the log.
 */
#include "ui/Controller.AlertaFalhas.h"

#include "cloud/BO.ZarvCloud.h"
#include "runtime/Util.Log.h"
#include "store/BO.Atividade.h"
#include "store/DAO.Configuracoes.h"
#include "store/Store.Conexao.h"
#include "store/Store.Transacao.h"
#include "store/Util.SessaoBkp.h"

namespace {
const QString cCienciaFalha = QStringLiteral("CIENCIAFALHA");

TOrigemLog Origem()
{
    return TOrigemLog::Classe(QStringLiteral("TAlertaFalhasController"));
}
} // namespace

TExecucaoBackup TAlertaFalhasController::Ciencia(int pIdBackup, const QString& pUsuario)
{
    TExecucaoBackup ciencia;
    ciencia.ID_Backup = pIdBackup;
    ciencia.Status = seBackup;
    ciencia.Observacao = QStringLiteral("Registrado ciência de falha por fator externo ao sistema. Usuário: ") + pUsuario;
    return ciencia;
}

void TAlertaFalhasController::RegistraCiencia(const TExecucaoBackup& pCiencia, TSQLConnection& pConexao)
{
    Log().Debug(Origem(), pCiencia.Observacao);
    // one transaction: an acknowledgement that could not be kept is not half recorded
    TTransacao transacao(pConexao);
    TAtividadeBO(&pConexao).RegistraAtividade(pCiencia.ID_Backup, pCiencia.Status, taCiencia, pCiencia.Observacao);
    TConfiguracoesDAO(&pConexao).Atualiza(TConfiguracoes{cCienciaFalha, QStringLiteral("1")});
    transacao.Confirma();
    // Comes after the commit on purpose: if either write raises, this line is not reached and the
    // session keeps the value it had, in step with the database.
    TSessaoBkp::get().setConfiguracoes(cCienciaFalha, QStringLiteral("1"));
}

void TAlertaFalhasController::RegistraCienciaNuvem(const TExecucaoBackup& pCiencia)
{
    const QString falha = QStringLiteral("Falha ao registrar log no Zarv Cloud para ciência de falha. ");
    try {
        auto conexao = TConexao::get().CreateConnection();
        TZarvCloudBO nuvem(&TConexao::Exige(conexao.get()));
        // A false return and an exception both end as a log line. False with an empty UltimoErro
        // is read as the plan's company not having been found.
        if (!nuvem.RegistraLog(pCiencia))
            Log().Erro(Origem(), falha + (nuvem.UltimoErro().isEmpty() ? QStringLiteral("A empresa do plano não foi encontrada.")
                                                                       : nuvem.UltimoErro()));
    } catch (const std::exception& e) {
        Log().Erro(Origem(), falha + MensagemExcecao(e));
    }
}
