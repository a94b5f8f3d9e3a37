/*
 * Stores and reads the history of backup runs, restore runs and activities, and decides whether a
 * run may start. A starting run first gets this process as owner, then, in one transaction, locks
 * its plan's row, looks for conflicting work and only then writes its record. Backups have a
 * second guard, the EM_EXECUCAO column computed from the record's status, whose unique key admits
 * one run in progress. A refusal comes back as false with its reason kept in vMotivoRecusa. The
 * remaining methods are counts, limited lists and a status row written to another database.
 */
#include "store/DAO.Execucao.h"


#include "runtime/Util.Log.h"
#include "store/DAO.Verificacao.h"
#include "store/Store.Transacao.h"

#include <QSqlError>
#include <QSqlQuery>

TExecucaoBackupDAO::TExecucaoBackupDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("BACKUPS_EXECUCAO"),
                  TMapa<TExecucaoBackup>()
                      .Inteiro("ID", &TExecucaoBackup::ID)
                      .Inteiro("ID_BACKUP", &TExecucaoBackup::ID_Backup)
                      .Inteiro("ID_DESTINO", &TExecucaoBackup::ID_Destino)
                      .Enumerado("STATUS", &TExecucaoBackup::Status, seFilaTransferencia)
                      .Inteiro("ID_AGENDAMENTO", &TExecucaoBackup::ID_Agendamento)
                      .DataHora("DATA_INICIO", &TExecucaoBackup::Inicio)
                      .DataHora("DATA_CONCLUSAO", &TExecucaoBackup::Conclusao)
                      .Blob("OBSERVACAO", &TExecucaoBackup::Observacao)
                      .Texto("NOMEARQUIVO", &TExecucaoBackup::NomeArquivo)
                      .Real("TAMANHO_ARQUIVO", &TExecucaoBackup::Tamanho_Arquivo)
                      .Texto("LINK_DIRETO", &TExecucaoBackup::Link_Direto)
                      .Texto("SENHA_CRIPTOGRAFIA", &TExecucaoBackup::Senha_Criptografia)
                      .Flag("BACKUP_MANUAL", &TExecucaoBackup::Backup_Manual)
                      .Enumerado("STATUS_TRANSF", &TExecucaoBackup::Status_Transf, stErro)
                      .Inteiro("ID_BACKUP_CLOUD", &TExecucaoBackup::ID_Backup_Cloud)
                      .Inteiro("UPLOAD_PARCIAL_PART", &TExecucaoBackup::Upload_Parcial_Part)
                      .Inteiro("UPLOAD_PARCIAL_TOTAL", &TExecucaoBackup::Upload_Parcial_Total)
                      .Texto("MD5", &TExecucaoBackup::MD5)
                      .Inteiro("TENTATIVA", &TExecucaoBackup::Tentativa)
                      .Texto("HORATENTATIVA", &TExecucaoBackup::HoraTentativa)
                      .Inteiro("PID_PROCESSO", &TExecucaoBackup::PID_Processo)
                      .Texto("HOST_PROCESSO", &TExecucaoBackup::Host_Processo)
                      .Texto("INICIO_PROCESSO", &TExecucaoBackup::Inicio_Processo)
                      .Flag("LIMPEZA_NUVEM", &TExecucaoBackup::Limpeza_Nuvem)
                      .InteiroOuNulo("NIVEL", &TExecucaoBackup::Nivel, -1)
                      .TextoOuNulo("GUID_FISICO", &TExecucaoBackup::Guid_Fisico)
                      .TextoOuNulo("GUID_PAI", &TExecucaoBackup::Guid_Pai)
                      .Inteiro("SCN", &TExecucaoBackup::Scn)
                      // "S" exactly while the run is in progress
                      .Calculado("EM_EXECUCAO",
                                 [](const TExecucaoBackup& pExecucao) {
                                     // The idle value has to be NULL and not an empty text:
                                     // Firebird's unique keys let NULL repeat, so finished runs
                                     // pile up freely while a second "S" is refused.
                                     return EmExecucao(pExecucao.Status, pExecucao.Status_Transf) ? QVariant(QStringLiteral("S"))
                                                                         : QVariant(QMetaType::fromType<QString>());
                                 }),
                  true)
{
}

