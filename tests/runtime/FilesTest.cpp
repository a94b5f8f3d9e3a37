#include "TestSupport.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Interrupcao.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <cerrno>
#include <cstring>

namespace {
const QByteArray cChaveZero(16, '\0');

// Bytes that no compression makes smaller.
QByteArray Aleatorios(int pTamanho)
{
    QByteArray dados(pTamanho, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(dados.data()), pTamanho / 4);
    return dados;
}


QByteArray Bytes(int pTamanho)
{
    QByteArray dados;
    for (int i = 0; i < pTamanho; ++i)
        dados.append(static_cast<char>('A' + i % 26));
    return dados;
}

// The .zarv blocks deciphered by the openssl tool, independently of our code.
QByteArray DecifraComOpenssl(const QString& pArquivo)
{
    QProcess openssl;
    openssl.start("openssl", {"enc", "-d", "-aes-128-ecb", "-nopad", "-K", QString(32, '0'), "-in", pArquivo});
    openssl.waitForFinished();
    return openssl.readAllStandardOutput();
}

} // namespace

TEST(Zarv, LayoutToTheByte)
{
    QTemporaryDir pasta;
    for (const int tamanho : {32, 17, 0, 15, 100000}) {
        const QString zip = pasta.filePath(QString("a%1.zip").arg(tamanho));
        const QString zarv = pasta.filePath(QString("a%1.zarv").arg(tamanho));
        GravaArquivo(zip, Bytes(tamanho));
        TFilesUtil::get().Cifra(zip, zarv, cChaveZero);
        EXPECT_EQ(QFileInfo(zarv).size(), 16 * (tamanho / 16 + 1)) << tamanho;

        QByteArray esperado = Bytes(tamanho) + QByteArray(15 - tamanho % 16, '\0');
        esperado.append(static_cast<char>(tamanho % 16));
        EXPECT_EQ(DecifraComOpenssl(zarv), esperado) << tamanho;

        TFilesUtil::get().Decifra(zarv, pasta.filePath("volta.zip"), cChaveZero);
        EXPECT_EQ(LeArquivoBytes(pasta.filePath("volta.zip")), Bytes(tamanho)) << tamanho;
    }
    // the plan's password does not enter the cipher: the same archive always gives the same file
    TFilesUtil::get().Cifra(pasta.filePath("a32.zip"), pasta.filePath("b.zarv"), cChaveZero);
    EXPECT_EQ(LeArquivoBytes(pasta.filePath("b.zarv")), LeArquivoBytes(pasta.filePath("a32.zarv")));
    TFilesUtil::get().Cifra(pasta.filePath("a32.zip"), pasta.filePath("c.zarv"), QByteArray(16, '\1'));
    EXPECT_NE(LeArquivoBytes(pasta.filePath("c.zarv")), LeArquivoBytes(pasta.filePath("a32.zarv")));
    EXPECT_EQ(TFilesUtil::ChaveZarv(), cChaveZero);
}

TEST(Zarv, DamagedFilesAreRefusedWithoutWritingAnything)
{
    QTemporaryDir pasta;
    const QString saida = pasta.filePath("saida.zip");
    const std::pair<QByteArray, const char*> casos[] = {
        {QByteArray(), "Invalid file format"},
        {QByteArray(33, 'x'), "Invalid file format"}, // truncated
        {QByteArray(15, 'x'), "Invalid file format"},
    };
    for (const auto& [conteudo, mensagem] : casos) {
        GravaArquivo(pasta.filePath("ruim.zarv"), conteudo);
        EXPECT_EQ(MensagemDe([&] { TFilesUtil::get().Decifra(pasta.filePath("ruim.zarv"), saida, cChaveZero); }), mensagem);
        EXPECT_FALSE(QFile::exists(saida));
    }
    // a final block whose count says more than 15 bytes: not a file this system wrote
    QProcess openssl;
    openssl.start("openssl", {"enc", "-aes-128-ecb", "-nopad", "-K", QString(32, '0'), "-out", pasta.filePath("conta.zarv")});
    openssl.waitForStarted();
    openssl.write(QByteArray(31, 'x') + char(200));
    openssl.closeWriteChannel();
    openssl.waitForFinished();
    EXPECT_TRUE(MensagemDe([&] { TFilesUtil::get().Decifra(pasta.filePath("conta.zarv"), saida, cChaveZero); })
                    .contains("está corrompido"));
    EXPECT_FALSE(QFile::exists(saida));
}

