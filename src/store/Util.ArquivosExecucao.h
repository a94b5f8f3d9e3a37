#pragma once

#include "store/Model.BackupExecucao.h"
#include "store/Store.SQLConnection.h"

#include <QStringList>
#include <functional>

// The files a backup or restore run makes in the working folders: the identifier (company code,
// plan, start) with its prefixes and extensions, the parts of a divided upload and the tools'
// output files; also while they are written: ".parcial" until complete, and the ".XXXXXX" of a
// file being saved.
namespace TArquivosExecucao {
bool NomeDoSistema(const QString& pNome);
// A restored database (kept in the restore folder).
bool BancoRestaurado(const QString& pNome);
// The identifier a run's files carry, from the name of its packed file.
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