// Writes the record without looking for conflicting work; a run that is about to start goes
// through InsereEmExecucao instead.
bool TExecucaoBackupDAO::Insere(TExecucaoBackup& pObjeto, const QString& pRetorno)
{
    AssumeDono(pObjeto);
    return TDAOMapeado::Insere(pObjeto, pRetorno);
}

namespace {
const QString& TextoBackupEmExecucao()
{
    // Static because callers receive a reference, which must outlive the call.
    static const QString texto = QStringLiteral("Existe um backup em execução. Aguarde a sua conclusão.");
    return texto;
}

// With the plan's row held: why a backup of the plan cannot take its mark now (a restore or a
// verification of the plan under way); empty when it can.
QString RotinaDoPlano(TSQLConnection& pConexao, int pID_Backup)
{
    // The lock comes before the two checks. Checking first would let two runs of one plan both
    // find nothing under way and both go on to write.
    TravaPlano(pConexao, pID_Backup);
    // The helper objects are built on the connection received, so their counts run in the same
    // transaction that holds the lock.
    if (TExecucaoRestoreDAO(&pConexao).EmAndamento(pID_Backup))
        return QStringLiteral("Existe uma restauração deste plano em execução. Aguarde a sua conclusão.");
    if (TVerificacaoBackupDAO(&pConexao).EmAndamento(pID_Backup))
        return TVerificacaoBackupDAO::TextoEmAndamento();
    return QString();
}
} // namespace

void TravaPlano(TSQLConnection& pConexao, int pID_Backup)
{
    QSqlQuery query(pConexao.Banco());
    // Setting ID to itself changes no data but makes Firebird hold the row for this transaction
    // until it commits or rolls back. When no plan has this ID, the statement still succeeds and
    // nothing is held.
    query.prepare(QStringLiteral("UPDATE BACKUPS SET ID = ID WHERE ID = ?"));
    query.addBindValue(pID_Backup);
    // The server's code travels in EErroBD so that a lock conflict can be told from other failures
    // further up.
    if (!query.exec())
        throw EErroBD(TSQLConnection::MensagemErro(query.lastError()), query.lastError().nativeErrorCode());
}

bool TExecucaoBackupDAO::InsereEmExecucao(TExecucaoBackup& pObjeto)
{
    AssumeDono(pObjeto);
    // The reason is set before trying, because a refusal by the unique key comes from the database
    // and passes through none of the assignments below. It therefore also stays set after a
    // success: read MotivoRecusa only when the answer is false.
    vMotivoRecusa = TextoBackupEmExecucao();
    return GravaConcorrente(QStringLiteral("Insere:"), [&] {
        if (const QString motivo = RotinaDoPlano(Conexao(), pObjeto.ID_Backup); !motivo.isEmpty()) {
            vMotivoRecusa = motivo;
            Log().Alerta(this, vMotivoRecusa);
            return false;
        }
        // Insere would turn a database error into a new exception with a reworded message; this
        // variant lets the original, with its SQL code, reach GravaConcorrente.
        InsereRetornandoID(pObjeto);
        return true;
    });
}

