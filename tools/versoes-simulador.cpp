// Stands in for Zarv's version-information web service (SOAP 1.1) and for the site its archives
// are downloaded from, in tests and in the demo. Publications, faults and the request journal
// live in memory only; the documents are files of a folder. Never part of the product.
//
// Usage: versoes-simulador [--porta N] [--porta-https N --https CERT KEY] [--documentos DIR]
//   --porta N             port of the HTTP listener on 127.0.0.1 (default 2022; 0 takes a free one)
//   --porta-https N       port of the HTTPS listener (default 2023; 0 takes a free one)
//   --https CERT KEY      opens the HTTPS listener, TLS 1.2 or later with that PEM certificate and key
//   --documentos DIR      folder of the documents served (without it every document is missing)
// Prints "PORTA <n>" and, with HTTPS, "PORTA_HTTPS <n>" once both listen, then serves until
// SIGTERM or SIGINT.
//
// HTTP listener:
//   GET  /integradoronline/services/WebServiceIntegrador?wsdl   the WSDL (service
//        WebServiceIntegradorService, port WebServiceIntegrador, document/literal, namespace
//        http://ws.integrador.zarv/), its address on this listener's port
//   POST /integradoronline/services/WebServiceIntegrador        operation retornaVersao: a SOAP 1.1
//        envelope (text/xml, else 415) whose body holds {http://ws.integrador.zarv/}retornaVersao
//        with the unqualified children grupo (int) and complemento (string), as JAX-WS reads
//        them (qualified children are not theirs). Answers the ArquivoItem published for the
//        pair; an unknown pair or a malformed request answers a SOAP fault (500, soap:Server).
// Both listeners:
//   GET  /documentos/<descricao>/<nome>   the file DIR/<descricao>/<nome> (application/octet-stream);
//        404 when missing, 400 for any path with ".."; a release of the folder installations is
//        its archive with the signature and manifest files scripts/sign-release.sh writes beside it
//
// Control routes (HTTP listener, JSON, for tests and the demo):
//   POST /controle/publica {"grupo":18,"complemento":"SALVEX","versao":"2.0.0.0","descricao":
//                           "VelmorSalvex","nome":"VelmorSalvex.zip"[,"extensao"]} registers or
//                          replaces the publication of (grupo, complemento); "extensao" defaults
//                          to the one of "nome"; the values are served as given
//   POST /controle/falha   {"rota":"soap"|"wsdl"|"documentos","acao":"status"|"derrubar"|"cortar"|
//                           "atrasar","status","corpo","vezes","aposBytes","atrasoMs"} queues a fault
//                          for the next requests of a route (documentos on either listener).
//                          "status" answers that status (default 500) with "corpo" (text/xml when
//                          it starts with "<"); "derrubar" closes the connection with no answer;
//                          "cortar" closes it after "aposBytes" bytes of the answer; "atrasar"
//                          holds the answer "atrasoMs" ms, then serves it as usual. "vezes": how
//                          many requests (default 1; -1 = all)
//   GET  /controle/estado  {"publicacoes","diario" (rota, grupo and complemento of a SOAP request
//                           or null, caminho, esquema: http or https, status: 0 when dropped
//                           [, falha]),"falhas"}
//   POST /controle/limpa   forgets publications, journal and faults (the documents stay)
// Demo: versoes-simulador & curl -d '{"grupo":18,"complemento":"SALVEX","versao":"2.0.0.0",
//   "descricao":"VelmorSalvex","nome":"VelmorSalvex.zip"}' http://127.0.0.1:2022/controle/publica
#include "simulador-comum.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kTipoJson = "application/json; charset=utf-8";
const char* const kTipoXml = "text/xml; charset=utf-8";
// One path for two routes: GET gives the WSDL and POST runs the operation. The model in Wsdl
// spells the path out again, so a change has to be made in both places.
const char* const kCaminhoServico = "/integradoronline/services/WebServiceIntegrador";
const char* const kEspacoEnvelope = "http://schemas.xmlsoap.org/soap/envelope/";
// Compared with the operation of a request and written into the answer. The WSDL model carries its
// own copy of this text and must agree with it.
const char* const kEspacoServico = "http://ws.integrador.zarv/";

// The settings of the command line, with their defaults. A certificate is what opens the HTTPS
// listener; with Certificado empty, PortaHttps is not used.
struct TOpcoes {
    int Porta = 2022;
    int PortaHttps = 2023;
    // Tells a port given by the user from the default, so LeOpcoes can refuse --porta-https
    // without a certificate.
    bool PortaHttpsDada = false;
    std::string Certificado, Chave;
    // While it is empty, Documento answers 404 to any well-formed path.
    fs::path Documentos;
};

