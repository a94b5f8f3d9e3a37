/*
 * Pins down what the TFuncoes helpers answer for fixed input: padded and cut texts, version labels
 * turned into numbers, rounding, size texts, file reading and process counts. The text helpers run
 * from a table, where each row names an operation, Aplica turns the name into a call and the loop
 * compares the answer with the row's last column. The other checks call the shared instance
 * directly through F(). Size texts are expected with a decimal comma, and the application folder
 * is compared with the VELMORSALVEX_HOME environment variable.
 */
#include "TestSupport.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Funcoes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
TFuncoes& F() { return TFuncoes::get(); }

struct TCasoTexto {
    const char* Operacao;
    QString Entrada;
    // Its meaning changes with the operation: a width for the padding rows, a day number for
    // retornaDescricaoDiaSemana, a count of characters for Descripta. Operations that take only a
    // text ignore it, and their rows hold 0.
    int Tamanho;
    QString Esperado;
};

QString Aplica(const TCasoTexto& pCaso)
{
    // As a QString, so that == below compares the text and not two pointers.
    const QString op = pCaso.Operacao;
    if (op == "PadR") return F().PadR(pCaso.Entrada, pCaso.Tamanho);
    if (op == "PadL") return F().PadL(pCaso.Entrada, pCaso.Tamanho);
    if (op == "PadC") return F().PadC(pCaso.Entrada, pCaso.Tamanho);
    if (op == "StrZero") return F().StrZero(pCaso.Entrada, pCaso.Tamanho);
    if (op == "RetornaEspaco") return F().RetornaEspaco(pCaso.Tamanho);
    if (op == "SoNumero") return F().SoNumero(pCaso.Entrada);
    if (op == "ExtractFileNameFromURL") return F().ExtractFileNameFromURL(pCaso.Entrada);
    if (op == "ReduzTamanhoPatchFile") return F().ReduzTamanhoPatchFile(pCaso.Entrada, pCaso.Tamanho);
    if (op == "retornaDescricaoDiaSemana") return F().retornaDescricaoDiaSemana(pCaso.Tamanho);
    if (op == "Descripta") return F().Descripta(pCaso.Entrada, pCaso.Tamanho);
    // No row expects "?", so a mistyped operation name fails its row.
    return "?";
}

} // namespace