bool TExecucaoBackupDAO::AtualizaEmExecucao(TExecucaoBackup& pObjeto)
{
    // the process that takes the execution up again owns it from now on
    pObjeto.PID_Processo = 0;
    // AssumeDono skips a record that already has a process number, hence the zero just above. The
    // caller's object keeps the new owner even when the update is then refused.
    AssumeDono(pObjeto);
    // only a transfer that failed, and that no other run has taken up meanwhile: the database
    // decides which of two runs gets it
    const TCondicao condicao{QStringLiteral(" ID = ? AND STATUS = ? AND STATUS_TRANSF = ? AND EM_EXECUCAO IS NULL"),
                             {pObjeto.ID, static_cast<int>(seTransferencia), static_cast<int>(stErro)}};
    // Firebird answers an update that found no row with a row of nulls
    vMotivoRecusa = TextoBackupEmExecucao();
    return GravaConcorrente(QStringLiteral("Atualiza:"), [&] {
        if (const QString motivo = RotinaDoPlano(Conexao(), pObjeto.ID_Backup); !motivo.isEmpty()) {
            vMotivoRecusa = motivo;
            Log().Alerta(this, vMotivoRecusa);
            return false;
        }
        // The update writes the mapped fields from pObjeto, so the caller must already have put it
        // in an in-progress status; otherwise EM_EXECUCAO is stored as NULL and nothing is marked.
        // A returned ID means the row was still waiting. If two runs retry execution 12, the one
        // arriving after the other's commit matches no row and gets NULL.
        if (!Executa(RetornaQryUpdate() + condicao.Clausula() + QStringLiteral(" RETURNING ID"), condicao,
                     [&](QSqlQuery& pQuery) { PreencheParametros(pQuery, pObjeto); }, true)
                 .isNull())
            return true;
        // Replaces the default reason, since here no running backup is to blame: the record itself
        // has moved on.
        vMotivoRecusa = QStringLiteral("A execução %1 não aguarda mais uma nova transferência.").arg(pObjeto.ID);
        Log().Alerta(this, vMotivoRecusa);
        return false;
    });
}

bool TExecucaoBackupDAO::ExisteEmExecucao()
{
    // Counts marks of every plan, not just one. It sees committed marks and those of its own
    // transaction, so a zero reserves nothing.
    return RetornaValor(QStringLiteral("COUNT(*) AS QTD"), {QStringLiteral(" EM_EXECUCAO = 'S'")}).AsInteger() > 0;
}

bool TExecucaoBackupDAO::PossuiExecucoes(int pID_Backup)
{
    return RetornaValor(QStringLiteral("COUNT(*) AS QTD"), {QStringLiteral(" ID_BACKUP = ?"), {pID_Backup}}).AsInteger() > 0;
}

std::optional<TExecucaoBackupDAO::TLista> TExecucaoBackupDAO::RetornaListaFirst(const TCondicao& pCondicao, int pFirst)
{
    try {
        // A negative pFirst becomes 0, which selects no rows. No order is added here, so which
        // records come first depends on the condition given.
        return RetornaListaDe(QStringLiteral("Select first %1 * from %2").arg(std::max(pFirst, 0)).arg(Entidade()), pCondicao);
    } catch (const std::exception& e) {
        Log().Erro(this, MensagemExcecao(e));
        // A failure gives the same answer as no match; only the log tells them apart.
        return std::nullopt;
    }
}

QStringList TExecucaoBackupDAO::RetornaNumerosExecucoes(int pID_Backup)
{
    QStringList numeros;
    // Callers read the counts by position, so the order must stay. Complete, failed and still
    // going split the total, while manual overlaps them: 10 runs with 7 transferred and 1 going
    // give 2 failed, whatever the manual count.
    const QStringList condicoes = {
        QStringLiteral(" ID_BACKUP = ?"),
        QStringLiteral(" ID_BACKUP = ? AND") + CondicaoExecucoesTransferidas(),
        // a run still going has not failed (nor succeeded): it is counted apart, last
        QStringLiteral(" ID_BACKUP = ? AND NOT (%1) AND NOT (%2)")
            .arg(CondicaoExecucoesTransferidas(), CondicaoExecucoesEmAndamento()),
        QStringLiteral(" ID_BACKUP = ? AND BACKUP_MANUAL = 1"),
        QStringLiteral(" ID_BACKUP = ? AND") + CondicaoExecucoesEmAndamento(),
    };
    try {
        for (const QString& condicao : condicoes) {
            const qint64 quantidade = RetornaValor(QStringLiteral("COUNT(*) AS QTD"), {condicao, {pID_Backup}}).AsInteger();
            // The list is empty only at the first count, the total, so a plan without runs costs
            // one query. A zero in a later count is kept as "0".
            if (numeros.isEmpty() && quantidade == 0)
                return numeros;
            numeros << QString::number(quantidade);
        }
    } catch (const std::exception& e) {
        // Counts gathered before the failure are still returned, so the list can hold fewer than
        // five entries; check its size before indexing.
        Log().Erro(this, MensagemExcecao(e));
    }
    return numeros;
}

