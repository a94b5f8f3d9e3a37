/*
 * Records how many rows each table had in an execution, and the history of backup verifications. A
 * verification row with a null DATA_CONCLUSAO also marks its plan as busy: InsereEmExecucao locks
 * the plan, looks for other work on it and only then adds such a row, and EmAndamento finds it
 * until an end is written.
 */
#include "store/DAO.Verificacao.h"

#include "runtime/Util.Log.h"
#include "store/DAO.Execucao.h"
#include "store/Store.Transacao.h"

TContagemTabelaDAO::TContagemTabelaDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("BACKUPS_EXECUCAO_TABELAS"),
                  TMapa<TContagemTabela>()
                      .Inteiro("ID", &TContagemTabela::ID)
                      .Inteiro("ID_EXECUCAO", &TContagemTabela::ID_Execucao)
                      .Texto("TABELA", &TContagemTabela::Tabela)
                      .Inteiro("REGISTROS", &TContagemTabela::Registros),
                  true)
{
}

void TContagemTabelaDAO::Grava(int pID_Execucao, const std::map<QString, qint64>& pRegistros)
{
    TTransacao transacao(Conexao());
    Deleta({QStringLiteral(" ID_EXECUCAO = ?"), {pID_Execucao}});
    for (const auto& [tabela, registros] : pRegistros) {
        // Not const because Insere writes the ID returned by the database into it; the 0 is only a
        // placeholder.
        TContagemTabela contagem{0, pID_Execucao, tabela, registros};
        Insere(contagem);
    }
    // Confirmed only after the last insert, so the deletion and the new counts take effect
    // together.
    transacao.Confirma();
}

std::map<QString, qint64> TContagemTabelaDAO::Registros(int pID_Execucao)
{
    std::map<QString, qint64> registros;
    // Should a table have more than one row for the execution, the one read last wins.
    for (const auto& contagem : RetornaLista({QStringLiteral(" ID_EXECUCAO = ?"), {pID_Execucao}}).value_or(TLista{}))
        registros[contagem.Tabela] = contagem.Registros;
    return registros;
}

// DataHora writes an invalid date as null, so a record whose Conclusao is unset is stored as open,
// which is what EmAndamento counts.
TVerificacaoBackupDAO::TVerificacaoBackupDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("VERIFICACOES_BACKUP"),
                  TMapa<TVerificacaoBackup>()
                      .Inteiro("ID", &TVerificacaoBackup::ID)
                      .Inteiro("ID_BACKUP", &TVerificacaoBackup::ID_Backup)
                      .Inteiro("ID_BACKUP_CLOUD", &TVerificacaoBackup::ID_Backup_Cloud)
                      .Texto("NOMEARQUIVO", &TVerificacaoBackup::NomeArquivo)
                      .DataHora("DATA_INICIO", &TVerificacaoBackup::Inicio)
                      .DataHora("DATA_CONCLUSAO", &TVerificacaoBackup::Conclusao)
                      .Flag("SUCESSO", &TVerificacaoBackup::Sucesso)
                      .Blob("MOTIVO", &TVerificacaoBackup::Motivo)
                      .Inteiro("PID_PROCESSO", &TVerificacaoBackup::PID_Processo)
                      .Texto("HOST_PROCESSO", &TVerificacaoBackup::Host_Processo)
                      .Texto("INICIO_PROCESSO", &TVerificacaoBackup::Inicio_Processo),
                  true)
{
}

const QString& TVerificacaoBackupDAO::TextoEmAndamento()
{
    static const QString texto = QStringLiteral("Existe uma verificação de backup deste plano em execução. Aguarde a sua conclusão.");
    return texto;
}

bool TVerificacaoBackupDAO::EmAndamento(int pID_Backup)
{
    return RetornaValor(QStringLiteral("COUNT(*) AS QTD"), {QStringLiteral(" ID_BACKUP = ? AND DATA_CONCLUSAO IS NULL"), {pID_Backup}})
               .AsInteger()
        > 0;
}

bool TVerificacaoBackupDAO::InsereEmExecucao(TVerificacaoBackup& pObjeto)
{
    // Conclusao must still be unset in pObjeto, or the inserted record would not hold the plan.
    AssumeDono(pObjeto);
    // Set before the attempt so that a refusal which sets no text of its own still has a reason.
    // It stays set after a success too, so MotivoRecusa means something only when the result is
    // false.
    vMotivoRecusa = TextoEmAndamento();
    return GravaConcorrente(QStringLiteral("Insere:"), [&] {
        // The lock has to come before the checks: otherwise two runs could both find the plan free
        // and both insert.
        TravaPlano(Conexao(), pObjeto.ID_Backup);
        const TCondicao backupDoPlano{QStringLiteral(" ID_BACKUP = ? AND EM_EXECUCAO = 'S'"), {pObjeto.ID_Backup}};
        // Both lookups use this object's connection, the one that took the lock.
        if (TExecucaoBackupDAO(&Conexao()).RetornaValor(QStringLiteral("COUNT(*) AS QTD"), backupDoPlano).AsInteger() > 0
            || TExecucaoRestoreDAO(&Conexao()).EmAndamento(pObjeto.ID_Backup)) {
            vMotivoRecusa =
                QStringLiteral("Existe um backup ou uma restauração deste plano em andamento: a verificação fica para depois.");
            Log().Alerta(this, vMotivoRecusa);
            return false;
        }
        if (EmAndamento(pObjeto.ID_Backup)) {
            Log().Alerta(this, vMotivoRecusa);
            return false;
        }
        InsereRetornandoID(pObjeto);
        return true;
    });
}

std::optional<TVerificacaoBackup> TVerificacaoBackupDAO::Ultima(int pID_Backup)
{
    // The ID breaks ties: of records 7 and 8 with the same DATA_INICIO, 8 is returned.
    const auto lista = RetornaListaDe(QStringLiteral("Select FIRST 1 * from VERIFICACOES_BACKUP"),
                                      {QStringLiteral(" ID_BACKUP = ? ORDER BY DATA_INICIO DESC, ID DESC"), {pID_Backup}});
    if (!lista || lista->empty())
        return std::nullopt;
    return lista->front();
}
