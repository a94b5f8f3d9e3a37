/*
 * Asks a SOAP web service which version is published for a group and complement, and returns the
 * answer as a TArquivoItem. RetornaVersao drives the exchange: it takes the address from UrlWsdl,
 * drops the query, posts what Envelope wrote and hands body and HTTP status to LeResposta.
 * Transport errors, faults, broken XML, other statuses and a missing version are all raised as
 * exceptions, so a returned item has a version. No state is kept between calls.
 */
#include "maintenance/Service.VersaoWeb.h"

#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.HttpCliente.h"

#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
const QString cNamespaceSoap = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString cNamespaceServico = QStringLiteral("http://ws.integrador.zarv/");
// Used for the connection and for each read; the whole request gets twice as much, 60 seconds.
constexpr int cTempoMs = 30000;
// an answer names one version: anything larger is no answer of the service
constexpr qint64 cLimiteRespostaBytes = 256 * 1024;
} // namespace

QString TVersaoWebService::UrlWsdl()
{
    return TAjustesInstalacao::Texto(
        QStringLiteral("URLServicoVersoes"),
        QStringLiteral("http://versoes.zarv.com.br:32100/integradoronline/services/WebServiceIntegrador?wsdl"));
}

QByteArray TVersaoWebService::Envelope(int pGrupo, const QString& pComplemento)
{
    QByteArray xml;
    QXmlStreamWriter escrita(&xml);
    escrita.writeStartDocument();
    // Both namespaces are declared before the first element so that they land on Envelope with
    // these prefixes; otherwise the writer would make up its own.
    escrita.writeNamespace(cNamespaceSoap, QStringLiteral("soapenv"));
    escrita.writeNamespace(cNamespaceServico, QStringLiteral("ws"));
    escrita.writeStartElement(cNamespaceSoap, QStringLiteral("Envelope"));
    escrita.writeEmptyElement(cNamespaceSoap, QStringLiteral("Header"));
    escrita.writeStartElement(cNamespaceSoap, QStringLiteral("Body"));
    escrita.writeStartElement(cNamespaceServico, QStringLiteral("retornaVersao"));
    // The two parameters are written without a namespace, unlike the operation element around
    // them.
    escrita.writeTextElement(QStringLiteral("grupo"), QString::number(pGrupo));
    escrita.writeTextElement(QStringLiteral("complemento"), pComplemento);
    // Also closes retornaVersao, Body and Envelope, which are still open here.
    escrita.writeEndDocument();
    return xml;
}

// Walks the XML once, filling item as it goes, and judges the result only after the loop, so a
// fault text is known before the status is looked at.
TArquivoItem TVersaoWebService::LeResposta(const QByteArray& pXml, long pStatus)
{
    TArquivoItem item;
    QString falha;
    bool temRetorno = false;
    QXmlStreamReader leitura(pXml);
    // the names of the open elements from the answer's "return" down
    QStringList caminho;
    while (!leitura.atEnd()) {
        leitura.readNext();
        if (leitura.isStartElement()) {
            const QString nome = leitura.name().toString();
            // Matched at whatever depth it appears. readElementText reads past the closing tag, so
            // caminho needs no change.
            if (nome == QStringLiteral("faultstring")) {
                falha = leitura.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                continue;
            }
            // Envelope, Body and the operation's wrapper are passed over until the first "return"
            // opens the path.
            if (caminho.isEmpty() && nome != QStringLiteral("return"))
                continue;
            temRetorno = true;
            caminho << nome;
            const QString lugar = caminho.join('/');
            // The full path decides, not the bare name: "return/nome" fills Nome, while
            // "return/arquivoCabecalho/nome" matches nothing and is only tracked.
            QString* destino = lugar == QStringLiteral("return/versao")                        ? &item.Versao
                : lugar == QStringLiteral("return/nome")                                    ? &item.Nome
                : lugar == QStringLiteral("return/complemento")                             ? &item.Complemento
                : lugar == QStringLiteral("return/arquivoCabecalho/descricao")              ? &item.Descricao
                                                                                            : nullptr;
            if (destino) {
                *destino = leitura.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                // readElementText has consumed the closing tag, so the branch below won't see it.
                // Left in place, "versao" would turn the following "nome" into
                // "return/versao/nome".
                caminho.removeLast();
            }
        } else if (leitura.isEndElement() && !caminho.isEmpty()) {
            // Closing tags outside "return" find caminho empty and are ignored.
            caminho.removeLast();
        }
    }
    // Checked ahead of the status because SOAP 1.1 sends faults with HTTP 500; the service's own
    // words say more than the number.
    if (!falha.isEmpty())
        throw Exception(QStringLiteral("O serviço de versões recusou o pedido: %1").arg(falha));
    if (leitura.hasError())
        throw Exception(QStringLiteral("Resposta inválida do serviço de versões (HTTP %1): %2")
                            .arg(pStatus)
                            .arg(leitura.errorString()));
    if (pStatus != 200)
        throw Exception(QStringLiteral("O serviço de versões respondeu HTTP %1.").arg(pStatus));
    // The version alone is required; Nome, Complemento and Descricao may come back empty.
    if (!temRetorno || item.Versao.isEmpty())
        throw Exception(QStringLiteral("O serviço de versões não informou a versão publicada."));
    return item;
}

TArquivoItem TVersaoWebService::RetornaVersao(int pGrupo, const QString& pComplemento)
{
    QUrl url(UrlWsdl());
    if (!url.isValid() || (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https")))
        throw Exception(QStringLiteral("Endereço do serviço de versões inválido (\"URLServicoVersoes\"): %1").arg(UrlWsdl()));
    // A null query removes the "?wsdl" part: the address of the description becomes the address of
    // the service.
    url.setQuery(QString());
    TRequisicaoHttp requisicao;
    requisicao.Metodo = TMetodoHttp::Post;
    requisicao.Url = url.toString();
    requisicao.Corpo = Envelope(pGrupo, pComplemento);
    requisicao.TipoCorpo = QStringLiteral("text/xml; charset=utf-8");
    // SOAP 1.1 over HTTP asks for this header; the empty quoted value leaves the intent to the
    // request's address.
    requisicao.Cabecalhos << QStringLiteral("SOAPAction: \"\"");
    requisicao.TempoConexaoMs = cTempoMs;
    requisicao.TempoLeituraMs = cTempoMs;
    requisicao.TempoTotalMs = 2 * cTempoMs;
    requisicao.LimiteCorpoMemoria = cLimiteRespostaBytes;
    const TRespostaHttp resposta = THttpCliente::Executa(requisicao);
    // Only a missing answer is raised here. An answer with an error status goes on to LeResposta,
    // since its body may hold a fault.
    if (!resposta.Transportou)
        throw Exception(QStringLiteral("O serviço de versões não respondeu: %1").arg(resposta.Erro));
    return LeResposta(resposta.Corpo, resposta.Status);
}
