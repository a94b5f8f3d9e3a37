/*
 * Runs a table of texts through TValidador::ValidaEmail and compares each answer with the one its
 * row expects. Every row becomes a test of its own, so one failure does not hide the others.
 */
#include "runtime/Util.Validador.h"

#include <gtest/gtest.h>

namespace {
// One row of the table. Nome ends the test's name, so it must be unique and made of letters and
// digits only.
struct TCasoEmail {
    const char* Nome;
    const char* Email;
    bool Valido;
};

class ValidaEmail : public ::testing::TestWithParam<TCasoEmail> {};
} // namespace

TEST_P(ValidaEmail, TheWholeTextMustBeOneAddress)
{
    // The rows hold UTF-8 bytes, so they are decoded before the check; the accented row depends on
    // it.
    EXPECT_EQ(TValidador::get().ValidaEmail(QString::fromUtf8(GetParam().Email)), GetParam().Valido) << GetParam().Email;
}

// Several rows come in pairs around a limit: a top label of one letter fails and one of two
// passes; 255 in an address literal passes and 256 fails. Display names are accepted with or
// without quotes, but only with a closed angle bracket. Inside quotes a blank or a tab is allowed
// and a line break is not, even after a backslash. A new row needs only a new name, its text and
// the expected answer.
INSTANTIATE_TEST_SUITE_P(
    Enderecos, ValidaEmail,
    ::testing::Values(TCasoEmail{"Plain", "suporte@loja.com.br", true}, TCasoEmail{"Empty", "", false},
                      TCasoEmail{"TopLabelOfOneLetter", "a@loja.c", false}, TCasoEmail{"TopLabelOfTwo", "a@loja.co", true},
                      TCasoEmail{"NoDomainDot", "a@localhost", false}, TCasoEmail{"NoAt", "loja.com.br", false},
                      TCasoEmail{"TwoDotsInARow", "ana..maria@loja.com", false},
                      TCasoEmail{"LeadingDot", ".ana@loja.com", false}, TCasoEmail{"AtomSymbols", "a+b_c!#$%&'*/=?^`{|}~-d@x.io", true},
                      TCasoEmail{"QuotedLocal", "\"ana maria\"@loja.com", true},
                      TCasoEmail{"LabelStartsWithHyphen", "a@-loja.com", false},
                      TCasoEmail{"LabelEndsWithHyphen", "a@loja-.com", false},
                      TCasoEmail{"DisplayName", "Ana Maria <ana@loja.com>", true},
                      TCasoEmail{"QuotedDisplayName", "\"Ana, M.\" <ana@loja.com>", true},
                      TCasoEmail{"AngleNotClosed", "Ana <ana@loja.com", false},
                      TCasoEmail{"AddressLiteral", "ana@[192.168.0.255]", true},
                      TCasoEmail{"AddressLiteral256", "ana@[192.168.0.256]", false},
                      TCasoEmail{"TaggedLiteral", "ana@[IPv6:2001:db8::1]", true},
                      TCasoEmail{"Blanks", " ana@loja.com", false},
                      // long runs of letters must not make the check try every way to split them
                      TCasoEmail{"LongWordsNoAddress", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.b", false}, TCasoEmail{"Accented", "joão@loja.com", false},
                      TCasoEmail{"HeaderInjection", "ana@loja.com\r\nBcc: x@y.com", false},
                      // a line break must not get in after the address, nor inside quotes or a literal
                      TCasoEmail{"LineBreakAtTheEnd", "a@[2.1.4.5]\n", false},
                      TCasoEmail{"LineBreakInQuotes", "\"uu\r\n@a.e\"@a.eR", false},
                      TCasoEmail{"EscapedLineBreakInQuotes", "\"a\\\nBcc: x@y.com\"@loja.com", false},
                      TCasoEmail{"LineBreakInLiteral", "ana@[IPv6:\r\nRCPT]", false},
                      TCasoEmail{"TabInQuotes", "\"ana\tmaria\"@loja.com", true}),
    [](const ::testing::TestParamInfo<TCasoEmail>& pInfo) { return std::string(pInfo.param.Nome); });
