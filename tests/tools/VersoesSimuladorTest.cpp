// The version-service simulator, through its fixture, spoken to with plain HTTP clients: the
// SOAP exchange, the documents and the faults the product's update tests rely on.
#include "SimuladorVersoes.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Each test starts a simulator of its own, publishes what it needs, sends requests over real
// sockets and checks the answers, in several tests together with the journal that Estado returns.
// For SOAP, Envelope builds the request, PedeVersao posts it and LeXml turns the reply into names
// and texts, so that no check depends on prefixes or layout. Documents are fetched through
// ClienteSite, which is https, and Cliente, which is http. Journal entries are checked by
// position, so a request added in the middle of a test shifts the ones after it.
const char* const cServico = "/integradoronline/services/WebServiceIntegrador";

// Both values go in without escaping: a caller may pass a character reference such as &#86;, but a
// bare & or < would break the XML. Only the operation element carries the service's prefix. No
// default namespace is declared, so grupo and complemento belong to none, and the fault test shows
// that the qualified form is refused.
std::string Envelope(const std::string& pGrupo, const std::string& pComplemento)
{
    return R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/" xmlns:v="http://ws.integrador.zarv/">)"
           "<e:Header/><e:Body><v:retornaVersao><grupo>"
        + pGrupo + "</grupo><complemento>" + pComplemento + "</complemento></v:retornaVersao></e:Body></e:Envelope>";
}

// The result is false when no HTTP answer arrived, so callers assert it before reading status or
// body. The type is a parameter because one case sends the SOAP 1.2 media type.
httplib::Result PedeVersao(httplib::Client& pCliente, const std::string& pEnvelope,
                           const char* pTipo = "text/xml; charset=utf-8")
{
    // The header value is two quote characters, an empty SOAPAction as SOAP 1.1 writes it, which
    // differs from sending no header.
    return pCliente.Post(cServico, {{"SOAPAction", "\"\""}}, pEnvelope, pTipo);
}

// An XML document read back: the local names of the children of each element with children,
// and the text of each element without.
struct TXml {
    // Keyed by local name alone, so of two elements with the same name the last to close wins. An
    // element without children has no entry, and at() then throws and fails the test.
    std::map<std::string, std::vector<std::string>> Filhos;
    // An element with children gets an entry too, holding just the text directly inside it.
    std::map<std::string, std::string> Textos;
};

// Walks the document once with a stack of open elements. For <a><b>x</b></a> it gives Filhos["a"]
// = {"b"}, Textos["b"] = "x" and Textos["a"] = "".
TXml LeXml(const std::string& pXml)
{
    TXml xml;
    QXmlStreamReader leitor(QByteArray::fromStdString(pXml));
    std::vector<std::pair<std::string, std::vector<std::string>>> abertos;
    // A parse error does not lead to EndDocument, so the error test is what ends the loop on
    // broken XML.
    while (leitor.readNext() != QXmlStreamReader::EndDocument && !leitor.hasError())
        if (leitor.isStartElement()) {
            const std::string nome = leitor.name().toString().toStdString();
            // The root has no parent to be listed under.
            if (!abertos.empty())
                abertos.back().second.push_back(nome);
            abertos.push_back({nome, {}});
            // This creates the entry even for an empty element, and drops the text of an earlier
            // one with the same name. Text is appended afterwards because one element's text may
            // come in several pieces.
            xml.Textos[nome].clear();
        } else if (leitor.isCharacters() && !abertos.empty())
            xml.Textos[abertos.back().first] += leitor.text().toString().toStdString();
        else if (leitor.isEndElement()) {
            // The list of children is complete only when the element closes.
            if (!abertos.back().second.empty())
                xml.Filhos[abertos.back().first] = abertos.back().second;
            abertos.pop_back();
        }
    // EXPECT and not ASSERT, since the ASSERT macros return without a value and this function
    // returns one.
    EXPECT_FALSE(leitor.hasError()) << leitor.errorString().toStdString() << "\n" << pXml;
    return xml;
}

} // namespace

