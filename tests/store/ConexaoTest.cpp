#include "BancoTeste.h"
#include "Service.AtualizadorBD.h"
#include "Store.Conexao.h"
#include "TestSupport.h"
#include "Util.Excecao.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
class ConexaoTest : public ::testing::Test {
protected:
    QTemporaryDir vPasta;
    TWindowsRegistryUtil vRegistro{vPasta.path() + "/registry.ini"};
    TCriptografia vCriptografia;
    TConexao vConexao{vRegistro, vCriptografia};
};
} // namespace

TEST_F(ConexaoTest, NoConfiguredPathGivesNoConnectionAndAClearError)
{
    EXPECT_EQ(vConexao.CreateConnection("", "SYSDBA", "x"), nullptr);
    EXPECT_EQ(vConexao.CreateConnection(), nullptr);
    EXPECT_EQ(vConexao.getConn(), nullptr);
    EXPECT_TRUE(MensagemDe([&] { TConexao::Exige(nullptr); }).startsWith("Nenhum banco de dados local está configurado."));
    EXPECT_TRUE(MensagemDe([&] { vConexao.iniciaTransacao(); })
                    .startsWith("Não foi possível iniciar a transação. \r\nNenhum banco de dados local"));
}

TEST_F(ConexaoTest, RegistryParametersOpenTheLocalDatabaseWithTransactions)
{
    const QString arquivo = vPasta.path() + "/Banco/VelmorBackup.FB";
    TBancoTeste::CriaBanco(arquivo);
    vRegistro.WriteString("Velmor Salvex", "CaminhoBD", arquivo); // no user or password: SYSDBA
    ASSERT_EQ(vConexao.CaminhoBD(), arquivo);

    auto propria = vConexao.CreateConnection();
    ASSERT_NE(propria, nullptr);
    TSQLConnection* compartilhada = vConexao.getConn();
    ASSERT_NE(compartilhada, nullptr);
    EXPECT_EQ(vConexao.getConn(), compartilhada);
    EXPECT_NE(propria.get(), compartilhada);

    EXPECT_TRUE(vConexao.confirmaTransacao(propria.get())); // none active: nothing to do
    EXPECT_TRUE(vConexao.cancelaTransacao(propria.get()));
    EXPECT_TRUE(vConexao.iniciaTransacao(propria.get()));
    EXPECT_TRUE(propria->InTransaction());
    EXPECT_TRUE(vConexao.iniciaTransacao(propria.get())); // the open one is kept
    EXPECT_TRUE(vConexao.cancelaTransacao(propria.get()));
    EXPECT_FALSE(propria->InTransaction());
    EXPECT_TRUE(vConexao.iniciaTransacao()); // shared connection
    EXPECT_TRUE(compartilhada->InTransaction());
    EXPECT_TRUE(vConexao.confirmaTransacao());
    EXPECT_FALSE(compartilhada->InTransaction());
}

TEST_F(ConexaoTest, AMissingDatabaseIsLoggedAndRaisedWithTheServersReason)
{
    const QString mensagem = MensagemDe([&] { vConexao.CreateConnection(vPasta.path() + "/nao-existe.fdb", "", ""); });
    EXPECT_TRUE(mensagem.startsWith("Ocorreu um erro ao ao tentar comunicar com o banco de dados.\r\nMotivo: "))
        << mensagem.toStdString();
    EXPECT_GT(mensagem.size(), 70);
}

// Through the running server, as the program, its command-line twin and the companion
// service share the local database.
TEST(ConexaoServidor, TheLocalServerOpensAndUpdatesTheDatabaseWithTheSysdbaLogin)
{
    QTemporaryDir pasta;
    QFile::setPermissions(pasta.path(), QFile::permissions(pasta.path()) | QFile::ExeOther | QFile::ExeGroup);
    const QString arquivo = pasta.path() + "/Banco/VelmorBackup.FB";
    TBancoTeste::CriaBanco(arquivo, true);
    TWindowsRegistryUtil registro(pasta.path() + "/registry.ini");
    TCriptografia criptografia;
    TConexao conexao(registro, criptografia);

    auto servidor = conexao.CreateConnection(TConexao::NomeBDPadrao(arquivo), "SYSDBA", "");
    ASSERT_NE(servidor, nullptr);
    TAcompanhamentoAtualizacao acompanhamento;
    TAtualizadorBDService::get().ProcessaAtualizacao(*servidor, nullptr, [&](const QString& pFuncao, const QString& pErro) {
        acompanhamento.Falha(pFuncao, pErro);
    });
    EXPECT_TRUE(acompanhamento.Falhas().isEmpty()) << DescreveFalhas(acompanhamento.Falhas()).toStdString();
    EXPECT_FALSE(TAtualizadorBDService::get().VerificaVersaoBD(*servidor));

    try {
        conexao.CreateConnection(TConexao::NomeBDPadrao(arquivo), "SYSDBA", "senha-errada");
        ADD_FAILURE() << "a wrong password was accepted";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Ocorreu um erro ao ao tentar comunicar com o banco de dados.\r\nMotivo: "));
        EXPECT_TRUE(e.Message().contains("password")) << e.what();
    }
}
