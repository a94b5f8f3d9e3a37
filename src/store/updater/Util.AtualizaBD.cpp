/*
 * Reads the Firebird catalogue to learn what exists and issues the statements that create or
 * change domains' columns, keys, indexes, generators, triggers and data. IniciaExecucao must come
 * first, since the connection it stores is used by each query. The structure routines look up the
 * current state, return early if it already fits, and otherwise pass their SQL to Executa.
 * Failures go through Reporta, which updates vErro and vFalhas and calls the error callback, and
 * are then normally thrown on to the caller.
 */
#include "store/updater/Util.AtualizaBD.h"


#include "runtime/Util.Excecao.h"
#include "store/Store.Transacao.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
// Separates the lines of the trigger source built in AtualizaTrigger and NumeraTabela.
const QChar CR('\r');

// Puts column lists in one form before comparison: "Id, Nome" and "ID,NOME" become equal. The
// order of the columns still counts, so "A,B" and "B,A" differ.
QString SemEspacos(QString pTexto)
{
    pTexto.remove(' ');
    return pTexto.toUpper();
}

// Builds an SQL literal for places where a parameter cannot be bound, such as the DEFAULT of an
// ALTER TABLE. Inner quotes are doubled, so D'Agua becomes 'D''Agua'.
QString Citado(const QString& pTexto)
{
    return '\'' + QString(pTexto).replace('\'', QStringLiteral("''")) + '\'';
}

// ttDrop has no firing clause and gives an empty text; AtualizaTrigger handles that type and
// returns before it would ask for one.
const char* ClausulaDisparo(TTipoTrigger pTipo)
{
    switch (pTipo) {
    case ttBeforeInsert: return "BEFORE INSERT";
    case ttAfterInsert: return "AFTER INSERT";
    case ttBeforeUpdate: return "BEFORE UPDATE";
    case ttAfterUpdate: return "AFTER UPDATE";
    case ttBeforeDelete: return "BEFORE DELETE";
    case ttAfterDelete: return "AFTER DELETE";
    case ttDrop: break;
    }
    return "";
}

// Binds the values by position, so the list must follow the order of the question marks in the
// SQL. A refusal at either prepare or execution becomes an Exception carrying the driver's
// message, which is what the catch blocks below look into.
void Prepara(QSqlQuery& pQuery, const QString& pSQL, const QVariantList& pParametros)
{
    if (!pQuery.prepare(pSQL))
        throw Exception(TSQLConnection::MensagemErro(pQuery.lastError()));
    for (const QVariant& parametro : pParametros)
        pQuery.addBindValue(parametro);
    if (!pQuery.exec())
        throw Exception(TSQLConnection::MensagemErro(pQuery.lastError()));
}
} // namespace

// Keeps a pointer to the connection, not a copy, so the connection must outlive every call made
// through this object. Resetting vErro and vFalhas here keeps the failures of an earlier run out
// of the new one.
void TUtilsAtualizaBD::IniciaExecucao(TSQLConnection& pConexao, TCallBack pCallBack, TCallBackErro pCallBackErro)
{
    vConexao = &pConexao;
    vCallBack = std::move(pCallBack);
    vCallBackErro = std::move(pCallBackErro);
    vErro = false;
    vFalhas = 0;
}

TSQLConnection& TUtilsAtualizaBD::Conexao()
{
    if (!vConexao)
        throw Exception(QStringLiteral("O atualizador da base de dados não recebeu uma conexão."));
    return *vConexao;
}

void TUtilsAtualizaBD::Progresso(const QString& pMensagem, int pPainel)
{
    if (vCallBack)
        vCallBack(pMensagem, pPainel);
}

// Calls Desfaz on the connection before the callback hears of the failure. vFalhas counts reports
// rather than distinct failures: an error caught and rethrown through two levels adds 2. It is
// therefore useful as zero or not zero. Nothing is thrown from here, so a caller that must stop
// has to throw or return by itself.
void TUtilsAtualizaBD::Reporta(const QString& pFuncao, const QString& pErro)
{
    if (vConexao)
        TTransacao::Desfaz(*vConexao);
    vErro = true;
    ++vFalhas;
    if (vCallBackErro)
        vCallBackErro(pFuncao, pErro);
}

