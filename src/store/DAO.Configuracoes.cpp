/*
 * Keeps settings as rows of a name and a text value. Atualiza writes by name and creates the row
 * when it is missing, which the holiday year and the reset of the e-mail counter rely on. That
 * counter is itself such a row, its number kept as text. The counter methods log their failures
 * and answer with a neutral value, so a caller cannot tell a failed read from a count of 0.
 */
#include "store/DAO.Configuracoes.h"

#include "runtime/Util.Log.h"

namespace {
const QString cEmailsComErro = QStringLiteral("EMAILSCOMERRO");
}

TConfiguracoesDAO::TConfiguracoesDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("CONFIGURACOES"),
                  TMapa<TConfiguracoes>().Texto("NOMECONFIG", &TConfiguracoes::Nome).Texto("VALOR", &TConfiguracoes::Valor),
                  false)
{
}

bool TConfiguracoesDAO::Atualiza(const TConfiguracoes& pObjeto)
{
    try {
        // The values come from PreencheParametros, so the placeholders carry the mapped column
        // names. MATCHING makes the name the key: an existing row gets the new VALOR, a new name
        // gets a row.
        Executa(QStringLiteral("UPDATE OR INSERT INTO CONFIGURACOES (NOMECONFIG, VALOR) VALUES (:NOMECONFIG, :VALOR) "
                               "MATCHING (NOMECONFIG)"),
                {}, [&](QSqlQuery& pQuery) { PreencheParametros(pQuery, pObjeto); });
    } catch (const std::exception& e) {
        Falha(QStringLiteral("Atualiza:"), QStringLiteral("Não foi possível atualizar o registro na tabela "), e);
    }
    return true;
}

TConfiguracoesDAO::TLista TConfiguracoesDAO::RetornaConfiguracoes()
{
    return RetornaLista().value_or(TLista{});
}

QString TConfiguracoesDAO::RetornaCampoValor(const QString& pNomeConfig)
{
    // A blank name answers at once, without a query.
    if (pNomeConfig.trimmed().isEmpty())
        return QString();
    return RetornaValor(QStringLiteral("VALOR"), {QStringLiteral(" NOMECONFIG = ?"), {pNomeConfig}}).AsString();
}

bool TConfiguracoesDAO::AtualizaParamFeriadoNacional(const QDate& pHoje)
{
    // Only the year is stored: 10 March 2025 gives "2025".
    return Atualiza(TConfiguracoes{QStringLiteral("ANO_FERIADO_NACIONAL"), QString::number(pHoje.year())});
}

int TConfiguracoesDAO::RetornaEmailsNaoEnviados()
{
    try {
        const auto linha = Retorna({QStringLiteral(" NOMECONFIG = ?"), {cEmailsComErro}});
        // The first read creates the row at 0, so later calls find it.
        if (!linha) {
            TConfiguracoes zero{cEmailsComErro, QStringLiteral("0")};
            Insere(zero);
            return 0;
        }
        // A value that is not a number reads as 0.
        return linha->Valor.toInt();
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Erro em RetornaEmailsNaoEnviados.\rMotivo: ") + MensagemExcecao(e));
        return 0;
    }
}

int TConfiguracoesDAO::IncrementaEmailsNaoEnviados()
{
    try {
        const auto linha = Retorna({QStringLiteral(" NOMECONFIG = ?"), {cEmailsComErro}});
        TConfiguracoes novo{cEmailsComErro, QStringLiteral("1")};
        if (!linha) {
            Insere(novo);
            return 0;
        }
        // A stored "4" becomes 5, is written back as "5" and returned as 5; a text that is not a
        // number counts as 0 before the addition.
        const int valor = linha->Valor.toInt() + 1;
        novo.Valor = QString::number(valor);
        Atualiza(novo);
        return valor;
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Erro em IncrementarEmailsNaoEnviados.\rMotivo: ") + MensagemExcecao(e));
        return 0;
    }
}

bool TConfiguracoesDAO::ZeraEmailsNaoEnviados()
{
    try {
        // Atualiza gives true whenever it returns, so false here means a failure that was logged.
        return Atualiza(TConfiguracoes{cEmailsComErro, QStringLiteral("0")});
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Erro em ZeraEmailsNaoEnviados.\rMotivo: ") + MensagemExcecao(e));
        return false;
    }
}
