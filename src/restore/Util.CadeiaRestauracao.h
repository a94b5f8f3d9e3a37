#pragma once

#include "backup/BO.Processos.h"
#include "cloud/Model.ZarvCloudAPI.h"

#include <QString>
#include <vector>

class TProgressoExecucao;
class TTransferenciaBO;

// The levels a restore of a physical backup downloads, from the plan's list in the cloud alone.
namespace TCadeiaRestauracao {
// The chain of pPonto among pLista (the plan's backups) as RealizaRestoreFisico takes it: each
// level's download, checked against the MD5 the cloud lists for it, the progress that of the
// whole chain. Empty with the reason in pMotivo when the chain is incomplete or a level's name is
// not a bare file name; nothing is downloaded then.
std::vector<TProcessosBO::TNivelRestauracao> Niveis(const std::vector<ZarvCloudAPI::TBackup>& pLista,
                                                    const ZarvCloudAPI::TBackup& pPonto, int pID_Backup,
                                                    TTransferenciaBO& pTransferencia, TProgressoExecucao& pProgresso,
                                                    QString& pMotivo);
} // namespace TCadeiaRestauracao
