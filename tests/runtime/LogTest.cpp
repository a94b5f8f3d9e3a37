/*
 * Exercises TLogArquivo through the text files it leaves on disk. The fixture gives each of its
 * tests a temporary folder and a clock moved by hand, so file names and timestamps are known
 * beforehand. Those tests log messages, call Aguarda to let them reach the file, and then look at
 * the file's lines, permissions or absence. The last test leaves the fixture aside and runs two
 * writer processes on one folder, to check that their lines mix without breaking.
 */
#include "TestSupport.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Versao.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <functional>
#include <unistd.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

namespace {
using Sistema = std::chrono::system_clock;

// Turns local calendar fields into a time point. tm counts years from 1900 and months from 0, so
// December 2026 is stored as 126 and 11.
Sistema::time_point Momento(int pAno, int pMes, int pDia, int pHora, int pMinuto, int pSegundo)
{
    std::tm tm{};
    tm.tm_year = pAno - 1900;
    tm.tm_mon = pMes - 1;
    tm.tm_mday = pDia;
    tm.tm_hour = pHora;
    tm.tm_min = pMinuto;
    tm.tm_sec = pSegundo;
    // A negative flag leaves it to mktime to find out whether daylight saving applies on that
    // date.
    tm.tm_isdst = -1;
    return Sistema::from_time_t(std::mktime(&tm));
}

// Empty types: only their names matter, since the log prints the class of the object it is given.
struct TConexao {};
// At 45 letters the name overflows the 32-character class column, which must then grow rather than
// cut it.
struct TUmNomeDeClasseComMaisDeTrintaEDoisCaracteres {};

// date, version, writer thread, level word, class column, text
const QRegularExpression cLinha(QStringLiteral(
    R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (\S+) ([0-9A-F]{8}) (DEBUG |INFO  |ALERTA|ERRO  ) : \[(.*?)\] (.*)$)"));

class LogTest : public ::testing::Test {
protected:
    QTemporaryDir vPasta;
    // Atomic, so a test can move the time while another thread is calling the clock.
    std::atomic<Sistema::time_point> vAgora{Momento(2026, 12, 12, 8, 15, 2)};
    // The clock reads vAgora at each call, so a log already built sees later changes. It holds
    // this, so a log must not outlive the fixture.
    TLogArquivo::TRelogio Relogio() { return [this] { return vAgora.load(); }; }
};
} // namespace

TEST_F(LogTest, LinesFollowTheLayout)
{
    TConexao conexao;
    TUmNomeDeClasseComMaisDeTrintaEDoisCaracteres longa;
    {
        TLogArquivo log(vPasta.path() + "/log", "VelmorSalvex", Relogio());
        log.Debug(&conexao, "CarregaParametros");
        log.Info(nullptr, "sem objeto");
        log.Alerta(&longa, "classe longa");
        // The three kinds of line break are mixed here. The final CR LF must not produce an empty
        // fifth line.
        log.Erro(nullptr, "primeira\rsegunda\nterceira\r\nquarta\r\n");
        log.ErroExcecao(&conexao, Exception("falhou"));
        log.Aguarda();
        EXPECT_EQ(log.NomeLog(), vPasta.path() + "/log/LogVelmorSalvex20261212.txt");
    }
    // Read after the block has ended, because destroying the log is what adds the closing line
    // expected at index 8.
    const QStringList linhas = LinhasLog(vPasta.path() + "/log/LogVelmorSalvex20261212.txt");
    // Debug, Info and Alerta give three lines, Erro gives four, ErroExcecao one and the closing
    // line one: 3 + 4 + 1 + 1 = 9.
    ASSERT_EQ(linhas.size(), 9);
    EXPECT_TRUE(linhas[0].startsWith("2026-12-12 08:15:02 " + VersaoSistema() + " ")) << linhas[0].toStdString();
    // Short class names are padded to 32 characters, so TConexao gets 24 blanks. A null object
    // gives a bare asterisk without padding.
    EXPECT_TRUE(linhas[0].endsWith(" DEBUG  : [TConexao                        ] CarregaParametros"))
        << linhas[0].toStdString();
    EXPECT_TRUE(linhas[1].endsWith(" INFO   : [*] sem objeto"));
    EXPECT_TRUE(linhas[2].endsWith(" ALERTA : [TUmNomeDeClasseComMaisDeTrintaEDoisCaracteres] classe longa"));
    // every break of a message, CR, LF or both, continues it on an indented line without prefix;
    // no bare CR is left to hide the rest of a line in a terminal
    EXPECT_TRUE(linhas[3].endsWith(" ERRO   : [*] primeira"));
    EXPECT_EQ(linhas.mid(4, 3), (QStringList{"    segunda", "    terceira", "    quarta"}));
    EXPECT_TRUE(linhas[7].endsWith(" ERRO   : [TConexao                        ] Exceção Exception: falhou"));
    EXPECT_TRUE(linhas[8].endsWith(" INFO   : [TLogArquivo                     ] **** Log finalizado ****"));
    for (const QString& linha : linhas)
        EXPECT_FALSE(linha.contains('\r') || linha.contains('\n')) << linha.toStdString();

    const auto primeira = cLinha.match(linhas[0]);
    ASSERT_TRUE(primeira.hasMatch());
    // The writer's eight digits are hexadecimal, hence base 16; all zeros would identify nobody.
    EXPECT_NE(primeira.captured(2).toUInt(nullptr, 16), 0u);
}

TEST_F(LogTest, FirstLineAfterMidnightStartsTheNextDaysFile)
{
    TLogArquivo log(vPasta.path(), "VelmorSalvex", Relogio());
    vAgora = Momento(2026, 12, 12, 23, 59, 59);
    log.Info(nullptr, "antes");
    // Draining before the clock moves settles which day the first message belongs to, whether its
    // time is taken on the call or on the write.
    log.Aguarda();
    vAgora = Momento(2026, 12, 13, 0, 0, 1);
    log.Info(nullptr, "depois");
    log.Aguarda();

    const QStringList ontem = LinhasLog(vPasta.path() + "/LogVelmorSalvex20261212.txt");
    const QStringList hoje = LinhasLog(vPasta.path() + "/LogVelmorSalvex20261213.txt");
    // One line per file: the log is still alive, so no closing line has been added yet.
    ASSERT_EQ(ontem.size(), 1);
    EXPECT_TRUE(ontem[0].startsWith("2026-12-12 23:59:59 ") && ontem[0].endsWith("antes"));
    ASSERT_EQ(hoje.size(), 1);
    EXPECT_TRUE(hoje[0].startsWith("2026-12-13 00:00:01 ") && hoje[0].endsWith("depois"));
}

// The operators of an installation and its service append to the same day's files.
TEST_F(LogTest, ANewFileIsWritableByTheGroupWhenTheUmaskLetsIt)
{
    // The umask belongs to the whole process. 0007 removes only the bits of others: a file
    // requested with 0666 comes out as 0660.
    const mode_t antes = ::umask(0007);
    TLogArquivo log(vPasta.path(), "VelmorSalvex", Relogio());
    log.Info(nullptr, "compartilhada");
    // The umask counts when the file is created, so the message must be written before the old
    // mask returns.
    log.Aguarda();
    ::umask(antes);
    const QFile::Permissions permissoes = QFile::permissions(log.NomeLog());
    EXPECT_TRUE(permissoes & QFile::WriteGroup);
    EXPECT_FALSE(permissoes & (QFile::ReadOther | QFile::WriteOther));
}


// Others can rename entries in a shared log folder: a link (or a pipe, or a second name of
// another file) put where the day's file or the folder should be is never written through.
TEST_F(LogTest, ALinkOrPipePlantedInTheSharedFolderIsNotWrittenThrough)
{
    const QString alvo = vPasta.filePath("alvo");
    GravaArquivo(alvo, "intacto\n");
    const QString pasta = vPasta.filePath("log");
    ASSERT_TRUE(QDir().mkpath(pasta));
    // One log serves all the cases, so it meets each planted entry after it has been built.
    TLogArquivo log(pasta, "VelmorSalvex", Relogio());
    const QString dia = log.NomeLog();
    struct Caso {
        const char* Nome;
        std::function<void()> Planta;
    } const casos[] = {
        {"the day's file a link", [&] { ASSERT_TRUE(QFile::link(alvo, dia)); }},
        {"the day's file a second name", [&] { ASSERT_EQ(::link(alvo.toUtf8().constData(), dia.toUtf8().constData()), 0); }},
        {"the folder a link", [&] {
             // The link leads to the parent folder, so writing through it would create the day's
             // file beside the target. The last check of the loop looks for that.
             ASSERT_TRUE(QDir(pasta).removeRecursively());
             ASSERT_TRUE(QFile::link(vPasta.path(), pasta));
         }},
        {"the day's file a pipe", [&] { ASSERT_EQ(::mkfifo(dia.toUtf8().constData(), 0600), 0); }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        // This removes the link left by the folder case, and must come first: removeRecursively on
        // a link would empty the folder it leads to, target included. On a real folder it just
        // fails.
        QFile::remove(pasta);
        QDir(pasta).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(pasta));
        caso.Planta();
        log.Info(nullptr, "não passa");
        // An ordinary open of a pipe for writing waits for a reader, and there is none, so
        // returning from here is part of the pipe case.
        log.Aguarda();
        EXPECT_EQ(LeArquivo(alvo), "intacto\n");
        EXPECT_FALSE(QFile::exists(vPasta.filePath(QFileInfo(dia).fileName())));
    }
}
TEST_F(LogTest, InactiveLogOrMissingFolderWritesNothingAndNeverRaises)
{
    TLogArquivo log(vPasta.path() + "/log", "VelmorSalvex", Relogio());
    log.setLogAtivo(false);
    log.Info(nullptr, "ignorada");
    log.Aguarda();
    EXPECT_FALSE(QFile::exists(log.NomeLog()));

    log.setLogAtivo(true);
    // With the folder gone the message is lost: logging neither raises nor brings the file back.
    ASSERT_TRUE(QDir(vPasta.path() + "/log").removeRecursively());
    EXPECT_NO_THROW(log.Info(nullptr, "perdida"));
    log.Aguarda();
    EXPECT_FALSE(QFile::exists(log.NomeLog()));
}

TEST(LogProcessos, TwoWritersShareAFileWithoutTornLinesAndDrainBeforeExit)
{
    QTemporaryDir pasta;
    constexpr int cLinhas = 1500;
    QProcess a, b;
    a.start(VELMOR_LOG_WRITER, {pasta.path(), "Compartilhado", QString::number(cLinhas), "A"});
    b.start(VELMOR_LOG_WRITER, {pasta.path(), "Compartilhado", QString::number(cLinhas), "B"});
    ASSERT_TRUE(a.waitForFinished(60000) && b.waitForFinished(60000));
    ASSERT_EQ(a.exitCode(), 0);
    ASSERT_EQ(b.exitCode(), 0);

    const QStringList arquivos = QDir(pasta.path()).entryList({"LogCompartilhado*.txt"});
    ASSERT_EQ(arquivos.size(), 1);
    const QStringList linhas = LinhasLog(pasta.path() + "/" + arquivos[0]);
    // 1500 lines from each writer plus one closing line each, 3002 in all.
    ASSERT_EQ(linhas.size(), 2 * cLinhas + 2);
    // Each ç takes two bytes in UTF-8, so the filler is 600 bytes long and a torn write could even
    // split a character.
    const QString recheio(300, QChar(u'ç'));
    int proximo[2] = {0, 0};
    int finais = 0;
    for (const QString& linha : linhas) {
        const auto partes = cLinha.match(linha);
        ASSERT_TRUE(partes.hasMatch()) << linha.toStdString();
        const QString texto = partes.captured(5);
        // One writer may finish while the other is still logging, so closing lines are counted
        // wherever they appear.
        if (texto == "**** Log finalizado ****") {
            ++finais;
            continue;
        }
        // A message is the writer's letter, its running number, the filler and an end mark, none
        // containing a blank.
        const QStringList campos = texto.split(' ');
        ASSERT_EQ(campos.size(), 4) << linha.toStdString();
        EXPECT_EQ(campos[2], recheio);
        EXPECT_EQ(campos[3], "fim");
        // each writer's lines arrive whole and in order
        const int quem = campos[0] == "A" ? 0 : 1;
        // Each writer has its own counter, so A 0, B 0, A 1 passes, while a lost, repeated or
        // swapped line breaks the sequence.
        EXPECT_EQ(campos[1].toInt(), proximo[quem]++);
    }
    EXPECT_EQ(proximo[0], cLinhas);
    EXPECT_EQ(proximo[1], cLinhas);
    EXPECT_EQ(finais, 2);
}
