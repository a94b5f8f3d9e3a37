/*
 * Stores activity records and reads them back through vAtividadeDAO, by plan and count or by a
 * filter built one clause at a time. The action is kept as its display text, and the filter
 * compares that same text, so changing what TextoExibicao returns leaves older rows unmatched.
 */
#include "store/BO.Atividade.h"

#include "runtime/Util.Excecao.h"
#include "runtime/Util.Relogio.h"

#include <QStringList>

// Called from the initializer list, so the DAO is not built when the connection is null.
TSQLConnection* TAtividadeBO::Exige(TSQLConnection* pConexao)
{
    if (!pConexao)
        throw Exception(QStringLiteral("Não foi possível criar o AtividadeBO.\rMotivo: É necessário fornecer uma conexão com "
                                       "o banco de dados!"));
    return pConexao;
}

TAtividadeBO::TAtividadeBO(TSQLConnection* pConexao) : vAtividadeDAO(Exige(pConexao)) {}

bool TAtividadeBO::RegistraAtividade(int pID_Backup, TStatusExecucao pStatus, TTipoAcao pAcao, const QString& pObservacao)
{
    TAtividadeModel atividade;
    atividade.Id_Backup = pID_Backup;
    atividade.Tipo = pStatus;
    atividade.Acao = TextoExibicao(pAcao);
    atividade.Observacao = pObservacao;
    atividade.Data_Hora = TRelogio::Agora();
    return vAtividadeDAO.Insere(atividade);
}

std::optional<TAtividadeDAO::TLista> TAtividadeBO::RetornaAtividades(int pBackupID, int pQuantidade)
{
    return vAtividadeDAO.RetornaLista({QStringLiteral(" ID_BACKUP = ?"), {pBackupID}}, pQuantidade);
}

std::optional<TAtividadeDAO::TLista> TAtividadeBO::RetornaAtividades(int pBackupID, const QDate& pDataIni,
                                                                     const QDate& pDataFim, TStatusExecucao pTipoLog,
                                                                     TTipoAcao pAcao)
{
    // The always-true start lets each later clause begin with AND. Values must be appended in the
    // order of their question marks.
    TCondicao condicao(QStringLiteral(" 1 = 1 "));
    if (pBackupID > 0) {
        condicao.Texto += QStringLiteral(" AND ID_BACKUP = ?");
        condicao.Valores << pBackupID;
    }
    if (pDataIni.isValid()) {
        condicao.Texto += QStringLiteral(" AND DATA_HORA >= ?");
        condicao.Valores << pDataIni.startOfDay();
        // Both days count in full: 1 to 3 March runs from day 1 at 00:00:00 to day 3 at 23:59:59.
        // An invalid end date sorts before any valid one, so it also leaves the range open.
        if (!(pDataIni > pDataFim)) {
            condicao.Texto += QStringLiteral(" AND DATA_HORA <= ?");
            condicao.Valores << QDateTime(pDataFim, QTime(23, 59, 59));
        }
    }
    if (pTipoLog != seNull) {
        condicao.Texto += QStringLiteral(" AND TIPO = ?");
        condicao.Valores << static_cast<int>(pTipoLog);
    }
    if (pAcao != taNull) {
        condicao.Texto += QStringLiteral(" AND ACAO = ?");
        condicao.Valores << TextoExibicao(pAcao);
    }
    condicao.Texto += QStringLiteral(" ORDER BY DATA_HORA DESC");
    return vAtividadeDAO.RetornaLista(condicao, 0);
}

QString TAtividadeBO::RetornaTipoAtividade(int pTipo)
{
    static const QStringList textos = {QString(), QStringLiteral("Na Fila"), QStringLiteral("Backup"),
                                       QStringLiteral("Compacatação"), QStringLiteral("Criptografia"),
                                       QStringLiteral("Transferência"), QStringLiteral("Erro"), QStringLiteral("Conclusão")};
    // The type is the position in the list: 5 gives "Transferência". Zero and numbers outside the
    // list give an empty text.
    return textos.value(pTipo);
}
