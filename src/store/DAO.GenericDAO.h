#pragma once

#include "store/Model.ResultBD.h"
#include "runtime/Util.Excecao.h"
#include "store/Store.Condicao.h"
#include "store/Store.SQLConnection.h"
#include "store/Store.TabelaMemoria.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <memory>
#include <optional>
#include <vector>

// A statement the server refused, with the server's SQL code ("-803": a duplicate key; "-913":
// a lock or update conflict).
class EErroBD : public Exception {
public:
    EErroBD(QString pMensagem, QString pCodigoSQL) : Exception(std::move(pMensagem)), vCodigoSQL(std::move(pCodigoSQL)) {}
    const QString& CodigoSQL() const { return vCodigoSQL; }

private:
    QString vCodigoSQL;
};

// Statements of the data-access objects: run on a connection, with the condition's values
// and named parameters bound; failures are logged and raised with a sentence naming the table.
class TDAOBase {
public:
    virtual ~TDAOBase() = default;
    TSQLConnection& Conexao() const { return *vConexao; }
    const QString& Entidade() const { return vEntidade; }

    bool Atualiza(const QString& pCamposValores, const TCondicao& pCondicao);
    bool Deleta(const TCondicao& pCondicao);
    // First row of "Select pCampo ..."; an expression "X AS NOME" reads the column NOME.
    TResult RetornaValor(const QString& pCampo, const TCondicao& pCondicao = {});
    // Rows for a list on screen, read on a connection of its own.
    TTabelaMemoria CarregaLista(const TCondicao& pCondicao = {});
    TTabelaMemoria CarregaLista(const QString& pCampos, const QString& pLigacao, const TCondicao& pCondicao);

protected:
    // None: the shared connection (raises when no database is configured).
    TDAOBase(TSQLConnection* pConexao, QString pEntidade);

    using TParametros = std::function<void(QSqlQuery&)>;
    // Runs a statement; with pRetorno the value of that first column is given back. A statement
    // that returns a value runs inside a transaction (its own when none is open).
    QVariant Executa(const QString& pSQL, const TCondicao& pCondicao, const TParametros& pParametros = nullptr,
                     bool pRetorna = false);
    // Runs a query and hands each row to pLinha; gives the result's columns.
    QSqlRecord Consulta(const QString& pSQL, const TCondicao& pCondicao, const std::function<void(QSqlQuery&)>& pLinha,
                  TSQLConnection* pOutraConexao = nullptr);
    // Logs "pRotulo message" and raises pFrase + table + ". " + message.
    [[noreturn]] void Falha(const QString& pRotulo, const QString& pFrase, const std::exception& pErro) const;
    // Runs, in a transaction of its own, writes that another connection may be making at the
    // same moment (a unique key, a row held by its transaction): false, logged, when the database
    // refused them for that or when pEscrita answered false; any other failure raises.
    bool GravaConcorrente(const QString& pRotulo, const std::function<bool()>& pEscrita);
    void ExigeEntidade() const;
    QString Selecao(const QString& pCampos = QStringLiteral("*")) const;

    static TResult Valor(const QSqlQuery& pQuery, const QString& pCampo);

private:
    TSQLConnection* vConexao;
    QString vEntidade;
};

// The common operations of an entity's data-access object. The entity's class supplies the
// four things that depend on it: the row to object, the object to parameters, and the INSERT
// and UPDATE texts (named parameters; the UPDATE without its condition).
template <class T>
class TGenericDAO : public TDAOBase {
public:
    using TLista = std::vector<T>;

    // First matching row, or none.
    std::optional<T> Retorna(const TCondicao& pCondicao = {})
    {
        ExigeEntidade();
        std::optional<T> objeto;
        try {
            Consulta(Selecao() + pCondicao.Clausula(), pCondicao, [&](QSqlQuery& pQuery) {
                if (!objeto)
                    objeto = PreencheObjeto(pQuery);
            });
        } catch (const std::exception& e) {
            Falha(QStringLiteral("Retorna:"), QStringLiteral("Não foi possível retornar o registro da tabela "), e);
        }
        return objeto;
    }

    // All matching rows, or none when there is no row (never an empty list).
    std::optional<TLista> RetornaLista(const TCondicao& pCondicao = {}) { return RetornaListaDe(Selecao(), pCondicao); }

    // The entity's INSERT; when pRetorno names a column, "RETURNING" it and store it through
    // GravaRetorno.
    virtual bool Insere(T& pObjeto, const QString& pRetorno = {})
    {
        try {
            const bool retorna = !pRetorno.trimmed().isEmpty();
            const QVariant valor = Executa(RetornaQryInsert() + (retorna ? QStringLiteral("\nRETURNING ") + pRetorno : QString()),
                                           {}, [&](QSqlQuery& pQuery) { PreencheParametros(pQuery, pObjeto); }, retorna);
            if (retorna)
                GravaRetorno(pObjeto, pRetorno.trimmed(), valor);
            return true;
        } catch (const std::exception& e) {
            Falha(QStringLiteral("Insere:"), QStringLiteral("Não foi possível inserir o registro da tabela "), e);
        }
    }

    bool InsereLista(TLista& pLista)
    {
        for (T& item : pLista)
            Insere(item, QString());
        return true;
    }

    using TDAOBase::Atualiza;
    bool Atualiza(const T& pObjeto, const TCondicao& pCondicao)
    {
        try {
            Executa(RetornaQryUpdate() + pCondicao.Clausula(), pCondicao,
                    [&](QSqlQuery& pQuery) { PreencheParametros(pQuery, pObjeto); });
            return true;
        } catch (const std::exception& e) {
            Falha(QStringLiteral("Atualiza:"), QStringLiteral("Não foi possível atualizar o registro na tabela "), e);
        }
    }

protected:
    TGenericDAO(TSQLConnection* pConexao, QString pEntidade) : TDAOBase(pConexao, std::move(pEntidade)) {}

    virtual T PreencheObjeto(QSqlQuery& pQuery) = 0;
    virtual void PreencheParametros(QSqlQuery& pQuery, const T& pObjeto) = 0;
    virtual QString RetornaQryInsert() const = 0;
    virtual QString RetornaQryUpdate() const = 0;
    // Stores the value a RETURNING clause gave; entities with an ID store it there.
    virtual void GravaRetorno(T&, const QString&, const QVariant&) {}

    // An INSERT ending in "returning ID" whose identifier lands in the object; errors reach the
    // caller unchanged.
    template <class TComID>
    void InsereRetornandoID(TComID& pObjeto)
    {
        pObjeto.ID = Executa(RetornaQryInsert(), {}, [&](QSqlQuery& pQuery) { PreencheParametros(pQuery, pObjeto); },
                             true)
                         .toInt();
    }

    std::optional<TLista> RetornaListaDe(const QString& pSelecao, const TCondicao& pCondicao)
    {
        ExigeEntidade();
        TLista lista;
        try {
            Consulta(pSelecao + pCondicao.Clausula(), pCondicao,
                     [&](QSqlQuery& pQuery) { lista.push_back(PreencheObjeto(pQuery)); });
        } catch (const std::exception& e) {
            Falha(QStringLiteral("RetornaLista:"), QStringLiteral("Não foi possível retornar os registros da tabela "), e);
        }
        if (lista.empty())
            return std::nullopt;
        return lista;
    }
};
