/*
 * Puts sample plans, executions and schedule entries straight into a database through the DAOs.
 * Plano only builds the record; NovoPlano stores it and returns the ID that Execucao and Agenda
 * take to attach their rows.
 */
#include "PlanosTeste.h"
#include "TestSupport.h"

#include "BancoTeste.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"

#include <QSqlQuery>

namespace PlanosTeste {
TPlanoBackup Plano(int pEmpresaID, const QString& pDescricao, bool pAtivo)
{
    // The description also names the source file: "A" gives /dados/A.fdb, so different
    // descriptions give different sources.
    TPlanoBackup plano = PlanoLoja("/dados/" + pDescricao + ".fdb");
    plano.Descricao = pDescricao;
    plano.Ativo = pAtivo;
    plano.EmpresaID = pEmpresaID;
    return plano;
}

int NovoPlano(TSQLConnection& pConexao, int pEmpresaID, const QString& pDescricao, bool pAtivo)
{
    TPlanoBackup plano = Plano(pEmpresaID, pDescricao, pAtivo);
    TPlanoBackupDAO(&pConexao).Insere(plano);
    return plano.ID;
}

void Execucao(TSQLConnection& pConexao, int pPlano, TStatusExecucao pStatus, TStatusTransferencia pTransf,
              const QDateTime& pConclusao)
{
    TExecucaoBackup execucao;
    execucao.ID_Backup = pPlano;
    execucao.Inicio = QDateTime(QDate(2026, 12, 10), QTime(10, 0));
    execucao.Conclusao = pConclusao;
    execucao.Status = pStatus;
    execucao.Status_Transf = pTransf;
    // running states of another program's runs: this process's own would be runs it has lost
    DeOutroProcesso(execucao);
    TExecucaoBackupDAO(&pConexao).Insere(execucao);
    // the mark of the one run in progress: several plans show running states here
    pConexao.StartTransaction();
    // Without a WHERE, this clears the mark on every stored execution, not just the one inserted
    // above. A test that needs a run in progress must set the mark after its last call here.
    QSqlQuery(pConexao.Banco()).exec("UPDATE BACKUPS_EXECUCAO SET EM_EXECUCAO = NULL");
    pConexao.Commit();
}

void Agenda(TSQLConnection& pConexao, int pPlano, int pDiaSemana, const QString& pHorario)
{
    TAgendamento agendamento;
    agendamento.ID_Backup = pPlano;
    agendamento.Tipo = taDiario;
    agendamento.Dia = pDiaSemana;
    agendamento.Horario = pHorario;
    TAgendamentoDAO(&pConexao).Insere(agendamento);
}
} // namespace PlanosTeste
