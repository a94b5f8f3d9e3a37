/*
 * Ties the registration tables to their model types: each constructor gives the base class a table
 * name and the pairs of column and member. The reads and writes common to all tables come from
 * that base. Written out here is the SQL that goes beyond them: the first company, the permissions
 * of a user, and the holidays by date. The holiday import turns a failure into a logged false,
 * while the look-up by date raises.
 */
#include "store/DAO.Cadastros.h"


#include "runtime/Util.Log.h"
#include "store/Store.Transacao.h"

// Each pair names a column and the member that holds it, so a new column needs its own pair here.
// SENHAINSTALACAO goes through the blob mapping, unlike the other passwords of this table.
TEmpresaDAO::TEmpresaDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("EMPRESA"),
                  TMapa<TEmpresa>()
                      .Inteiro("ID", &TEmpresa::ID)
                      .Texto("NOME", &TEmpresa::Nome)
                      .Texto("RAZAOSOCIAL", &TEmpresa::RazaoSocial)
                      .Texto("CNPJ", &TEmpresa::CNPJ)
                      .Inteiro("CODIGOZARV", &TEmpresa::CodigoZarv)
                      .Blob("SENHAINSTALACAO", &TEmpresa::SenhaInstalacao)
                      .Texto("ZARVCLOUD_USUARIO", &TEmpresa::ZARVCLOUD_Usuario)
                      .Texto("ZARVCLOUD_SENHA", &TEmpresa::ZARVCLOUD_Senha)
                      .Texto("EMAILSUPORTE", &TEmpresa::EmailSuporte)
                      .Texto("EMAILRESPCLIENTE", &TEmpresa::EmailRespCliente)
                      .Texto("USUARIOUPLOAD", &TEmpresa::UsuarioUpload)
                      .Texto("SENHAUPLOAD", &TEmpresa::SenhaUpload),
                  true)
{
}

// The result stays empty when the table has no row. There is no ORDER BY, so with several
// companies the database decides which one comes first.
std::optional<TEmpresa> TEmpresaDAO::RetornaFirst()
{
    std::optional<TEmpresa> empresa;
    try {
        // The callback copies the row into empresa while the query is still open on it.
        Consulta(QStringLiteral("SELECT FIRST 1 * FROM EMPRESA"), {}, [&](QSqlQuery& pQuery) { empresa = PreencheObjeto(pQuery); });
    } catch (const std::exception& e) {
        Falha(QStringLiteral("Retorna:"), QStringLiteral("Não foi possível retornar o registro da tabela "), e);
    }
    return empresa;
}

TUsuarioDAO::TUsuarioDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("USUARIOS"),
                  TMapa<TUsuario>()
                      .Inteiro("ID", &TUsuario::ID)
                      .Texto("NOME", &TUsuario::Nome)
                      .Texto("SENHA", &TUsuario::Senha)
                      .Flag("ATIVO", &TUsuario::Ativo),
                  true)
{
}

bool TUsuarioDAO::GravaPermissao(int pID_Usuario, const QString& pID_Func, int pPermissao)
{
    try {
        // MATCHING takes the user and the function as the key: storing 0 and later 1 for the same
        // pair leaves one row holding 1. GravaUsuario can therefore send the full table at each
        // save without deleting the old rows.
        Executa(QStringLiteral("UPDATE OR INSERT INTO USUARIOS_PERMISSOES (ID_USUARIO, FUNCIONALIDADE, PERMISSAO) "
                               "VALUES (:PID_USUARIO, :PFUNCIONALIDADE, :PPERMISSAO) MATCHING (ID_USUARIO, FUNCIONALIDADE)"),
                {}, [&](QSqlQuery& pQuery) {
                    pQuery.bindValue(QStringLiteral(":PID_USUARIO"), pID_Usuario);
                    pQuery.bindValue(QStringLiteral(":PFUNCIONALIDADE"), pID_Func);
                    pQuery.bindValue(QStringLiteral(":PPERMISSAO"), pPermissao);
                });
    } catch (const std::exception& e) {
        Falha(QStringLiteral("GravaPermissao:"), QStringLiteral("Não foi possível atualizar o registro na tabela "), e);
    }
    return true;
}

int TUsuarioDAO::RetornaPermissao(const QString& pFunc, int pUsuarioID)
{
    // Stays 0 when the callback finds no row to read; a NULL PERMISSAO also becomes 0 through
    // toInt.
    int permissao = 0;
    try {
        // The values follow the numbering of the placeholders: the user for :PCOND0, then the
        // function for :PCOND1, the reverse of this method's parameters.
        Consulta(QStringLiteral("SELECT PERMISSAO FROM USUARIOS_PERMISSOES WHERE ID_USUARIO = :PCOND0 "
                                "AND FUNCIONALIDADE = :PCOND1"),
                 {"", {pUsuarioID, pFunc}}, [&](QSqlQuery& pQuery) { permissao = pQuery.value(0).toInt(); });
    } catch (const std::exception& e) {
        Falha(QStringLiteral("RetornaValor:"), QStringLiteral("Não foi possível retornar o valor do registro da tabela "), e);
    }
    return permissao;
}