void TUtilsAtualizaBD::ReportaExcecao(const QString& pFuncao, const std::exception& pExcecao)
{
    Reporta(pFuncao, QStringLiteral("Exceção: ") + MensagemExcecao(pExcecao));
}

// Runs one statement that returns no rows. Inside an open transaction the statement joins it and
// the caller decides its end; otherwise it gets a transaction of its own, confirmed before
// returning. Consecutive calls without an outer transaction are thus independent: a later failure
// does not take back an earlier statement.
void TUtilsAtualizaBD::Executa(const QString& pSQL, const QVariantList& pParametros)
{
    auto& conexao = Conexao();
    if (conexao.InTransaction()) { // part of the caller's transaction
        QSqlQuery query(conexao.Banco());
        Prepara(query, pSQL, pParametros);
        return;
    }
    if (pParametros.isEmpty()) {
        // Statements without parameters, which include all the DDL built in this class, take this
        // path. If Executa throws, Confirma is not reached.
        TTransacaoNativa transacao(conexao);
        transacao.Executa(pSQL);
        transacao.Confirma();
        return;
    }
    TTransacao transacao(conexao);
    {
        // The inner block destroys the query before Confirma is called, so no statement is still
        // open on the connection at that point.
        QSqlQuery query(conexao.Banco());
        Prepara(query, pSQL, pParametros);
    }
    transacao.Confirma();
}

// Returns the first column of the first row. With no row the result is an invalid QVariant, which
// lets callers tell a missing row from a stored value; the COUNT(*) queries below always yield a
// row, so their toInt is meaningful.
QVariant TUtilsAtualizaBD::Valor(const QString& pSQL, const QVariantList& pParametros)
{
    QSqlQuery query(Conexao().Banco());
    query.setForwardOnly(true);
    Prepara(query, pSQL, pParametros);
    return query.next() ? query.value(0) : QVariant();
}

// Returns the first column of each row in query order. Trimming matters because the catalogue
// keeps names in fixed-length columns padded with blanks.
QStringList TUtilsAtualizaBD::Coluna(const QString& pSQL, const QVariantList& pParametros)
{
    QSqlQuery query(Conexao().Banco());
    query.setForwardOnly(true);
    Prepara(query, pSQL, pParametros);
    QStringList valores;
    while (query.next())
        valores << query.value(0).toString().trimmed();
    return valores;
}

// The name is put in upper case because Firebird stores unquoted identifiers that way, and TRIM
// removes the padding of the catalogue column. The other lookups below follow the same pattern; a
// name created in quotes with lower-case letters would not be found.
bool TUtilsAtualizaBD::DominioExiste(const QString& pDominio)
{
    return Valor(QStringLiteral("SELECT COUNT(*) FROM RDB$FIELDS WHERE TRIM(RDB$FIELD_NAME) = ?"),
                 {pDominio.toUpper()}).toInt() > 0;
}

// Looks for columns, not for the table's own entry, so a view of that name also counts as
// existing.
bool TUtilsAtualizaBD::TabelaExiste(const QString& pTabela)
{
    return Valor(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE TRIM(RDB$RELATION_NAME) = ?"),
                 {pTabela.toUpper()}).toInt() > 0;
}

bool TUtilsAtualizaBD::CampoExiste(const QString& pTabela, const QString& pCampo)
{
    return Valor(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE TRIM(RDB$FIELD_NAME) = ? "
                                "AND TRIM(RDB$RELATION_NAME) = ?"),
                 {pCampo.toUpper(), pTabela.toUpper()}).toInt() > 0;
}

// Sees only the flag set on the column itself. A NOT NULL inherited from the domain is not
// noticed, and a missing column gives false as well.
bool TUtilsAtualizaBD::CampoNotNull(const QString& pTabela, const QString& pCampo)
{
    return Valor(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE TRIM(RDB$FIELD_NAME) = ? "
                                "AND TRIM(RDB$RELATION_NAME) = ? AND RDB$NULL_FLAG = 1"),
                 {pCampo.toUpper(), pTabela.toUpper()}).toInt() > 0;
}

