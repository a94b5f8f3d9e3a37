#pragma once

#include <functional>

class TSQLConnection;

// A transaction scope on a connection. When the connection has no transaction open the scope
// starts one and owns it: Confirma commits it, and leaving the scope unconfirmed rolls it back
// without ever throwing (a failed rollback is logged; the error that ended the scope is the one
// that travels on). Inside a transaction someone else opened, the scope joins it and leaves its
// ending to that owner. Failures to start or commit raise with the reason.
class TTransacao {
public:
    explicit TTransacao(TSQLConnection& pConexao);
    ~TTransacao();
    TTransacao(const TTransacao&) = delete;
    TTransacao& operator=(const TTransacao&) = delete;

    void Confirma();
    bool Propria() const { return vPropria; }

    // The three operations on whatever transaction the connection has; each raises its text
    // followed by the reason, also when finding the connection fails. Inicia keeps an open
    // transaction; the other two do nothing without one.
    using TAlvo = std::function<TSQLConnection&()>;
    static void Inicia(const TAlvo& pConexao);
    static void ConfirmaAberta(const TAlvo& pConexao);
    static void CancelaAberta(const TAlvo& pConexao);
    // Rolls back an open transaction, logging instead of raising when that fails.
    static void Desfaz(TSQLConnection& pConexao) noexcept;

private:
    TSQLConnection& vConexao;
    bool vPropria = false;
};
