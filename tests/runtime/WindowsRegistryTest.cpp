/*
 * Checks a registry kept in a text file, at two levels. TWindowsRegistryUtil is driven by key and
 * value names; TRegistryFile hands its list of keys to a callback and stores what the callback
 * leaves. The tests work in temporary folders and look at both sides: what reads back, and the
 * bytes, mode and owner of the file itself. Files edited by hand get special attention, since a
 * rewrite has to keep lines it does not understand.
 */
#include "TestSupport.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.WindowsRegistry.h"

#include <QDir>
#include <QFile>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
class RegistroTest : public ::testing::Test {
protected:
    QTemporaryDir vPasta;
    // Members are initialised in this order: the path needs the folder, and the registry needs the
    // path. The etc folder is not created here, so that is left to the code under test.
    QString vArquivo = vPasta.path() + "/etc/registry.ini";
    TWindowsRegistryUtil vRegistro{vArquivo};
};
} // namespace

TEST_F(RegistroTest, ReadingAMissingKeyOrValueRaisesWhileTestsAnswerFalse)
{
    // No file exists yet, and that counts as an empty registry rather than an error.
    EXPECT_FALSE(vRegistro.KeyExists("Velmor Salvex"));
    EXPECT_FALSE(vRegistro.ValueExists("Velmor Salvex", "CaminhoBD"));
    // The short name is completed with the maker's path under SOFTWARE, and the message shows the
    // full key.
    EXPECT_EQ(MensagemDe([&] { vRegistro.ReadString("Velmor Salvex", "CaminhoBD"); }),
              "A chave \"SOFTWARE\\Zarv Informatica\\Velmor Salvex\" não pôde ser aberta.");

    // A key can exist without values, so the same read now fails on the value instead of the key.
    ASSERT_TRUE(vRegistro.CreateKey("Velmor Salvex"));
    EXPECT_TRUE(vRegistro.KeyExists("Velmor Salvex"));
    EXPECT_FALSE(vRegistro.ValueExists("Velmor Salvex", "CaminhoBD"));
    EXPECT_EQ(MensagemDe([&] { vRegistro.ReadString("Velmor Salvex", "CaminhoBD"); }),
              "O valor \"CaminhoBD\" não existe na chave \"SOFTWARE\\Zarv Informatica\\Velmor Salvex\".");
}

TEST_F(RegistroTest, WrittenValuesReadBackUnderEveryNameOfTheKey)
{
    // Holds what would upset a file of name=value lines if stored raw: a line break, an equals
    // sign, brackets, a backslash and accented letters.
    const QString dificil = "linha 1\r\nlinha 2 = [x] \\ fim ção";
    vRegistro.WriteString("Velmor Salvex", "CaminhoBD", "/srv/banco.fdb");
    vRegistro.WriteString("Velmor Salvex", "[Estranho=nome]", dificil);
    vRegistro.WriteString("Velmor Salvex", "CaminhoBD", "/srv/outro.fdb"); // replaces

    EXPECT_EQ(vRegistro.ReadString("Velmor Salvex", "CaminhoBD"), "/srv/outro.fdb");
    // The full path reaches the same key as the short name. A backslash at its end is ignored, and
    // so is the case of key and value names.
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
    // A registry file created by a write is open to its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The header carries the full path without the root key.
    EXPECT_TRUE(LeArquivo(vArquivo).startsWith("[SOFTWARE\\Zarv Informatica\\Velmor Salvex]\n"));
}