TEST(ZipDoBackup, OneEntryUnderItsBareNameAndSafeExtraction)
{
    QTemporaryDir pasta;
    const QString fbk = pasta.filePath("BACKUP_42_abc_13122026083000.FBK");
    const QByteArray conteudo = Aleatorios(300000);
    GravaArquivo(fbk, conteudo);
    const QString zip = pasta.filePath("42_abc_13122026083000.zip");
    qint64 ultimo = 0;
    TFilesUtil::get().Compacta(fbk, zip, 6, [&](qint64 pFeito, qint64) { ultimo = pFeito; });
    EXPECT_GT(ultimo, 0);

    QProcess lista;
    lista.start("python3", {"-c", "import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).namelist())", zip});
    lista.waitForFinished();
    EXPECT_EQ(lista.readAllStandardOutput().trimmed(), "['BACKUP_42_abc_13122026083000.FBK']");

    // the file goes where the caller says, whatever the entry's name
    const QString restauracao = pasta.filePath("Restore");
    TFilesUtil::get().Extrai(zip, restauracao + "/copia.FBK");
    EXPECT_EQ(LeArquivoBytes(restauracao + "/copia.FBK"), conteudo);

    GravaArquivo(pasta.filePath("nao-zip.zip"), "isto não é um zip");
    EXPECT_TRUE(MensagemDe([&] { TFilesUtil::get().Extrai(pasta.filePath("nao-zip.zip"), restauracao + "/x.FBK"); })
                    .contains("não é um arquivo ZIP válido"));
}

// Only an archive of one plain file under a bare name is unpacked, and only as far as the
// bounds allow: anything else is refused with nothing written.
TEST(ZipDoBackup, HostileArchivesAreRefusedAndLeaveNothing)
{
    struct TCaso {
        const char* Nome;
        QString Python; // writes the archive sys.argv[1]
        const char* Erro;
    };
    const QString cabeca = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
    const TCaso casos[] = {
        {"pasta", cabeca + "z.writestr('pasta/sub/RESTORE_42.FB', b'x')", "não é um arquivo simples"},
        {"subida", cabeca + "z.writestr('../../fora.FBK', b'x')", "não é um arquivo simples"},
        {"absoluto", cabeca + "z.writestr('/tmp/absoluto.FBK', b'x')", "não é um arquivo simples"},
        {"duas entradas", cabeca + "z.writestr('a.FBK', b'x')\nz.writestr('RESTORE_42.FB', b'y')", "deve conter um único arquivo"},
        {"vazio", cabeca, "deve conter um único arquivo"},
        {"link", cabeca + "i = zipfile.ZipInfo('BACKUP.FBK')\ni.create_system = 3\ni.external_attr = 0o120777 << 16\n"
                          "z.writestr(i, b'/etc/passwd')",
         "não é um arquivo simples"},
        // 20 MB of zeros in some 20 KB
        {"bomba", cabeca + "z.writestr('BACKUP.FBK', bytes(20 * 1024 * 1024))", "LimiteExpansaoZip"},
    };
    for (const auto& caso : casos) {
        QTemporaryDir pasta;
        QProcess python;
        python.start("python3", {"-c", caso.Python + "\nz.close()", pasta.filePath("x.zip")});
        python.waitForFinished();
        ASSERT_EQ(python.exitCode(), 0) << caso.Nome << python.readAllStandardError().toStdString();
        const QString erro = MensagemDe([&] { TFilesUtil::get().Extrai(pasta.filePath("x.zip"), pasta.filePath("Restore/copia.FBK")); });
        EXPECT_TRUE(erro.contains(caso.Erro)) << caso.Nome << ": " << erro.toStdString();
        EXPECT_EQ(QDir(pasta.filePath("Restore")).entryList(QDir::Files | QDir::Hidden), QStringList{}) << caso.Nome;
    }
    EXPECT_FALSE(QFile::exists("/tmp/absoluto.FBK"));
}