// Both names must match: an index of this name on another table gives false, although index names
// are unique across a Firebird database.
bool TUtilsAtualizaBD::IndiceExiste(const QString& pIndice, const QString& pTabela)
{
    return Valor(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE TRIM(RDB$INDEX_NAME) = ? "
                                "AND TRIM(RDB$RELATION_NAME) = ?"),
                 {pIndice.toUpper(), pTabela.toUpper()}).toInt() > 0;
}

// Accepts either the constraint's name or that of the index behind it, as the two can differ.
bool TUtilsAtualizaBD::ConstraintExiste(const QString& pTabela, const QString& pNome)
{
    return Valor(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE TRIM(RDB$RELATION_NAME) = ? "
                                "AND (TRIM(RDB$CONSTRAINT_NAME) = ? OR TRIM(RDB$INDEX_NAME) = ?)"),
                 {pTabela.toUpper(), pNome.toUpper(), pNome.toUpper()}).toInt() > 0;
}

// Inactive triggers are found too, so AtualizaTrigger alters them instead of trying to create them
// a second time.
bool TUtilsAtualizaBD::TriggerExiste(const QString& pTabela, const QString& pTrigger)
{
    return Valor(QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE TRIM(RDB$TRIGGER_NAME) = ? "
                                "AND TRIM(RDB$RELATION_NAME) = ? AND RDB$FLAGS = 1"),
                 {pTrigger.toUpper(), pTabela.toUpper()}).toInt() > 0;
}

bool TUtilsAtualizaBD::GeneratorExiste(const QString& pGenerator)
{
    return Valor(QStringLiteral("SELECT COUNT(*) FROM RDB$GENERATORS WHERE TRIM(RDB$GENERATOR_NAME) = ?"),
                 {pGenerator.toUpper()}).toInt() > 0;
}

// Only the value is bound; the table and the expression are pasted into the SQL, because
// identifiers cannot be parameters. A null value matches no row, since "= NULL" is never true in
// SQL.
bool TUtilsAtualizaBD::RegistroExiste(const QString& pTabela, const QString& pExpressao, const QVariant& pValor)
{
    return Valor(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(pTabela, pExpressao), {pValor}).toInt() > 0;
}

