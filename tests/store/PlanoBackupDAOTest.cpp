/*
 * Drives the plan DAO against the database of TBancoTeste: plans go in through Insere, are read
 * back and compared, then changed, linked to destinations or deleted. The tests count on a store
 * that has its structure but no plans, because they expect exact identifiers and row counts. A
 * condition is SQL text with ? marks plus a list of values, or plain text when nothing has to be
 * bound.
 */
#include "BancoTeste.h"
#include "store/DAO.PlanoBackup.h"
#include "TestSupport.h"
#include "runtime/Util.Excecao.h"

#include <gtest/gtest.h>

namespace {
class PlanoBackupDAOTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a structure that could not be
    // created is reported once and not as a row of failed queries.
    void SetUp() override { ASSERT_TRUE(vBanco.Estrutura()); }
    TBancoTeste vBanco;

    // Sets almost every field to something other than its default. IgnoraFalhasSecundario and
    // AlertaInicio are left alone on purpose of the round trip, which expects them to come back
    // false.
    static TPlanoBackup Plano(const QString& pOrigem, bool pAtivo = true)
    {
        TPlanoBackup plano;
        plano.ID = 77; // replaced by the generator
        plano.UniqueID = "6f1c2f1e-8b7a-4f55-9b1e-0a4b3c2d1e0f";
        plano.EmpresaID = 2;
        plano.Descricao = "Financeiro – ação";
        plano.Origem = pOrigem;
        plano.UsuarioBD = "SYSDBA";
        plano.SenhaBD = "A1B2C3";
        plano.Ativo = pAtivo;
        plano.QtdBackupsAntigos = qb15;
        plano.VerificaDados = true;
        plano.RealizaRestore = true;
        plano.Criptografar = true;
        plano.SenhaCriptografia = "ZZ09";
        plano.AlertaExclusaoAntigos = true;
        plano.NovaTentativa = true;
        plano.Tentativas = 3;
        plano.TempoTentativas = 5;
        return plano;
    }
};
} // namespace

TEST_F(PlanoBackupDAOTest, EveryColumnRoundTrips)
{
    TPlanoBackupDAO dao(&vBanco.Conexao());
    TPlanoBackup plano = Plano("/dados/financeiro.fdb");
    ASSERT_TRUE(dao.Insere(plano));
    // Insere writes the generated key back into the object it was given, here the first key, 1.
    // The conditions below depend on that.
    EXPECT_EQ(plano.ID, 1);

    auto lido = dao.Retorna({" ID = ?", {plano.ID}});
    ASSERT_TRUE(lido.has_value());
    EXPECT_EQ(lido->UniqueID, plano.UniqueID);
    EXPECT_EQ(lido->EmpresaID, 2);
    EXPECT_EQ(lido->Descricao, "Financeiro – ação");
    EXPECT_EQ(lido->Origem, "/dados/financeiro.fdb");
    EXPECT_EQ(lido->SenhaBD, "A1B2C3");
    EXPECT_TRUE(lido->Ativo && lido->VerificaDados && lido->RealizaRestore && lido->Criptografar);
    EXPECT_FALSE(lido->IgnoraFalhasSecundario || lido->AlertaInicio);
    EXPECT_EQ(lido->QtdBackupsAntigos, qb15);
    EXPECT_EQ(lido->SenhaCriptografia, "ZZ09");
    EXPECT_TRUE(lido->AlertaExclusaoAntigos && lido->NovaTentativa);
    EXPECT_EQ(lido->Tentativas, 3);
    EXPECT_EQ(lido->TempoTentativas, 5);

    lido->Descricao = "Outro";
    lido->Ativo = false;
    ASSERT_TRUE(dao.Atualiza(*lido, {" ID = ?", {lido->ID}}));
    EXPECT_EQ(dao.RetornaDescricao(lido->ID), "Outro");
    // An unknown ID gives an empty text, not an exception.
    EXPECT_EQ(dao.RetornaDescricao(999), "");
    EXPECT_FALSE(dao.Retorna({" ID = ?", {lido->ID}})->Ativo);

    EXPECT_FALSE(dao.RetornaLista({" ID = ?", {999}}).has_value()); // none, not an empty list
    ASSERT_TRUE(dao.Deleta({" ID = ?", {lido->ID}}));
    // Without a condition Retorna considers the whole table, so an empty result means that no plan
    // is left.
    EXPECT_FALSE(dao.Retorna().has_value());
}

