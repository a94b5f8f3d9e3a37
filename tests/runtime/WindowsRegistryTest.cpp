#include "TestSupport.h"
#include "Util.Excecao.h"
#include "Util.WindowsRegistry.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
class RegistroTest : public ::testing::Test {
protected:
    QTemporaryDir vPasta;
    QString vArquivo = vPasta.path() + "/etc/registry.ini";
    TWindowsRegistryUtil vRegistro{vArquivo};
};
} // namespace

TEST_F(RegistroTest, ReadingAMissingKeyOrValueRaisesWhileTestsAnswerFalse)
{
    EXPECT_FALSE(vRegistro.KeyExists("Velmor Salvex"));
    EXPECT_FALSE(vRegistro.ValueExists("Velmor Salvex", "CaminhoBD"));
    EXPECT_EQ(MensagemDe([&] { vRegistro.ReadString("Velmor Salvex", "CaminhoBD"); }),
              "A chave \"SOFTWARE\\Zarv Informatica\\Velmor Salvex\" não pôde ser aberta.");

    ASSERT_TRUE(vRegistro.CreateKey("Velmor Salvex"));
    EXPECT_TRUE(vRegistro.KeyExists("Velmor Salvex"));
    EXPECT_FALSE(vRegistro.ValueExists("Velmor Salvex", "CaminhoBD"));
    EXPECT_EQ(MensagemDe([&] { vRegistro.ReadString("Velmor Salvex", "CaminhoBD"); }),
              "O valor \"CaminhoBD\" não existe na chave \"SOFTWARE\\Zarv Informatica\\Velmor Salvex\".");
}

TEST_F(RegistroTest, WrittenValuesReadBackUnderEveryNameOfTheKey)
{
    const QString dificil = "linha 1\r\nlinha 2 = [x] \\ fim ção";
    vRegistro.WriteString("Velmor Salvex", "CaminhoBD", "/srv/banco.fdb");
    vRegistro.WriteString("Velmor Salvex", "[Estranho=nome]", dificil);
    vRegistro.WriteString("Velmor Salvex", "CaminhoBD", "/srv/outro.fdb"); // replaces

    EXPECT_EQ(vRegistro.ReadString("Velmor Salvex", "CaminhoBD"), "/srv/outro.fdb");
    EXPECT_EQ(vRegistro.ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zarv Informatica\\Velmor Salvex\\", "caminhobd"),
              "/srv/outro.fdb");
    EXPECT_EQ(vRegistro.ReadString(HKEY_LOCAL_MACHINE, "software\\zarv informatica\\velmor salvex", "CaminhoBD"),
              "/srv/outro.fdb");
    EXPECT_EQ(vRegistro.ReadString("Velmor Salvex", "[Estranho=nome]"), dificil);
    // the maker's key exists because it holds the program's key
    EXPECT_TRUE(vRegistro.KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zarv Informatica"));
    EXPECT_TRUE(vRegistro.KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zarv Informatica\\Velmor Salvex\\"));

    struct stat info {};
    ASSERT_EQ(::stat(vArquivo.toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(LeArquivo(vArquivo).startsWith("[SOFTWARE\\Zarv Informatica\\Velmor Salvex]\n"));
}

TEST_F(RegistroTest, DeletingAValueCreatesItsKeyAndDeletingAKeyTakesItsSubKeys)
{
    EXPECT_TRUE(vRegistro.DeleteValue("Velmor Salvex", "SenhaBD"));
    EXPECT_TRUE(vRegistro.KeyExists("Velmor Salvex"));

    vRegistro.WriteString("Velmor Salvex", "SenhaBD", "X");
    vRegistro.WriteString("Velmor Salvex\\Parametros", "A", "1");
    EXPECT_TRUE(vRegistro.DeleteValue("Velmor Salvex", "SenhaBD"));
    EXPECT_FALSE(vRegistro.ValueExists("Velmor Salvex", "SenhaBD"));

    EXPECT_TRUE(vRegistro.DeleteKey("Velmor Salvex"));
    EXPECT_FALSE(vRegistro.KeyExists("Velmor Salvex"));
    EXPECT_FALSE(vRegistro.KeyExists("Velmor Salvex\\Parametros"));
    EXPECT_FALSE(vRegistro.DeleteKey("Velmor Salvex"));
}

TEST_F(RegistroTest, AnUnwritableRegistryRaisesOnWriteAndAnswersFalseOnCreate)
{
    GravaArquivo(vPasta.path() + "/arquivo", "não é uma pasta");
    const TWindowsRegistryUtil bloqueado(vPasta.path() + "/arquivo/registry.ini");
    EXPECT_EQ(MensagemDe([&] { bloqueado.WriteString("Velmor Salvex", "CaminhoBD", "/x"); }),
              "A chave \"SOFTWARE\\Zarv Informatica\\Velmor Salvex\" não pôde ser criada/aberta.");
    EXPECT_FALSE(bloqueado.CreateKey("Velmor Salvex"));
    EXPECT_FALSE(bloqueado.DeleteValue("Velmor Salvex", "CaminhoBD"));
    EXPECT_FALSE(bloqueado.KeyExists("Velmor Salvex"));
}