TEST(FilesUtil, PartsMd5AndDate)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("42_abc.zarv");
    GravaArquivo(arquivo, Bytes(25 * 1024));
    EXPECT_EQ(TFilesUtil::get().SplitFile(arquivo, 10 * 1024), 3);
    EXPECT_EQ(QFileInfo(pasta.filePath("42_abc.001")).size(), 10 * 1024);
    EXPECT_EQ(QFileInfo(pasta.filePath("42_abc.003")).size(), 5 * 1024);
    EXPECT_EQ(LeArquivoBytes(pasta.filePath("42_abc.001")) + LeArquivoBytes(pasta.filePath("42_abc.002"))
                  + LeArquivoBytes(pasta.filePath("42_abc.003")),
              Bytes(25 * 1024));
    GravaArquivo(arquivo, Bytes(20 * 1024));
    EXPECT_EQ(TFilesUtil::get().SplitFile(arquivo, 10 * 1024), 2);
    GravaArquivo(arquivo, QByteArray());
    EXPECT_EQ(TFilesUtil::get().SplitFile(arquivo, 10 * 1024), 0);
    EXPECT_EQ(TFilesUtil::get().SplitFile(pasta.filePath("nao-existe"), 10), 0);

    GravaArquivo(arquivo, "abc");
    EXPECT_EQ(TFilesUtil::get().CalculaMD5(arquivo), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(TFilesUtil::get().CalculaMD5(pasta.filePath("nao-existe")), "");
    EXPECT_EQ(TFilesUtil::get().GetFileDate(arquivo), QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
}

namespace {
bool SoDoDono(const QString& pCaminho)
{
    return (QFile::permissions(pCaminho) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                           | QFile::WriteOther | QFile::ExeOther))
        == 0;
}

// A long file operation whose progress stops it: by a stop request, or by raising.
struct TCasoParada {
    const char* Nome;
    std::function<void(const QString& pPasta, const TProgressoArquivo&)> Operacao;
    bool Interrompe; // else the progress raises
};
// a case prints as its name in the test listings
void PrintTo(const TCasoParada& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }

class ParadaDeArquivo : public ::testing::TestWithParam<TCasoParada> {
protected:
    void TearDown() override { TInterrupcao::Limpa(); }
};
} // namespace

TEST_P(ParadaDeArquivo, EndsWithAClearFailureAndNoPartialFile)
{
    QTemporaryDir pasta;
    const QString fbk = pasta.filePath("BACKUP_42_abc_13122026083000.FBK");
    GravaArquivo(fbk, Bytes(3 * 1024 * 1024 + 5));
    TFilesUtil::get().Cifra(fbk, pasta.filePath("42_abc_13122026083000.zarv"), cChaveZero);
    const QStringList antes = QDir(pasta.path()).entryList(QDir::Files);

    const bool interrompe = GetParam().Interrompe;
    const QString mensagem = MensagemDe([&] {
        GetParam().Operacao(pasta.path(), [&](qint64, qint64) {
            if (!interrompe)
                throw Exception("progresso falhou");
            TInterrupcao::Solicita();
        });
    });
    EXPECT_EQ(mensagem, interrompe ? "Operação interrompida." : "progresso falhou");
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files), antes);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ParadaDeArquivo,
    ::testing::Values(
        TCasoParada{"ZipStopped",
                    [](const QString& p, const TProgressoArquivo& g) {
                        TFilesUtil::get().Compacta(p + "/BACKUP_42_abc_13122026083000.FBK", p + "/42_abc_13122026083000.zip", 1, g);
                    },
                    true},
        TCasoParada{"ZipProgressRaises",
                    [](const QString& p, const TProgressoArquivo& g) {
                        TFilesUtil::get().Compacta(p + "/BACKUP_42_abc_13122026083000.FBK", p + "/42_abc_13122026083000.zip", 1, g);
                    },
                    false},
        TCasoParada{"CipherStopped",
                    [](const QString& p, const TProgressoArquivo& g) {
                        TFilesUtil::get().Cifra(p + "/BACKUP_42_abc_13122026083000.FBK", p + "/outro.zarv", cChaveZero, g);
                    },
                    true},
        TCasoParada{"DecipherStopped",
                    [](const QString& p, const TProgressoArquivo& g) {
                        TFilesUtil::get().Decifra(p + "/42_abc_13122026083000.zarv", p + "/volta.zip", cChaveZero, g);
                    },
                    true}),
    [](const ::testing::TestParamInfo<TCasoParada>& pInfo) { return std::string(pInfo.param.Nome); });

