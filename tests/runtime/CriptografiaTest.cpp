/*
 * Holds the two text codings of TCriptografia to their rules: the scrambler, with its alphanumeric
 * output, and the fixed-width decimal form. Round trips show that decoding undoes encoding, while
 * the hand-worked strings catch an error made alike in both directions. The tests share one
 * default-built instance, except that the settings test builds a second one from registry values
 * and deletes them at its end. The last test covers the check that refuses unsupported text before
 * it is scrambled.
 */
#include "TestSupport.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.WindowsRegistry.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
const TCriptografia& C()
{
    // Built at the first call and then shared, so registry values written later by a test do not
    // change it.
    static const TCriptografia criptografia;
    return criptografia;
}
} // namespace

TEST(Criptografia, EveryTextOfLatin1RoundTrips)
{
    QString todos;
    // Starts at 1 because U+0000 is refused as input. The 16-bit counter can reach 0x100 and end
    // the loop.
    for (char16_t c = 1; c <= 0xFF; ++c) {
        const QString um(QChar{c});
        ASSERT_EQ(C().decriptaString(C().encriptaString(um, 1)), um) << int(c);
        // Three characters with size 7 also exercise the padding, which must vanish on the way
        // back.
        ASSERT_EQ(C().decriptaString(C().encriptaString(um + "x" + um, 7)), um + "x" + um) << int(c);
        todos += QChar{c};
    }
    // every character at every place of the state sequence
    for (int inicio = 0; inicio < 0xFF; inicio += 17) {
        // Rotates the 255 characters without losing one: with inicio 17 the text starts at U+0012
        // and ends at U+0011.
        const QString texto = todos.mid(inicio) + todos.left(inicio);
        const QString cifrado = C().encriptaString(texto, texto.size());
        EXPECT_TRUE(QRegularExpression("^[0-9A-Z]*$").match(cifrado).hasMatch());
        EXPECT_EQ(C().decriptaString(cifrado), texto);
    }
}

TEST(Criptografia, ScramblerEdgeCases)
{
    EXPECT_EQ(C().encriptaString("", 0), "");
    EXPECT_EQ(C().decriptaString(""), "");

    const QString abc5 = C().encriptaString("abc", 5);
    // Each position takes two output characters, so the padded length of 5 gives 10.
    EXPECT_EQ(abc5.size(), 10);
    EXPECT_EQ(C().decriptaString(abc5), "abc");
    EXPECT_EQ(C().encriptaString("abcdef", 2).size(), 12); // never cut

    EXPECT_EQ(C().encriptaString("senha123", 8), C().encriptaString("senha123", 8));
    // The texts differ from the sixth character on. The five pairs for "senha" therefore agree,
    // and the sixth pair, at offset 10, is the first to differ.
    EXPECT_EQ(C().encriptaString("senhaXYZ", 8).left(10), C().encriptaString("senha123", 8).left(10));
    EXPECT_NE(C().encriptaString("senhaXYZ", 8).mid(10, 2), C().encriptaString("senha123", 8).mid(10, 2));

    const QString cifrado = C().encriptaString("masterkey", 9);
    // Nine characters give 18; with the last one cut off, the ninth pair is incomplete and only
    // eight characters return.
    EXPECT_EQ(C().decriptaString(cifrado.left(cifrado.size() - 1)), "masterke");
    EXPECT_NO_THROW(C().decriptaString(cifrado.toLower() + "!")); // never fails

    // above U+00FF: the low byte is scrambled, the full code enters the state
    const QString largo = QString("a") + QChar(u'\u0141') + "bc";
    // U+0141 comes back as its low byte, 0x41. Decoding then continues from a different state than
    // encoding did, so "bc" is lost as well.
    const QString volta = C().decriptaString(C().encriptaString(largo, largo.size()));
    EXPECT_EQ(volta.left(1), "a");
    EXPECT_EQ(volta.at(1), QChar(0x41));
    EXPECT_NE(volta.mid(2), "bc");
}

TEST(Criptografia, DecimalCodeForm)
{
    // Three decimal digits per character, last character first: five padding blanks (032), then c
    // (099), b (098) and a (097).
    EXPECT_EQ(C().EncriptaASCII("abc", 8), "032032032032032099098097");
    // Unlike the scrambler, this form cuts: only "abcdefgh" is kept, from h (104) back to a (097).
    EXPECT_EQ(C().EncriptaASCII("abcdefghijkl", 8), "104103102101100099098097");
    // The padding blanks stay in the decoded text; trimming is left to the caller.
    EXPECT_EQ(C().DecriptaASCII("032032032032032099098097", 8), "abc     ");
    EXPECT_EQ(C().DecriptaASCII(C().EncriptaASCII("çãoé", 8), 8), "çãoé    ");
    EXPECT_THROW(C().DecriptaASCII("0320320", 8), EConvertError);
}

