#include "BancoTeste.h"
#include "TestSupport.h"
#include "runtime/Util.Excecao.h"
#include "store/Store.Transacao.h"

#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
class Transacao : public ::testing::Test {
protected:
    void SetUp() override { vBanco.Executa("CREATE TABLE T (N INTEGER)"); }
    int Linhas() { return vBanco.Valor("SELECT COUNT(*) FROM T").toInt(); }
    // inside whatever transaction the connection has
    void Insere(int pValor)
    {
        QSqlQuery query(vBanco.Conexao().Banco());
        EXPECT_TRUE(query.exec(QString("INSERT INTO T VALUES (%1)").arg(pValor))) << query.lastError().text().toStdString();
    }

    TBancoTeste vBanco;
};
} // namespace

// Only a confirmed scope keeps its work; a scope inside an open transaction leaves the ending to
// the one that opened it.
TEST_F(Transacao, AScopeCommitsOnlyWhenConfirmedAndJoinsAnOpenTransaction)
{
    auto& conexao = vBanco.Conexao();
    {
        TTransacao transacao(conexao);
        Insere(1);
    }
    EXPECT_FALSE(conexao.InTransaction());
    EXPECT_EQ(Linhas(), 0);
    {
        TTransacao externa(conexao);
        Insere(2);
        {
            TTransacao interna(conexao);
            EXPECT_FALSE(interna.Propria());
            Insere(3);
            interna.Confirma();
        }
        EXPECT_TRUE(conexao.InTransaction()); // still the outer one's
        externa.Confirma();
    }
    EXPECT_FALSE(conexao.InTransaction());
    EXPECT_EQ(Linhas(), 2);
}

// The error that ends a scope is the one its caller sees, even when the rollback fails too.
TEST_F(Transacao, AFailingRollbackNeverReplacesTheErrorThatEndedTheScope)
{
    auto& conexao = vBanco.Conexao();
    const QString mensagem = MensagemDe([&] {
        TTransacao transacao(conexao);
        Insere(1);
        conexao.Banco().close(); // the rollback can only fail now
        throw Exception("a falha do passo");
    });
    EXPECT_EQ(mensagem, "a falha do passo");
    EXPECT_FALSE(conexao.InTransaction());
}