TEST(FilesUtil, WorkingFoldersAndFilesAreTheUsersOnly)
{
    QTemporaryDir raiz;
    const QString pasta = raiz.filePath("TMP/Restore");
    ASSERT_TRUE(TFilesUtil::CriaPastaPrivada(pasta));
    EXPECT_TRUE(SoDoDono(raiz.filePath("TMP")));
    EXPECT_TRUE(SoDoDono(pasta));
    QDir().mkpath(raiz.filePath("aberta"));
    QFile::setPermissions(raiz.filePath("aberta"), QFile::permissions(raiz.filePath("aberta")) | QFile::ReadOther);
    ASSERT_TRUE(TFilesUtil::CriaPastaPrivada(raiz.filePath("aberta/")));
    EXPECT_TRUE(SoDoDono(raiz.filePath("aberta")));

    const QString fbk = pasta + "/BACKUP_42_abc_13122026083000.FBK";
    GravaArquivo(fbk, Bytes(40000));
    QFile::setPermissions(fbk, QFile::permissions(fbk) | QFile::ReadOther);
    const QString zip = pasta + "/42_abc_13122026083000.zip";
    TFilesUtil::get().Compacta(fbk, zip, 1);
    TFilesUtil::get().Cifra(zip, pasta + "/42_abc_13122026083000.zarv", cChaveZero);
    TFilesUtil::get().Decifra(pasta + "/42_abc_13122026083000.zarv", pasta + "/volta.zip", cChaveZero);
    TFilesUtil::get().Extrai(zip, raiz.filePath("extraido/BACKUP_42_abc_13122026083000.FBK"));
    ASSERT_EQ(TFilesUtil::get().SplitFile(fbk, 16000), 3);
    for (const QString& arquivo : {zip, pasta + "/42_abc_13122026083000.zarv", pasta + "/volta.zip",
                                   raiz.filePath("extraido/BACKUP_42_abc_13122026083000.FBK"), pasta + "/BACKUP_42_abc_13122026083000.001"})
        EXPECT_TRUE(SoDoDono(arquivo)) << arquivo.toStdString();
    EXPECT_TRUE(SoDoDono(raiz.filePath("extraido")));

    // a file written under its temporary name takes the place of an older one only when complete
    GravaArquivo(TFilesUtil::NomeParcial(fbk), "nova");
    TFilesUtil::ConcluiParcial(fbk);
    EXPECT_EQ(LeArquivo(fbk), "nova");
    EXPECT_TRUE(SoDoDono(fbk));
    EXPECT_FALSE(QFile::exists(TFilesUtil::NomeParcial(fbk)));
}

// A small tmpfs stands for a full disk (needs root, as CI runs).
class DiscoCheio : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::mount("tmpfs", QFile::encodeName(vDisco.path()).constData(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "tmpfs indisponível: " << std::strerror(errno);
        vMontado = true;
    }
    void TearDown() override
    {
        if (vMontado)
            ::umount(QFile::encodeName(vDisco.path()).constData());
    }
    QTemporaryDir vFora;
    QTemporaryDir vDisco;
    bool vMontado = false;
};

TEST_F(DiscoCheio, TheSystemsReasonIsToldAndNoPartialFileStays)
{
    const QString semEspaco = QString::fromLocal8Bit(std::strerror(ENOSPC));
    const QString grande = vFora.filePath("42_abc_13122026083000.zip");
    GravaArquivo(grande, Aleatorios(2 * 1024 * 1024));
    const QString cifra = MensagemDe([&] { TFilesUtil::get().Cifra(grande, vDisco.filePath("42_abc_13122026083000.zarv"), cChaveZero); });
    EXPECT_TRUE(cifra.contains(semEspaco)) << cifra.toStdString();
    EXPECT_FALSE(cifra.contains("Unknown error"));
    const QString zip = MensagemDe([&] { TFilesUtil::get().Compacta(grande, vDisco.filePath("42_abc_13122026083000.zip"), 0); });
    EXPECT_TRUE(zip.contains(semEspaco) || zip.contains("Write error")) << zip.toStdString();
    const QString extracao = MensagemDe([&] {
        TFilesUtil::get().Compacta(grande, vFora.filePath("x.zip"), 0);
        TFilesUtil::get().Extrai(vFora.filePath("x.zip"), vDisco.filePath("copia.FBK"));
    });
    EXPECT_TRUE(extracao.contains("Não há espaço em")) << extracao.toStdString();
    EXPECT_EQ(QDir(vDisco.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}