TEST(Criptografia, KeyAndConstantsAreInstallationSettings)
{
    // With nothing stored in the registry, these defaults apply.
    const TParametrosCriptografia padrao = TCriptografia::ParametrosInstalacao();
    EXPECT_EQ(padrao.Chave, "QUMBRO");
    EXPECT_EQ(padrao.M, 19u);
    EXPECT_EQ(padrao.K, 31u);
    EXPECT_EQ(padrao.N, 65521u);

    const auto& registro = TWindowsRegistryUtil::get();
    registro.WriteString("Velmor Salvex\\Parametros", "CriptografiaChave", "OUTRA");
    registro.WriteString("Velmor Salvex\\Parametros", "CriptografiaM", "7");
    const TCriptografia outra(TCriptografia::ParametrosInstalacao());
    EXPECT_NE(outra.encriptaString("masterkey", 9), C().encriptaString("masterkey", 9));
    EXPECT_EQ(outra.decriptaString(outra.encriptaString("masterkey", 9)), "masterkey");

    // 22 is one past the highest M accepted. The message must name the setting, so that an
    // installer knows which value to correct.
    registro.WriteString("Velmor Salvex\\Parametros", "CriptografiaM", "22");
    try {
        TCriptografia::ParametrosInstalacao();
        ADD_FAILURE() << "M above 21 accepted";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("CriptografiaM")) << e.what();
    }
    // The registry outlives this test; a key left behind would change the parameters that later
    // readers get.
    registro.DeleteKey("Velmor Salvex\\Parametros");

    TParametrosCriptografia invalidos;
    // The constructor checks its parameters too, not just the reading of the settings.
    invalidos.N = 70000;
    EXPECT_THROW(TCriptografia{invalidos}, Exception);
}

// Stored forms worked out by hand from the scrambling rules, key "QUMBRO", M 19, K 31,
// N 65521; a mistake made alike in both directions still round-trips but misses these.
struct TFormaConhecida {
    const char* Nome;
    QString Valor;
    // Minimum length in characters, not in output digits: "abc" with 5 gives ten digits that start
    // with the six of the unpadded form.
    int Tamanho;
    QString Esperado;
};
// a case prints as its name in the test listings
void PrintTo(const TFormaConhecida& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }

class FormaGuardada : public ::testing::TestWithParam<TFormaConhecida> {};

TEST_P(FormaGuardada, MatchesTheHandWorkedForm)
{
    const auto& caso = GetParam();
    EXPECT_EQ(C().encriptaString(caso.Valor, caso.Tamanho), caso.Esperado);
    EXPECT_EQ(C().decriptaString(caso.Esperado), caso.Valor);
}

INSTANTIATE_TEST_SUITE_P(Criptografia, FormaGuardada,
                         ::testing::Values(TFormaConhecida{"abc", "abc", 3, "16B9C8"},
                                           TFormaConhecida{"abcPadded", "abc", 5, "16B9C8NCEM"},
                                           TFormaConhecida{"masterkey", "masterkey", 9, "D6S169153MJQRVU8KG"},
                                           TFormaConhecida{"SYSDBA", "SYSDBA", 6, "35216FRKVJQD"},
                                           TFormaConhecida{"latin1", QString::fromUtf8("Ção ÿ"), 5, "7CMNOP4CIB"}),
                         [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

TEST(Criptografia, TextsThatCannotBeScrambledAreRefusedNamingTheField)
{
    EXPECT_TRUE(TCriptografia::TextoAceito(QString::fromUtf8("sé ÿ~")));
    EXPECT_NO_THROW(TCriptografia::ExigeTextoAceito("A senha", QString::fromUtf8("çãõ")));
    // Each pair holds a text and the character its message must quote. In the first, é passes and
    // € is the first one refused; the emoji takes two UTF-16 units and must be quoted whole.
    const std::pair<QString, QString> recusados[] = {
        {QString::fromUtf8("sé€日x"), QString::fromUtf8("€")},
        {QString::fromUtf8("a😀"), QString::fromUtf8("😀")},
        {QString("a") + QChar(0) + "b", QString(QChar(0))},
    };
    for (const auto& [valor, caractere] : recusados) {
        EXPECT_FALSE(TCriptografia::TextoAceito(valor));
        const QString mensagem = MensagemDe([&] { TCriptografia::ExigeTextoAceito("A senha da nuvem", valor); });
        EXPECT_TRUE(mensagem.startsWith("A senha da nuvem aceita somente")) << mensagem.toStdString();
        EXPECT_TRUE(mensagem.contains("\"" + caractere + "\"")) << mensagem.toStdString();
    }
}
