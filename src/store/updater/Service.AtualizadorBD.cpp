/*
 * Decides whether the local database is behind the program and, if so, brings its structure up to
 * the data dictionary. ProcessaAtualizacao creates the missing domains, validates the tables in
 * repeated passes, runs the data scripts and finally records the version. Two signals steer it:
 * the error flag, cleared between passes, decides whether to validate again, while the failure
 * count covers the whole run and decides whether the version is written. Both belong to the single
 * shared instance and are tied to the run opened by IniciaExecucao, which has to come before any
 * other call.
 */
#include "store/updater/Service.AtualizadorBD.h"

#include "runtime/Util.Excecao.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Versao.h"

#include <functional>

namespace {
struct TDominio {
    const char* Nome;
    const char* Tipo;
    bool DefaultZero;
};

// A domain that already exists is skipped by name, so editing a type here affects only databases
// that do not have it yet. The numeric ones carry DEFAULT 0.
const TDominio cDominios[] = {
    {"VARCHAR1", "VARCHAR(1)", false},     {"VARCHAR5", "VARCHAR(5)", false},
    {"VARCHAR15", "VARCHAR(15)", false},   {"VARCHAR18", "VARCHAR(18)", false},
    {"VARCHAR30", "VARCHAR(30)", false},   {"VARCHAR32", "VARCHAR(32)", false},
    {"VARCHAR36", "VARCHAR(36)", false},   {"VARCHAR38", "VARCHAR(38)", false},
    {"VARCHAR60", "VARCHAR(60)", false},
    {"VARCHAR100", "VARCHAR(100)", false}, {"VARCHAR500", "VARCHAR(500)", false},
    {"INTEIRO", "INTEGER", true},          {"INTEIRO64", "BIGINT", true},
    {"NUMERICO", "DOUBLE PRECISION", true},
    {"DATAHORA", "TIMESTAMP", false},      {"BLOB50", "BLOB SUB_TYPE 1 SEGMENT SIZE 50", false},
    {"BLOB80", "BLOB SUB_TYPE 1 SEGMENT SIZE 80", false},
};

// Upper limit, not a fixed number: validation stops at the first pass that leaves the error flag
// down.
constexpr int cPassesValidacao = 3;
const QString cChaveVersao = QStringLiteral("VERSAO_SISTEMA");
} // namespace

TAtualizadorBDService& TAtualizadorBDService::get()
{
    static TAtualizadorBDService instancia;
    return instancia;
}

// Opens a run of its own with empty callbacks on the shared instance, so calling it during an
// update would replace that update's connection and callbacks.
bool TAtualizadorBDService::VerificaVersaoBD(TSQLConnection& PConexao)
{
    IniciaExecucao(PConexao, nullptr, nullptr);
    // A database without the table or without the version key has never completed an update, so
    // both cases answer true.
    if (!TabelaExiste(QStringLiteral("CONFIGURACOES")))
        return true;
    const QVariant versao = Valor(QStringLiteral("SELECT VALOR FROM CONFIGURACOES WHERE NOMECONFIG = ?"), {cChaveVersao});
    if (!versao.isValid())
        return true;
    // Strictly lower: an equal version needs nothing, and a database written by a newer program is
    // not reported as outdated.
    return TFuncoes::get().VersaoEmNumero(versao.toString()) < TFuncoes::get().VersaoEmNumero(VersaoSistema());
}

// The last parameter is unnamed and has no effect. Exceptions from loading the dictionary or from
// recording a script are not caught here and reach the caller.
void TAtualizadorBDService::ProcessaAtualizacao(TSQLConnection& PConexao, TCallBack pCallBack,
                                                TCallBackErro pCallBackErro, bool)
{
    IniciaExecucao(PConexao, std::move(pCallBack), std::move(pCallBackErro));
    // Domains come first because the columns created by the validation are declared with them.
    AtualizaDominios();

    const TDicionarioDados dicionario = TDicionarioDados::Carregado();
    for (int passe = 1; passe <= cPassesValidacao; ++passe) {
        ValidaEstrutura(dicionario);
        if (!vErro)
            break;
        // Gives the next pass a fresh verdict, since a change refused once may succeed after
        // others are in place. After the last pass the flag is left as it is, so Erro() still
        // tells the outcome.
        if (passe < cPassesValidacao)
            vErro = false;
    }

    RodaScripts();

    // The count is not cleared between passes: if pass 1 reports a failure and pass 2 is clean,
    // the version still is not written and the next check asks for the update again.
    if (Falhas() == 0)
        GravaVersao();
}

