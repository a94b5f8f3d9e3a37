/*
 * Ties a transaction to a C++ scope while letting scopes nest on one connection. The outermost
 * TTransacao finds no open transaction, starts it and becomes its owner; inner ones only join. The
 * static operations share Opera, which puts a readable failure text before the original reason.
 */
#include "store/Store.Transacao.h"

#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
#include "store/Store.SQLConnection.h"

namespace {
template <typename TAcao>
void Opera(const QString& pFalha, const TTransacao::TAlvo& pConexao, TAcao pAcao)
{
    try {
        // The connection is obtained inside the try, so an error in finding it carries the same
        // text as one in the operation.
        pAcao(pConexao());
    } catch (const std::exception& e) {
        throw Exception(pFalha + QStringLiteral(" \r\n") + MensagemExcecao(e));
    }
}
} // namespace

TTransacao::TTransacao(TSQLConnection& pConexao)
    : vConexao(pConexao)
{
    // Ownership is settled before Inicia, because afterwards InTransaction would be true in either
    // case.
    vPropria = !pConexao.InTransaction();
    if (vPropria)
        Inicia([&]() -> TSQLConnection& { return pConexao; });
}

TTransacao::~TTransacao()
{
    if (vPropria)
        Desfaz(vConexao);
}

void TTransacao::Confirma()
{
    if (!vPropria)
        return;
    vPropria = false; // the connection counts it ended whether the commit succeeds or not
    ConfirmaAberta([this]() -> TSQLConnection& { return vConexao; });
}

void TTransacao::Inicia(const TAlvo& pConexao)
{
    Opera(QStringLiteral("Não foi possível iniciar a transação."), pConexao, [](TSQLConnection& pAlvo) {
        if (!pAlvo.InTransaction())
            pAlvo.StartTransaction();
    });
}

void TTransacao::ConfirmaAberta(const TAlvo& pConexao)
{
    Opera(QStringLiteral("Não foi possível confirmar a transação."), pConexao, [](TSQLConnection& pAlvo) {
        if (pAlvo.InTransaction())
            pAlvo.Commit();
    });
}

void TTransacao::CancelaAberta(const TAlvo& pConexao)
{
    Opera(QStringLiteral("Não foi possível cancelar a transação."), pConexao, [](TSQLConnection& pAlvo) {
        if (pAlvo.InTransaction())
            pAlvo.Rollback();
    });
}

void TTransacao::Desfaz(TSQLConnection& pConexao) noexcept
{
    // The destructor calls this, possibly while another exception is travelling; one escaping from
    // here would end the program.
    try {
        CancelaAberta([&]() -> TSQLConnection& { return pConexao; });
    } catch (const std::exception& e) {
        Log().Erro(TOrigemLog::Classe(QStringLiteral("TTransacao")), MensagemExcecao(e));
    } catch (...) {
        Log().Erro(TOrigemLog::Classe(QStringLiteral("TTransacao")), QStringLiteral("Não foi possível cancelar a transação."));
    }
}
