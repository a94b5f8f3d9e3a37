/*
 * Checks that TJSONParser answers every question of the case table with text, and gives an empty
 * text or a zero count where there is nothing to answer. Each case pairs a JSON text with a
 * function that queries the parser, and one test body loads the text, runs the function and
 * compares the result. A separate test covers nesting depth.
 */
#include "cloud/Util.JSONParser.h"

#include <gtest/gtest.h>

namespace {
// One row of the table: the text to load, the question put to the parser and the answer expected
// as text.
struct TCasoLeitura {
    // Becomes part of the test's name, so it must be unique in the table and hold just letters and
    // digits.
    const char* Nome;
    const char* Json;
    std::function<QString(const TJSONParser&)> Leitura;
    QString Esperado;
};

class JSONParserTest : public ::testing::TestWithParam<TCasoLeitura> {};

// Turns the count into text so that it fits Leitura and Esperado like the other answers.
QString Tamanho(const TJSONParser& pLeitor)
{
    return QString::number(pLeitor.TamanhoLista());
}

const char* const cLista = R"([{"id":1,"nome":"um"},{"id":2,"nome":"dois","itens":[10,20]}])";
// Holds one member of each JSON kind, so a case can show how that kind is turned into text.
const char* const cObjeto = R"({"s":"a \"b\" ç","n":12.5,"i":7,"b":false,"z":null,"o":{"x":[1,2],"y":"t"}})";
} // namespace

TEST_P(JSONParserTest, AnswersTextsAndNeverRaises)
{
    TJSONParser leitor;
    leitor.From(GetParam().Json);
    EXPECT_EQ(GetParam().Leitura(leitor), GetParam().Esperado);
}

// The cases fix some distinctions: a null member reads as "null" but a missing one as empty, and
// RetornaCampo strips the quotes of a string while RetornaObjeto keeps them as JSON. Elements out
// of range, such as 2 or -1 in a list of two, still give an object that can be dereferenced, whose
// value is empty.
INSTANTIATE_TEST_SUITE_P(
    Leituras, JSONParserTest,
    ::testing::Values(
        TCasoLeitura{"UnparsableHasNoValue", "{\"a\":", [](const auto& p) { return p.RetornaValor(); }, ""},
        TCasoLeitura{"UnparsableHasNoMember", "{\"a\":", [](const auto& p) { return p.RetornaCampo("a"); }, ""},
        TCasoLeitura{"EmptyTextHasNoList", "", Tamanho, "0"},
        TCasoLeitura{"EmptyObjectHasNoList", "{}", Tamanho, "0"},
        TCasoLeitura{"ArrayCounts", cLista, Tamanho, "2"},
        TCasoLeitura{"MemberOfArrayIsEmpty", cLista, [](const auto& p) { return p.RetornaCampo("id"); }, ""},
        TCasoLeitura{"StringMemberWithoutQuotes", cObjeto, [](const auto& p) { return p.RetornaCampo("s"); },
                     "a \"b\" ç"},
        TCasoLeitura{"NumberMember", cObjeto, [](const auto& p) { return p.RetornaCampo("n"); }, "12.5"},
        TCasoLeitura{"IntegerMember", cObjeto, [](const auto& p) { return p.RetornaCampo("i"); }, "7"},
        TCasoLeitura{"BooleanMember", cObjeto, [](const auto& p) { return p.RetornaCampo("b"); }, "false"},
        TCasoLeitura{"NullMember", cObjeto, [](const auto& p) { return p.RetornaCampo("z"); }, "null"},
        TCasoLeitura{"ObjectMemberAsJson", cObjeto, [](const auto& p) { return p.RetornaCampo("o"); },
                     R"({"x":[1,2],"y":"t"})"},
        TCasoLeitura{"StringObjectKeepsQuotes", cObjeto, [](const auto& p) { return p.RetornaObjeto("s"); },
                     R"("a \"b\" ç")"},
        TCasoLeitura{"MissingMember", cObjeto, [](const auto& p) { return p.RetornaObjeto("falta"); }, ""},
        TCasoLeitura{"MemberNamesMatchExactly", cObjeto, [](const auto& p) { return p.RetornaCampo("S"); }, ""},
        TCasoLeitura{"WholeValueKeepsOrder", R"({"b": 1, "a": [true]})",
                     [](const auto& p) { return p.RetornaValor(); }, R"({"b":1,"a":[true]})"},
        TCasoLeitura{"NestedElement", cLista,
                     [](const auto& p) { return p.RetornaElemento(1)->RetornaCampo("nome"); }, "dois"},
        TCasoLeitura{"ElementOfElement", cLista,
                     [](const TJSONParser& p) {
                         TJSONParser itens;
                         // RetornaObjeto gives the inner list as JSON text, "[10,20]", which a
                         // second parser loads; its element 1 is 20.
                         itens.From(p.RetornaElemento(1)->RetornaObjeto("itens"));
                         return itens.RetornaElemento(1)->RetornaValor();
                     },
                     "20"},
        TCasoLeitura{"ElementPastTheEnd", cLista, [](const auto& p) { return p.RetornaElemento(2)->RetornaValor(); },
                     ""},
        TCasoLeitura{"NegativeElement", cLista, [](const auto& p) { return p.RetornaElemento(-1)->RetornaValor(); },
                     ""},
        TCasoLeitura{"ElementOfObject", cObjeto,
                     [](const auto& p) { return Tamanho(*p.RetornaElemento(0)); }, "0"}),
    [](const ::testing::TestParamInfo<TCasoLeitura>& pInfo) { return std::string(pInfo.param.Nome); });

// A peer's text nested far deeper than any answer has no value, instead of exhausting the stack
// when the value is written out; a few levels keep theirs.
TEST(JSONParser, DeeplyNestedTextHasNoValue)
{
    const int niveis = 100000;
    TJSONParser profundo;
    profundo.From(QString(niveis, '[') + QString(niveis, ']'));
    EXPECT_EQ(profundo.RetornaValor(), "");
    // Asking for an element of the refused text must also answer empty.
    EXPECT_EQ(profundo.RetornaElemento(0)->RetornaValor(), "");
    TJSONParser raso;
    raso.From(QString(50, '[') + "7" + QString(50, ']'));
    // Fifty levels come back character for character, which shows that the limit does not touch
    // ordinary nesting.
    EXPECT_EQ(raso.RetornaValor(), QString(50, '[') + "7" + QString(50, ']'));
}
