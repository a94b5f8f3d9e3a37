/*
 * Assembles SQL text, binds its values and runs it for the data-access objects. Writes go through
 * Executa and reads through Consulta; both hand their query to Prepara, which binds, executes and
 * raises when the database refuses. The exception travels up to the method that built the
 * statement, where Falha logs it and raises a new one naming the table. That new exception no
 * longer carries the SQL code, so GravaConcorrente examines the code before it calls Falha.
 */
#include "store/DAO.GenericDAO.h"


#include "store/Store.Conexao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
#include "store/Store.Transacao.h"

#include <QSqlError>
#include <optional>
#include <QSqlRecord>

// The connection is kept as a plain pointer and not owned, so it must outlive this object.
TDAOBase::TDAOBase(TSQLConnection* pConexao, QString pEntidade)
    : vConexao(&TConexao::Exige(pConexao ? pConexao : TConexao::get().getConn())), vEntidade(std::move(pEntidade))
{
}

void TDAOBase::ExigeEntidade() const
{
    if (vEntidade.trimmed().isEmpty())
        throw Exception(QStringLiteral("Entidade não definida."));
}

QString TDAOBase::Selecao(const QString& pCampos) const
{
    return QStringLiteral("Select ") + pCampos + QStringLiteral(" from ") + vEntidade;
}

void TDAOBase::Falha(const QString& pRotulo, const QString& pFrase, const std::exception& pErro) const
{
    const QString motivo = MensagemExcecao(pErro);
    Log().Erro(this, pRotulo + motivo);
    throw Exception(pFrase + vEntidade + QStringLiteral(". ") + motivo);
}

// pEscrita has to let EErroBD through for a conflict to be recognised. Executa and
// InsereRetornandoID do; Atualiza and Deleta send errors through Falha, which raises a plain
// Exception, so a -803 from them reaches the last catch and is raised instead of answered with
// false.
bool TDAOBase::GravaConcorrente(const QString& pRotulo, const std::function<bool()>& pEscrita)
{
    try {
        TTransacao transacao(Conexao());
        // Leaves before Confirma, so what pEscrita wrote is not confirmed here.
        if (!pEscrita())
            return false;
        transacao.Confirma();
        return true;
    } catch (const EErroBD& e) {
        // -803: the unique key; -913: a row another transaction changed first
        if (e.CodigoSQL() == QLatin1String("-803") || e.CodigoSQL() == QLatin1String("-913")) {
            Log().Alerta(this, QStringLiteral("Outra execução está em andamento: ") + e.Message());
            return false;
        }
        Falha(pRotulo, QStringLiteral("Não foi possível gravar o registro da tabela "), e);
    } catch (const std::exception& e) {
        Falha(pRotulo, QStringLiteral("Não foi possível gravar o registro da tabela "), e);
    }
}

namespace {
void Prepara(QSqlQuery& pQuery, const QString& pSQL, const TCondicao& pCondicao,
             const std::function<void(QSqlQuery&)>& pParametros)
{
    // A refusal at this point is a plain Exception without a code; EErroBD comes from exec alone.
    if (!pQuery.prepare(pSQL))
        throw Exception(TSQLConnection::MensagemErro(pQuery.lastError()));
    if (pParametros)
        pParametros(pQuery);
    // Bound by name after the entity's parameters, so an UPDATE can carry both sets. Names are
    // numbered from 0 in the order of Valores and must match those in the condition's clause.
    for (int i = 0; i < pCondicao.Valores.size(); ++i)
        pQuery.bindValue(TCondicao::NomeParametro(i), pCondicao.Valores[i]);
    if (!pQuery.exec())
        throw EErroBD(TSQLConnection::MensagemErro(pQuery.lastError()), pQuery.lastError().nativeErrorCode());
}
} // namespace

QVariant TDAOBase::Executa(const QString& pSQL, const TCondicao& pCondicao, const TParametros& pParametros, bool pRetorna)
{
    auto& conexao = Conexao();
    // A statement that returns a value must run inside a transaction for others to see its row.
    std::optional<TTransacao> transacao;
    if (pRetorna)
        transacao.emplace(conexao);
    QVariant valor;
    {
        // The inner block destroys the query before Confirma runs, so the statement is finished by
        // then.
        QSqlQuery query(conexao.Banco());
        Prepara(query, pSQL, pCondicao, pParametros);
        // Without a row valor stays an invalid QVariant, which InsereRetornandoID turns into ID 0.
        if (pRetorna && query.next())
            valor = query.value(0);
    }
    if (transacao)
        transacao->Confirma();
    return valor;
}

