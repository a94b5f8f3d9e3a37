#pragma once

#include "store/Store.SQLConnection.h"

// Backup and restore executions, and verifications, left in progress by a process of this computer
// that has ended (killed, crashed, the machine switched off) end as failed, so that they neither
// block later runs, and their files go: a backup cut during its transfer, its packed file still
// here, waits to be sent again instead (as a failed transfer does) and keeps that file. So do the
// backups and verifications of this very process once none of its runs is under way any more (a run
// whose last write was lost with the local database). Records of another computer, and records
// without an owner (written before owners were recorded), are left alone: nothing here can tell
// whether their run still goes on. Only runs still in progress are ended: a finished outcome, a
// failed transfer kept for "transfer only" among them, is never rewritten.
class TExecucoesInterrompidas {
public:
    static const QString& Observacao();
    // The reason of a verification ended so.
    static const QString& MotivoVerificacao();
    // The number of executions ended; failures are logged, never raised. pDeUmaRotina: called by
    // a run that holds its TRotinaEmCurso and has not yet taken its mark.
    static int Encerra(TSQLConnection& pConexao, bool pDeUmaRotina = false);
};

// Held by a backup, restore or verification run of this process from before it takes its mark
// until its ending is over: while any is held, this process's records in progress may be a live run's.
class TRotinaEmCurso {
public:
    TRotinaEmCurso();
    ~TRotinaEmCurso();
    TRotinaEmCurso(const TRotinaEmCurso&) = delete;
    TRotinaEmCurso& operator=(const TRotinaEmCurso&) = delete;
};
