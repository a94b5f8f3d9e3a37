#pragma once

#include "store/Model.PlanoBackup.h"
#include "store/Store.SQLConnection.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

// One physical backup as the database's history (RDB$BACKUP_HISTORY) keeps it.
struct TNivelHistorico {
    qint64 Id = 0;
    int Nivel = 0;
    QString Guid;
    qint64 Scn = 0;
    QDateTime Momento;
};

// The engine that holds the database: its major.minor version, the database's page size and
// pages (what a copy of level 0 holds).
struct TMotorFirebird {
    QString Versao;
    int TamanhoPagina = 0;
    qint64 Paginas = 0;
};

// The level a physical run takes: the level asked for, or a lower one with the reason.
struct TNivelEscolhido {
    int Nivel = 0;
    QString Motivo; // empty when the level asked for stands
};

// What a source database says of its physical backups, read on a connection to it (a file for
// the embedded engine, or through the server as the plan reaches it): its backup mode, the history
// of the levels nbackup made and the engine. Raises with the server's words on failure.
class THistoricoFisico {
public:
    explicit THistoricoFisico(TSQLConnection& pConexao) : vConexao(pConexao) {}

    // A connection to the plan's source with its login. The embedded engine of a copy cannot open
    // a file that this one holds: close it before nbackup runs.
    static std::unique_ptr<TSQLConnection> ConectaOrigem(const TPlanoBackup& pPlano);

    // MON$DATABASE.MON$BACKUP_STATE: 0 normal, 1 in backup mode (changes go to the delta file), 2
    // merging the delta back.
    int EstadoBackup();
    // Ends the backup mode a copy that was killed or stopped left behind (ALTER DATABASE END
    // BACKUP, which merges the delta file back into the database), logged; false when the database
    // was not in backup mode. Raises when it stays in it.
    bool EncerraModoBackup();
    // The newest backup of the level, none when there is none.
    std::optional<TNivelHistorico> UltimoDoNivel(int pNivel);
    // The GUID of the newest backup of each level.
    QMap<int, QString> UltimosGuids();
    // The highest id of the history, 0 when it is empty.
    qint64 UltimoId();
    TMotorFirebird Motor();

    // The parent rule of a level N above 0: nbackup bases it on the newest level N-1 of the history,
    // which must be one of this plan's own registered backups (pProprios, their GUIDs); otherwise
    // the run takes level N-1 under the same rule, down to 0. pUltimos: the newest GUID of each
    // level (UltimosGuids).
    static TNivelEscolhido NivelComPai(int pNivel, const QMap<int, QString>& pUltimos, const QSet<QString>& pProprios);
    TNivelEscolhido NivelComPai(int pNivel, const QSet<QString>& pProprios) { return NivelComPai(pNivel, UltimosGuids(), pProprios); }

private:
    TSQLConnection& vConexao;
};
