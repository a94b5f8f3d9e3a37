/*
 * Loads the plan behind an execution record over a connection of its own, held just for the
 * lookup.
 */
#include "store/Model.BackupExecucao.h"

#include "store/DAO.PlanoBackup.h"
#include "store/Store.Conexao.h"

const TPlanoBackup* TPlanoSobDemanda::Plano(int pID_Backup) const
{
    if (pID_Backup <= 0) {
        vPlano.reset();
        return nullptr;
    }
    if (!vPlano || vPlano->ID != pID_Backup) {
        vPlano.reset();
        auto conexao = TConexao::get().CreateConnection();
        TPlanoBackupDAO dao(&TConexao::Exige(conexao.get()));
        // A plan not found leaves vPlano empty, so the next call queries again.
        if (auto plano = dao.Retorna({QStringLiteral(" ID = ?"), {pID_Backup}}))
            vPlano = std::make_shared<TPlanoBackup>(std::move(*plano));
    }
    // The plan stays owned by vPlano: asking for another ID lets go of it.
    return vPlano.get();
}
