/*
 * Checks how the cloud API's request and answer objects turn into JSON and back. Writing is held
 * to the order of the keys and to the exact text; reading is held to what it tolerates, such as
 * other letter case, unknown members, nulls and numbers given as text, and to the message it
 * refuses the rest with. Key order and log messages are driven by case tables through
 * parameterised fixtures, and the other rules have a test each. Expected key lists are put
 * together by ComPrefixo and operator+ in the form that Chaves produces.
 */
#include "TestSupport.h"
#include "cloud/Model.ZarvCloudAPI.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

using namespace ZarvCloudAPI;

namespace {
// Keys of a JSON text in the order written; a nested object's keys follow its own, as "backup.id".
std::vector<std::string> Chaves(const nlohmann::ordered_json& pJson, const std::string& pPrefixo = {})
{
    std::vector<std::string> chaves;
    for (auto membro = pJson.begin(); membro != pJson.end(); ++membro) {
        chaves.push_back(pPrefixo + membro.key());
        // Only objects are entered. An absent object is written as null and adds just its own key,
        // and a list's elements are not looked into.
        if (membro.value().is_object())
            for (const std::string& interna : Chaves(membro.value(), pPrefixo + membro.key() + "."))
                chaves.push_back(interna);
    }
    return chaves;
}

// Gives the keys of a nested object as Chaves lists them: "log" with {"id", "data"} becomes "log",
// "log.id", "log.data".
std::vector<std::string> ComPrefixo(const std::string& pPrefixo, const std::vector<std::string>& pChaves)
{
    std::vector<std::string> chaves{pPrefixo};
    for (const std::string& chave : pChaves)
        chaves.push_back(pPrefixo + "." + chave);
    return chaves;
}

// Joins two key lists in order. The left one is taken by value, so the caller's list, such as a
// shared constant, stays as it was.
std::vector<std::string> operator+(std::vector<std::string> pA, const std::vector<std::string>& pB)
{
    pA.insert(pA.end(), pB.begin(), pB.end());
    return pA;
}

// The order matters here, not just the names: it is compared element by element with the written
// JSON.
const std::vector<std::string> cChavesBackup{"id",          "data",   "descricao",      "uniqueID",
                                             "nomeArquivo", "senhaCripto", "status",   "tamanhoArquivo",
                                             "md5",         "tipoBackup",  "dataAgendado"};
// Serves twice, for a company written alone and, under the prefix "empresa", for the one inside a
// registered plan.
const std::vector<std::string> cChavesEmpresa{
    "ativo",       "bairro",  "cep",          "cidade", "cnpj",        "codigoClienteSac", "codigoIbge",
    "complemento", "csc",     "endereco",     "estado", "idToken",     "nomeFantasia",     "numero",
    "razaoSocial", "telefone", "diretorio"};

struct TCasoOrdem {
    const char* Nome;
    // A function rather than a text, so the object is built and written when its test runs.
    std::function<QString()> Json;
    std::vector<std::string> Chaves;
};

class OrdemDosPedidos : public ::testing::TestWithParam<TCasoOrdem> {};
} // namespace

// Each case writes an object, reads the keys back in the order written and compares them with the
// expected list, so a missing, extra or moved member fails.
TEST_P(OrdemDosPedidos, MembersFollowTheDeclarationOrder)
{
    // An ordered_json is needed because the library's plain json type sorts keys by name, which
    // would hide the order under test.
    const auto json = nlohmann::ordered_json::parse(GetParam().Json().toStdString());
    EXPECT_EQ(Chaves(json), GetParam().Chaves);
}

