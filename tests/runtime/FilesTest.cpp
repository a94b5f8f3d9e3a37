#include "TestSupport.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.PacoteFluxo.h"
#include "runtime/Util.ZipFluxo.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
const QByteArray cChaveZero(16, '\0');
const QString cNome = QStringLiteral("BACKUP_42_abc_13122026083000.FBK");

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

// The openssl tool's AES-128-ECB of pDados, either way, without padding and with the zero key:
// the .zarv layout seen independently of our code.
QByteArray Openssl(const QByteArray& pDados, bool pCifrar)
{
    QProcess openssl;
    QStringList argumentos{"enc", "-aes-128-ecb", "-nopad", "-K", QString(32, '0')};
    if (!pCifrar)
        argumentos.insert(1, "-d");
    openssl.start("openssl", argumentos);
    openssl.write(pDados);
    openssl.closeWriteChannel();
    openssl.waitForFinished();
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    return openssl.readAllStandardOutput();
}

// pDados through TCifraZarv, either way, handed over in pieces that end inside blocks and across them.
QByteArray Zarv(const QByteArray& pDados, bool pCifrar, const QByteArray& pChave = cChaveZero)
{
    QByteArray saida;
    TCifraZarv cifra(pChave, pCifrar, [&saida](const char* pBytes, qsizetype pTamanho) { saida.append(pBytes, pTamanho); });
    const qsizetype pedacos[] = {7, 16, 1, 40000};
    for (qsizetype feito = 0, i = 0; feito < pDados.size(); ++i) {
        const qsizetype parte = std::min(pedacos[i % 4], pDados.size() - feito);
        cifra.Escreve(pDados.constData() + feito, parte);
        feito += parte;
    }
    cifra.Conclui();
    return saida;
}

// The archive of one entry our writer makes of pDados, as an update's archive to unpack.
QByteArray ZipDe(const QString& pNome, const QByteArray& pDados, int pNivel = 1)
{
    QByteArray zip;
    TZipFluxoEscrita escrita(pNome, pNivel, [&zip](const char* pBytes, qsizetype pTamanho) { zip.append(pBytes, pTamanho); });
    escrita.Escreve(pDados.constData(), pDados.size());
    escrita.Conclui();
    return zip;
}

// The backup file made of pDados as a run makes it.
void Empacota(const QString& pArquivo, const QByteArray& pDados, const QByteArray& pChave)
{
    TPacoteFluxo pacote(pArquivo, cNome, 1, pChave.isEmpty() ? TCriaCifra() : TPacoteFluxo::CifraLegada(pChave));
    pacote.Recebe(pDados);
    pacote.Conclui();
}

