#pragma once

#include "store/Model.BackupExecucao.h"
#include "store/Model.PlanoBackup.h"
#include "store/Store.SQLConnection.h"

#include <QDateTime>

// Sample plans for the windows: stored directly, bypassing the plan rules.
namespace PlanosTeste {
// An active or inactive plan of the company, not stored.
TPlanoBackup Plano(int pEmpresaID, const QString& pDescricao, bool pAtivo = true);
// The same, stored; its ID.
int NovoPlano(TSQLConnection& pConexao, int pEmpresaID, const QString& pDescricao, bool pAtivo = true);
// An execution of the plan started 10/12/2026 10:00 in the state given, not in progress.
void Execucao(TSQLConnection& pConexao, int pPlano, TStatusExecucao pStatus, TStatusTransferencia pTransf,
              const QDateTime& pConclusao = {});
// A weekly entry (0 = Sunday).
void Agenda(TSQLConnection& pConexao, int pPlano, int pDiaSemana, const QString& pHorario);
} // namespace PlanosTeste
