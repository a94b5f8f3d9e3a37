#pragma once

#include "cloud/Model.ZarvCloudAPI.h"

#include <QString>
#include <optional>
#include <vector>

// The restore points of a plan as the cloud lists them, from the list alone. A logical backup
// stands by itself. A physical one, whose file name carries its level ("…_N<level>" before the
// extension), restores on top of its parent: the newest backup of the level below listed before
// it (by date; among equal dates the one listed later is the newer), and so on down to level 0, as nbackup bases a level
// on the newest one below it. The manifests inside the archives confirm each link when the files
// are read.
namespace TCadeiaFisica {
// The level a backup's file name carries; none for a logical backup.
std::optional<int> Nivel(const QString& pNomeArquivo);
// "Nível N" for a physical backup, empty for a logical one.
QString TextoNivel(const QString& pNomeArquivo);

// The plan's list newest first, in the order the chains take: by date, and among equal dates the
// one listed later first.
std::vector<ZarvCloudAPI::TBackup> MaisRecentesPrimeiro(std::vector<ZarvCloudAPI::TBackup> pBackups);

struct TCadeia {
    // From level 0 up to the point; the point alone for a logical backup. Empty when incomplete.
    std::vector<ZarvCloudAPI::TBackup> Backups;
    // Why the chain cannot be had; empty when it is whole.
    QString Motivo;
};
// The chain of pPonto (one of pBackups, the plan's list).
TCadeia Cadeia(const std::vector<ZarvCloudAPI::TBackup>& pBackups, const ZarvCloudAPI::TBackup& pPonto);

// The plan's list as the units its deletions take: a level 0 with every backup that stands on it
// (a logical backup, and backups whose level 0 the list lacks with those on them, by themselves),
// the oldest first (among equal dates the one listed first), each with its backups newest first:
// deleted in that order, none ever loses its parent while it stays.
struct TGrupo {
    std::vector<ZarvCloudAPI::TBackup> Backups;
    bool MaisRecente = false; // holds the plan's newest backup
};
std::vector<TGrupo> Grupos(const std::vector<ZarvCloudAPI::TBackup>& pBackups);

// What a retention that keeps pMantidos restore points deletes next: the oldest group, when it is
// not the newest backup's and the others hold pMantidos points; empty when nothing is to go
// (pMantidos 0 keeps everything).
std::vector<ZarvCloudAPI::TBackup> ProximaExclusao(const std::vector<ZarvCloudAPI::TBackup>& pBackups, int pMantidos);
} // namespace TCadeiaFisica