// Most cases write a freshly constructed object, which shows that members are written even when
// nothing has set them. BackupCadastrado is built with a tax number instead, since without one its
// company is null and would have no keys to compare.
INSTANTIATE_TEST_SUITE_P(
    ZarvCloud, OrdemDosPedidos,
    ::testing::Values(
        TCasoOrdem{"ConsultaStatus", [] { return TConsultaStatusRequest{}.ToJsonString(); }, {"cnpj"}},
        TCasoOrdem{"ListaBackups", [] { return TListaBackupsRequest{}.ToJsonString(); }, {"cnpj", "uniqueid"}},
        TCasoOrdem{"VerificaArquivo", [] { return TVerificaArquivoRequest{}.ToJsonString(); },
                   {"nomeArquivo", "cnpj", "md5", "thread"}},
        TCasoOrdem{"RegistroBackup", [] { return TRegistroBackupRequest{}.ToJsonString(); },
                   ComPrefixo("backup", cChavesBackup) + std::vector<std::string>{"cnpj", "dataProximoBackup"}},
        TCasoOrdem{"RegistroLog", [] { return TRegistroLogRequest{}.ToJsonString(); },
                   ComPrefixo("log", {"id", "data", "tipo", "uniqueID", "observacao", "versao"})
                       + std::vector<std::string>{"cnpj"}},
        TCasoOrdem{"RegistroRestore", [] { return TRegistroRestoreRequest{}.ToJsonString(); },
                   {"cnpj", "backupId", "status", "maquina", "dataInicio", "usuario"}},
        TCasoOrdem{"ConfirmaRestore", [] { return TConfirmaRestoreRequest{}.ToJsonString(); },
                   {"cnpj", "restauracaoID", "dataFim"}},
        TCasoOrdem{"BackupCadastrado", [] { return TBackupCadastrado(true, "U1", "123").ToJsonString(); },
                   ComPrefixo("empresa", cChavesEmpresa)
                       + std::vector<std::string>{"id", "uniqueID", "ativo", "dataAgendado", "dataProximoBackup"}},
        TCasoOrdem{"Empresa", [] { return TEmpresa{}.ToJsonString(); }, cChavesEmpresa}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

// Compares whole texts, so spacing, number format and members left at their defaults count too:
// the md5 and thread never set here still appear as "" and false.
TEST(ZarvCloud, RequestsAreWrittenToTheCharacter)
{
    TVerificaArquivoRequest verifica;
    verifica.nomeArquivo = "VELMOR_20240305.zarv";
    verifica.cnpj = "12345678000199";
    EXPECT_EQ(verifica.ToJsonString(),
              R"({"nomeArquivo":"VELMOR_20240305.zarv","cnpj":"12345678000199","md5":"","thread":false})");

    // whole numbers without a fraction, others with it; accents in UTF-8
    TRegistroRestoreRequest restore;
    restore.cnpj = "12345678000199";
    // Expected as 7, not 7.0.
    restore.backupId = 7;
    restore.status = "INICIADO";
    restore.maquina = QString::fromUtf8("Estação 1");
    restore.dataInicio = TextoData(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    restore.usuario = QString::fromUtf8("João");
    EXPECT_EQ(restore.ToJsonString(),
              QString::fromUtf8(R"({"cnpj":"12345678000199","backupId":7,"status":"INICIADO",)"
                                R"("maquina":"Estação 1","dataInicio":"2024-03-05 07:08:09","usuario":"João"})"));
    TBackup backup;
    // A quarter is exact in binary, so the text has no rounding digits to allow for.
    backup.tamanhoArquivo = 1536.25;
    EXPECT_TRUE(backup.ToJsonString().contains(R"("tamanhoArquivo":1536.25,)")) << backup.ToJsonString().toStdString();
}

TEST(ZarvCloud, RegisteredPlansAndTheirList)
{
    // no company, active, dates at the zero date
    EXPECT_EQ(TBackupCadastrado().ToJsonString(),
              R"({"empresa":null,"id":0,"uniqueID":"","ativo":true,)"
              R"("dataAgendado":"1899-12-30 00:00:00","dataProximoBackup":"1899-12-30 00:00:00"})");

    // The constructor takes the next backup's date before the scheduled one, the reverse of the
    // order in which the JSON writes them; the 6th goes to dataProximoBackup and the 5th to
    // dataAgendado. Swapping them compiles without complaint, as both are dates.
    const TBackupCadastrado plano(false, "PLANO-1", "12345678000199", QDateTime(QDate(2024, 3, 6), QTime(22, 0)),
                                  QDateTime(QDate(2024, 3, 5), QTime(22, 0, 5)));
    ASSERT_TRUE(plano.empresa.has_value());
    // The plan's company carries the tax number and nothing else, so it must write the same text
    // as a default company with only that member set.
    EXPECT_EQ(plano.empresa->ToJsonString(), [] {
        TEmpresa soCnpj;
        soCnpj.cnpj = "12345678000199";
        return soCnpj.ToJsonString();
    }());
    EXPECT_FALSE(plano.ativo);
    EXPECT_EQ(plano.uniqueID, "PLANO-1");
    EXPECT_EQ(plano.dataProximoBackup, "2024-03-06 22:00:00");
    EXPECT_EQ(plano.dataAgendado, "2024-03-05 22:00:05");
    // Dates left out of the constructor are written as the zero date, not as an empty text.
    EXPECT_EQ(TBackupCadastrado(true, "PLANO-2", "1").dataAgendado, "1899-12-30 00:00:00");

    TListaBackupCadastrado lista;
    // aumentaLimite appends a plan and returns a reference to it, so one call can be assigned a
    // whole plan and the next can have a single member set. The second plan keeps its other
    // defaults, including the null company, which is why it is compared with a default plan below.
    lista.aumentaLimite() = plano;
    lista.aumentaLimite().uniqueID = "PLANO-2";
    ASSERT_EQ(lista.backups.size(), 2u);
    EXPECT_EQ(lista.ToJsonString(), "{\"backups\":[" + plano.ToJsonString() + "," + [] {
        TBackupCadastrado vazio;
        vazio.uniqueID = "PLANO-2";
        return vazio.ToJsonString();
    }() + "]}");
}

// The text spells keys in other letter cases, such as "RetornoStatus", "retornovalidacao",
// "uniqueId" and "MD5", and adds "links" and "versaoApi", which the object does not keep. Neither
// may stop the reading or lose a value.
TEST(ZarvCloud, ReadsAServerAnswerIgnoringCaseAndUnknownMembers)
{
    const auto resposta = TBaseResponseBackup::FromJsonString(QString::fromUtf8(R"({
        "RetornoStatus": {
            "dataUltimoBackup": "2024-03-04 22:00:11", "espacoUtilizado": 1234.5,
            "plano": {"ativo": true, "codigoSac": 88, "descricao": "Plano 10 GB", "id": 3, "tamanho": 10240},
            "quantidadeBackups": 12, "emailSuporte": "suporte@zarv.example", "emailRespCliente": null,
            "usuarioUpload": "up_123", "senhaUpload": "s3gr3d0", "ultimaAtualizacao": "2024-03-05T10:00:00Z"
        },
        "retornovalidacao": {"dadosValidos": true, "mensagens": ["Backup registrado.", "Espaço em 12%"],
                             "sucesso": true},
        "retornoObjeto": {"ID": 42, "data": "2024-03-05 07:08:09", "descricao": "Retaguarda",
                          "uniqueId": "PLANO-1", "nomeArquivo": "VELMOR_1.zarv", "senhaCripto": "16B9C8",
                          "status": "CONCLUIDO", "tamanhoArquivo": 2048, "MD5": "0CC175B9C0F1B6A831C399E269772661",
                          "tipoBackup": "MANUAL", "dataAgendado": "2024-03-05 07:00:00",
                          "links": [{"rel": "self"}], "versaoApi": 2}
    })"));
    // Stops the test here if a nested object is absent, because the lines below dereference them
    // without asking again. The chain tests each outer object before the one inside it.
    ASSERT_TRUE(resposta->retornoStatus && resposta->retornoStatus->plano && resposta->retornoValidacao
                && resposta->retornoObjeto);
    const TStatusResponse& status = *resposta->retornoStatus;
    EXPECT_EQ(status.getDataUltimoBackup(), QDateTime(QDate(2024, 3, 4), QTime(22, 0, 11)));
    EXPECT_EQ(status.espacoUtilizado, 1234.5);
    EXPECT_EQ(status.plano->codigoSac, 88);
    EXPECT_EQ(status.plano->descricao, "Plano 10 GB");
    EXPECT_EQ(status.plano->tamanho, 10240);
    EXPECT_EQ(status.quantidadeBackups, 12);
    // A null given for a text member reads as an empty text, not as an error.
    EXPECT_EQ(status.emailRespCliente, "");
    EXPECT_EQ(status.senhaUpload, "s3gr3d0");
    EXPECT_TRUE(resposta->retornoValidacao->dadosValidos);
    EXPECT_EQ(resposta->retornoValidacao->mensagens,
              QStringList({"Backup registrado.", QString::fromUtf8("Espaço em 12%")}));
    const TBackup& backup = *resposta->retornoObjeto;
    EXPECT_EQ(backup.id, 42);
    EXPECT_EQ(backup.uniqueID, "PLANO-1");
    EXPECT_EQ(backup.md5, "0CC175B9C0F1B6A831C399E269772661");
    EXPECT_EQ(backup.tamanhoArquivo, 2048);
    EXPECT_EQ(backup.getDataAgendado(), QDateTime(QDate(2024, 3, 5), QTime(7, 0)));
}

// Separates three inputs: a null object becomes absent, a null text becomes empty, and a missing
// member keeps what the constructor gave it.
TEST(ZarvCloud, NullObjectsAreAbsentAndMissingMembersKeepTheirConstructedValue)
{
    const auto nulos = TBaseResponseBackup::FromJsonString(
        R"({"retornoStatus": null, "retornoValidacao": {"sucesso": true}, "retornoObjeto": null})");
    EXPECT_FALSE(nulos->retornoStatus.has_value());
    EXPECT_FALSE(nulos->retornoObjeto.has_value());
    ASSERT_TRUE(nulos->retornoValidacao.has_value());
    EXPECT_TRUE(nulos->retornoValidacao->sucesso);
    EXPECT_FALSE(nulos->retornoValidacao->dadosValidos);

    const auto vazio = TBaseResponseBackup::FromJsonString("{}");
    // Compared through their JSON, so every written member of an object read from {} must equal
    // that of a new one.
    EXPECT_EQ(vazio->ToJsonString(), TBaseResponseBackup().ToJsonString());
    // A default plan has no company, so reading one here has to create it, while ativo, which the
    // text lacks, stays true as constructed.
    const auto plano = TBackupCadastrado::FromJsonString(R"({"uniqueID": null, "empresa": {"cnpj": "1"}})");
    EXPECT_TRUE(plano->ativo);
    EXPECT_EQ(plano->uniqueID, "");
    ASSERT_TRUE(plano->empresa.has_value());
    EXPECT_EQ(plano->empresa->cnpj, "1");
    EXPECT_EQ(plano->dataAgendado, "1899-12-30 00:00:00");
}

// Elements keep the order of the text and are filled independently: the second has no md5 and
// reads as empty. An empty list is valid and gives no backups.
TEST(ZarvCloud, ReadsAListOfBackups)
{
    const auto lista = TListaBackup::FromJsonString(R"({"backups": [
        {"id": 41, "data": "2024-03-04 22:00:11", "nomeArquivo": "A.zarv", "tamanhoArquivo": 1024},
        {"id": 42, "data": "2024-03-05 07:08:09", "nomeArquivo": "B.zarv", "tamanhoArquivo": 2048.5}]})");
    ASSERT_EQ(lista->backups.size(), 2u);
    EXPECT_EQ(lista->backups[0].id, 41);
    EXPECT_EQ(lista->backups[0].nomeArquivo, "A.zarv");
    EXPECT_EQ(lista->backups[1].getData(), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    EXPECT_EQ(lista->backups[1].tamanhoArquivo, 2048.5);
    EXPECT_EQ(lista->backups[1].md5, "");
    EXPECT_TRUE(TListaBackup::FromJsonString(R"({"backups": []})")->backups.empty());
}

// The objects hold dates as text, and Data and TextoData convert them. The zero date and "no date"
// stand for each other: an invalid QDateTime is written as 1899-12-30 00:00:00, and that text
// reads back as invalid.
TEST(ZarvCloud, DatesTravelAsTextAndTheZeroDateMeansNone)
{
    const auto backup = TBackup::FromJsonString(R"({"data": "2024-03-05 07:08:09", "dataAgendado": ""})");
    const QDateTime data = backup->getData();
    EXPECT_EQ(data, QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    // Checked apart from the value, because QDateTime compares moments and would call the same
    // moment in another time zone equal.
    EXPECT_EQ(data.timeSpec(), Qt::LocalTime);
    EXPECT_FALSE(backup->getDataAgendado().isValid());

    // Unreadable text gives an invalid date instead of an error. That covers another field order
    // and a day that does not exist, such as 30 February.
    for (const char* semData : {"", "1899-12-30 00:00:00", "05/03/2024 07:08:09", "2024-02-30 10:00:00", "agora"})
        EXPECT_FALSE(Data(semData).isValid()) << semData;
    EXPECT_EQ(TextoData(QDateTime()), "1899-12-30 00:00:00");
    EXPECT_EQ(TextoData(data), "2024-03-05 07:08:09");
    // The text has whole seconds, so a moment without milliseconds survives the round trip
    // unchanged.
    EXPECT_EQ(Data(TextoData(data)), data);
}

// A server may quote its numbers and booleans. Spaces around a number are ignored, so " 1536.5 "
// reads as 1536.5.
TEST(ZarvCloud, ScalarsGivenAsTextAreAcceptedWhenTheyConvert)
{
    const auto backup = TBackup::FromJsonString(R"({"id": "42", "tamanhoArquivo": " 1536.5 "})");
    EXPECT_EQ(backup->id, 42);
    EXPECT_EQ(backup->tamanhoArquivo, 1536.5);
    const auto plano = TPlano::FromJsonString(R"({"ativo": "true"})");
    EXPECT_TRUE(plano->ativo);
    // The text "false" has to be converted by its content; counting any non-empty text as true
    // would fail here.
    EXPECT_FALSE(TValidacaoResponse::FromJsonString(R"({"sucesso": "false"})")->sucesso);
    EXPECT_EQ(TToken::FromJsonString(R"({"expires_in": "3600"})")->expires_in, 3600);
}

// Two kinds of refusal share one opening. Text that cannot be parsed is checked by that opening
// alone, since the rest is not fixed here; valid JSON that is a list, a text or null is checked by
// the full message. 1e400 is well-formed but above the largest double, about 1.8e308.
TEST(ZarvCloud, TextThatIsNotAnObjectIsRefused)
{
    // a number past a double's range too, which the JSON library reports apart from syntax errors
    for (const char* texto : {"", "<html><body>502 Bad Gateway</body></html>", R"({"id": 1)", "Erro interno", R"({"id": 1e400})"})
        EXPECT_TRUE(MensagemDe([&] { TBackup::FromJsonString(texto); })
                        .startsWith(QString::fromUtf8("Resposta não está no formato JSON: ")))
            << texto;
    for (const char* texto : {"[{\"id\": 1}]", "\"ok\"", "null"})
        EXPECT_EQ(MensagemDe([&] { TBackup::FromJsonString(texto); }),
                  QString::fromUtf8("Resposta não está no formato JSON: o conteúdo não é um objeto."))
            << texto;
}

// The message gives the path to the member, spelled as in the text and with list positions counted
// from zero: the second backup's bad "ID" is "backups[1].ID". A JSON kind the member cannot take
// is an invalid type, such as true for a number; a kind it can take whose content does not convert
// is an invalid value, such as "quarenta", or 1.5 for a whole number.
TEST(ZarvCloud, AMemberOfTheWrongTypeIsRefusedByName)
{
    const std::pair<std::function<void()>, const char*> casos[] = {
        {[] { TBackup::FromJsonString(R"({"id": true})"); }, "Campo \"id\" com tipo inválido."},
        {[] { TBackup::FromJsonString(R"({"id": "quarenta"})"); }, "Campo \"id\" com valor inválido: \"quarenta\"."},
        {[] { TToken::FromJsonString(R"({"expires_in": 1.5})"); }, "Campo \"expires_in\" com valor inválido: 1.5."},
        {[] { TPlano::FromJsonString(R"({"ativo": "sim"})"); }, "Campo \"ativo\" com valor inválido: \"sim\"."},
        {[] { TBaseResponseBackup::FromJsonString(R"({"retornoObjeto": {"nomeArquivo": 5}})"); },
         "Campo \"retornoObjeto.nomeArquivo\" com tipo inválido."},
        {[] { TBaseResponse::FromJsonString(R"({"retornoStatus": "ok"})"); },
         "Campo \"retornoStatus\" com tipo inválido."},
        {[] { TListaBackup::FromJsonString(R"({"backups": {"id": 1}})"); }, "Campo \"backups\" com tipo inválido."},
        {[] { TListaBackup::FromJsonString(R"({"backups": [{"id": 1}, {"ID": []}]})"); },
         "Campo \"backups[1].ID\" com tipo inválido."},
        {[] { TValidacaoResponse::FromJsonString(R"({"mensagens": ["a", 2]})"); },
         "Campo \"mensagens[1]\" com tipo inválido."},
        {[] { TToken::FromJsonString(R"({"dT_Consulta": "ontem"})"); },
         "Campo \"dT_Consulta\" com valor inválido: \"ontem\"."},
    };
    // Full messages are compared, so a change of wording in the reader has to be made in this
    // table as well.
    for (const auto& [acao, esperada] : casos)
        EXPECT_EQ(MensagemDe(acao), QString::fromUtf8(esperada));
}

// Writes an object, reads the text and writes it again; the two texts must be equal. This catches
// a member that is written but not read, provided its value differs from the default, which is why
// the members are set to unusual values.
TEST(ZarvCloud, ObjectsReadBackWhatTheyWrite)
{
    TBaseResponseRestore restore;
    // No object is created first: a new answer already holds its status, its plan, its validation
    // and its restore record.
    restore.retornoStatus->plano->descricao = QString::fromUtf8("Plano Básico");
    restore.retornoValidacao->mensagens = QStringList{"um", "dois"};
    restore.retornoObjeto->id = 9;
    restore.retornoObjeto->empresa->razaoSocial = QString::fromUtf8("Padaria São João \"Ltda\"");
    restore.retornoObjeto->empresa->codigoClienteSac = -15;
    // Leaves one nested object absent, so the round trip covers null next to filled objects.
    restore.retornoObjeto->backup.reset();
    restore.retornoObjeto->dataInicio = "2024-03-05 07:08:09";
    const QString json = restore.ToJsonString();
    EXPECT_EQ(TBaseResponseRestore::FromJsonString(json)->ToJsonString(), json);

    TRegistroLogRequest log;
    log.cnpj = "1";
    log.log->id = 0.5;
    // Line breaks and tabs may not stand raw inside a JSON string, so they must be escaped on
    // writing and restored on reading.
    log.log->setObservacao("linha 1\r\nlinha 2\ttab");
    EXPECT_EQ(TRegistroLogRequest::FromJsonString(log.ToJsonString())->ToJsonString(), log.ToJsonString());
}

// Unlike the dates above, which are text without a time zone, the token's moment is written in UTC
// with milliseconds and a Z, and is turned back into local time on reading.
TEST(ZarvCloud, TokenMomentTravelsInIsoUtc)
{
    TToken token;
    token.access_token = "eyJhbGciOi.abc";
    token.expires_in = 43199;
    token.jti = "f1c2";
    // Fixed in UTC and then converted, so the expected text is the same whatever time zone the
    // machine uses.
    token.dT_Consulta = QDateTime(QDate(2024, 3, 5), QTime(10, 8, 9), Qt::UTC).toLocalTime();
    const QString json = token.ToJsonString();
    EXPECT_EQ(json, R"({"access_token":"eyJhbGciOi.abc","expires_in":43199,"jti":"f1c2",)"
                    R"("dT_Consulta":"2024-03-05T10:08:09.000Z"})");
    const auto lido = TToken::FromJsonString(json);
    EXPECT_EQ(lido->access_token, token.access_token);
    EXPECT_EQ(lido->expires_in, 43199);
    EXPECT_EQ(lido->jti, "f1c2");
    EXPECT_EQ(lido->dT_Consulta, token.dT_Consulta);
    // The equality above compares moments and would also hold for a UTC value, so the conversion
    // to local time needs its own check.
    EXPECT_EQ(lido->dT_Consulta.timeSpec(), Qt::LocalTime);

    // A token without a moment writes an empty text, not the zero date, and reads back as invalid.
    EXPECT_TRUE(TToken().ToJsonString().endsWith(R"("dT_Consulta":""})"));
    EXPECT_FALSE(TToken::FromJsonString(TToken().ToJsonString())->dT_Consulta.isValid());
}

namespace {
// A message as it reaches the log and the wording expected in its place.
struct TCasoObservacao {
    const char* Nome;
    const char* Texto;
    const char* Esperado;
};

class ObservacaoDoLog : public ::testing::TestWithParam<TCasoObservacao> {};
} // namespace

// The rewording happens in setObservacao, so the member is read directly afterwards to see what
// was stored.
TEST_P(ObservacaoDoLog, SocketMessagesArePutInWords)
{
    TLog log;
    log.setObservacao(QString::fromUtf8(GetParam().Texto));
    EXPECT_EQ(log.observacao, QString::fromUtf8(GetParam().Esperado));
}

// Only the known phrase is replaced and the text around it stays: "Falha no envio: " and the final
// full stop survive in the second case. Letter case does not matter, two phrases in one text are
// both replaced, and a socket error with another number, 11001, passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    ZarvCloud, ObservacaoDoLog,
    ::testing::Values(
        TCasoObservacao{"Abort10053", "Socket Error # 10053 Software caused connection abort",
                        "Conexão interrompida pelo cliente, verifique a estabilidade da conexão"},
        TCasoObservacao{"Reset10054InsideAText", "Falha no envio: Socket Error # 10054 Connection reset by peer.",
                        "Falha no envio: Conexão interrompida pelo servidor por inatividade do cliente."},
        TCasoObservacao{"CaseIgnored", "SOCKET error # 10054 connection RESET by peer",
                        "Conexão interrompida pelo servidor por inatividade do cliente"},
        TCasoObservacao{"ReadingWithoutSocket", "Upload: error reading data from the connection.",
                        "Upload: Não foi possível obter dados da conexão."},
        TCasoObservacao{"BothInOneText",
                        "Socket Error # 10053 Software caused connection abort; Error reading data from the connection.",
                        "Conexão interrompida pelo cliente, verifique a estabilidade da conexão; Não foi possível "
                        "obter dados da conexão."},
        TCasoObservacao{"OtherTextsUnchanged", "Socket Error # 11001 Host not found",
                        "Socket Error # 11001 Host not found"}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });
