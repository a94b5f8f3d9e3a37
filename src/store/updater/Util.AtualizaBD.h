#pragma once

#include "store/Store.SQLConnection.h"

#include <QString>
#include <QVariantList>
#include <functional>

// Progress of an update: a text and its column (0: the stage, 1: a detail of it).
using TCallBack = std::function<void(const QString& pMensagem, int pPainel)>;
// One failure: the routine that reports it and the description.
using TCallBackErro = std::function<void(const QString& pFuncao, const QString& pErro)>;

enum TTipoTrigger {
    ttBeforeInsert, ttAfterInsert, ttBeforeUpdate, ttAfterUpdate, ttBeforeDelete, ttAfterDelete, ttDrop
};

// The routines that bring one database object at a time to its wanted form. Each checks the
// catalogue before it acts, runs every structure statement in a transaction of its own and,
// on failure, reports it with its label and passes it on to the layer above.
class TUtilsAtualizaBD {
public:
    virtual ~TUtilsAtualizaBD() = default;

    // Catalogue checks (names compared in upper case).
    bool DominioExiste(const QString& pDominio);
    bool TabelaExiste(const QString& pTabela);
    bool CampoExiste(const QString& pTabela, const QString& pCampo);
    bool CampoNotNull(const QString& pTabela, const QString& pCampo);
    bool IndiceExiste(const QString& pIndice, const QString& pTabela);
    bool ConstraintExiste(const QString& pTabela, const QString& pNome);
    bool TriggerExiste(const QString& pTabela, const QString& pTrigger);
    bool GeneratorExiste(const QString& pGenerator);
    // Rows of the table where the expression (a column or a concatenation) equals the value.
    bool RegistroExiste(const QString& pTabela, const QString& pExpressao, const QVariant& pValor);
    QString NomeChavePrimaria(const QString& pTabela);

    // The routines.
    void AtualizaEstruturaCampo(const QString& pTabela, const QString& pCampo, const QString& pDominio,
                                bool pNotNull, const QString& pValorDefault, bool pAlteraNull);
    void AtualizaChavePrimaria(const QString& pNome, const QString& pTabela, const QString& pCampos);
    void AtualizaChaveUnica(const QString& pNome, const QString& pTabela, const QString& pCampos);
    void AtualizaEstruturaIndex(const QString& pNome, const QString& pTabela, const QString& pCampos,
                                bool pUnico = false, bool pDescendente = false);
    void AtualizaGenerator(const QString& pGenerator, qint64 pValorInicial);
    void AtualizaTrigger(const QString& pTabela, const QString& pTrigger, const QString& pCorpo, TTipoTrigger pTipo);
    // Generator "GEN_" + table and trigger table + "_BI0" that numbers new rows.
    void NumeraTabela(const QString& pTabela, qint64 pValorInicial = 0);
    qint64 ValorGenerator(const QString& pGenerator);

    // Data routine: insert (values or a SELECT text), update with the table's triggers switched
    // off, delete. Values travel as bound parameters ("?").
    void InsereDados(const QString& pTabela, const QString& pColunas, const QString& pValores,
                     const QVariantList& pParametros = {});
    void AlteraDados(const QString& pTabela, const QString& pAtribuicoes, const QString& pCondicao,
                     const QVariantList& pParametros = {});
    void ExcluiDados(const QString& pTabela, const QString& pCondicao, const QVariantList& pParametros = {});

    // A ready statement in a transaction of its own, reported under pRotulo when it fails.
    void ExecutaScript(const QString& pSQL, const QString& pRotulo, const QVariantList& pParametros = {});

    bool Erro() const { return vErro; }
    // Failures reported since the run began.
    int Falhas() const { return vFalhas; }

protected:
    void IniciaExecucao(TSQLConnection& pConexao, TCallBack pCallBack, TCallBackErro pCallBackErro);
    void Progresso(const QString& pMensagem, int pPainel);
    // Rolls back any open transaction, raises the error flag and hands the failure over.
    void Reporta(const QString& pFuncao, const QString& pErro);
    void ReportaExcecao(const QString& pFuncao, const std::exception& pExcecao);
    // Runs a statement in the open transaction, or in one of its own committed at once.
    void Executa(const QString& pSQL, const QVariantList& pParametros = {});
    // First column of the first row of a query (outside explicit transactions).
    QVariant Valor(const QString& pSQL, const QVariantList& pParametros = {});
    QStringList Coluna(const QString& pSQL, const QVariantList& pParametros = {});
    TSQLConnection& Conexao();

    bool vErro = false;

private:
    int vFalhas = 0;
    void AtualizaNotNull(const QString& pTabela, const QString& pCampo, bool pNotNull);
    void PreencheNulos(const QString& pTabela, const QString& pCampo, const QString& pValorDefault);
    // Sets the column's nulls to pExpressao (a "?" bound to pParametros, or the domain's default).
    void PreencheNulosCom(const QString& pTabela, const QString& pCampo, const QString& pExpressao,
                          const QVariantList& pParametros);
    void PreencheNulosComPadraoDominio(const QString& pTabela, const QString& pCampo, const QString& pDominio);
    void AlternaTriggers(const QStringList& pTriggers, bool pAtivas);

    TSQLConnection* vConexao = nullptr;
    TCallBack vCallBack;
    TCallBackErro vCallBackErro;
};
