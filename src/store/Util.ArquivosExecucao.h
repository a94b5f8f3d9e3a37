#pragma once

#include "store/Model.BackupExecucao.h"
#include "store/Store.SQLConnection.h"

#include <QStringList>
#include <functional>

// The files a backup or restore run makes in the working folders: the identifier (company code,
// plan, start) with its prefixes and extensions (a physical backup's packed file and parts with
// "_N" and its level after the identifier), the parts of a divided upload and the tools' output
// files; also while they are written: ".parcial" until complete, and the ".XXXXXX" of a file being
// saved. A physical plan keeps its newest chain in a folder of its own in the working folder, where
// a run's new level waits under "NOVO_" and the run's identifier until the run concluded.
namespace TArquivosExecucao {
bool NomeDoSistema(const QString& pNome);
// The packed file of a run: its identifier, "_N" and the level for a physical backup (pNivel 0 or
// more), then .zarv when enciphered, .zip when not.
QString NomePacote(const QString& pIdentificador, int pNivel, bool pCifrado);
// Whether pNome is the packed file of the run pIdentificador, of whatever level.
bool PacoteDaRotina(const QString& pNome, const QString& pIdentificador);
// The folder of a physical plan's chain in the working folder pPastaTrabalho (ends with "/").
QString PastaCadeiaFisica(const QString& pPastaTrabalho, int pID_Backup);
// Where the server writes a physical copy for a run: folders in the system's temporary folder
// named so, then the run's identifier, "-" and six characters.
QString PrefixoPastaServidor();
// A restored database (kept in the restore folder).
bool BancoRestaurado(const QString& pNome);
// The identifier a run's files carry, from the name of its packed file (a level it names left out).
QString Identificador(const QString& pNomeArquivo);
// The unique id of the plan that made a database copy named "BACKUP_" + identifier + ".FBK" (the
// entry of a backup's archive); empty when the name is not of that form.
QString PlanoDaCopia(const QString& pNomeCopia);
// The identifiers a backup's files carry: its packed file's, and before that is named, company
// code, plan and start.
QStringList Identificadores(TSQLConnection& pConexao, const TExecucaoBackup& pExecucao);
// Removes the run's files of the folder (pPasta ends with "/"), except those pMantem keeps.
void Remove(const QString& pPasta, const QString& pIdentificador, const std::function<bool(const QString&)>& pMantem = {});
} // namespace TArquivosExecucao
