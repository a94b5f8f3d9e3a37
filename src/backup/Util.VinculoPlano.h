#pragma once

#include "store/Model.PlanoBackup.h"

#include <QString>

// The plan a backup file belongs to. The database copy inside its archive is named "BACKUP_" +
// identifier + ".FBK", and the identifier carries the unique id of the plan that made it; inside a
// .zarv of version 2 that name is authenticated with the rest of the archive.
namespace TVinculoPlano {
// Called with the archive's entry name as soon as it is read, before any byte of the copy goes
// on: raises when another plan made the file pArquivo. A name that carries no plan (an archive
// not made by a backup run) cannot be checked: that is logged, and the restore goes on.
void Confere(const QString& pNomeEntrada, const TPlanoBackup& pPlano, const QString& pArquivo);
// Raises when the plan of unique id pDono (a physical backup's manifest names it) is not pPlano.
void ConfereDono(const QString& pDono, const TPlanoBackup& pPlano, const QString& pArquivo);
} // namespace TVinculoPlano