TEST_F(RegistroTest, DeletingAValueCreatesItsKeyAndDeletingAKeyTakesItsSubKeys)
{
    // Deleting a value that was never there still answers true, and leaves its key behind.
    EXPECT_TRUE(vRegistro.DeleteValue("Velmor Salvex", "SenhaBD"));
    EXPECT_TRUE(vRegistro.KeyExists("Velmor Salvex"));

    vRegistro.WriteString("Velmor Salvex", "SenhaBD", "X");
    // A sub-key is named by its path below the program's key, and goes away together with it.
    vRegistro.WriteString("Velmor Salvex\\Parametros", "A", "1");
    EXPECT_TRUE(vRegistro.DeleteValue("Velmor Salvex", "SenhaBD"));
    EXPECT_FALSE(vRegistro.ValueExists("Velmor Salvex", "SenhaBD"));

    EXPECT_TRUE(vRegistro.DeleteKey("Velmor Salvex"));
    EXPECT_FALSE(vRegistro.KeyExists("Velmor Salvex"));
    EXPECT_FALSE(vRegistro.KeyExists("Velmor Salvex\\Parametros"));
    // The second deletion finds nothing and answers false, unlike the deletion of a missing value.
    EXPECT_FALSE(vRegistro.DeleteKey("Velmor Salvex"));
}

TEST_F(RegistroTest, AnUnreadableOrUnwritableRegistryRaisesWithTheReasonAndAnswersFalseOnCreate)
{
    // A plain file stands where the registry's folder should be, so the path can be neither opened
    // nor created, whoever runs the test.
    GravaArquivo(vPasta.path() + "/arquivo", "não é uma pasta");
    const TWindowsRegistryUtil bloqueado(vPasta.path() + "/arquivo/registry.ini");
    const QString escrita = MensagemDe([&] { bloqueado.WriteString("Velmor Salvex", "CaminhoBD", "/x"); });
    EXPECT_TRUE(escrita.startsWith("A chave \"SOFTWARE\\Zarv Informatica\\Velmor Salvex\" não pôde ser criada/aberta.\r"
                                   "Motivo: "))
        << escrita.toStdString();
    // The same obstacle that makes WriteString raise is reported by these three as a plain false.
    EXPECT_FALSE(bloqueado.CreateKey("Velmor Salvex"));
    EXPECT_FALSE(bloqueado.DeleteValue("Velmor Salvex", "CaminhoBD"));
    EXPECT_FALSE(bloqueado.DeleteKey("Velmor Salvex"));

    // a folder where the file should be is no empty registry: the reason comes out
    QDir().mkpath(vPasta.path() + "/pasta.ini");
    const TWindowsRegistryUtil pasta(vPasta.path() + "/pasta.ini");
    // Wrapped in std::function because each lambda has its own type and the list needs a single
    // one. Even the calls that only test for existence must raise here: false would claim that the
    // key is absent.
    for (const auto& teste : {std::function<void()>([&] { pasta.KeyExists("Velmor Salvex"); }),
                              std::function<void()>([&] { pasta.ValueExists("Velmor Salvex", "CaminhoBD"); })}) {
        const QString mensagem = MensagemDe(teste);
        EXPECT_TRUE(mensagem.contains("pasta.ini\" não pôde ser lido: ")) << mensagem.toStdString();
        // The system's own text for EISDIR is expected, decoded from the local encoding as
        // strerror returns it.
        EXPECT_TRUE(mensagem.contains(QString::fromLocal8Bit(std::strerror(EISDIR)))) << mensagem.toStdString();
    }
    // ReadString puts the file's error after its own message, as the reason.
    EXPECT_TRUE(MensagemDe([&] { pasta.ReadString("Velmor Salvex", "CaminhoBD"); }).contains("Motivo: O registro"));
}