// Works on the source database's connection, not on this object's own, and reports failure as
// false without raising.
bool TExecucaoBackupDAO::AtualizaStatusBackupNoBancoDeOrigem(int pStatusBackup, TSQLConnection& pConexaoBancoOrigem)
{
    try {
        TTransacao transacao(pConexaoBancoOrigem);
        {
            QSqlQuery query(pConexaoBancoOrigem.Banco());
            // Matching on ID_DESCRICIAO keeps a single status row: the first call inserts it and
            // later ones overwrite its value.
            query.prepare(QStringLiteral("UPDATE OR INSERT INTO PARADIV (ID_DESCRICAO, TIPO, CAMPOINTEGER) "
                                         "VALUES (?, ?, ?) MATCHING (ID_DESCRICAO)"));
            query.addBindValue(QStringLiteral("SALVEX_STATUSBACKUP"));
            query.addBindValue(QStringLiteral("I"));
            query.addBindValue(pStatusBackup);
            if (!query.exec())
                throw Exception(TSQLConnection::MensagemErro(query.lastError()));
        }
        // The inner block has ended by now, so the query is destroyed before the commit.
        transacao.Confirma();
        return true;
    } catch (const std::exception& e) {
        Log().Erro(this, MensagemExcecao(e));
        return false;
    }
}

// Unlike backups, this mapping has no EM_EXECUCAO column, so keeping restores of one plan apart
// rests on the plan's row lock taken in InsereEmExecucao.
TExecucaoRestoreDAO::TExecucaoRestoreDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("RESTORES_EXECUCAO"),
                  TMapa<TExecucaoRestore>()
                      .Inteiro("ID", &TExecucaoRestore::ID)
                      .Inteiro("ID_BACKUP", &TExecucaoRestore::ID_Backup)
                      .Inteiro("ID_RESTORE_CLOUD", &TExecucaoRestore::ID_Restore_Cloud)
                      .Enumerado("STATUS", &TExecucaoRestore::Status, seFilaTransferencia)
                      .Enumerado("STATUS_TRANSF", &TExecucaoRestore::Status_Transf, stErro)
                      .DataHora("DATA_INICIO", &TExecucaoRestore::Inicio)
                      .DataHora("DATA_FIM", &TExecucaoRestore::Conclusao)
                      .Texto("NOME_ARQUIVO", &TExecucaoRestore::NomeArquivo)
                      .Texto("NOME_BANCO", &TExecucaoRestore::NomeBanco)
                      .Blob("OBSERVACAO", &TExecucaoRestore::Observacao)
                      .Inteiro("PID_PROCESSO", &TExecucaoRestore::PID_Processo)
                      .Texto("HOST_PROCESSO", &TExecucaoRestore::Host_Processo)
                      .Texto("INICIO_PROCESSO", &TExecucaoRestore::Inicio_Processo),
                  true)
{
}

bool TExecucaoRestoreDAO::Insere(TExecucaoRestore& pObjeto, const QString& pRetorno)
{
    AssumeDono(pObjeto);
    return TDAOMapeado::Insere(pObjeto, pRetorno);
}

bool TExecucaoRestoreDAO::EmAndamento(int pID_Backup)
{
    // Looks at one plan only. The answer holds for a following write only if the plan's row is
    // already locked, as both InsereEmExecucao methods arrange.
    return RetornaValor(QStringLiteral("COUNT(*) AS QTD"), {QStringLiteral(" ID_BACKUP = ? AND ") + CondicaoExecucoesEmAndamento(), {pID_Backup}})
               .AsInteger()
        > 0;
}