// Compact JSON text. Bytes that are not valid UTF-8 are replaced, since dump would otherwise
// throw, and the journal holds paths and texts just as clients sent them.
std::string Serializa(const Json& pJson)
{
    return pJson.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again. Bytes of UTF-8 sequences go through the default case unchanged.
std::string EscapaXml(const std::string& pTexto)
{
    std::string escapado;
    for (const char c : pTexto)
        switch (c) {
        case '&': escapado += "&amp;"; break;
        case '<': escapado += "&lt;"; break;
        case '>': escapado += "&gt;"; break;
        case '"': escapado += "&quot;"; break;
        case '\'': escapado += "&apos;"; break;
        default: escapado += c;
        }
    return escapado;
}

// Local time as xsd:dateTime with its offset: 2026-12-01T10:00:00-03:00.
std::string DataHoraAgora()
{
    const std::time_t agora = std::time(nullptr);
    std::tm local{};
    // The variant that fills a struct of the caller, because requests are served on several
    // threads and localtime shares one buffer among them.
    localtime_r(&agora, &local);
    char texto[40];
    std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string data = texto;
    // strftime writes the offset as -0300, while xsd:dateTime wants -03:00; the colon goes in
    // before the last two digits.
    data.insert(data.size() - 2, ":");
    return data;
}

// Puts pCorpo into the envelope as it is, so callers must pass finished XML with its values
// already escaped.
std::string Envelope(const std::string& pCorpo)
{
    return std::string(R"(<soap:Envelope xmlns:soap=")") + kEspacoEnvelope + R"("><soap:Body>)" + pCorpo
        + "</soap:Body></soap:Envelope>";
}

// The reason is escaped because it may quote text from the request, such as an unknown operation
// or a complemento.
std::string FaltaSoap(const std::string& pMotivo)
{
    return Envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" + EscapaXml(pMotivo)
                    + "</faultstring></soap:Fault>");
}

// Builds the ArquivoItem from a publication made by ControlePublica. The children follow the order
// of the xsd:sequence in Wsdl, so a field added here has to be added there at the same place. Only
// the outer response element carries the namespace prefix.
std::string RespostaVersao(const Json& pPublicacao)
{
    const auto elemento = [&](const char* pNome, const std::string& pValor) {
        return std::string("<") + pNome + ">" + EscapaXml(pValor) + "</" + pNome + ">";
    };
    const auto membro = [&](const char* pNome, const char* pChave) {
        // The publication is const, and reading a key it lacks this way is undefined in
        // nlohmann::json, so ControlePublica must store each key used below.
        const Json& valor = pPublicacao[pChave];
        // Texts are taken raw because dump would put them in quotes; a number such as grupo 18 is
        // dumped as 18.
        return elemento(pNome, valor.is_string() ? valor.get<std::string>() : valor.dump());
    };
    return Envelope(std::string(R"(<ns2:retornaVersaoResponse xmlns:ns2=")") + kEspacoServico + R"("><return>)"
                    + "<arquivoCabecalho>" + membro("descricao", "descricao")
                    + membro("id_arquivo_cabecalho", "grupo") + elemento("observacao", "") + "</arquivoCabecalho>"
                    + membro("complemento", "complemento") + membro("data_alteracao", "dataAlteracao")
                    + membro("extensao", "extensao") + membro("id_arquivo_item", "idArquivoItem")
                    + elemento("local_arquivo", "") + membro("nome", "nome")
                    + "<usuario>" + elemento("funcionario", "Publicador") + elemento("id", "1")
                    + elemento("login", "publicador") + elemento("nivelPermissao", "1") + elemento("password", "")
                    + elemento("setor", "Desenvolvimento") + "</usuario>" + membro("versao", "versao")
                    + "</return></ns2:retornaVersaoResponse>");
}

// pPorta must be the port really bound, not the 0 that asks for a free one, as clients call the
// address written here.
std::string Wsdl(int pPorta)
{
    static const char* const modelo = R"(<?xml version="1.0" encoding="UTF-8"?>
<definitions xmlns="http://schemas.xmlsoap.org/wsdl/" xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/"
    xmlns:tns="http://ws.integrador.zarv/" xmlns:xsd="http://www.w3.org/2001/XMLSchema"
    targetNamespace="http://ws.integrador.zarv/" name="WebServiceIntegradorService">
  <types>
    <xsd:schema targetNamespace="http://ws.integrador.zarv/" version="1.0">
      <xsd:element name="retornaVersao" type="tns:retornaVersao"/>
      <xsd:element name="retornaVersaoResponse" type="tns:retornaVersaoResponse"/>
      <xsd:complexType name="retornaVersao">
        <xsd:sequence>
          <xsd:element name="grupo" type="xsd:int"/>
          <xsd:element name="complemento" type="xsd:string" minOccurs="0"/>
        </xsd:sequence>
      </xsd:complexType>
      <xsd:complexType name="retornaVersaoResponse">
        <xsd:sequence>
          <xsd:element name="return" type="tns:arquivoItem" minOccurs="0"/>
        </xsd:sequence>
      </xsd:complexType>
      <xsd:complexType name="arquivoItem">
        <xsd:sequence>
          <xsd:element name="arquivoCabecalho" type="tns:arquivoCabecalho" minOccurs="0"/>
          <xsd:element name="complemento" type="xsd:string" minOccurs="0"/>
          <xsd:element name="data_alteracao" type="xsd:dateTime" minOccurs="0"/>
          <xsd:element name="extensao" type="xsd:string" minOccurs="0"/>
          <xsd:element name="id_arquivo_item" type="xsd:int"/>
          <xsd:element name="local_arquivo" type="xsd:string" minOccurs="0"/>
          <xsd:element name="nome" type="xsd:string" minOccurs="0"/>
          <xsd:element name="usuario" type="tns:usuario" minOccurs="0"/>
          <xsd:element name="versao" type="xsd:string" minOccurs="0"/>
        </xsd:sequence>
      </xsd:complexType>
      <xsd:complexType name="arquivoCabecalho">
        <xsd:sequence>
          <xsd:element name="descricao" type="xsd:string" minOccurs="0"/>
          <xsd:element name="id_arquivo_cabecalho" type="xsd:int"/>
          <xsd:element name="observacao" type="xsd:string" minOccurs="0"/>
        </xsd:sequence>
      </xsd:complexType>
      <xsd:complexType name="usuario">
        <xsd:sequence>
          <xsd:element name="funcionario" type="xsd:string" minOccurs="0"/>
          <xsd:element name="id" type="xsd:int"/>
          <xsd:element name="login" type="xsd:string" minOccurs="0"/>
          <xsd:element name="nivelPermissao" type="xsd:int"/>
          <xsd:element name="password" type="xsd:string" minOccurs="0"/>
          <xsd:element name="setor" type="xsd:string" minOccurs="0"/>
        </xsd:sequence>
      </xsd:complexType>
    </xsd:schema>
  </types>
  <message name="retornaVersao">
    <part name="parameters" element="tns:retornaVersao"/>
  </message>
  <message name="retornaVersaoResponse">
    <part name="parameters" element="tns:retornaVersaoResponse"/>
  </message>
  <portType name="WebServiceIntegrador">
    <operation name="retornaVersao">
      <input message="tns:retornaVersao"/>
      <output message="tns:retornaVersaoResponse"/>
    </operation>
  </portType>
  <binding name="WebServiceIntegradorPortBinding" type="tns:WebServiceIntegrador">
    <soap:binding transport="http://schemas.xmlsoap.org/soap/http" style="document"/>
    <operation name="retornaVersao">
      <soap:operation soapAction=""/>
      <input>
        <soap:body use="literal"/>
      </input>
      <output>
        <soap:body use="literal"/>
      </output>
    </operation>
  </binding>
  <service name="WebServiceIntegradorService">
    <port name="WebServiceIntegrador" binding="tns:WebServiceIntegradorPortBinding">
      <soap:address location="http://127.0.0.1:PORTA/integradoronline/services/WebServiceIntegrador"/>
    </port>
  </service>
</definitions>
)";
    std::string wsdl = modelo;
    // Replaces the first "PORTA" of the model, five letters long and found only in the service
    // address. The same capitals placed earlier in the model would be replaced instead.
    wsdl.replace(wsdl.find("PORTA"), 5, std::to_string(pPorta));
    return wsdl;
}

// What a retornaVersao request carries (nothing when its XML is broken); Erro tells why it is not one.
struct TPedidoVersao {
    // Stays empty when the element is missing or not a number, so a group of 0 is told apart from
    // no group.
    std::optional<int> Grupo;
    std::optional<std::string> Complemento;
    // Empty means a valid request, and then Grupo and Complemento both have a value; Versao relies
    // on that when it dereferences them.
    std::string Erro;
};

// Walks the XML from the envelope to the body, to the operation and to its children, and keeps the
// first thing found wrong. The rest of the text is then read through, because broken XML anywhere
// outweighs what was found before.
TPedidoVersao LePedidoVersao(const std::string& pCorpo)
{
    TPedidoVersao pedido;
    QXmlStreamReader leitor(QByteArray::fromStdString(pCorpo));
    // Compares the namespace and the local name, so a client may choose its own prefixes.
    const auto eh = [&leitor](const char* pEspaco, const char* pNome) {
        return leitor.namespaceUri() == QLatin1String(pEspaco) && leitor.name() == QLatin1String(pNome);
    };
    if (!leitor.readNextStartElement() || !eh(kEspacoEnvelope, "Envelope"))
        pedido.Erro = "o corpo não é um envelope SOAP 1.1";
    else {
        // Elements before Body, such as a Header, are skipped whole; without the skip the reader
        // would go down into their children.
        while (leitor.readNextStartElement() && !eh(kEspacoEnvelope, "Body"))
            leitor.skipCurrentElement();
        // The loop also ends when the envelope closes. The reader then stands on Envelope, so this
        // test tells a missing Body from a found one.
        if (!eh(kEspacoEnvelope, "Body"))
            pedido.Erro = "envelope sem corpo";
        else if (!leitor.readNextStartElement() || !eh(kEspacoServico, "retornaVersao"))
            pedido.Erro = "operação desconhecida: {" + leitor.namespaceUri().toString().toStdString() + "}"
                + leitor.name().toString().toStdString();
        else
            while (leitor.readNextStartElement()) {
                if (eh("", "grupo")) {
                    bool numero = false;
                    const QString texto = leitor.readElementText();
                    // Blanks around the number are allowed: " 18 " gives 18. "18a" or a value too
                    // big for an int leaves numero false and is reported.
                    const int grupo = texto.trimmed().toInt(&numero);
                    // A repeated grupo replaces the earlier number, but an error already noted
                    // remains and still refuses the request.
                    if (numero)
                        pedido.Grupo = grupo;
                    else if (pedido.Erro.empty())
                        pedido.Erro = "grupo não é um inteiro: " + texto.toStdString();
                } else if (eh("", "complemento"))
                    pedido.Complemento = leitor.readElementText().toStdString();
                else
                    leitor.skipCurrentElement();
            }
    }
    // Reads on to the end so that damage after the operation, such as an unclosed envelope, is
    // noticed as well. atEnd is also true after an error, so the loop ends on broken XML.
    while (!leitor.atEnd())
        leitor.readNext();
    // Checked first and it clears the values, so a broken request carries neither Grupo nor
    // Complemento, even if they had been read. Missing children are reported only when no other
    // error was found.
    if (leitor.hasError())
        pedido = {std::nullopt, std::nullopt, "XML inválido: " + leitor.errorString().toStdString()};
    else if (pedido.Erro.empty() && !pedido.Grupo)
        pedido.Erro = "grupo ausente";
    else if (pedido.Erro.empty() && !pedido.Complemento)
        pedido.Erro = "complemento ausente";
    return pedido;
}

// An answer: its text, or the file it streams.
struct TResposta {
    int Status = 200;
    std::string Tipo;
    std::string Corpo;
    // When set, the answer is this stream and Corpo is ignored. It is shared so that the file
    // stays open for the code that sends it after the handler has returned.
    std::shared_ptr<std::ifstream> Arquivo;
    uint64_t Tamanho = 0; // of the file
};

// An answer made of text, with no file behind it.
TResposta Com(int pStatus, const std::string& pTipo, const std::string& pCorpo)
{
    return {pStatus, pTipo, pCorpo, nullptr, 0};
}

// Writes the answer; with pCorte the connection closes after that many bytes of it.
void Envia(httplib::Response& pResposta, const TResposta& pDados, std::optional<uint64_t> pCorte)
{
    pResposta.status = pDados.Status;
    // A whole text needs no streaming. A file, or any answer to be cut, goes through the content
    // provider below, which can stop midway.
    if (!pDados.Arquivo && !pCorte) {
        pResposta.set_content(pDados.Corpo, pDados.Tipo.c_str());
        return;
    }
    // Shared copies, because httplib calls the provider after this function has returned and
    // pDados may be gone.
    const auto corpo = std::make_shared<const std::string>(pDados.Corpo);
    const auto arquivo = pDados.Arquivo;
    // The full length is announced even when the answer is to be cut, so the client can tell that
    // bytes are missing.
    const uint64_t tamanho = arquivo ? pDados.Tamanho : corpo->size();
    const uint64_t limite = pCorte.value_or(UINT64_MAX);
    pResposta.set_content_provider(
        static_cast<size_t>(tamanho), pDados.Tipo.c_str(),
        [corpo, arquivo, limite](size_t pInicio, size_t pTamanho, httplib::DataSink& pDestino) {
            // Returning false makes httplib give up the answer and close the connection. With a
            // limit of 0 not one byte of the body goes out.
            if (pInicio >= limite)
                return false;
            // Blocks hold at most 64 KiB and never pass the limit. With a limit of 100000 on a
            // file of 200000 bytes, the calls send 65536 and then 34464 bytes, and the third one,
            // starting at 100000, is refused above.
            std::vector<char> bloco(std::min<uint64_t>({pTamanho, uint64_t(1) << 16, limite - pInicio}));
            size_t lidos = 0;
            if (arquivo) {
                // The position is set on each call because httplib asks by offset and may have
                // been given less than it wanted the time before.
                arquivo->seekg(static_cast<std::streamoff>(pInicio));
                arquivo->read(bloco.data(), static_cast<std::streamsize>(bloco.size()));
                lidos = static_cast<size_t>(arquivo->gcount());
            } else {
                lidos = std::min(bloco.size(), corpo->size() - pInicio);
                std::memcpy(bloco.data(), corpo->data() + pInicio, lidos);
            }
            // Reading nothing, as when the file has shrunk since its size was taken, ends the
            // answer instead of being asked for the same offset over and over.
            return lidos > 0 && pDestino.write(bloco.data(), lidos);
        });
}

// Holds the state behind the routes. The handlers set up by Registra keep a pointer to this object
// and run on the threads of the listeners, so it must outlive their serving. A request goes
// through Atende, which applies a queued fault, calls the route's function and writes the journal;
// control requests go through Controle and are not journaled.
class TSimulador {
public:
    TSimulador(const TOpcoes& pOpcoes, int pPorta) : vOpcoes(pOpcoes), vPorta(pPorta) {}
    // The documents on both listeners; the service and the control routes on the HTTP one.
    void Registra(httplib::Server& pHttp, httplib::Server* pHttps);
    // Ends the delays being served.
    void Para();

private:
    using TServe = std::function<TResposta(const httplib::Request&)>;
    using TAnota = std::function<void(const httplib::Request&, Json& pRegistro)>;

    // Serves a route through its faults and journals the request, with what pAnota adds to it.
    void Atende(httplib::Server& pServidor, bool pPost, const std::string& pPadrao, const std::string& pRota,
                bool pHttps, TServe pServe, TAnota pAnota = {});
    // Runs pTratador on the parsed body with the state locked and answers its status and JSON.
    void Controle(httplib::Server& pServidor, bool pPost, const std::string& pCaminho,
                  std::function<std::pair<int, Json>(const Json& pCorpo)> pTratador);

    // With the state locked:
    TResposta Versao(const httplib::Request& pPedido) const;
    TResposta Documento(const httplib::Request& pPedido) const;
    std::pair<int, Json> ControlePublica(const Json& pCorpo);
    std::pair<int, Json> ControleFalha(const Json& pCorpo);

    // A copy that never changes, so it needs no lock.
    const TOpcoes vOpcoes;
    const int vPorta;
    // Guards vParando, the publications, the journal, the faults and the item counter, which
    // requests on both listeners share.
    std::mutex vTrava;
    // Wakes the requests held by an "atrasar" fault when vParando becomes true.
    std::condition_variable vParou;
    bool vParando = false;
    // At most one entry per pair of grupo and complemento; ControlePublica removes the old one
    // before it adds the new.
    Json vPublicacoes = Json::array();
    Json vDiario = Json::array();
    TFilaFalhas vFalhas;
    // The next idArquivoItem. A replaced publication gets a new number too, and only
    // /controle/limpa takes the count back to 1.
    int vProximoItem = 1;
};

// To be called before the listeners are stopped: stopping waits for the requests being served, and
// a long delay would hold it up. The flag is set under the lock so that a request about to wait
// cannot miss the notice, and it is never taken back.
void TSimulador::Para()
{
    std::lock_guard trava(vTrava);
    vParando = true;
    vParou.notify_all();
}

void TSimulador::Atende(httplib::Server& pServidor, bool pPost, const std::string& pPadrao, const std::string& pRota,
                        bool pHttps, TServe pServe, TAnota pAnota)
{
    // Captures by value, since the handler lives on in the server long after this call has
    // returned.
    const auto atende = [this, pRota, pHttps, pServe, pAnota](const httplib::Request& pPedido,
                                                              httplib::Response& pResposta) {
        // Starts with status 0, which remains in the entry of a dropped connection. grupo and
        // complemento stay null unless pAnota fills them.
        Json registro = {{"rota", pRota},          {"grupo", nullptr},
                         {"complemento", nullptr}, {"caminho", pPedido.path},
                         {"esquema", pHttps ? "https" : "http"}, {"status", 0}};
        // Done before locking, because it parses the body and touches only this request's own
        // entry.
        if (pAnota)
            pAnota(pPedido, registro);
        std::unique_lock trava(vTrava);
        // Takes a copy of the fault and uses up one of its counts, so changes to the queue during
        // a delay do not affect this request.
        const std::optional<TFalha> falha = vFalhas.Toma(pRota);
        if (falha)
            registro["falha"] = falha->Acao;
        // The lock is released while waiting, so other requests and the control routes go on. The
        // answer is made afterwards and shows a publication registered during the delay; Para ends
        // the wait early.
        if (falha && falha->Acao == "atrasar")
            vParou.wait_for(trava, std::chrono::milliseconds(falha->AtrasoMs), [this] { return vParando; });
        if (falha && falha->Acao == "derrubar") {
            // Journaled before the connection is closed, so a client that sees the drop finds the
            // entry already there.
            vDiario.push_back(registro);
            trava.unlock();
            return DerrubaConexao(pPedido);
        }
        // A "status" fault answers in place of the route, whose function is not called. "atrasar"
        // and "cortar" still use the real answer.
        const TResposta resposta = falha && falha->Acao == "status"
            ? Com(falha->Status, falha->Corpo.rfind('<', 0) == 0 ? kTipoXml : "text/plain; charset=utf-8", falha->Corpo)
            : pServe(pPedido);
        registro["status"] = resposta.Status;
        // Added before the answer is sent, so a client holding its answer finds it in the journal.
        // A cut answer is entered with the status it was sent with, not with 0.
        vDiario.push_back(registro);
        // Sending needs only the answer itself, so a slow client does not hold up the other
        // requests.
        trava.unlock();
        Envia(pResposta, resposta,
              falha && falha->Acao == "cortar" ? std::optional<uint64_t>(falha->AposBytes) : std::nullopt);
    };
    if (pPost)
        pServidor.Post(pPadrao, atende);
    else
        pServidor.Get(pPadrao, atende);
}

TResposta TSimulador::Versao(const httplib::Request& pPedido) const
{
    const std::string tipo = pPedido.get_header_value("Content-Type");
    // Only the start is compared, so "text/xml; charset=utf-8" is accepted as well.
    if (tipo.rfind("text/xml", 0) != 0)
        return Com(415, "text/plain; charset=utf-8", "Tipo de conteúdo não aceito: " + tipo);
    const TPedidoVersao pedido = LePedidoVersao(pPedido.body);
    if (!pedido.Erro.empty())
        return Com(500, kTipoXml, FaltaSoap("Requisição inválida: " + pedido.Erro));
    // Both values are present here because Erro is empty. The pair has to match exactly, including
    // the case of complemento.
    for (const Json& publicacao : vPublicacoes)
        if (publicacao["grupo"] == *pedido.Grupo && publicacao["complemento"] == *pedido.Complemento)
            return Com(200, kTipoXml, RespostaVersao(publicacao));
    return Com(500, kTipoXml,
               FaltaSoap("Nenhuma versão publicada para o grupo " + std::to_string(*pedido.Grupo) + " e o complemento "
                         + *pedido.Complemento + "."));
}

TResposta TSimulador::Documento(const httplib::Request& pPedido) const
{
    // What the pattern caught after /documentos/, for example "VelmorSalvex/VelmorSalvex.zip".
    const std::string caminho = pPedido.matches[1];
    // Two dots in a row are refused wherever they stand, so a name such as "v1..2.zip" gets 400 as
    // well.
    if (caminho.find("..") != std::string::npos)
        return Com(400, "text/plain; charset=utf-8", "Caminho recusado.");
    const size_t barra = caminho.find('/');
    const auto ausente = Com(404, "text/plain; charset=utf-8", "Documento não encontrado.");
    // Exactly one slash with text on both sides is accepted: "a/b" passes, while "a", "/b", "a/"
    // and "a/b/c" are answered as missing.
    if (vOpcoes.Documentos.empty() || barra == 0 || barra == std::string::npos || barra + 1 == caminho.size()
        || caminho.find('/', barra + 1) != std::string::npos)
        return ausente;
    const fs::path arquivo = vOpcoes.Documentos / caminho.substr(0, barra) / caminho.substr(barra + 1);
    std::error_code erro;
    // With erro given, a path that cannot be examined comes back as false instead of an exception;
    // directories end here too.
    if (!fs::is_regular_file(arquivo, erro))
        return ausente;
    TResposta resposta = Com(200, "application/octet-stream", "");
    resposta.Tamanho = fs::file_size(arquivo, erro);
    resposta.Arquivo = std::make_shared<std::ifstream>(arquivo, std::ios::binary);
    // The size or the opening can still fail after the test above, when the file is removed in
    // between or may not be read. That is answered as missing too.
    return erro || !*resposta.Arquivo ? ausente : resposta;
}

void TSimulador::Controle(httplib::Server& pServidor, bool pPost, const std::string& pCaminho,
                          std::function<std::pair<int, Json>(const Json& pCorpo)> pTratador)
{
    const auto atende = [this, pTratador](const httplib::Request& pPedido, httplib::Response& pResposta) {
        // An empty body counts as an empty object, which lets GET routes and a bare POST to
        // /controle/limpa through. Broken JSON gives a discarded value instead of an exception; it
        // is not an object, so the 400 below stands.
        const Json corpo = pPedido.body.empty() ? Json::object() : Json::parse(pPedido.body, nullptr, false);
        std::pair<int, Json> resultado = {400, {{"error", "O corpo deve ser um objeto JSON."}}};
        if (corpo.is_object()) {
            // Held while the handler runs. The handlers must not lock vTrava themselves, as
            // std::mutex cannot be taken twice by one thread.
            std::lock_guard trava(vTrava);
            resultado = pTratador(corpo);
        }
        pResposta.status = resultado.first;
        pResposta.set_content(Serializa(resultado.second), kTipoJson);
    };
    if (pPost)
        pServidor.Post(pCaminho, atende);
    else
        pServidor.Get(pCaminho, atende);
}

// Validates the body before it changes anything, so a refused one uses up no item number and
// leaves the old publication in place.
std::pair<int, Json> TSimulador::ControlePublica(const Json& pCorpo)
{
    static const char* const textos[] = {"complemento", "versao", "descricao", "nome"};
    const auto grupo = pCorpo.find("grupo");
    const bool temTextos = std::all_of(std::begin(textos), std::end(textos), [&](const char* pChave) {
        return pCorpo.contains(pChave) && pCorpo[pChave].is_string();
    });
    // The group has to be a JSON integer: 18 is accepted, 18.0 and "18" are not.
    if (grupo == pCorpo.end() || !grupo->is_number_integer() || !temTextos)
        return {400, {{"error", "Informe \"grupo\" (inteiro), \"complemento\", \"versao\", \"descricao\" e \"nome\"."}}};
    const std::string nome = Texto(pCorpo, "nome");
    // The last dot decides the extension: "VelmorSalvex.zip" gives "zip", "a.tar.gz" gives "gz",
    // and a name without a dot gives an empty one.
    const size_t ponto = nome.rfind('.');
    const Json publicacao = {
        {"grupo", *grupo},
        {"complemento", pCorpo["complemento"]},
        {"versao", pCorpo["versao"]},
        {"descricao", pCorpo["descricao"]},
        {"nome", nome},
        {"extensao", pCorpo.contains("extensao") ? Texto(pCorpo, "extensao")
                                                 : (ponto == std::string::npos ? std::string() : nome.substr(ponto + 1))},
        {"dataAlteracao", DataHoraAgora()},
        {"idArquivoItem", vProximoItem++}};
    // Removes the publication of the same pair, if there is one. The new one goes to the end, so a
    // replaced entry changes its place in /controle/estado.
    vPublicacoes.erase(std::remove_if(vPublicacoes.begin(), vPublicacoes.end(),
                                      [&](const Json& pItem) {
                                          return pItem["grupo"] == publicacao["grupo"]
                                              && pItem["complemento"] == publicacao["complemento"];
                                      }),
                       vPublicacoes.end());
    vPublicacoes.push_back(publicacao);
    return {200, publicacao};
}

std::pair<int, Json> TSimulador::ControleFalha(const Json& pCorpo)
{
    // The queue is shared by all simulators' routes, so this simulator's own names are passed in
    // as the test.
    if (!vFalhas.Adiciona(pCorpo, [](const std::string& pRota) {
            return pRota == "soap" || pRota == "wsdl" || pRota == "documentos";
        }))
        return {400, {{"error", "Informe \"rota\" (soap, wsdl ou documentos), \"acao\" (status, derrubar, cortar ou "
                                "atrasar) e \"vezes\" diferente de 0."}}};
    // Answers the whole queue and not just the new fault, so the caller sees which ones come
    // first.
    return {200, vFalhas.ParaJson()};
}

// Has to be called before the listeners start, since it adds routes to servers that must not be
// serving yet.
void TSimulador::Registra(httplib::Server& pHttp, httplib::Server* pHttps)
{
    Atende(pHttp, false, kCaminhoServico, "wsdl", false, [this](const httplib::Request& pPedido) {
        return pPedido.has_param("wsdl") ? Com(200, kTipoXml, Wsdl(vPorta))
                                         : Com(404, "text/plain; charset=utf-8", "Peça o WSDL com ?wsdl.");
    });
    // The journal has the pair a request asked for, also when a fault answered it.
    Atende(
        pHttp, true, kCaminhoServico, "soap", false, [this](const httplib::Request& pPedido) { return Versao(pPedido); },
        [](const httplib::Request& pPedido, Json& pRegistro) {
            // Versao parses the body again for its answer; here it is read only for the journal.
            // Values that are missing or unreadable stay null in the entry.
            const TPedidoVersao pedido = LePedidoVersao(pPedido.body);
            if (pedido.Grupo)
                pRegistro["grupo"] = *pedido.Grupo;
            if (pedido.Complemento)
                pRegistro["complemento"] = *pedido.Complemento;
        });
    // Both listeners share one fault queue and one journal, so a "documentos" fault hits whichever
    // request comes first. pHttps is null when HTTPS is off.
    for (httplib::Server* servidor : {&pHttp, pHttps})
        if (servidor)
            Atende(*servidor, false, "/documentos/(.*)", "documentos", servidor == pHttps,
                   [this](const httplib::Request& pPedido) { return Documento(pPedido); });

    Controle(pHttp, true, "/controle/publica", [this](const Json& pCorpo) { return ControlePublica(pCorpo); });
    Controle(pHttp, true, "/controle/falha", [this](const Json& pCorpo) { return ControleFalha(pCorpo); });
    // Copies the state while it is locked, so publications, journal and faults belong to the same
    // moment.
    Controle(pHttp, false, "/controle/estado", [this](const Json&) {
        return std::pair<int, Json>(200, {{"publicacoes", vPublicacoes}, {"diario", vDiario}, {"falhas", vFalhas.ParaJson()}});
    });
    // A request still held by a delay journals itself after this, so its entry shows up in the
    // emptied journal.
    Controle(pHttp, true, "/controle/limpa", [this](const Json&) {
        vPublicacoes = Json::array();
        vDiario = Json::array();
        vFalhas.Limpa();
        vProximoItem = 1;
        return std::pair<int, Json>(200, Json::object());
    });
}

// A listener on a thread of its own; the main thread hears of its end by a SIGTERM.
class TEscuta {
public:
    // The server must already be bound, and pPrincipal must have SIGTERM blocked: the signal then
    // stays pending until sigwait takes it instead of ending the process.
    TEscuta(httplib::Server& pServidor, pthread_t pPrincipal)
        : vServidor(pServidor), vLinha([this, pPrincipal] {
              vServiu = vServidor.listen_after_bind();
              vFim = true;
              // Lets the program shut down when a listener ends by itself. After an ordinary stop
              // the signal comes too, and stays pending without effect.
              pthread_kill(pPrincipal, SIGTERM);
          })
    {
    }
    // Listening or already ended: a stop asked before that would be lost.
    bool Pronta() const { return vFim || vServidor.is_running(); }
    // Stops the listener, waits for its thread and tells whether it served without failing. It has
    // to be called once before destruction, because destroying a thread that was not joined ends
    // the process.
    bool Para()
    {
        vServidor.stop();
        vLinha.join();
        return vServiu;
    }

private:
    httplib::Server& vServidor;
    // Atomic because the main thread reads it in Pronta while the listener's thread may be writing
    // it.
    std::atomic<bool> vFim = false;
    // Written by the listener's thread and read only after join, so it needs no protection of its
    // own.
    bool vServiu = false;
    // Declared last: members are initialised in this order, and the thread uses the others from
    // the moment it starts.
    std::thread vLinha;
};

// Binds on the local address only and gives the port in use, or a negative number on failure. With
// port 0 the system picks one, which is why the caller must go on with the returned value.
int Liga(httplib::Server& pServidor, int pPorta)
{
    if (pPorta == 0)
        return pServidor.bind_to_any_port("127.0.0.1");
    return pServidor.bind_to_port("127.0.0.1", pPorta) ? pPorta : -1;
}

bool LeOpcoes(int argc, char** argv, TOpcoes& pOpcoes)
{
    for (int i = 1; i < argc; ++i) {
        const std::string opcao = argv[i];
        // Tells whether pDepois more arguments follow the current one. An option that lacks its
        // values matches no branch and ends in the error: "--https CERT" as the last words is
        // refused.
        const auto valor = [&](int pDepois = 1) { return i + pDepois < argc; };
        if (opcao == "--porta" && valor())
            pOpcoes.Porta = std::atoi(argv[++i]);
        else if (opcao == "--porta-https" && valor()) {
            pOpcoes.PortaHttps = std::atoi(argv[++i]);
            pOpcoes.PortaHttpsDada = true;
        } else if (opcao == "--https" && valor(2)) {
            pOpcoes.Certificado = argv[++i];
            pOpcoes.Chave = argv[++i];
        } else if (opcao == "--documentos" && valor())
            pOpcoes.Documentos = argv[++i];
        else {
            std::fprintf(stderr, "versoes-simulador: opção desconhecida ou sem valor: %s\n", opcao.c_str());
            return false;
        }
    }
    // Checked after the loop, so the two options may come in either order.
    if (pOpcoes.PortaHttpsDada && pOpcoes.Certificado.empty()) {
        std::fprintf(stderr, "versoes-simulador: --porta-https pede --https CERT CHAVE\n");
        return false;
    }
    return true;
}

} // namespace