TEST(VersoesSimulador, WsdlDescribesTheOperationAndTheMembersTheAnswerCarries)
{
    TSimuladorVersoes versoes;
    const auto cliente = versoes.Cliente();
    const httplib::Result wsdl = cliente->Get(cServico + std::string("?wsdl"));
    ASSERT_TRUE(wsdl);
    ASSERT_EQ(wsdl->status, 200);
    EXPECT_EQ(wsdl->get_header_value("Content-Type").rfind("text/xml", 0), 0u);

    // the members of each type of the schema, the service, port and address
    std::map<std::string, std::vector<std::string>> tipos;
    // tipo keeps the last complexType seen and is not cleared when that type closes: elements
    // before the first type are skipped, and later ones are added to the latest type.
    std::string tipo, servico, porta, endereco, operacao, espaco;
    QXmlStreamReader leitor(QByteArray::fromStdString(wsdl->body));
    while (!leitor.atEnd()) {
        if (leitor.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The name comes without its prefix, so any prefixes in the WSDL will do. The operation is
        // taken from its first occurrence only, as a WSDL names it again in the binding.
        const QString nome = leitor.name().toString();
        const std::string atributo = leitor.attributes().value("name").toString().toStdString();
        if (nome == "definitions")
            espaco = leitor.attributes().value("targetNamespace").toString().toStdString();
        else if (nome == "complexType")
            tipo = atributo;
        else if (nome == "element" && !tipo.empty())
            tipos[tipo].push_back(atributo);
        else if (nome == "operation" && operacao.empty())
            operacao = atributo;
        else if (nome == "service")
            servico = atributo;
        else if (nome == "port")
            porta = atributo;
        else if (nome == "address")
            endereco = leitor.attributes().value("location").toString().toStdString();
    }
    ASSERT_FALSE(leitor.hasError()) << leitor.errorString().toStdString();
    EXPECT_EQ(espaco, "http://ws.integrador.zarv/");
    EXPECT_EQ(servico, "WebServiceIntegradorService");
    EXPECT_EQ(porta, "WebServiceIntegrador");
    EXPECT_EQ(operacao, "retornaVersao");
    // A client that follows the address in the WSDL must come back to this same simulator,
    // whatever port it got.
    EXPECT_EQ(QString::fromStdString(endereco + "?wsdl"), versoes.UrlWsdl());
    EXPECT_EQ(tipos["retornaVersao"], std::vector<std::string>({"grupo", "complemento"}));

    // The second half compares a real answer with the schema read above. The vectors are compared
    // in order, so a member added, dropped or moved on one side alone fails here.
    versoes.Publica(18, "SALVEX", "2.0.0.0", "VelmorSalvex", "VelmorSalvex.zip");
    const httplib::Result resposta = PedeVersao(*cliente, Envelope("18", "SALVEX"));
    ASSERT_TRUE(resposta);
    const TXml xml = LeXml(resposta->body);
    EXPECT_EQ(xml.Filhos.at("return"), tipos["arquivoItem"]);
    EXPECT_EQ(xml.Filhos.at("arquivoCabecalho"), tipos["arquivoCabecalho"]);
    EXPECT_EQ(xml.Filhos.at("usuario"), tipos["usuario"]);
}

TEST(VersoesSimulador, AnswersThePublicationOfThePairAskedEscaped)
{
    TSimuladorVersoes versoes;
    versoes.Publica(18, "SALVEX", "1.0.0.0", "VelmorSalvex", "VelmorSalvex.zip");
    versoes.Publica(18, "OUTRO", "9.0.0.0", "Outro", "Outro.zip");
    versoes.Publica(19, "SALVEX", "8.0.0.0", "Outro", "Outro.zip");
    versoes.Publica(18, "SALVEX", "2.0.0.0 <&>\"'", "Velmor & Salvex", "Velmor<Salvex>.zip");
    const auto cliente = versoes.Cliente();

    // any prefixes, and text with character references, as any XML reader takes them
    const httplib::Result resposta = PedeVersao(*cliente, Envelope(" 18 ", "SAL&#86;EX"));
    ASSERT_TRUE(resposta);
    ASSERT_EQ(resposta->status, 200) << resposta->body;
    EXPECT_EQ(resposta->get_header_value("Content-Type"), "text/xml; charset=utf-8");
    const TXml xml = LeXml(resposta->body);
    EXPECT_EQ(xml.Filhos.at("Body"), std::vector<std::string>({"retornaVersaoResponse"}));
    EXPECT_EQ(xml.Textos.at("versao"), "2.0.0.0 <&>\"'");
    EXPECT_EQ(xml.Textos.at("descricao"), "Velmor & Salvex");
    EXPECT_EQ(xml.Textos.at("nome"), "Velmor<Salvex>.zip");
    EXPECT_EQ(xml.Textos.at("complemento"), "SALVEX");
    EXPECT_EQ(xml.Textos.at("extensao"), "zip");
    // Publica was given no date, so only its ISO form can be checked.
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(xml.Textos.at("data_alteracao")), Qt::ISODate).isValid());

    const json diario = versoes.Estado()["diario"];
    ASSERT_EQ(diario.size(), 1u);
    // The whole entry is compared, so an unexpected extra field fails too. The group is journaled
    // as a number and the complement already decoded.
    EXPECT_EQ(diario[0], json({{"rota", "soap"},
                               {"grupo", 18},
                               {"complemento", "SALVEX"},
                               {"caminho", cServico},
                               {"esquema", "http"},
                               {"status", 200}}));
}