TEST_F(PlanoBackupDAOTest, ConditionValuesAreMatchedLiterally)
{
    TPlanoBackupDAO dao(&vBanco.Conexao());
    // Quotes and a second statement are plain data once bound: the plan is found by this exact
    // text, and the count at the end is still 2.
    const QString perigosa = "x' OR '1'='1'; DELETE FROM BACKUPS; --";
    TPlanoBackup plano = Plano(perigosa);
    ASSERT_TRUE(dao.Insere(plano));
    TPlanoBackup outro = Plano("/outro.fdb");
    ASSERT_TRUE(dao.Insere(outro));

    auto achados = dao.RetornaLista({" ORIGEM = ?", {perigosa}});
    ASSERT_TRUE(achados.has_value());
    ASSERT_EQ(achados->size(), 1u);
    EXPECT_EQ(achados->front().Origem, perigosa);
    // Placed inside the quotes of an SQL text, this value would make the condition true for both
    // rows. As a bound value it equals no ORIGEM, so nothing is found.
    EXPECT_FALSE(dao.RetornaLista({" ORIGEM = ?", {"x' OR '1'='1"}}).has_value());
    EXPECT_EQ(dao.RetornaValor("count(*) as qtd").AsInteger(), 2);
}

TEST_F(PlanoBackupDAOTest, SourceAlreadyTakenIgnoresInactivePlansAndThePlanItself)
{
    TPlanoBackupDAO dao(&vBanco.Conexao());
    TPlanoBackup ativo = Plano("/dados/a.fdb");
    TPlanoBackup inativo = Plano("/dados/b.fdb", false);
    dao.Insere(ativo);
    dao.Insere(inativo);
    // The second argument is the ID of the plan being edited, which is left out of the search.
    // With 0, the case of a plan not stored yet, no stored plan is left out.
    EXPECT_TRUE(dao.OrigemJaCadastrada("/dados/a.fdb", 0));
    EXPECT_FALSE(dao.OrigemJaCadastrada("/dados/a.fdb", ativo.ID)); // editing it
    EXPECT_FALSE(dao.OrigemJaCadastrada("/DADOS/A.FDB", 0));        // exact case
    EXPECT_FALSE(dao.OrigemJaCadastrada("/dados/b.fdb", 0));
}

TEST_F(PlanoBackupDAOTest, DestinationLinksAreReplacedInOrder)
{
    TPlanoBackupDAO dao(&vBanco.Conexao());
    TDestinoDAO destinos(&vBanco.Conexao());
    TPlanoBackup plano = Plano("/dados/a.fdb");
    dao.Insere(plano);
    EXPECT_TRUE(dao.BuscaDestinos(plano.ID).empty());

    TDestino local;
    local.Descricao = "Pasta local";
    local.Caminho = "/srv/copias";
    ASSERT_TRUE(destinos.Insere(local));
    EXPECT_EQ(local.ID, 2); // the cloud destination is 1
    auto nuvem = destinos.Retorna(" TIPO = 3 ");
    ASSERT_TRUE(nuvem.has_value());
    // The position belongs to the link between plan and destination, so it is set on the objects
    // just before saving: 1 for the cloud, 2 for the folder. BuscaDestinos has to return them in
    // that order and with the position filled in.
    nuvem->Posicao = 1;
    local.Posicao = 2;
    plano.Destinos = {*nuvem, local};
    ASSERT_TRUE(dao.GravaRelacaoDestinos(plano));
    const auto lidos = dao.BuscaDestinos(plano.ID);
    ASSERT_EQ(lidos.size(), 2u);
    EXPECT_EQ(lidos[0].Tipo, tdZarv);
    EXPECT_EQ(lidos[1].Caminho, "/srv/copias");
    EXPECT_EQ(lidos[1].Posicao, 2);

    // An empty list is a replacement as well: saving it removes both links and does not mean
    // "leave them as they are".
    plano.Destinos.clear();
    dao.GravaRelacaoDestinos(plano);
    EXPECT_TRUE(dao.BuscaDestinos(plano.ID).empty());
}

TEST_F(PlanoBackupDAOTest, FailuresNameTheTable)
{
    TPlanoBackupDAO dao(&vBanco.Conexao());
    // The unknown column makes the database refuse the statement, and MensagemDe gives the text of
    // the resulting exception. Only the start is compared; what follows it is left open.
    const QString mensagem = MensagemDe([&] { dao.Retorna(" COLUNA_QUE_NAO_EXISTE = 1"); });
    EXPECT_TRUE(mensagem.startsWith("Não foi possível retornar o registro da tabela BACKUPS. ")) << mensagem.toStdString();
    EXPECT_TRUE(MensagemDe([&] { dao.Deleta(" NADA = 1"); }).startsWith("Não foi possível excluir o registro da tabela BACKUPS. "));
    EXPECT_TRUE(MensagemDe([&] { dao.Atualiza("NADA = 1", " ID = 1"); })
                    .startsWith("Não foi possível atualizar o registro na tabela BACKUPS. "));
}
