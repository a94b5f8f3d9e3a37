#pragma once

#include "store/Store.SQLConnection.h"

// Backup and restore executions left in progress by a process of this computer that has ended
// (killed, crashed, the machine switched off) end as failed, so that they neither block later
// runs nor keep their files from the clean-ups. Records of another computer, and records without
// an owner (the companion service's, or written before owners were recorded), are left alone:
// nothing here can tell whether their run still goes on.
class TExecucoesInterrompidas {
public:
    static const QString& Observacao();
    // The number of executions ended; failures are logged, never raised.
    static int Encerra(TSQLConnection& pConexao);
};