// Binds first, registers the routes next and only then starts the listeners, as the WSDL needs the
// real port and the servers their routes. The exit code is 2 for wrong options, 1 for an unusable
// certificate, a busy port or a listener that failed, and 0 after an ordinary stop.
int main(int argc, char** argv)
{
    TOpcoes opcoes;
    if (!LeOpcoes(argc, argv, opcoes)) {
        std::fprintf(stderr, "uso: versoes-simulador [--porta N] [--porta-https N --https CERT CHAVE] [--documentos PASTA]\n");
        return 2;
    }
    // SIGTERM and SIGINT are waited for by the main thread, which stops the listeners
    const sigset_t sinais = BloqueiaSinaisDeTermino();

    httplib::Server http;
    std::unique_ptr<httplib::SSLServer> https;
    if (!opcoes.Certificado.empty()) {
        https = ServidorTls(opcoes.Certificado, opcoes.Chave);
        // A certificate or key that could not be loaded shows only here; the constructor itself
        // reports nothing.
        if (!https->is_valid()) {
            std::fprintf(stderr, "versoes-simulador: certificado ou chave inválidos: %s %s\n", opcoes.Certificado.c_str(),
                         opcoes.Chave.c_str());
            return 1;
        }
    }
    const int porta = Liga(http, opcoes.Porta);
    // Without HTTPS the value is 0, which passes the check for negative ports below.
    const int portaHttps = https ? Liga(*https, opcoes.PortaHttps) : 0;
    if (porta < 0 || portaHttps < 0) {
        std::fprintf(stderr, "versoes-simulador: a porta %d não está livre\n", porta < 0 ? opcoes.Porta : opcoes.PortaHttps);
        return 1;
    }
    TSimulador simulador(opcoes, porta);
    simulador.Registra(http, https.get());

    // A list, because a TEscuta cannot be moved: its thread holds a pointer to it, and
    // emplace_back builds it where it stays.
    std::list<TEscuta> escutas;
    escutas.emplace_back(http, pthread_self());
    if (https)
        escutas.emplace_back(*https, pthread_self());
    // The ports are announced only when both listeners accept requests. One that failed counts as
    // ready too, so this loop cannot hang on it.
    while (!std::all_of(escutas.begin(), escutas.end(), [](const TEscuta& pEscuta) { return pEscuta.Pronta(); }))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::printf("PORTA %d\n", porta);
    if (https)
        std::printf("PORTA_HTTPS %d\n", portaHttps);
    // Output to a pipe is buffered, and a test waiting to read the port would otherwise not get it
    // while the program runs.
    std::fflush(stdout);

    int sinal = 0;
    // Returns for a signal from outside or for the SIGTERM a listener sends when it ends.
    sigwait(&sinais, &sinal);
    simulador.Para();
    bool serviu = true;
    // Para stands first in the condition so that it runs for each listener; the other way round, a
    // failed one would leave the next unstopped and its thread not joined.
    for (TEscuta& escuta : escutas)
        serviu = escuta.Para() && serviu;
    return serviu ? 0 : 1;
}