// Returns an empty text when the table has no primary key or does not exist; ValidaEstrutura
// relies on this to choose the name of the key.
QString TUtilsAtualizaBD::NomeChavePrimaria(const QString& pTabela)
{
    return Valor(QStringLiteral("SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS "
                                "WHERE TRIM(RDB$RELATION_NAME) = ? AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
                 {pTabela.toUpper()}).toString().trimmed();
}

// A step of 0 reads the generator without advancing it, and RDB$DATABASE is used because it holds
// exactly one row. The generator must exist, otherwise the query throws.
qint64 TUtilsAtualizaBD::ValorGenerator(const QString& pGenerator)
{
    return Valor(QStringLiteral("Select Gen_Id(%1,0) As Valor From Rdb$DataBase").arg(pGenerator)).toLongLong();
}

// Takes one of three paths: creates the table with this single column, adds the column, or adjusts
// an existing one. A table with three columns therefore arises from one CREATE TABLE and two ALTER
// TABLE statements over successive calls. Apart from a missing domain, failures are thrown on to
// the caller after being reported.
void TUtilsAtualizaBD::AtualizaEstruturaCampo(const QString& pTabela, const QString& pCampo, const QString& pDominio,
                                              bool pNotNull, const QString& pValorDefault, bool pAlteraNull)
{
    Progresso(QStringLiteral("Campo: ") + pCampo + QStringLiteral(" Tabela: ") + pTabela, 1);
    const QString rotuloCampo = QStringLiteral("fbAtualizaEstruturaCampo TAB:") + pTabela + QStringLiteral(" CAMP:") + pCampo;
    try {
        if (!TabelaExiste(pTabela)) {
            try {
                Executa(QStringLiteral("CREATE TABLE %1(%2 %3 %4)")
                            .arg(pTabela, pCampo, pDominio, pNotNull ? QStringLiteral("NOT NULL") : QString()));
            } catch (const std::exception& e) {
                if (!MensagemExcecao(e).contains(QStringLiteral("already exists")))
                    ReportaExcecao(QStringLiteral("fbAtualizaEstruturaTabela TAB:") + pTabela + QStringLiteral(" CAMP:")
                                       + pCampo,
                                   e);
                throw;
            }
            return; // a new table has no rows to fill
        }
        if (!DominioExiste(pDominio)) {
            Progresso(QStringLiteral("Dominio Não Existe \"") + pDominio + QStringLiteral("\". Atualizações serão canceladas"), 1);
            // Returns without throwing, so the caller sees a normal end; the failure is visible
            // only through vErro and vFalhas, which Reporta has updated.
            Reporta(QStringLiteral("fbAtualizaEstruturaCampo"), QStringLiteral("Exceção: Dominio não existe ") + pDominio);
            return;
        }
        bool alterado = false;
        if (!CampoExiste(pTabela, pCampo)) {
            // added without NOT NULL, so that a table with rows takes it; the rows get the
            // default, then the column becomes NOT NULL
            QString sql = QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(pTabela, pCampo, pDominio);
            if (!pValorDefault.trimmed().isEmpty())
                sql += QStringLiteral(" DEFAULT ") + Citado(pValorDefault);
            try {
                Executa(sql);
            } catch (const std::exception& e) {
                ReportaExcecao(rotuloCampo, e);
                throw;
            }
            if (pNotNull) {
                // The filling must come before AtualizaNotNull. Without a default from the caller
                // the domain's own is tried: a new INTEIRO column gets 0 in the existing rows,
                // whereas a domain with no default leaves them null, and the server then refuses
                // NOT NULL if the table has rows.
                if (!pValorDefault.trimmed().isEmpty())
                    PreencheNulos(pTabela, pCampo, pValorDefault);
                else
                    PreencheNulosComPadraoDominio(pTabela, pCampo, pDominio);
                AtualizaNotNull(pTabela, pCampo, true);
            }
            alterado = true;
        } else {
            // RDB$FIELD_SOURCE names the domain of the column. For a column declared with a plain
            // type it is a generated name beginning with RDB$, which differs from pDominio, so
            // such a column is moved to the domain.
            const QString atual = Valor(QStringLiteral("SELECT TRIM(RDB$FIELD_SOURCE) FROM RDB$RELATION_FIELDS "
                                                       "WHERE TRIM(RDB$FIELD_NAME) = ? AND TRIM(RDB$RELATION_NAME) = ?"),
                                        {pCampo.toUpper(), pTabela.toUpper()})
                                      .toString()
                                      .trimmed()
                                      .toUpper();
            if (atual != pDominio.toUpper()) {
                // Firebird 3 refuses writes to the catalogue: the column changes its domain by statement.
                try {
                    Executa(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3").arg(pTabela, pCampo, pDominio));
                } catch (const std::exception& e) {
                    ReportaExcecao(rotuloCampo, e);
                    throw;
                }
                alterado = true;
            } else if (pAlteraNull && pNotNull != CampoNotNull(pTabela, pCampo)) {
                // nulls are filled first: a column holding nulls cannot become NOT NULL
                if (pNotNull && !pValorDefault.trimmed().isEmpty())
                    PreencheNulos(pTabela, pCampo, pValorDefault);
                AtualizaNotNull(pTabela, pCampo, pNotNull);
                alterado = true;
            }
        }
        // Serves mainly the columns that were added as nullable or changed domain, whose rows may
        // still hold nulls. After a filling above it finds nothing left to do, because
        // PreencheNulosCom counts the nulls first.
        if (alterado && !pValorDefault.trimmed().isEmpty())
            PreencheNulos(pTabela, pCampo, pValorDefault);
    } catch (const std::exception& e) {
        ReportaExcecao(QStringLiteral("AtualizaEstruturaCampo:") + pTabela + '|' + pCampo, e);
        throw;
    }
}

// Works on the column flag that CampoNotNull reads. Both catch levels report, so one refusal here
// adds 2 to vFalhas, and the calling routine adds its own reports.
void TUtilsAtualizaBD::AtualizaNotNull(const QString& pTabela, const QString& pCampo, bool pNotNull)
{
    try {
        try {
            Executa(QStringLiteral("ALTER TABLE %1 ALTER %2 %3").arg(pTabela, pCampo,
                                                                     pNotNull ? QStringLiteral("SET NOT NULL")
                                                                              : QStringLiteral("DROP NOT NULL")));
        } catch (const std::exception& e) {
            ReportaExcecao(QStringLiteral("fbAtualizaNotNull TAB:") + pTabela + QStringLiteral(" CAMP:") + pCampo, e);
            throw;
        }
    } catch (const std::exception& e) {
        ReportaExcecao(QStringLiteral("fbAtualizaNotNull:") + pTabela + '|' + pCampo, e);
        throw;
    }
}

// Binds the default as text and leaves the conversion to the column's type to the server, so "0"
// also serves a numeric column.
void TUtilsAtualizaBD::PreencheNulos(const QString& pTabela, const QString& pCampo, const QString& pValorDefault)
{
    PreencheNulosCom(pTabela, pCampo, QStringLiteral("?"), {pValorDefault});
}

// Counts first because AlteraDados switches the table's triggers off and on, work that is spared
// when no row is null. pExpressao is pasted into the SQL: it is either "?" with one parameter or a
// complete expression with none. For column QTD and expression 0 the result is "SET QTD = 0 WHERE
// QTD IS NULL".
void TUtilsAtualizaBD::PreencheNulosCom(const QString& pTabela, const QString& pCampo, const QString& pExpressao,
                                        const QVariantList& pParametros)
{
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NULL").arg(pTabela, pCampo)).toInt() > 0)
        AlteraDados(pTabela, pCampo + QStringLiteral(" = ") + pExpressao, pCampo + QStringLiteral(" IS NULL"), pParametros);
}

void TUtilsAtualizaBD::PreencheNulosComPadraoDominio(const QString& pTabela, const QString& pCampo,
                                                     const QString& pDominio)
{
    // the domain's own default ("DEFAULT 0"), as the catalogue keeps it
    QString padrao = Valor(QStringLiteral("SELECT CAST(RDB$DEFAULT_SOURCE AS VARCHAR(200)) FROM RDB$FIELDS "
                                          "WHERE TRIM(RDB$FIELD_NAME) = ?"),
                           {pDominio.toUpper()})
                         .toString()
                         .trimmed();
    if (!padrao.startsWith(QStringLiteral("DEFAULT "), Qt::CaseInsensitive))
        return;
    // Skips the 8 characters of "DEFAULT ", so "DEFAULT 0" leaves "0". The rest is used as SQL and
    // not bound as a value, which keeps quoted literals and expressions valid as the catalogue
    // stores them.
    PreencheNulosCom(pTabela, pCampo, padrao.mid(8).trimmed(), {});
}

// Ensures that the key pNome covers exactly pCampos in that order. Only this name is looked up, so
// when the table already has a key the caller must pass its present name; under another name the
// ADD would ask for a second primary key, which the server refuses.
void TUtilsAtualizaBD::AtualizaChavePrimaria(const QString& pNome, const QString& pTabela, const QString& pCampos)
{
    Progresso(QStringLiteral("Alterando Indice ") + pNome + QStringLiteral(" da tabela ") + pTabela, 1);
    try {
        if (ConstraintExiste(pTabela, pNome)) {
            const QStringList atuais = Coluna(
                QStringLiteral("SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C "
                               "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                               "WHERE TRIM(C.RDB$RELATION_NAME) = ? AND (TRIM(C.RDB$CONSTRAINT_NAME) = ? "
                               "OR TRIM(C.RDB$INDEX_NAME) = ?) ORDER BY S.RDB$FIELD_POSITION"),
                {pTabela.toUpper(), pNome.toUpper(), pNome.toUpper()});
            // The segments were read by position, so the comparison covers column order too: a key
            // on A,B asked for as B,A is dropped and built again.
            if (SemEspacos(atuais.join(',')) == SemEspacos(pCampos))
                return;
            Executa(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(pTabela, pNome));
        }
        // Firebird accepts only NOT NULL columns in a primary key, so the flag is set before the
        // ADD. Trimming allows lists written as "A, B".
        for (const QString& campo : pCampos.split(',')) {
            if (!CampoNotNull(pTabela, campo.trimmed()))
                AtualizaNotNull(pTabela, campo.trimmed(), true);
        }
        Executa(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 PRIMARY KEY (%3)").arg(pTabela, pNome, pCampos));
    } catch (const std::exception& e) {
        QString mensagem = MensagemExcecao(e);
        // Replaces the server's two duplicate-key messages with one that names the table. The new
        // text also goes into the exception thrown below.
        if (mensagem.contains(QStringLiteral("attempt to store duplicate value (visible to active transactions) in unique index"))
            || mensagem.contains(QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint")))
            mensagem = QStringLiteral("Existem registros duplicados em relação a chave primaria da tabela ") + pTabela;
        // An "already exists" refusal is not reported, so it does not raise vFalhas, but it is
        // still thrown; in ValidaEstrutura it sets vErro and so leads to another pass while any
        // remain.
        if (!mensagem.toUpper().contains(QStringLiteral("ALREADY EXIST")))
            Reporta(QStringLiteral("fbAtualizaEstruturaConstraint TAB:") + pTabela + QStringLiteral(" CAMP:") + pNome,
                    QStringLiteral("Exceção: ") + mensagem);
        throw Exception(mensagem);
    }
}

// Checks the name only: if a constraint called pNome exists on the table, its columns are not
// compared with pCampos. Existing duplicates make the server refuse the ADD, which is reported and
// thrown.
void TUtilsAtualizaBD::AtualizaChaveUnica(const QString& pNome, const QString& pTabela, const QString& pCampos)
{
    Progresso(QStringLiteral("Alterando Indice ") + pNome + QStringLiteral(" da tabela ") + pTabela, 1);
    try {
        if (!ConstraintExiste(pTabela, pNome))
            Executa(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 UNIQUE (%3)").arg(pTabela, pNome, pCampos));
    } catch (const std::exception& e) {
        ReportaExcecao(QStringLiteral("fbAtualizaEstruturaConstraint TAB:") + pTabela + QStringLiteral(" CONST:") + pNome, e);
        throw;
    }
}

// Leaves an index alone when its name, table and ordered columns match; otherwise drops it and
// creates it again. Uniqueness and direction take no part in the comparison, so a change in those
// alone does not rebuild the index.
void TUtilsAtualizaBD::AtualizaEstruturaIndex(const QString& pNome, const QString& pTabela, const QString& pCampos,
                                              bool pUnico, bool pDescendente)
{
    Progresso(QStringLiteral("Alterando Indice ") + pNome + QStringLiteral(" da tabela ") + pTabela, 1);
    const QString sufixo = QStringLiteral(" TAB:") + pTabela + QStringLiteral(" CAMP:") + pCampos;
    // Runs one statement and reports its failure under the label of that step before rethrowing;
    // the outer catch then reports it again for the routine as a whole.
    const auto etapa = [&](const QString& pSQL, const QString& pRotulo) {
        try {
            Executa(pSQL);
        } catch (const std::exception& e) {
            ReportaExcecao(pRotulo + sufixo, e);
            throw;
        }
    };
    try {
        if (IndiceExiste(pNome, pTabela)) {
            const QStringList atuais = Coluna(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$INDEX_SEGMENTS "
                                                             "WHERE TRIM(RDB$INDEX_NAME) = ? ORDER BY RDB$FIELD_POSITION"),
                                              {pNome.toUpper()});
            if (SemEspacos(atuais.join(',')) == SemEspacos(pCampos))
                return;
            etapa(QStringLiteral("ALTER INDEX %1 INACTIVE").arg(pNome), QStringLiteral("fbAtualizaEstruturaIndex/ALTER INDEX"));
            // An index cannot be redefined under its own name, so the old one has to go before the
            // CREATE below.
            etapa(QStringLiteral("DROP INDEX %1").arg(pNome), QStringLiteral("fbAtualizaEstruturaIndex/DROP INDEX"));
        }
        const QString criacao = !pUnico ? QStringLiteral("CREATE INDEX ")
            : pDescendente               ? QStringLiteral("CREATE UNIQUE DESCENDING INDEX ")
                                         : QStringLiteral("CREATE UNIQUE INDEX ");
        etapa(criacao + QStringLiteral("%1 ON %2(%3)").arg(pNome, pTabela, pCampos), QStringLiteral("fbAtualizaEstruturaIndex"));
    } catch (const std::exception& e) {
        ReportaExcecao(QStringLiteral("fbAtualizaEstruturaIndex:") + pTabela + '|' + pCampos, e);
        throw;
    }
}

// Creates the generator if needed and only ever moves it forward. With pValorInicial 500, a
// generator at 120 is set to 500 while one at 800 stays, so numbers already given out are not
// handed out again. A value of 0 skips this step.
void TUtilsAtualizaBD::AtualizaGenerator(const QString& pGenerator, qint64 pValorInicial)
{
    Progresso(QStringLiteral("Criando Generator ") + pGenerator, 1);
    try {
        if (!GeneratorExiste(pGenerator)) {
            try {
                Executa(QStringLiteral("Create Generator ") + pGenerator);
            } catch (const std::exception& e) {
                ReportaExcecao(QStringLiteral("fbAtualizaGenerator GEN:") + pGenerator, e);
                throw;
            }
        }
        if (pValorInicial != 0 && ValorGenerator(pGenerator) < pValorInicial) {
            try {
                Executa(QStringLiteral("SET GENERATOR %1 TO %2").arg(pGenerator).arg(pValorInicial));
            } catch (const std::exception& e) {
                ReportaExcecao(QStringLiteral("FbAtualizaGenerator GEN:") + pGenerator, e);
                throw;
            }
        }
    } catch (const std::exception& e) {
        ReportaExcecao(QStringLiteral("FbAtualizaGenerator:") + pGenerator, e);
        throw;
    }
}

// Brings a trigger to the given body, or removes it for ttDrop; dropping one that does not exist
// does nothing. pCorpo is the part after AS and must hold the whole begin/end block.
void TUtilsAtualizaBD::AtualizaTrigger(const QString& pTabela, const QString& pTrigger, const QString& pCorpo,
                                       TTipoTrigger pTipo)
{
    try {
        try {
            const bool existe = TriggerExiste(pTabela, pTrigger);
            if (pTipo == ttDrop) {
                if (existe)
                    Executa(QStringLiteral("DROP TRIGGER ") + pTrigger);
                return;
            }
            const QString disparo = QStringLiteral("ACTIVE ") + QLatin1String(ClausulaDisparo(pTipo))
                + QStringLiteral(" POSITION 0 ") + CR;
            // ALTER TRIGGER takes no FOR clause, because a trigger stays with its table; only the
            // CREATE names it. Both forms state ACTIVE, so an inactive trigger is switched on
            // again here.
            Executa(existe ? QStringLiteral("ALTER TRIGGER ") + pTrigger + CR + disparo + QStringLiteral("as ") + CR + pCorpo
                           : QStringLiteral("CREATE TRIGGER ") + pTrigger + QStringLiteral(" FOR ") + pTabela + CR
                                 + disparo + QStringLiteral("AS ") + CR + pCorpo);
        } catch (const std::exception& e) {
            ReportaExcecao(QStringLiteral("fbAtualizaTrigger TAB:") + pTabela + QStringLiteral(" TRIGGER:") + pTrigger, e);
            throw;
        }
    } catch (const std::exception& e) {
        ReportaExcecao(QStringLiteral("fbAtualizaTrigger:") + pTabela + '|' + pTrigger, e);
        throw;
    }
}

// Gives the table automatic IDs. For table X it prepares GEN_X and the trigger X_BI0, which
// overwrites New.ID on each insert, even if the statement supplied one. pValorInicial is the last
// number in use: with 500 the next row gets 501.
void TUtilsAtualizaBD::NumeraTabela(const QString& pTabela, qint64 pValorInicial)
{
    const QString generator = QStringLiteral("GEN_") + pTabela;
    // The generator has to exist before the trigger, whose body refers to it by name.
    AtualizaGenerator(generator, pValorInicial);
    AtualizaTrigger(pTabela, pTabela + QStringLiteral("_BI0"),
                    QStringLiteral("begin") + CR + QStringLiteral("   New.ID = Gen_Id(") + generator
                        + QStringLiteral(",1); ") + CR + QStringLiteral("end;"),
                    ttBeforeInsert);
}

// Inserts either a list of values or the result of a query. The table's triggers stay active,
// unlike in AlteraDados, so a numbering trigger sets the ID of the new rows.
void TUtilsAtualizaBD::InsereDados(const QString& pTabela, const QString& pColunas, const QString& pValores,
                                   const QVariantList& pParametros)
{
    Progresso(QStringLiteral("Atualizando Dados na Tabela ") + pTabela, 1);
    // The query form is recognised by its first six characters, exactly "SELECT" in upper case and
    // without leading blanks; anything else is placed inside VALUES (...).
    const QString sql = pValores.left(6) == QStringLiteral("SELECT")
        ? QStringLiteral("INSERT INTO %1(%2) %3").arg(pTabela, pColunas, pValores)
        : QStringLiteral("INSERT INTO %1(%2) VALUES (%3)").arg(pTabela, pColunas, pValores);
    try {
        try {
            Executa(sql, pParametros);
        } catch (const std::exception& e) {
            ReportaExcecao(QStringLiteral("fbAtualizaDados/INSERT TAB:") + pTabela, e);
            throw;
        }
    } catch (const std::exception& e) {
        ReportaExcecao(QStringLiteral("fbAtualizaDados:") + pTabela, e);
        throw;
    }
}

// Stops at the first refusal and throws; the names handled before it have already been switched.
// An empty list does nothing.
void TUtilsAtualizaBD::AlternaTriggers(const QStringList& pTriggers, bool pAtivas)
{
    for (const QString& trigger : pTriggers) {
        try {
            Executa(QStringLiteral(" Alter Trigger %1 %2 ").arg(trigger, pAtivas ? QStringLiteral("Active")
                                                                                  : QStringLiteral("Inactive")));
        } catch (const std::exception& e) {
            ReportaExcecao(QStringLiteral("PAtivaTriggers TAB:") + trigger, e);
            throw;
        }
    }
}

// Updates rows with the table's triggers switched off, so they do not react to these changes. An
// empty pCondicao updates the whole table. Parameters go first to the marks in pAtribuicoes and
// then to those in pCondicao, as in GravaVersao, which passes the version before the key.
void TUtilsAtualizaBD::AlteraDados(const QString& pTabela, const QString& pAtribuicoes, const QString& pCondicao,
                                   const QVariantList& pParametros)
{
    Progresso(QStringLiteral("Atualizando Dados na Tabela ") + pTabela, 1);
    try {
        // Lists only the triggers that are active now. Since the same list is used to switch them
        // on again, a trigger that was already inactive stays so.
        const QStringList triggers = Coluna(QStringLiteral("SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS "
                                                           "WHERE TRIM(RDB$RELATION_NAME) = ? AND RDB$FLAGS = 1 "
                                                           "AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0"),
                                            {pTabela.toUpper()});
        AlternaTriggers(triggers, false);
        try {
            Executa(QStringLiteral("UPDATE %1 SET %2").arg(pTabela, pAtribuicoes)
                        + (pCondicao.isEmpty() ? QString() : QStringLiteral(" WHERE ") + pCondicao),
                    pParametros);
        } catch (const std::exception& e) {
            ReportaExcecao(QStringLiteral("fbAtualizaDados/UPDATE TAB:") + pTabela, e);
            AlternaTriggers(triggers, true); // switched back on also after a failure
            throw;
        }
        AlternaTriggers(triggers, true);
    } catch (const std::exception& e) {
        ReportaExcecao(QStringLiteral("fbAtualizaDados:") + pTabela, e);
        throw;
    }
}

// An empty pCondicao deletes every row of the table. Triggers are not switched off here, so delete
// triggers fire.
void TUtilsAtualizaBD::ExcluiDados(const QString& pTabela, const QString& pCondicao, const QVariantList& pParametros)
{
    Progresso(QStringLiteral("Atualizando Dados na Tabela ") + pTabela, 1);
    try {
        Executa(QStringLiteral("DELETE FROM ") + pTabela
                    + (pCondicao.isEmpty() ? QString() : QStringLiteral(" WHERE ") + pCondicao),
                pParametros);
    } catch (const std::exception& e) {
        ReportaExcecao(QStringLiteral("fbAtualizaDados/DELETE TAB:") + pTabela, e);
        throw;
    }
}

// Runs a single statement and reports a failure once, under the caller's label, before throwing it
// on. It sends no progress message, unlike the data routines above.
void TUtilsAtualizaBD::ExecutaScript(const QString& pSQL, const QString& pRotulo, const QVariantList& pParametros)
{
    try {
        Executa(pSQL, pParametros);
    } catch (const std::exception& e) {
        ReportaExcecao(pRotulo, e);
        throw;
    }
}