void TAtualizadorBDService::AtualizaDominios()
{
    for (const auto& dominio : cDominios) {
        const QString nome = QLatin1String(dominio.Nome);
        try {
            if (DominioExiste(nome))
                continue;
            try {
                Executa(QStringLiteral("CREATE DOMAIN %1 AS %2 %3")
                            .arg(nome, QLatin1String(dominio.Tipo),
                                 dominio.DefaultZero ? QStringLiteral("DEFAULT 0") : QString()));
            } catch (const std::exception& e) {
                ReportaExcecao(QStringLiteral("fbAtualizaEstruturaDominio DOM:") + nome, e);
                ReportaExcecao(QStringLiteral("fbAtualizaEstruturaDominio:") + nome, e);
                throw;
            }
        } catch (const std::exception& e) {
            ReportaExcecao(QStringLiteral("Estrutura Dominios"), e);
            // The first refusal ends the loop, leaving the remaining domains for another run, but
            // the caller still goes on to the tables.
            return;
        }
    }
}

// Within a table the columns come before the keys and indexes, which can only be built on columns
// that exist.
void TAtualizadorBDService::ValidaEstrutura(const TDicionarioDados& pDicionario)
{
    // A change the server refuses has been reported by its routine; the pass goes on with the
    // next column and table, so one refusal never leaves the rest of the structure behind.
    const auto etapa = [this](const std::function<void()>& pAcao) {
        try {
            pAcao();
            return true;
        } catch (const std::exception&) {
            vErro = true;
            return false;
        }
    };
    try {
        for (const auto& tabela : pDicionario.Tabelas) {
            const QString chave = tabela.ChavePrimaria.join(',');
            const QString nomeChave = chave.isEmpty() ? QString() : NomeChavePrimaria(tabela.Nome);
            QStringList unicos;
            for (const auto& unq : tabela.Unicos)
                unicos << unq.Campos;
            const QString listaUnicos = unicos.join(',');

            Progresso(QStringLiteral("Validando Estrutura: ") + tabela.Nome, 0);
            for (const auto& campo : tabela.Campos) {
                // columns of an existing key are left as they are
                const bool daChave = !chave.isEmpty() && !nomeChave.isEmpty() && chave.contains(campo.Nome);
                const bool daUnica = !listaUnicos.isEmpty() && listaUnicos.contains(campo.Nome);
                // Only existing columns are skipped; a key column that is missing is still
                // created.
                if ((daChave || daUnica) && CampoExiste(tabela.Nome, campo.Nome))
                    continue;
                const bool feito = etapa([&] {
                    AtualizaEstruturaCampo(tabela.Nome, campo.Nome, campo.Dominio, campo.Obrigatorio, campo.ValorDefault,
                                           true);
                });
                if (!feito && !TabelaExiste(tabela.Nome))
                    break; // the table itself was refused: the failure is reported already
            }
            // Keys and indexes on an absent table could only fail and add more reports, so the
            // next table is taken instead.
            if (!TabelaExiste(tabela.Nome))
                continue;
            if (!chave.isEmpty())
                etapa([&] {
                    // An existing key keeps its own name; a new one is named after the table, so
                    // Planos would get PK_PLANOS.
                    AtualizaChavePrimaria(nomeChave.isEmpty() ? QStringLiteral("PK_") + tabela.Nome.toUpper() : nomeChave,
                                          tabela.Nome, chave);
                });
            for (const auto& unq : tabela.Unicos)
                etapa([&] { AtualizaChaveUnica(QStringLiteral("UNQ_") + tabela.Nome, tabela.Nome, unq.Campos); });
            for (const auto& indice : tabela.Indices)
                etapa([&] { AtualizaEstruturaIndex(indice.Nome, tabela.Nome, indice.Campos); });
        }
    } catch (const std::exception& e) {
        // the catalogue itself could not be read
        Reporta(QStringLiteral("Validação Estrutura"), QStringLiteral("Falha na validação: ") + MensagemExcecao(e));
    }
}

void TAtualizadorBDService::GravaVersao()
{
    const QString rotulo = VersaoSistema();
    // Read outside the try block, so a failure of this query goes to the caller, whereas a failed
    // write ends in the handler below.
    const QVariant atual = Valor(QStringLiteral("SELECT VALOR FROM CONFIGURACOES WHERE NOMECONFIG = ?"), {cChaveVersao});
    try {
        // Inserts when the key is missing and updates only upwards, so a higher stored version is
        // never lowered.
        if (!atual.isValid())
            InsereDados(QStringLiteral("CONFIGURACOES"), QStringLiteral("NOMECONFIG, VALOR"), QStringLiteral("?, ?"),
                        {cChaveVersao, rotulo});
        else if (TFuncoes::get().VersaoEmNumero(atual.toString()) < TFuncoes::get().VersaoEmNumero(rotulo))
            AlteraDados(QStringLiteral("CONFIGURACOES"), QStringLiteral("VALOR = ?"), QStringLiteral("NOMECONFIG = ?"),
                        {rotulo, cChaveVersao});
    } catch (const std::exception&) {
        // already reported by the data routine
    }
}