TEST_F(RegistroTest, AHandEditedFileIsReadAsMeantAndKeptOnRewrite)
{
    QDir().mkpath(vPasta.path() + "/etc");
    // 0xE3 is ã in Latin-1, but followed by a plain o it is not valid UTF-8. Decoding and encoding
    // the line again would change it, so the comparisons below are made on bytes.
    const QByteArray latin1 = QByteArray("Nome=Jo") + char(0xE3) + "o"; // not UTF-8
    const QByteArray original = "; registro editado a mao\r\n"
                                "[SOFTWARE\\Zarv Informatica\\Velmor Salvex]\r\n"
                                "  CaminhoBD =  /srv/banco.fdb  \r\n"
                                "# comentario da chave\r\n"
                                "linha que nao e valor\r\n"
                                "UsuarioBD=ABC\r\n"
                                "\r\n"
                                "[SOFTWARE\\Outra Empresa]\r\n"
                                + latin1 + "\r\n";
    GravaArquivo(vArquivo, original);

    // CR LF and the blanks around names and values do not count
    EXPECT_EQ(vRegistro.ReadString("Velmor Salvex", "CaminhoBD"), "/srv/banco.fdb");
    EXPECT_EQ(vRegistro.ReadString("Velmor Salvex", "UsuarioBD"), "ABC");

    // An existing value is replaced on its own line, leaving its neighbours where they are.
    vRegistro.WriteString("Velmor Salvex", "UsuarioBD", "XYZ");
    // A new value goes after the last one of its key, before the blank line that separates the
    // next key. Its outer blanks are written as \s, since reading drops bare ones, and its line
    // ends in CR LF like the rest of the file.
    vRegistro.WriteString("Velmor Salvex", "SenhaBD", " com brancos ");
    EXPECT_EQ(LeArquivoBytes(vArquivo), "; registro editado a mao\r\n"
                                        "[SOFTWARE\\Zarv Informatica\\Velmor Salvex]\r\n"
                                        "  CaminhoBD =  /srv/banco.fdb  \r\n"
                                        "# comentario da chave\r\n"
                                        "linha que nao e valor\r\n"
                                        "UsuarioBD=XYZ\r\n"
                                        "SenhaBD=\\scom brancos\\s\r\n"
                                        "\r\n"
                                        "[SOFTWARE\\Outra Empresa]\r\n"
                                        + latin1 + "\r\n");
    EXPECT_EQ(vRegistro.ReadString("Velmor Salvex", "SenhaBD"), " com brancos ");

    // a removed value and a removed key take only their own lines
    EXPECT_TRUE(vRegistro.DeleteValue("Velmor Salvex", "UsuarioBD"));
    // The header goes with the line under it, the one that is not UTF-8. The blank line before the
    // header belongs to the previous key and stays.
    EXPECT_TRUE(vRegistro.DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Outra Empresa"));
    EXPECT_EQ(LeArquivoBytes(vArquivo), "; registro editado a mao\r\n"
                                        "[SOFTWARE\\Zarv Informatica\\Velmor Salvex]\r\n"
                                        "  CaminhoBD =  /srv/banco.fdb  \r\n"
                                        "# comentario da chave\r\n"
                                        "linha que nao e valor\r\n"
                                        "SenhaBD=\\scom brancos\\s\r\n"
                                        "\r\n");
    // Outer blanks must survive in a value's name too, and tabs as well as spaces.
    vRegistro.WriteString("Velmor Salvex", " Recuo", "\tx\t");
    EXPECT_EQ(vRegistro.ReadString("Velmor Salvex", " Recuo"), "\tx\t");
}

// The package's registry is root:velmorsalvex 0640: a rewrite must leave the group able to read it.
TEST(RegistryFile, ARewriteKeepsTheFilesModeOwnerAndGroup)
{
    QTemporaryDir pasta;
    const QString caminho = pasta.path() + "/registry.ini";
    const TRegistryFile arquivo(caminho);
    // The first change starts from an empty list and creates the file.
    arquivo.Altera([](QList<TChaveRegistro>& pChaves) { pChaves.append({"A", {{"x", "1"}}}); });
    const QByteArray nome = caminho.toLocal8Bit();
    // another group of this user's where there is one (as root any group will do)
    const gid_t grupo = ::geteuid() == 0 ? 1 : ::getegid();
    ASSERT_EQ(::chown(nome.constData(), ::geteuid(), grupo), 0);
    // Set by hand so that the next change meets a mode other than the owner-only one.
    ASSERT_EQ(::chmod(nome.constData(), 0640), 0);
    arquivo.Altera([](QList<TChaveRegistro>& pChaves) { pChaves[0].Valores[0].second = "2"; });
    struct stat info {};
    ASSERT_EQ(::stat(nome.constData(), &info), 0);
    // The mask 07777 takes in the set-id and sticky bits, so a rewrite may not add those either.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_gid, grupo);
    // value(0) gives an empty element when the list is empty, so a lost key fails the comparison
    // instead of stopping the program.
    EXPECT_EQ(arquivo.Le().value(0).Valores.value(0).second, "2");
}

TEST(RegistryFile, AnExceptionWhileChangingLeavesTheFileAndNoTemporary)
{
    QTemporaryDir pasta;
    const TRegistryFile arquivo(pasta.path() + "/registry.ini");
    arquivo.Altera([](QList<TChaveRegistro>& pChaves) { pChaves.append({"A", {{"x", "1"}}}); });
    const QByteArray antes = LeArquivoBytes(pasta.path() + "/registry.ini");
    // The callback empties the list before it throws, so a file written from that list would lose
    // its key. The exception must reach the caller with the bytes on disk unchanged.
    EXPECT_THROW(arquivo.Altera([](QList<TChaveRegistro>& pChaves) {
        pChaves.clear();
        throw std::runtime_error("falhou no meio");
    }),
                 std::runtime_error);
    EXPECT_EQ(LeArquivoBytes(pasta.path() + "/registry.ini"), antes);
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files), QStringList{"registry.ini"});
    // the lock went with the exception: the next change goes through
    arquivo.Altera([](QList<TChaveRegistro>& pChaves) { pChaves[0].Valores[0].second = "2"; });
    EXPECT_EQ(arquivo.Le().value(0).Valores.value(0).second, "2");
}

