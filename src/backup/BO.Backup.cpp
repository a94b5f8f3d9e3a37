#include "BO.Backup.h"

#include "DAO.Execucao.h"
#include "Util.Excecao.h"

namespace {
TSQLConnection& Exige(TSQLConnection* pConexao)
{
    if (!pConexao)
        throw Exception(QStringLiteral("Não foi possível criar o BackupBO.\rMotivo: É necessário inforamr uma conexão com o "
                                       "banco de dados!"));
    return *pConexao;
}
} // namespace

TBackupBO::TBackupBO(TSQLConnection* pConexao) : vConexao(Exige(pConexao)) {}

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

int TBackupBO::RetornaStatusBackup(int pID_Backup)
{
    if (pID_Backup == 0)
        return 0;
    TExecucaoBackupDAO execucoes(&vConexao);
    auto execucao = execucoes.RetornaListaFirst({QStringLiteral(" ID_BACKUP = ? AND STATUS IN (1, 2, 3, 4, 5, 8) ORDER BY ID DESC"),
                                                 {pID_Backup}},
                                                1);
    if (!execucao)
        execucao = execucoes.RetornaListaFirst({QStringLiteral(" ID_BACKUP = ? ORDER BY ID DESC"), {pID_Backup}}, 1);
    if (!execucao)
        return 0;
    return ConverteStatusBackupEmStatusResumidoBackup(execucao->front().Status, execucao->front().Status_Transf);
}