TEST(VersoesSimulador, UnknownPairOrMalformedRequestAnswersASoapFault)
{
    TSimuladorVersoes versoes;
    versoes.Publica(18, "SALVEX", "2.0.0.0", "VelmorSalvex", "VelmorSalvex.zip");
    const auto cliente = versoes.Cliente();
    // The journal checks below rely on this order: entry 0 is the unknown pair and entry 3 the
    // broken XML. Cutting the envelope at 150 characters ends it inside the closing tag of grupo,
    // just after the value 18.
    const std::vector<std::pair<const char*, std::string>> casos = {
        {"unknown pair", Envelope("18", "OUTRO")},
        {"unknown group", Envelope("17", "SALVEX")},
        {"group not a number", Envelope("dezoito", "SALVEX")},
        {"broken XML", Envelope("18", "SALVEX").substr(0, 150)},
        {"not SOAP", "<retornaVersao><grupo>18</grupo><complemento>SALVEX</complemento></retornaVersao>"},
        {"children in the service's namespace",
         R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/" xmlns:v="http://ws.integrador.zarv/">)"
         "<e:Body><v:retornaVersao><v:grupo>18</v:grupo><v:complemento>SALVEX</v:complemento></v:retornaVersao>"
         "</e:Body></e:Envelope>"},
        {"another operation",
         R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/" xmlns:v="http://ws.integrador.zarv/">)"
         "<e:Body><v:retornaVersoes><grupo>18</grupo><complemento>SALVEX</complemento></v:retornaVersoes>"
         "</e:Body></e:Envelope>"}};
    for (const auto& [caso, envelope] : casos) {
        SCOPED_TRACE(caso);
        const httplib::Result resposta = PedeVersao(*cliente, envelope);
        ASSERT_TRUE(resposta);
        // SOAP 1.1 over HTTP sends its faults with status 500, even when the request is at fault.
        EXPECT_EQ(resposta->status, 500);
        // Not const, so that [] gives an empty value for a missing element and the remaining cases
        // still run, where at() would throw.
        TXml xml = LeXml(resposta->body);
        EXPECT_EQ(xml.Filhos["Body"], std::vector<std::string>({"Fault"}));
        EXPECT_EQ(xml.Textos["faultcode"], "soap:Server");
        EXPECT_FALSE(xml.Textos["faultstring"].empty());
    }

    // a SOAP 1.2 request is not this service's
    const httplib::Result soap12 = PedeVersao(*cliente, Envelope("18", "SALVEX"), "application/soap+xml; charset=utf-8");
    ASSERT_TRUE(soap12);
    EXPECT_EQ(soap12->status, 415);

    const json diario = versoes.Estado()["diario"];
    // The extra entry is the SOAP 1.2 request, which is journaled although refused.
    ASSERT_EQ(diario.size(), casos.size() + 1);
    EXPECT_EQ(diario[0]["complemento"], "OUTRO");
    EXPECT_EQ(diario[3]["grupo"], nullptr) << "a broken request carries nothing";
}

TEST(VersoesSimulador, ServesDocumentsOnBothListenersAndNothingOutsideTheirFolder)
{
    TSimuladorVersoes versoes;
    // Random bytes include zeros and line ends, so text handling anywhere on the way would alter
    // the content.
    QByteArray conteudo(300000, '\0');
    for (char& byte : conteudo)
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    versoes.PublicaArquivo("VelmorSalvex", "VelmorSalvex.zip", conteudo);
    const auto site = versoes.ClienteSite();
    const auto cliente = versoes.Cliente();

    for (httplib::Client* listener : {site.get(), cliente.get()}) {
        const httplib::Result documento = listener->Get("/documentos/VelmorSalvex/VelmorSalvex.zip");
        ASSERT_TRUE(documento) << httplib::to_string(documento.error());
        EXPECT_EQ(documento->status, 200);
        EXPECT_EQ(documento->get_header_value("Content-Type"), "application/octet-stream");
        // Compared inside EXPECT_TRUE so that a failure does not print 300000 bytes.
        EXPECT_TRUE(documento->body == conteudo.toStdString());
    }
    const json diario = versoes.Estado()["diario"];
    ASSERT_EQ(diario.size(), 2u);
    // The order of the loop above: the site's listener first, then the service's.
    EXPECT_EQ(diario[0]["esquema"], "https");
    EXPECT_EQ(diario[1]["esquema"], "http");

    // the simulator's key sits two folders up from a document
    for (const std::string caminho : {"/documentos/VelmorSalvex/../../chave.pem", "/documentos/%2e%2e/chave.pem",
                                      "/documentos/VelmorSalvex/%2E%2E%2F%2E%2E%2Fchave.pem"}) {
        const httplib::Result recusado = site->Get(caminho);
        ASSERT_TRUE(recusado) << caminho;
        EXPECT_EQ(recusado->status, 400) << caminho;
        // The status alone would not show that the body is free of the key's text.
        EXPECT_EQ(recusado->body.find("PRIVATE KEY"), std::string::npos) << caminho;
    }
    for (const std::string caminho : {"/documentos/VelmorSalvex/Outro.zip", "/documentos/VelmorSalvex",
                                      "/documentos/VelmorSalvex/VelmorSalvex.zip/mais"}) {
        // These paths stay inside the folder but name no file: an absent name, the folder itself,
        // and a file used as a folder. They get 404, where a path that climbs out gets 400.
        const httplib::Result ausente = site->Get(caminho);
        ASSERT_TRUE(ausente) << caminho;
        EXPECT_EQ(ausente->status, 404) << caminho;
    }
}