// A rewrite keeps what each line means: a line whose own bytes end in CR (reading takes one CR
// before the LF as the line end) is not turned into a header or a shorter value, and a value name
// that begins with ; or # is not turned into a comment.
TEST(RegistryFile, WhatARewriteCopiesOrWritesReadsBackTheSame)
{
    QTemporaryDir pasta;
    const TRegistryFile arquivo(pasta.path() + "/registry.ini");
    // Flattens what reading gives into texts such as [K] and v=1, so two readings can be compared
    // in one step.
    const auto chaves = [&arquivo] {
        QStringList texto;
        for (const TChaveRegistro& chave : arquivo.Le()) {
            texto << '[' + chave.Nome + ']';
            for (const auto& [nome, valor] : chave.Valores)
                texto << nome + '=' + valor;
        }
        return texto;
    };
    // In the last two contents one CR belongs to the line end and the other to the line. The first
    // content ends without LF: simply adding one would turn its last CR into part of a line end.
    for (const QByteArray& conteudo : {QByteArray("\n[]\r\r"), QByteArray("[K]\nv=1\r\r\n"), QByteArray("[K]\r\nv=1\r\r\n")}) {
        GravaArquivo(arquivo.Caminho(), conteudo);
        const QStringList antes = chaves();
        // The callback changes nothing, so any difference between the two readings comes from the
        // rewrite.
        arquivo.Altera([](QList<TChaveRegistro>&) {});
        EXPECT_EQ(chaves(), antes) << conteudo.toStdString();
    }

    // The third pair has the comment signs inside the name and as the value, where they must be
    // left alone too.
    const QList<QPair<QString, QString>> valores{{";nome", "1"}, {"#nome", "2"}, {"a;b#", ";"}};
    arquivo.Altera([&valores](QList<TChaveRegistro>& pChaves) { pChaves = {{"K", valores}}; });
    // Lists are equal only with the same pairs in the same order, so the order of values must
    // survive as well.
    EXPECT_EQ(arquivo.Le().value(0).Valores, valores);
}
