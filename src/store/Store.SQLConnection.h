#pragma once

#include <QSqlDatabase>
#include <QString>
#include <memory>

// One open connection to a Firebird database (a file path for the embedded engine, or
// "host:/path" through a server): SQL dialect 3, no login prompt; its transactions are read
// committed (record version) and wait on lock conflicts. Used only on the thread that made it;
// closed when destroyed.
class TSQLConnection {
public:
    // Opens at once; raises Exception with the server's reason when that fails. A server that
    // does not answer within pTempoLimite seconds (0: the client's default) fails the opening.
    TSQLConnection(const QString& pCaminhoBD, const QString& pUsuarioBD, const QString& pSenhaBD, int pTempoLimite = 0);
    ~TSQLConnection();
    TSQLConnection(const TSQLConnection&) = delete;
    TSQLConnection& operator=(const TSQLConnection&) = delete;

    QSqlDatabase& Banco() { return vBanco; }
    const QString& CaminhoBD() const { return vCaminhoBD; }
    bool Conectado() const { return vBanco.isOpen(); }
    // Opens a closed connection again.
    void Reabre();

    // Another connection with the same database and login, owned by the caller.
    std::unique_ptr<TSQLConnection> Clone() const;

    bool InTransaction() const { return vEmTransacao; }
    void StartTransaction();
    void Commit();
    void Rollback();

    // The server's words of a database error.
    static QString MensagemErro(const class QSqlError& pErro);

private:
    QString vCaminhoBD, vUsuarioBD, vSenhaBD;
    QString vNomeConexao;
    int vTempoLimite;
    QSqlDatabase vBanco;
    bool vEmTransacao = false;
};

// A transaction driven straight through the Firebird client on a connection's attachment, for
// statements without parameters. Unlike the driver's transactions, one whose commit fails
// (metadata changes are checked then) is rolled back, so it never stays open holding locks.
// Rolled back when destroyed unconfirmed.
class TTransacaoNativa {
public:
    explicit TTransacaoNativa(TSQLConnection& pConexao);
    ~TTransacaoNativa();
    TTransacaoNativa(const TTransacaoNativa&) = delete;
    TTransacaoNativa& operator=(const TTransacaoNativa&) = delete;

    void Executa(const QString& pSQL);
    void Confirma();

    // The client's handle type, spelled here so that only our source sees its header (checked there).
    using THandle = unsigned int;

private:
    THandle vBanco = 0;
    THandle vTransacao = 0;
};