QStringList Arquivos(const QString& pPasta)
{
    return QDir(pPasta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

TEST(Zarv, LayoutToTheByte)
{
    for (const int tamanho : {32, 17, 0, 15, 100000}) {
        const QByteArray dados = Bytes(tamanho);
        const QByteArray zarv = Zarv(dados, true);
        EXPECT_EQ(zarv.size(), 16 * (tamanho / 16 + 1)) << tamanho;
        QByteArray esperado = dados + QByteArray(15 - tamanho % 16, '\0');
        esperado.append(static_cast<char>(tamanho % 16));
        EXPECT_EQ(Openssl(zarv, false), esperado) << tamanho;
        EXPECT_EQ(Zarv(Openssl(esperado, true), false), dados) << tamanho;
    }
    // the key is the installation's, the plan's password does not enter: another key, another file
    EXPECT_NE(Zarv(Bytes(32), true, QByteArray(16, '\1')), Zarv(Bytes(32), true));
    EXPECT_EQ(TFilesUtil::ChaveZarv(), cChaveZero);
}

TEST(Zarv, DamagedFilesAreRefused)
{
    const std::pair<QByteArray, const char*> casos[] = {
        {QByteArray(), "Invalid file format"},
        {QByteArray(33, 'x'), "Invalid file format"}, // truncated
        {QByteArray(15, 'x'), "Invalid file format"},
        // a final block whose count says more than 15 bytes: not a file this system wrote
        {Openssl(QByteArray(31, 'x') + char(200), true), "está corrompido: o último bloco indica 200 bytes"},
    };
    for (const auto& [conteudo, mensagem] : casos) {
        const QString erro = MensagemDe([&] { Zarv(conteudo, false); });
        EXPECT_TRUE(erro.contains(mensagem)) << conteudo.size() << ": " << erro.toStdString();
    }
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

// An archive is unpacked only so far: the installation's ratio to its size, when that is known.
// The free space is the other bound (DiscoCheio).
TEST(FilesUtil, ExpansionIsBoundedByTheRatioToTheArchive)
{
    QTemporaryDir pasta;
    const auto limite = TFilesUtil::LimiteExpansao(1000, "42_abc_13122026083000.zarv", pasta.path());
    EXPECT_EQ(MensagemDe([&] { limite(200 * 1000); }), "(nenhuma exceção)");
    EXPECT_TRUE(MensagemDe([&] { limite(200 * 1000 + 1); }).contains("LimiteExpansaoZip"));
    // a size nobody told bounds nothing but the space
    EXPECT_EQ(MensagemDe([&] { TFilesUtil::LimiteExpansao(0, "42_abc_13122026083000.zarv", pasta.path())(1 << 20); }),
              "(nenhuma exceção)");

    // 20 MB of zeros in some 20 KB: refused before anything is written
    GravaArquivo(pasta.filePath("bomba.zip"), ZipDe("atualizado.bin", QByteArray(20 * 1024 * 1024, '\0'), 9));
    QDir().mkpath(pasta.filePath("destino"));
    const QString erro =
        MensagemDe([&] { TFilesUtil::get().ExtraiPasta(pasta.filePath("bomba.zip"), pasta.filePath("destino")); });
    EXPECT_TRUE(erro.contains("LimiteExpansaoZip")) << erro.toStdString();
    EXPECT_EQ(Arquivos(pasta.filePath("destino")), QStringList{});
}

namespace {
bool SoDoDono(const QString& pCaminho)
{
    return (QFile::permissions(pCaminho) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                           | QFile::WriteOther | QFile::ExeOther))
        == 0;
}

// What pAcao writes to the process's log.
QString EscritoNoLog(const std::function<void()>& pAcao)
{
    Log().Aguarda();
    const qsizetype antes = LeArquivo(Log().NomeLog()).size();
    pAcao();
    Log().Aguarda();
    return LeArquivo(Log().NomeLog()).mid(antes);
}

// A long file loop that a stop request ends, on the files of a folder: the words of its failure.
struct TCasoParada {
    const char* Nome;
    std::function<QString(const QString& pPasta)> Operacao;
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
    const QByteArray fbk = Aleatorios(3 * 1024 * 1024 + 4);
    GravaArquivo(pasta.filePath(cNome), fbk);
    GravaArquivo(pasta.filePath("atualizacao.zip"), ZipDe("atualizado.bin", fbk));
    const QStringList antes = Arquivos(pasta.path());

    const QString mensagem = GetParam().Operacao(pasta.path());
    EXPECT_TRUE(mensagem.contains("Operação interrompida.")) << mensagem.toStdString();
    EXPECT_EQ(Arquivos(pasta.path()), antes);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ParadaDeArquivo,
    ::testing::Values(
        // the stop comes between two pieces of the stream
        TCasoParada{"BackupFileStopped",
                    [](const QString& p) {
                        return MensagemDe([&] {
                            const QByteArray fbk = LeArquivoBytes(p + "/" + cNome);
                            TPacoteFluxo pacote(p + "/42_abc_13122026083000.zarv", cNome, 1, TPacoteFluxo::CifraLegada(cChaveZero));
                            pacote.Recebe(fbk.left(1 << 20));
                            TInterrupcao::Solicita();
                            pacote.Recebe(fbk.mid(1 << 20));
                            pacote.Conclui();
                        });
                    }},
        TCasoParada{"UpdateExtractionStopped",
                    [](const QString& p) {
                        TInterrupcao::Solicita();
                        return MensagemDe([&] { TFilesUtil::get().ExtraiPasta(p + "/atualizacao.zip", p); });
                    }},
        // the division answers 0 and tells the reason in the log
        TCasoParada{"SplitStopped",
                    [](const QString& p) {
                        return EscritoNoLog([&] {
                            TInterrupcao::Solicita();
                            EXPECT_EQ(TFilesUtil::get().SplitFile(p + "/" + cNome, 1 << 20), 0);
                        });
                    }}),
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
    // a link put in the folder's place by whoever shares its parent is refused, and what it
    // names keeps its permissions
    ASSERT_TRUE(QFile::link(raiz.filePath("aberta"), raiz.filePath("plantada")));
    QFile::setPermissions(raiz.filePath("aberta"), QFile::permissions(raiz.filePath("aberta")) | QFile::ReadOther);
    EXPECT_FALSE(TFilesUtil::CriaPastaPrivada(raiz.filePath("plantada")));
    EXPECT_TRUE(QFile::permissions(raiz.filePath("aberta")) & QFile::ReadOther);

    const QString fbk = pasta + "/" + cNome;
    GravaArquivo(fbk, Bytes(40000));
    QFile::setPermissions(fbk, QFile::permissions(fbk) | QFile::ReadOther);
    Empacota(pasta + "/42_abc_13122026083000.zip", LeArquivoBytes(fbk), QByteArray());
    Empacota(pasta + "/42_abc_13122026083000.zarv", LeArquivoBytes(fbk), cChaveZero);
    ASSERT_EQ(TFilesUtil::get().SplitFile(fbk, 16000), 3);
    for (const QString& arquivo : {pasta + "/42_abc_13122026083000.zip", pasta + "/42_abc_13122026083000.zarv",
                                   pasta + "/BACKUP_42_abc_13122026083000.001"})
        EXPECT_TRUE(SoDoDono(arquivo)) << arquivo.toStdString();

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
    const QByteArray grande = Aleatorios(2 * 1024 * 1024);
    for (const QByteArray& chave : {QByteArray(), cChaveZero}) {
        const QString erro = MensagemDe([&] { Empacota(vDisco.filePath("42_abc_13122026083000.zarv"), grande, chave); });
        EXPECT_TRUE(erro.contains(semEspaco)) << erro.toStdString();
        EXPECT_FALSE(erro.contains("Unknown error"));
        EXPECT_EQ(Arquivos(vDisco.path()), QStringList{});
    }
    // an update's archive is not unpacked past the free space
    GravaArquivo(vFora.filePath("atualizacao.zip"), ZipDe("atualizado.bin", grande));
    const QString extracao = MensagemDe([&] { TFilesUtil::get().ExtraiPasta(vFora.filePath("atualizacao.zip"), vDisco.path()); });
    EXPECT_TRUE(extracao.contains("Não há espaço em")) << extracao.toStdString();
    EXPECT_EQ(Arquivos(vDisco.path()), QStringList{});
}

// The settings file lies in a folder the group shares: a value set there keeps the file's other
// values, and a link put in its place is replaced, neither read nor written through.
TEST(FilesUtil, IniValuesAreSetWithoutGoingThroughALink)
{
    QTemporaryDir pasta;
    const QString ini = pasta.filePath("VelmorSalvex.ini");
    GravaArquivo(ini, "[SISTEMA]\nPRIMEIROACESSO=N\n");
    TFilesUtil::GravaValoresIni(ini, {{"SISTEMA/VERSAO", "v.1"}});
    QSettings lida(ini, QSettings::IniFormat);
    EXPECT_EQ(lida.value("SISTEMA/PRIMEIROACESSO").toString(), "N");
    EXPECT_EQ(lida.value("SISTEMA/VERSAO").toString(), "v.1");

    const QString alheio = pasta.filePath("alheio");
    GravaArquivo(alheio, "[SEGREDO]\nSENHA=x\n");
    QFile::remove(ini);
    ASSERT_TRUE(QFile::link(alheio, ini));
    TFilesUtil::GravaValoresIni(ini, {{"SISTEMA/VERSAO", "v.2"}});
    EXPECT_EQ(LeArquivo(alheio), "[SEGREDO]\nSENHA=x\n");
    EXPECT_FALSE(QFileInfo(ini).isSymLink());
    EXPECT_FALSE(LeArquivo(ini).contains("SENHA"));
    EXPECT_TRUE(LeArquivo(ini).contains("VERSAO=v.2"));
}
