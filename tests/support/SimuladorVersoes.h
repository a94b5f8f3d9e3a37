#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>

// The version-service simulator as a process of its own on free ports of 127.0.0.1: the SOAP
// service over HTTP, the site of the documents over HTTPS under a self-signed certificate for
// 127.0.0.1 and localhost made here, the documents in a temporary folder. Stopped when the
// object goes. Failures to start it or refused control calls raise std::runtime_error, which
// fails the running test.
class TSimuladorVersoes {
public:
    TSimuladorVersoes();
    ~TSimuladorVersoes();
    TSimuladorVersoes(const TSimuladorVersoes&) = delete;
    TSimuladorVersoes& operator=(const TSimuladorVersoes&) = delete;

    // http://127.0.0.1:<port>/integradoronline/services/WebServiceIntegrador?wsdl
    QString UrlWsdl() const;
    // https://127.0.0.1:<port>: the documents are under /documentos/<descricao>/<nome>
    QString UrlSite() const;
    // The PEM certificate of the site: the CA to trust.
    QString ArquivoCertificado() const { return vCertificado; }
    QString PastaDocumentos() const { return vPasta.filePath("documentos"); }
    // A client of the HTTP listener (service, documents, control routes).
    std::unique_ptr<httplib::Client> Cliente() const;
    // A client of the site that trusts only the simulator's certificate.
    std::unique_ptr<httplib::Client> ClienteSite() const;

    // Registers or replaces the publication of (pGrupo, pComplemento).
    void Publica(int pGrupo, const QString& pComplemento, const QString& pVersao, const QString& pDescricao,
                 const QString& pNome);
    // Writes the document served at /documentos/<pDescricao>/<pNome>.
    void PublicaArquivo(const QString& pDescricao, const QString& pNome, const QByteArray& pConteudo);
    // Publishes the archive pZip for (pGrupo, pComplemento) as the release pVersao named pNome,
    // signed by scripts/sign-release.sh with a key of this object's own: the archive, its
    // signature, its manifest and the manifest's signature under /documentos/<pDescricao>/.
    // pAltera, when given, changes the manifest, which is then signed again. The key's public half
    // is this process's installation setting "ChavePublicaVersoes" until the object goes.
    void PublicaAssinada(int pGrupo, const QString& pComplemento, const QString& pVersao, const QString& pDescricao,
                         const QString& pNome, const QString& pZip,
                         const std::function<void(nlohmann::json&)>& pAltera = {});
    // The signing key's public half, base64 (made at the first call).
    QString ChavePublica();
    // The published document's path, to change it after publishing.
    QString Documento(const QString& pDescricao, const QString& pNome) const;
    // Queues a fault: {"rota","acao","status","corpo","vezes","aposBytes","atrasoMs"}.
    void Falha(const nlohmann::json& pFalha);
    nlohmann::json Estado();
    // Forgets the publications, the journal and the faults (the documents stay).
    void Limpa();

private:
    nlohmann::json Controle(const std::string& pCaminho, const nlohmann::json* pCorpo);

    QTemporaryDir vPasta;
    QString vCertificado, vChave;
    QString vChaveAssinatura; // the private key's file, once made
    QProcess vProcesso;
    int vPorta = 0, vPortaHttps = 0;
};