TEST(Funcoes, TextHelpers)
{
    // Three rows traced: PadC of "ab" to 5 has three spaces to share, and the odd one goes to the
    // left. StrZero of "12345" to 3 keeps the right end, "345". Descripta reads groups of three
    // digits as character codes, the last group first: 097, 098, 099 and five times 032 give "abc"
    // and five spaces.
    const TCasoTexto casos[] = {
        {"PadR", "  ab  ", 4, "ab  "},
        {"PadR", "abcdef", 3, "abc"},
        {"PadR", " abcdef", 3, "ab "},          // cut first, then trimmed
        {"PadL", "abcdef", 3, "def"},
        {"PadL", "ab", 4, "  ab"},
        {"PadC", "ab", 6, "  ab  "},
        {"PadC", "ab", 5, "  ab "},
        {"PadC", "abcdef", 3, "abc"},
        {"StrZero", "12345", 3, "345"},
        {"StrZero", " 7 ", 3, "007"},
        {"RetornaEspaco", "", 3, "   "},
        {"RetornaEspaco", "", -1, ""},
        {"SoNumero", "a1-2.3b", 0, "123"},
        {"ExtractFileNameFromURL", "https://host:8080/pasta/arquivo.zip", 0, "arquivo.zip"},
        {"ExtractFileNameFromURL", "ftp:arquivo", 0, "arquivo"},
        {"ReduzTamanhoPatchFile", "/a/b/c.txt", 7, "/a/b/c.txt"},
        {"ReduzTamanhoPatchFile", "/pasta/comprida/demais/arquivo.txt", 24, "/pasta/comp…/arquivo.txt"},
        {"ReduzTamanhoPatchFile", "/pasta/comprida/demais/um_nome_bem_grande.txt", 5,
         "…/um_nome_bem_grande.txt"},  // the file name is never cut
        {"retornaDescricaoDiaSemana", "", 0, "Domingo"},
        {"retornaDescricaoDiaSemana", "", 2, "Terça"},
        {"retornaDescricaoDiaSemana", "", 6, "Sábado"},
        {"retornaDescricaoDiaSemana", "", 7, "Indefinido"},
        {"Descripta", "032032032032032099098097", 8, "abc     "},
        {"Descripta", "104103102101100099098097", 8, "abcdefgh"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(Aplica(caso), caso.Esperado) << caso.Operacao << " " << caso.Entrada.toStdString();

    // An empty text passes as a number, and a sign does not: callers that need a value must test
    // for emptiness themselves.
    EXPECT_TRUE(F().isNumero(""));
    EXPECT_TRUE(F().isNumero("0123"));
    EXPECT_FALSE(F().isNumero("12a"));
    EXPECT_FALSE(F().isNumero("-1"));
    EXPECT_EQ(F().CharToInt('7'), 7);
    EXPECT_EQ(F().IntToChar(4), QChar('4'));
    EXPECT_EQ(TFuncoes::IIF(true, 1, 2), 1);
    // Split in threes this is 032, 03x, 032, and the middle group is no number. The next call asks
    // for two characters, six digits, and gives only four.
    EXPECT_THROW(F().Descripta("03203x032", 3), EConvertError);
    EXPECT_THROW(F().Descripta("0320", 2), EConvertError);
}

TEST(Funcoes, VersaoEmNumeroFollowsItsAlgorithm)
{
    // The rows show the rule: digits are kept in order, the letters a, b, c and f count as 1, 2, 3
    // and 6, while g, i, v and x drop out, and nothing inside the parentheses counts. So
    // "v.29.07vi0(RL)" leaves 2, 9, 0, 7, 0.
    const std::pair<QString, qint64> casos[] = {
        {"", 0},
        {"   ", 0},
        {"v.29.07vi0(RL)", 29070},
        {"1.2.3", 123},
        {"1.2.3.4.5.6", 1234560},      // six digits get a trailing 0
        {"1.2.3.4.5.6.7.8.9", 1234567}, // stops at seven
        {"abc", 123},
        {"g.f", 6},
        {"vix(12)", 0},
    };
    for (const auto& [rotulo, numero] : casos)
        EXPECT_EQ(F().VersaoEmNumero(rotulo), numero) << rotulo.toStdString();

    // Our labels keep fixed-width digits, so their numbers order like the versions.
    const QStringList ordenados = {"v.01.00.000(RL)", "v.01.00.001(RL)", "v.01.00.010(RL)", "v.01.01.000(RL)",
                                   "v.02.00.000(RL)", "v.10.00.000(RL)"};
    // Neighbours are compared strictly, so two versions with the same number fail too. For
    // example, v.01.00.010 gives 100010 and v.01.01.000 gives 101000.
    for (qsizetype i = 1; i < ordenados.size(); ++i)
        EXPECT_LT(F().VersaoEmNumero(ordenados[i - 1]), F().VersaoEmNumero(ordenados[i])) << i;
}

TEST(Funcoes, RoundAndSizeTexts)
{
    EXPECT_DOUBLE_EQ(F().Round(0, 2.5), 3);
    EXPECT_DOUBLE_EQ(F().Round(0, -2.5), -3);
    // The double nearest to 1.005 lies slightly below it, so multiplying by 100 and rounding
    // plainly would give 1.00.
    EXPECT_DOUBLE_EQ(F().Round(2, 1.005), 1.01);
    EXPECT_DOUBLE_EQ(F().Round(1, 0.04), 0);

    // The flag chooses the step between units: true for 1000, false for 1024.
    EXPECT_EQ(F().TamanhoArquivoFromBytesToString(true, 0), "Nenhum");
    EXPECT_EQ(F().TamanhoArquivoFromBytesToString(true, 1000), "1,00 KB");
    // The unit is chosen before the rounding: 999999 is still below a million, so its 999.999 KB
    // prints as 1000,00 KB and not as 1,00 MB.
    EXPECT_EQ(F().TamanhoArquivoFromBytesToString(true, 999999), "1000,00 KB");
    EXPECT_EQ(F().TamanhoArquivoFromBytesToString(true, 1000000), "1,00 MB");
    EXPECT_EQ(F().TamanhoArquivoFromBytesToString(true, 2500000000LL), "2,50 GB");
    EXPECT_EQ(F().TamanhoArquivoFromBytesToString(false, 1024), "1,00 KB");
    EXPECT_EQ(F().TamanhoArquivoFromBytesToString(false, 1048576), "1,00 MB");
    EXPECT_EQ(F().TamanhoArquivoFromBytesToString(false, 1073741824LL), "1,00 GB");
    EXPECT_EQ(F().TamanhoArquivoFromBytesToString(false, 6LL * 1073741824LL), "6,00 GB");
    EXPECT_EQ(F().TamanhoArquivoFromKilobytesToString(true, 0), "Nenhum");
    EXPECT_EQ(F().TamanhoArquivoFromKilobytesToString(true, 999), "999,00 KB");
    EXPECT_EQ(F().TamanhoArquivoFromKilobytesToString(true, 1000), "1,00 MB");
    EXPECT_EQ(F().TamanhoArquivoFromKilobytesToString(true, 1000000), "1,00 GB");
    EXPECT_EQ(F().TamanhoArquivoFromKilobytesToString(false, 1024), "1,00 MB");
    EXPECT_EQ(F().TamanhoArquivoFromKilobytesToString(false, 1048576), "1,00 GB");
    EXPECT_EQ(F().TamanhoArquivoFromMegabytesToString(true, 999), "999,00 MB");
    EXPECT_EQ(F().TamanhoArquivoFromMegabytesToString(true, 1500), "1,50 GB");
    EXPECT_EQ(F().TamanhoArquivoFromMegabytesToString(false, 1024), "1,00 GB");
    EXPECT_EQ(F().TamanhoArquivoFromMegabytesToString(false, 0), "Nenhum");
}

TEST(Funcoes, FileSizeAndLastLines)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.path() + "/saida.txt";
    // A missing file is size 0 and an empty text, not an exception, unlike the folder at the end
    // of this test.
    EXPECT_EQ(F().TamanhoArquivo(arquivo), 0);
    EXPECT_EQ(F().RetornaUltimasLinhasArquivo(arquivo, 5), "");

    GravaArquivo(arquivo, "um\n  dois  \ntres\nquatro\n");
    // 3 + 9 + 5 + 7 bytes, line ends and the spaces around "dois" included.
    EXPECT_EQ(F().TamanhoArquivo(arquivo), 24);
    EXPECT_EQ(F().RetornaUltimasLinhasArquivo(arquivo, 2), "tres | quatro | ");
    EXPECT_EQ(F().RetornaUltimasLinhasArquivo(arquivo, 10), "um | dois | tres | quatro | ");
    // A negative count means the whole file, as does a count above its number of lines.
    EXPECT_EQ(F().RetornaUltimasLinhasArquivo(arquivo, -1), "um | dois | tres | quatro | ");

    try {
        F().TamanhoArquivo(pasta.path());
        // Reached only when nothing was thrown; without it the test would pass in that case.
        ADD_FAILURE() << "a folder has no file size";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Falha ao capturar tamanho do arquivo: ")) << e.what();
    }
}

TEST(Funcoes, ApplicationFolderAndProcessCount)
{
    EXPECT_EQ(F().RetornaCaminhoAplicacaoAtual(), QDir(qEnvironmentVariable("VELMORSALVEX_HOME")).absolutePath() + "/");
    // The test's own program is the one process sure to be running. The counts are lower bounds
    // because other copies of it may run at the same time.
    const QString proprio = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // the calling process counts too, and names compare in upper case
    EXPECT_GE(F().QuantidaProcessoRodando(proprio), 1);
    EXPECT_GE(F().QuantidaProcessoRodando(proprio.toUpper()), 1);
    EXPECT_EQ(F().QuantidaProcessoRodando("nenhum-processo-assim"), 0);
}
