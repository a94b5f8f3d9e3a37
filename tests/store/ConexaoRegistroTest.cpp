/*
 * Checks how TConexao keeps the database path, user and password in a registry that is here an ini
 * file in a temporary folder. The tests go from stored values to the getters, then from a write to
 * the text of the file and back through a second TConexao. Verification has to run before the
 * getters, because it is what takes the stored values into the object. The last test blocks the
 * write and looks at the log instead.
 */
#include "store/Store.Conexao.h"
#include "TestSupport.h"
#include "runtime/Util.Log.h"

#include <gtest/gtest.h>

namespace {
class ConexaoRegistroTest : public ::testing::Test {
protected:
    // The order of these members matters: the registry needs the folder's path and the connection
    // needs the registry and the cipher, so each is built after what it uses.
    QTemporaryDir vPasta;
    TWindowsRegistryUtil vRegistro{vPasta.path() + "/registry.ini"};
    TCriptografia vCriptografia;
    TConexao vConexao{vRegistro, vCriptografia};
    const QString vChave = "Velmor Salvex";
};
} // namespace

TEST_F(ConexaoRegistroTest, MissingKeyOrPathIsFalseAndChangesNothing)
{
    EXPECT_FALSE(vConexao.VerificaParametrosConexaoRegistroWindows(vChave));
    // A stored user does not help while CaminhoBD is missing, so the answer stays false.
    vRegistro.WriteString(vChave, "UsuarioBD", vCriptografia.encriptaString("ana", 3));
    EXPECT_FALSE(vConexao.VerificaParametrosConexaoRegistroWindows(vChave));
    EXPECT_EQ(vConexao.CaminhoBDRegistroWindows(), "");
}

TEST_F(ConexaoRegistroTest, OnlyThePathGivesTheFactoryLogin)
{
    vRegistro.WriteString(vChave, "CaminhoBD", "/srv/velmor.fdb");
    EXPECT_TRUE(vConexao.VerificaParametrosConexaoRegistroWindows(vChave));
    EXPECT_EQ(vConexao.CaminhoBDRegistroWindows(), "/srv/velmor.fdb");
    EXPECT_EQ(vConexao.UsuarioBDRegistroWindows(), "SYSDBA");
    EXPECT_EQ(vConexao.SenhaBDRegistroWindows(), "masterkey");
}

TEST_F(ConexaoRegistroTest, AnEmptyScrambledValueCountsAsAbsent)
{
    vRegistro.WriteString(vChave, "CaminhoBD", "/srv/velmor.fdb");
    // The path alone was accepted in the test above, so it is the present but empty SenhaBD that
    // makes the parameters fail.
    vRegistro.WriteString(vChave, "SenhaBD", "");
    EXPECT_FALSE(vConexao.VerificaParametrosConexaoRegistroWindows(vChave));
}

TEST_F(ConexaoRegistroTest, WritesThePathInClearAndTheLoginScrambled)
{
    ASSERT_TRUE(vConexao.AtualizaOuInsereParametrosConexaoRegistroWindows(vChave, "/srv/a.fdb", "OPERADOR", "s3gr3d0"));
    const QString conteudo = LeArquivo(vPasta.path() + "/registry.ini");
    EXPECT_TRUE(conteudo.contains("CaminhoBD=/srv/a.fdb"));
    EXPECT_FALSE(conteudo.contains("OPERADOR"));
    EXPECT_FALSE(conteudo.contains("s3gr3d0"));
    // The comparison works because the same text and number scramble to the same result. The
    // password goes with 7, while the user in the first test goes with 3.
    EXPECT_EQ(vRegistro.ReadString(vChave, "SenhaBD"), vCriptografia.encriptaString("s3gr3d0", 7));

    // empty user and password leave the stored ones alone
    ASSERT_TRUE(vConexao.AtualizaOuInsereParametrosConexaoRegistroWindows(vChave, "/srv/b.fdb", "", ""));
    // A new object has nothing in memory, so what it returns must come from the registry.
    TConexao outra(vRegistro, vCriptografia);
    ASSERT_TRUE(outra.VerificaParametrosConexaoRegistroWindows(vChave));
    EXPECT_EQ(outra.CaminhoBDRegistroWindows(), "/srv/b.fdb");
    EXPECT_EQ(outra.UsuarioBDRegistroWindows(), "OPERADOR");
    EXPECT_EQ(outra.SenhaBDRegistroWindows(), "s3gr3d0");
}

TEST_F(ConexaoRegistroTest, AFailedWriteIsLoggedAndAnsweredFalse)
{
    // A plain file stands where the registry path needs a folder, so the ini file cannot be
    // created.
    GravaArquivo(vPasta.path() + "/arquivo", "x");
    const TWindowsRegistryUtil bloqueado(vPasta.path() + "/arquivo/registry.ini");
    TConexao conexao(bloqueado, vCriptografia);
    EXPECT_FALSE(conexao.AtualizaOuInsereParametrosConexaoRegistroWindows(vChave, "/srv/a.fdb", "u", "segredo-42"));
    EXPECT_FALSE(conexao.VerificaParametrosConexaoRegistroWindows(vChave));
    // The log must be waited for before its file is read, or the line may not be there yet.
    Log().Aguarda();
    const QString log = LeArquivo(Log().NomeLog());
    EXPECT_TRUE(log.contains("[TConexao                        ] Atualizando ou Inserindo parâmetros de conexão no "
                             "Registro do Windows para a chave: Velmor Salvex"));
    EXPECT_FALSE(log.contains("segredo-42"));
}
