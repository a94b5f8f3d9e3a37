#include "ui/Controller.FrmBackup.h"

#include "runtime/Util.Log.h"
#include "store/BO.Atividade.h"
#include "store/Store.Conexao.h"
#include "ui/View.BackupManual.h"
#include "platform/Platform.Mensagens.h"

TFrmBackupController::TFrmBackupController() = default;

std::optional<TPlanoBackup> TFrmBackupController::BuscaPlanoBackup(int pID)
{
    if (pID <= 0)
        return std::nullopt;
    return vPlanoDAO.Retorna(TCondicao(QStringLiteral(" ID = ?"), {pID}));
}

bool TFrmBackupController::RealizaBackupManual(const TPlanoBackup& pBackup, QWidget* pPai)
{
    return TfrmBackupManual::RealizaBackupManual(pBackup, pPai);
}

void TFrmBackupController::RealizaRestore(const TPlanoBackup&, QWidget*)
{
    TMensagemUtilFMX::Informacao(QStringLiteral("A restauração pela janela ainda não está disponível nesta versão.\r"
                                                "Use \"velmorsalvex-cli restore\"."));
}

bool TFrmBackupController::CarregaCDSAtividades(TTabelaMemoria* pCDS, int pId_Backup)
{
    if (!pCDS)
        return false;
    auto conexao = TConexao::get().CreateConnection();
    const auto atividades = TAtividadeBO(conexao.get()).RetornaAtividades(pId_Backup, 20);
    pCDS->Colunas = {QStringLiteral("ID"), QStringLiteral("TIPO"), QStringLiteral("OBSERVACAO"), QStringLiteral("DATA")};
    pCDS->Linhas.clear();
    if (!atividades)
        return false;
    for (const auto& atividade : *atividades)
        pCDS->Linhas.append({atividade.Id, TAtividadeBO::RetornaTipoAtividade(atividade.Tipo), atividade.Observacao,
                             atividade.Data_Hora});
    return true;
}