TEmailNotificacaoDAO::TEmailNotificacaoDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("EMAILS_NOTIFICACAO"),
                  TMapa<TEmailNotificacao>()
                      .Inteiro("ID", &TEmailNotificacao::ID)
                      .Texto("NOME", &TEmailNotificacao::Nome)
                      .Texto("EMAIL", &TEmailNotificacao::Email),
                  true)
{
}

// No ID is mapped, as the table is treated as a single row. UTILIZAPROXY and AUTENTICACAOPROXY are
// carried as plain text, not through the Flag mapping that ATIVO uses in USUARIOS.
TParaLoginDAO::TParaLoginDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("PARALOGIN"),
                  TMapa<TParalogin>()
                      .Inteiro("DIASVENCIMENTO", &TParalogin::DIASVENCIMENTO)
                      .Texto("UTILIZAPROXY", &TParalogin::UTILIZAPROXY)
                      .Texto("PROXY", &TParalogin::PROXY)
                      .Inteiro("PORTA", &TParalogin::PORTA)
                      .Texto("AUTENTICACAOPROXY", &TParalogin::AUTENTICACAOPROXY)
                      .Texto("USUARIOPROXY", &TParalogin::USUARIOPROXY)
                      .Texto("SENHAPROXY", &TParalogin::SENHAPROXY),
                  false)
{
}

TFeriadoDAO::TFeriadoDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("FERIADOS"),
                  TMapa<TFeriado>().Inteiro("ID", &TFeriado::ID).Texto("NOME", &TFeriado::Nome).Data("DATA", &TFeriado::Data),
                  false)
{
}

std::optional<TFeriado> TFeriadoDAO::retornaFeriado(const QDate& pData)
{
    std::optional<TFeriado> feriado;
    try {
        // The date is bound as its start of day, the same form AtualizaFeriadosNacionais writes,
        // so the equality can match: 25 December is looked up as that day at 00:00.
        Consulta(QStringLiteral("SELECT * FROM FERIADOS WHERE DATA = :PCOND0"), {"", {pData.startOfDay()}},
                 [&](QSqlQuery& pQuery) {
                     // Only the first row is kept if several share the date.
                     if (!feriado)
                         feriado = PreencheObjeto(pQuery);
                 });
    } catch (const std::exception& e) {
        // Raised, not logged, so that the caller can tell a failed look-up from a date that is no
        // holiday.
        throw Exception(QStringLiteral("Não foi possível retornar o Feriado.\rMotivo: ") + MensagemExcecao(e));
    }
    return feriado;
}

bool TFeriadoDAO::AtualizaFeriadosNacionais(const TFeriadoNacionalList& pFeriados)
{
    auto& conexao = Conexao();
    try {
        // One transaction spans the whole list; an empty list commits nothing and still gives
        // true.
        TTransacao transacao(conexao);
        for (const auto& feriado : pFeriados) {
            // Only the first ten characters count, so "2025-04-21T00:00:00" is read as 2025-04-21.
            // A text that is no ISO date, or a day that does not exist such as 2025-02-30, gives
            // an invalid date.
            const QDate data = QDate::fromString(feriado.Date.left(10), Qt::ISODate);
            // One bad date leaves the loop before Confirma, so none of the list is stored, not
            // even the holidays already written.
            if (!data.isValid())
                throw Exception(QStringLiteral("Data de feriado inválida: ") + feriado.Date);
            // The date is the key, so running the import again for the same year renames existing
            // rows and adds no second one. A holiday already stored for that date by other means
            // takes the imported name too.
            Executa(QStringLiteral("UPDATE OR INSERT INTO FERIADOS (NOME, DATA) VALUES (:PNOME, :PDATA) MATCHING (DATA)"), {},
                    [&](QSqlQuery& pQuery) {
                        pQuery.bindValue(QStringLiteral(":PNOME"), feriado.Name);
                        pQuery.bindValue(QStringLiteral(":PDATA"), data.startOfDay());
                    });
        }
        transacao.Confirma();
        return true;
    } catch (const std::exception& e) {
        Log().Debug(this, QStringLiteral("Falha ao inserir/atualizar as datas dos feriados nacionais."));
        Log().Erro(this, MensagemExcecao(e));
    }
    return false;
}
