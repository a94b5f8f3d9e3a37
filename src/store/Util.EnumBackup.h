#pragma once

#include <QString>

// Enumerations of the backup engine. They are stored in the database as ordinals, so the
// order of their members never changes.

enum TStatusExecucao {
    seNull, seAdicionado, seBackup, seCompactacao, seCriptografia, seTransferencia, seErro, seConcluido,
    seFilaTransferencia
};

enum TStatusTransferencia { stNull, stAdicionado, stEmTransferencia, stConcluido, stErro };

enum TTipoAcao { taInicio, taConclusao, taErro, taCiencia, taNull };

enum TTipoExecucaoBackup { ebNenhum, ebManual, ebAgendado };

enum TQuantidadeBackups { qbTodos, qb3, qb5, qb10, qb15, qb30, qb50 };

enum TPermissoesUsuario {
    puNOVOPLANO, puEDITAPLANO, puEXCLUIPLANO, puBACKUPMANUAL, puRESTORE, puCONFIGURACOES, puLOG, puUsuarios,
    puGERENCIASERVICO, puNULL
};

enum TTipoProcesso { tpNull, tpVerificacao, tpBackup, tpRestore };

enum TTipoDestino { tdLocal, tdRede, tdFTP, tdZarv };

enum TTipoAgendamentoBkp { taDiario, taMensal, taCadaHora };

// How a plan copies its database: the logical copy of gbak, or the physical one of nbackup in levels.
enum TTipoCopia { tcLogica, tcFisica };

enum TStatusZarvCloudAPI { saNull, saOnline, saOffline, saEmManutencao, saSemConexao };

// Conditions on the sets of rows the engine keeps apart, built from the members above.
// Executions still queued or running (" STATUS IN (1, 2, 3, 4, 5, 8) "): their files stay, and they
// win a plan's summary status.
QString CondicaoExecucoesEmAndamento();
// Executions running now, as EmExecucao below tells them: a failed transfer that waits for
// another try is not among them.
QString CondicaoExecucoesEmExecucao();
// Executions concluded and confirmed in the cloud (" STATUS = 7 AND STATUS_TRANSF = 3 ").
QString CondicaoExecucoesTransferidas();
// The cloud destination (" TIPO = 3 ").
QString CondicaoDestinoNuvem();

// A run in progress, of which there is one at a time: from its start through its tool steps and
// packing to the end of its upload.
inline bool EmExecucao(TStatusExecucao pValor, TStatusTransferencia pTransferencia)
{
    return pValor == seAdicionado || pValor == seBackup || pValor == seCompactacao || pValor == seCriptografia
        || (pValor == seTransferencia && pTransferencia == stEmTransferencia);
}

// Upper-case text sent to the cloud, and the text shown to people.
QString TextoArmazenado(TStatusExecucao pValor);
QString TextoExibicao(TStatusExecucao pValor);
QString TextoArmazenado(TStatusTransferencia pValor);
QString TextoExibicao(TStatusTransferencia pValor);
QString TextoExibicao(TTipoAcao pValor);
QString TextoArmazenado(TTipoExecucaoBackup pValor);
QString TextoExibicao(TTipoCopia pValor);

// How many backups a plan keeps in the cloud (0: all).
int QuantidadeBackups(TQuantidadeBackups pValor);

// The key stored for a permission, and its text; empty for puNULL.
QString TextoArmazenado(TPermissoesUsuario pValor);
QString TextoExibicao(TPermissoesUsuario pValor);
// The permission stored under a key; puNULL when no permission has it.
TPermissoesUsuario PermissaoDaChave(const QString& pChave);