bool TExecucaoRestoreDAO::InsereEmExecucao(TExecucaoRestore& pObjeto)
{
    AssumeDono(pObjeto);
    // This default serves both a conflict raised by the database and the restore check below,
    // which logs it unchanged; the other two checks replace it.
    vMotivoRecusa = QStringLiteral("Existe uma restauração deste plano em execução. Aguarde a sua conclusão.");
    return GravaConcorrente(QStringLiteral("Insere:"), [&] {
        TravaPlano(Conexao(), pObjeto.ID_Backup);
        // This check covers backups of every plan, whereas a starting backup looks only for
        // restores of its own plan. With plan 2 being backed up, a restore of plan 1 is refused;
        // with plan 1 being restored, a backup of plan 2 is not stopped by that restore.
        if (TExecucaoBackupDAO(&Conexao()).ExisteEmExecucao()) {
            vMotivoRecusa = TextoBackupEmExecucao();
            Log().Alerta(this, vMotivoRecusa);
            return false;
        }
        if (EmAndamento(pObjeto.ID_Backup)) {
            Log().Alerta(this, vMotivoRecusa);
            return false;
        }
        if (TVerificacaoBackupDAO(&Conexao()).EmAndamento(pObjeto.ID_Backup)) {
            vMotivoRecusa = TVerificacaoBackupDAO::TextoEmAndamento();
            Log().Alerta(this, vMotivoRecusa);
            return false;
        }
        InsereRetornandoID(pObjeto);
        return true;
    });
}

TAtividadeDAO::TAtividadeDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("ATIVIDADES"),
                  TMapa<TAtividadeModel>()
                      .Inteiro("ID", &TAtividadeModel::Id)
                      .Inteiro("ID_BACKUP", &TAtividadeModel::Id_Backup)
                      .Inteiro("TIPO", &TAtividadeModel::Tipo)
                      .Texto("ACAO", &TAtividadeModel::Acao)
                      .DataHora("DATA_HORA", &TAtividadeModel::Data_Hora)
                      .Texto("OBSERVACAO", &TAtividadeModel::Observacao),
                  false)
{
}

bool TAtividadeDAO::Insere(TAtividadeModel& pObjeto, const QString& pRetorno)
{
    // Exactly 500 characters pass untouched. With 600, the log gets all 600, the table the first
    // 500, and the caller's object keeps its full text because the cut is made on a copy.
    if (pObjeto.Observacao.size() > cTamanhoObservacao) {
        Log().Erro(this, QStringLiteral("Observação muito grande para ser salva na tabela de Atividades: \r") + pObjeto.Observacao);
        TAtividadeModel cortada = pObjeto;
        cortada.Observacao.truncate(cTamanhoObservacao);
        const bool inserida = TDAOMapeado::Insere(cortada, pRetorno.isEmpty() ? QStringLiteral("ID") : pRetorno);
        // The generated ID landed in the copy, so it is carried back to the caller's object.
        pObjeto.Id = cortada.Id;
        return inserida;
    }
    // Asks for ID when the caller names no column, so the new identifier is read back by default.
    return TDAOMapeado::Insere(pObjeto, pRetorno.isEmpty() ? QStringLiteral("ID") : pRetorno);
}

std::optional<TAtividadeDAO::TLista> TAtividadeDAO::RetornaLista(const TCondicao& pCondicao, int pQuantidade)
{
    // Zero or a negative quantity means no limit, the opposite of RetornaListaFirst, where it
    // gives nothing. Failures here are raised, and no match gives none, not an empty list.
    return RetornaListaDe(pQuantidade >= 1 ? QStringLiteral("Select FIRST %1 * from %2").arg(pQuantidade).arg(Entidade())
                                           : Selecao(),
                          pCondicao);
}
