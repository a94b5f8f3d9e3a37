#include "ui/Controller.Principal.h"

#include "store/DAO.PlanoBackup.h"

TPrincipalController::TPrincipalController() = default;

bool TPrincipalController::CarregaCdsBackups(TTabelaMemoria& pCDSBackup, bool pSomenteAtivos)
{
    pCDSBackup.Colunas = {QStringLiteral("ID"), QStringLiteral("DESCRICAO"), QStringLiteral("ATIVO")};
    pCDSBackup.Linhas.clear();
    const auto planos = TPlanoBackupDAO().RetornaLista(pSomenteAtivos ? TCondicao(QStringLiteral(" ATIVO = 1"))
                                                                      : TCondicao());
    if (!planos)
        return false;
    for (const auto& plano : *planos)
        pCDSBackup.Linhas.append({plano.ID, plano.Descricao, plano.Ativo});
    return true;
}