// The parameter is the name of the fault's action.
class VersoesSimuladorFalha : public ::testing::TestWithParam<std::string> {};

TEST_P(VersoesSimuladorFalha, FaultAnswersTheNextRequestOnceAndIsJournaled)
{
    TSimuladorVersoes versoes;
    const std::string conteudo(100000, 'z');
    versoes.PublicaArquivo("VelmorSalvex", "VelmorSalvex.zip", QByteArray::fromStdString(conteudo));
    // All actions get the same fields, and the checks tell which count: a delayed answer must
    // still be a 200 with the full document, despite the 503 given here.
    versoes.Falha({{"rota", "documentos"}, {"acao", GetParam()}, {"status", 503}, {"corpo", "Manutenção"},
                   {"aposBytes", 1000}, {"atrasoMs", 50}});
    const auto site = versoes.ClienteSite();

    const httplib::Result primeiro = site->Get("/documentos/VelmorSalvex/VelmorSalvex.zip");
    // Dropping the connection and cutting the body after 1000 of 100000 bytes both leave the
    // client without a result, not with a short one.
    if (GetParam() == "status") {
        ASSERT_TRUE(primeiro);
        EXPECT_EQ(primeiro->status, 503);
        EXPECT_EQ(primeiro->body, "Manutenção");
    } else if (GetParam() == "atrasar") {
        ASSERT_TRUE(primeiro);
        EXPECT_TRUE(primeiro->body == conteudo);
    } else
        EXPECT_FALSE(primeiro) << "an answer came: " << primeiro->status;

    const httplib::Result segundo = site->Get("/documentos/VelmorSalvex/VelmorSalvex.zip");
    ASSERT_TRUE(segundo) << httplib::to_string(segundo.error());
    EXPECT_TRUE(segundo->body == conteudo);

    const json estado = versoes.Estado();
    // The fault set no "vezes", so one request used it up.
    EXPECT_EQ(estado["falhas"], json::array());
    ASSERT_EQ(estado["diario"].size(), 2u);
    EXPECT_EQ(estado["diario"][0]["falha"], GetParam());
    // The journal keeps the simulator's side: 0 when dropped before any answer, but 200 for a cut
    // one, although the client got no result.
    EXPECT_EQ(estado["diario"][0]["status"], GetParam() == "derrubar" ? 0 : GetParam() == "status" ? 503 : 200);
    EXPECT_FALSE(estado["diario"][1].contains("falha"));
}

// The action becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(VersoesSimulador, VersoesSimuladorFalha, ::testing::Values("status", "derrubar", "cortar", "atrasar"),
                         [](const auto& pInfo) { return pInfo.param; });

TEST(VersoesSimulador, SoapFaultKeepsThePairInTheJournal)
{
    TSimuladorVersoes versoes;
    versoes.Publica(18, "SALVEX", "2.0.0.0", "VelmorSalvex", "VelmorSalvex.zip");
    // With "vezes" at 2 the fault covers both turns of the loop below, and the third request is
    // served.
    versoes.Falha({{"rota", "soap"}, {"acao", "status"}, {"status", 503}, {"corpo", "<html>manutenção</html>"}, {"vezes", 2}});
    const auto cliente = versoes.Cliente();

    for (int vez = 0; vez < 2; ++vez) {
        const httplib::Result falhou = PedeVersao(*cliente, Envelope("18", "SALVEX"));
        ASSERT_TRUE(falhou);
        EXPECT_EQ(falhou->status, 503);
        EXPECT_EQ(falhou->body, "<html>manutenção</html>");
    }
    const httplib::Result servido = PedeVersao(*cliente, Envelope("18", "SALVEX"));
    ASSERT_TRUE(servido);
    EXPECT_EQ(servido->status, 200);
    const json diario = versoes.Estado()["diario"];
    ASSERT_EQ(diario.size(), 3u);
    // The pair is there although the request was answered by the fault, so the envelope is read in
    // that case too.
    EXPECT_EQ(diario[0]["grupo"], 18);
    EXPECT_EQ(diario[0]["falha"], "status");
}