QSqlRecord TDAOBase::Consulta(const QString& pSQL, const TCondicao& pCondicao,
                              const std::function<void(QSqlQuery&)>& pLinha, TSQLConnection* pOutraConexao)
{
    QSqlQuery query((pOutraConexao ? *pOutraConexao : Conexao()).Banco());
    // Must be set before the query is executed. Rows are then read once, in order, without being
    // cached.
    query.setForwardOnly(true);
    Prepara(query, pSQL, pCondicao, nullptr);
    // Taken before the first row is fetched, so the columns are known even when the result is
    // empty.
    const QSqlRecord colunas = query.record();
    while (query.next())
        pLinha(query);
    return colunas;
}

TResult TDAOBase::Valor(const QSqlQuery& pQuery, const QString& pCampo)
{
    // A column absent from the result gives empty text, not an error.
    const int indice = pQuery.record().indexOf(pCampo);
    return indice < 0 ? TResult(QString()) : TResult(pQuery.value(indice));
}

bool TDAOBase::Atualiza(const QString& pCamposValores, const TCondicao& pCondicao)
{
    try {
        // pCamposValores enters the statement as written, for example "STATUS = 2"; the
        // condition's values are the ones bound.
        Executa(QStringLiteral("UPDATE ") + vEntidade + QStringLiteral(" SET ") + pCamposValores + pCondicao.Clausula(),
                pCondicao);
        return true;
    } catch (const std::exception& e) {
        Falha(QStringLiteral("Atualiza:"), QStringLiteral("Não foi possível atualizar o registro na tabela "), e);
    }
}

bool TDAOBase::Deleta(const TCondicao& pCondicao)
{
    ExigeEntidade();
    try {
        Executa(QStringLiteral("DELETE FROM ") + vEntidade + pCondicao.Clausula(), pCondicao);
        return true;
    } catch (const std::exception& e) {
        Falha(QStringLiteral("Deleta:"), QStringLiteral("Não foi possível excluir o registro da tabela "), e);
    }
}

TResult TDAOBase::RetornaValor(const QString& pCampo, const TCondicao& pCondicao)
{
    ExigeEntidade();
    // The last " AS " decides the alias. In "SUM(X) AS TOTAL" it is found at 6, and the text from
    // 10 on is TOTAL; "CAST(A AS INTEGER) AS N" gives N.
    const qsizetype como = pCampo.toUpper().lastIndexOf(QStringLiteral(" AS "));
    const QString coluna = como >= 0 ? pCampo.mid(como + 4).trimmed() : pCampo.trimmed();
    TResult resultado{QString()};
    // Consulta hands over all rows, so this flag keeps the first one, even if its value is empty.
    // With no row the result stays empty text.
    bool lido = false;
    try {
        Consulta(Selecao(pCampo) + pCondicao.Clausula(), pCondicao, [&](QSqlQuery& pQuery) {
            if (!lido)
                resultado = Valor(pQuery, coluna.toUpper()).Vazio() ? Valor(pQuery, coluna) : Valor(pQuery, coluna.toUpper());
            lido = true;
        });
    } catch (const std::exception& e) {
        Falha(QStringLiteral("RetornaValor:"), QStringLiteral("Não foi possível retornar o valor do registro da tabela "), e);
    }
    return resultado;
}

TTabelaMemoria TDAOBase::CarregaLista(const TCondicao& pCondicao)
{
    return CarregaLista(QStringLiteral("*"), QString(), pCondicao);
}

TTabelaMemoria TDAOBase::CarregaLista(const QString& pCampos, const QString& pLigacao, const TCondicao& pCondicao)
{
    ExigeEntidade();
    TTabelaMemoria tabela;
    // Chooses the wording of the failure message and nothing else.
    const bool simples = pCampos == QStringLiteral("*") && pLigacao.isEmpty();
    try {
        // Held until the method returns, because Consulta receives just a bare pointer to it.
        auto propria = Conexao().Clone();
        const QSqlRecord colunas = Consulta(Selecao(pCampos.trimmed().isEmpty() ? QStringLiteral("*") : pCampos)
                     + (pLigacao.isEmpty() ? QString() : QStringLiteral("\n") + pLigacao) + pCondicao.Clausula(),
                 pCondicao,
                 [&](QSqlQuery& pQuery) {
                     QVariantList linha;
                     for (int i = 0; i < pQuery.record().count(); ++i)
                         linha << pQuery.value(i);
                     tabela.Linhas << linha;
                 },
                 propria.get());
        // Names follow the order of the values in each entry of Linhas, and are in upper case
        // whatever the query wrote.
        for (int i = 0; i < colunas.count(); ++i)
            tabela.Colunas << colunas.fieldName(i).toUpper();
    } catch (const std::exception& e) {
        Falha(QStringLiteral("CarregaLista:"),
              simples ? QStringLiteral("Não foi possível retornar os registros da tabela ")
                      : QStringLiteral("Não foi possível retornar o registro da tabela "),
              e);
    }
    return tabela;
}
