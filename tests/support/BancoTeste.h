#pragma once

#include "store/updater/Service.AcompanhamentoAtualizacao.h"
#include "store/Model.Empresa.h"
#include "store/Model.PlanoBackup.h"
#include "store/Store.SQLConnection.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

// An empty Firebird database in a temporary folder, made as the install script makes it,
// opened through the embedded engine, or through the local server so that several processes
// share it.
class TBancoTeste {
public:
    explicit TBancoTeste(bool pServidor = false);
    // What a connection names: the file, or "localhost:" and the file.
    const QString& Caminho() const { return vCaminho; }
    // Opened again when needed after Libera.
    TSQLConnection& Conexao();
    // Closes the connection, so that another process can open the file.
    void Libera() { vConexao.reset(); }

    // Runs the schema updater and gives its failures.
    QList<TFalhaAtualizacao> Atualiza();
    // Gives the database, still empty and unopened, the program's structure and first data: a
    // copy of what the updater made once for this test program (the updater's own tests run it).
    bool Estrutura();
    void Executa(const QString& pSQL);
    QVariant Valor(const QString& pSQL);
    // Every row of a query, its columns joined with "|".
    QStringList Linhas(const QString& pSQL);

    // Creates an empty database file (dialect 3, WIN1252) with the project's script.
    static void CriaBanco(const QString& pCaminho, bool pServidor = false);
    // A database file for the server, with the program's structure (as Estrutura).
    static void CriaBancoAtualizado(const QString& pArquivo);
    static QList<TFalhaAtualizacao> Atualiza(TSQLConnection& pConexao);

private:
    // Copies the structure made by the updater over pArquivo.
    static bool CopiaModelo(const QString& pArquivo);

    QTemporaryDir vPasta;
    QString vArquivo;
    QString vCaminho;
    std::unique_ptr<TSQLConnection> vConexao;
};

QString DescreveFalhas(const QList<TFalhaAtualizacao>& pFalhas);

// The company "Loja" (code 42) stored as the fixtures of runs need it, bypassing the rules.
TEmpresa InsereEmpresaLoja(TSQLConnection& pConexao);
// A plan "Loja" of the source database pOrigem read as SYSDBA with the factory password; not stored.
TPlanoBackup PlanoLoja(const QString& pOrigem);
