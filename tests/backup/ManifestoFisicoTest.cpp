/*
 * Checks the manifest that goes with each physical copy: its exact JSON text, the reading back,
 * and the refusal of text that breaks a rule. One valid level-1 manifest is the base; the refusal
 * cases alter a single member of it, so the message must name that member. The last test covers
 * reading a level from the first bytes of nbackup's stream, where too few bytes give no answer yet
 * and wrong ones raise an error.
 */
#include "backup/Util.ManifestoFisico.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {
const char cGuid[] = "{ECDF0E58-74AB-4550-E794-BF0FC33491FE}";
const char cPai[] = "{5DE24D70-7C3B-40B9-0E97-469875D47C79}";

TManifestoFisico Nivel1()
{
    return {1, cGuid, cPai, 3, "3.0", 8192, "6f1c2f1e-8b7a-4f55-9b1e-0a4b3c2d1e0f"};
}

// The level-1 manifest's JSON with one member given another JSON value, or removed.
QByteArray Com(const char* pMembro, const char* pValor = nullptr)
{
    // The ordered JSON type keeps the members in their written order, so the result differs from
    // the valid text in one member only.
    auto json = nlohmann::ordered_json::parse(Nivel1().Json().toStdString());
    // The value is JSON text, so a string carries its own quotes. A null pointer removes the
    // member, while the text "null" keeps it with a JSON null; the two are refused with different
    // messages.
    if (pValor)
        json[pMembro] = nlohmann::ordered_json::parse(pValor);
    else
        json.erase(pMembro);
    return QByteArray::fromStdString(json.dump());
}
} // namespace

TEST(ManifestoFisico, TheManifestIsWrittenInItsOrderAndReadBackWhole)
{
    EXPECT_EQ(Nivel1().Json(), QByteArray(R"({"tipo":"nbackup","nivel":1,"guid":"{ECDF0E58-74AB-4550-E794-BF0FC33491FE}",)"
                                          R"("guidPai":"{5DE24D70-7C3B-40B9-0E97-469875D47C79}","scn":3,"versaoFirebird":"3.0",)"
                                          R"("tamanhoPagina":8192,"plano":"6f1c2f1e-8b7a-4f55-9b1e-0a4b3c2d1e0f"})"));
    // Both shapes must survive the round trip: a level with a parent and a level 0 without one.
    // The major version is the part before the dot, 3 for "3.0".
    for (TManifestoFisico manifesto : {Nivel1(), TManifestoFisico{0, cPai, {}, 0, "3.0", 16384, "p1"}}) {
        const TManifestoFisico lido = TManifestoFisico::Le(manifesto.Json());
        EXPECT_EQ(lido.Json(), manifesto.Json());
        EXPECT_EQ(lido.GuidPai, manifesto.GuidPai);
        EXPECT_EQ(lido.VersaoMaior(), 3);
    }
    // Level 0 writes its absent parent as null and does not drop the member, since reading refuses
    // a manifest without "guidPai".
    EXPECT_TRUE(TManifestoFisico::Le(TManifestoFisico{0, cPai, {}, 0, "3.0", 8192, "p"}.Json()).Json().contains(R"("guidPai":null)"));
}

TEST(ManifestoFisico, AManifestWithAMissingOrOddFieldIsRefusedNamingIt)
{
    // Some values are wrong only beside others: level 0 is refused because the base still names a
    // parent, and a null parent because the base is level 1. The last case is one byte over the
    // limit and expects the size message, not the one about invalid JSON.
    const struct {
        QByteArray Json;
        const char* Motivo;
    } casos[] = {
        {Com("guid"), "falta o campo \"guid\""},
        {Com("guidPai"), "falta o campo \"guidPai\""},
        {Com("plano"), "falta o campo \"plano\""},
        {Com("tipo", "\"gbak\""), "o tipo é \"gbak\""},
        {Com("nivel", "-1"), "o campo \"nivel\" não é um número inteiro a partir de 0: -1"},
        {Com("nivel", "\"1\""), "o campo \"nivel\" não é um número inteiro a partir de 0: \"1\""},
        {Com("guid", "\"ECDF0E58\""), "o campo \"guid\" não é um GUID"},
        {Com("guidPai", "null"), "o campo \"guidPai\" não é um texto: null"},
        {Com("nivel", "0"), "o nível 0 não tem pai"},
        {Com("scn", "3.5"), "o campo \"scn\" não é um número inteiro"},
        {Com("versaoFirebird", "\"3\""), "o campo \"versaoFirebird\" não é uma versão"},
        {Com("tamanhoPagina", "8000"), "não é um tamanho de página do Firebird: 8000"},
        {Com("plano", "\" \""), "o campo \"plano\" não é o identificador de um plano"},
        {"[1,2]", "não é um objeto JSON"},
        {"{\"tipo\":\"nbackup\"", "não é um objeto JSON"},
        {QByteArray(TManifestoFisico::cTamanhoMaximo + 1, ' '), "mais do que um manifesto pode ter"},
    };
    for (const auto& caso : casos) {
        const QString mensagem = MensagemDe([&] { TManifestoFisico::Le(caso.Json); });
        EXPECT_TRUE(mensagem.startsWith("O manifesto do backup físico é inválido: ") && mensagem.contains(QString::fromUtf8(caso.Motivo)))
            << caso.Json.toStdString() << " -> " << mensagem.toStdString();
    }
}

TEST(ManifestoFisico, TheStartOfACopyTellsItsLevelOnlyWhenItIsNbackups)
{
    // The length is given because the data has zero bytes, at which a plain C string would end.
    // Eight good bytes and forty wrong ones both give no answer: nothing is judged before enough
    // of the header has arrived.
    EXPECT_FALSE(TManifestoFisico::DoInicioCopia(QByteArray("NBAK\x02\x00\x01\x00", 8)));
    EXPECT_FALSE(TManifestoFisico::DoInicioCopia(QByteArray(40, '\x01')));
    EXPECT_TRUE(MensagemDe([] { TManifestoFisico::DoInicioCopia(QByteArray(200, 'x')); })
                    .startsWith("Os dados recebidos do nbackup não são uma cópia física que este programa lê"));
    QByteArray versao("NBAK\x03\x00\x01\x00", 8);
    // This makes the data long enough to be judged. Qt leaves the added bytes undefined, so the
    // test relies only on the version set above.
    versao.resize(52);
    EXPECT_TRUE(MensagemDe([&] { TManifestoFisico::DoInicioCopia(versao); }).contains("o cabeçalho do nbackup é da versão 3"));
}
