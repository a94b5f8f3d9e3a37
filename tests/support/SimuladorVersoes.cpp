/*
 * Drives the simulator from the test's side: it prepares what the child process needs, starts it,
 * and turns method calls into files or control requests. The constructor must finish with both
 * ports read, since the URLs and clients are built from them. Documents reach the simulator as
 * files in a folder named on its command line, while publications, faults and resets go to its
 * control routes over HTTP. A signed release uses both ways, in a fixed order: key, archive,
 * signature, any change to the manifest, and the registration at the end.
 */
#include "SimuladorVersoes.h"

#include "CertificadoTeste.h"
#include "ClienteSimulador.h"
#include "TestSupport.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.WindowsRegistry.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace {

[[noreturn]] void Falhou(const QString& pMotivo)
{
    throw std::runtime_error(("Simulador de versões: " + pMotivo).toStdString());
}

// Runs a program to its end; its standard output. Raises when it fails.
QByteArray Roda(const QString& pPrograma, const QStringList& pArgumentos)
{
    QProcess processo;
    processo.start(pPrograma, pArgumentos);
    // A program that cannot be started fails here too, since waitForFinished then returns false.
    // exitStatus is asked before exitCode because the code means nothing after a crash.
    if (!processo.waitForFinished(60000) || processo.exitStatus() != QProcess::NormalExit || processo.exitCode() != 0) {
        // Ends a program that ran past the 60 seconds and waits for it, so that processo is not
        // destroyed while still running. After a normal end both calls do nothing.
        processo.kill();
        processo.waitForFinished();
        Falhou(pPrograma + " " + pArgumentos.join(' ') + ": " + QString::fromUtf8(processo.readAllStandardError()));
    }
    return processo.readAllStandardOutput();
}

} // namespace

TSimuladorVersoes::TSimuladorVersoes()
{
    // The documents folder is made before the process starts, because its path goes on the command
    // line.
    if (!vPasta.isValid() || !QDir(vPasta.path()).mkdir("documentos"))
        Falhou("sem pasta temporária");
    vCertificado = vPasta.filePath("certificado.pem");
    vChave = vPasta.filePath("chave.pem");
    CriaCertificadoTeste(vPasta.path(), vCertificado, vChave);
    const QString avisos = vPasta.filePath("simulador.log");
    // Port 0 leaves the choice of a free port to the system, so simulators running side by side do
    // not collide. The numbers chosen come back on standard output.
    vPorta = IniciaSimulador(vProcesso, "Simulador de versões", VELMOR_VERSOES_SIMULADOR,
                             {"--porta", "0", "--porta-https", "0", "--https", vCertificado, vChave, "--documentos",
                              PastaDocumentos()},
                             avisos);
    // IniciaSimulador has already consumed the PORTA line, so this reads the one after it: the
    // simulator must print PORTA first and PORTA_HTTPS second.
    vPortaHttps = LePortaSimulador(vProcesso, "Simulador de versões", "PORTA_HTTPS", avisos);
}

TSimuladorVersoes::~TSimuladorVersoes()
{
    // The destructor's body runs before the members go, so the process has ended by the time
    // vPasta deletes the folder it works in.
    ParaSimulador(vProcesso);
    // PublicaAssinada writes the setting only after a key exists, so an object without a key has
    // nothing to remove.
    if (!vChaveAssinatura.isEmpty())
        TWindowsRegistryUtil::get().DeleteValue(TAjustesInstalacao::NomeChave(), "ChavePublicaVersoes");
}

QString TSimuladorVersoes::ChavePublica()
{
    const QString pasta = vPasta.filePath("assinatura");
    if (vChaveAssinatura.isEmpty()) {
        if (!QDir().mkpath(pasta))
            Falhou("sem pasta para a chave");
        Roda(VELMOR_SIGN_RELEASE, {"keygen", pasta});
        // Set only once keygen has succeeded: after a failure it stays empty and the next call
        // tries again.
        vChaveAssinatura = pasta + "/release-key.pem";
    }
    return LeArquivo(pasta + "/release-key.pub").trimmed();
}

QString TSimuladorVersoes::Documento(const QString& pDescricao, const QString& pNome) const
{
    return PastaDocumentos() + "/" + pDescricao + "/" + pNome;
}

void TSimuladorVersoes::PublicaAssinada(int pGrupo, const QString& pComplemento, const QString& pVersao,
                                        const QString& pDescricao, const QString& pNome, const QString& pZip,
                                        const std::function<void(nlohmann::json&)>& pAltera)
{
    // Needed before the signing below for more than its result: the first call makes the key that
    // vChaveAssinatura names.
    const QString publica = ChavePublica();
    TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "ChavePublicaVersoes", publica);
    const QString arquivo = Documento(pDescricao, pNome);
    // The archive is copied to its published place first, so that the signing works on the copy
    // and its manifest lands beside it, where it is served.
    PublicaArquivo(pDescricao, pNome, LeArquivoBytes(pZip));
    Roda(VELMOR_SIGN_RELEASE, {"sign", vChaveAssinatura, arquivo, pVersao});
    // Any change to the manifest breaks the signature made above, so it is signed again with the
    // same key. The result verifies although its content differs from what the script wrote.
    if (pAltera) {
        nlohmann::json manifesto = nlohmann::json::parse(LeArquivoBytes(arquivo + ".manifest").toStdString());
        pAltera(manifesto);
        GravaArquivo(arquivo + ".manifest", QByteArray::fromStdString(manifesto.dump(2)));
        // openssl reads the manifest from disk, so the changed text must be written before this.
        // The raw signature comes on standard output and is stored as base64.
        const QByteArray assinatura =
            Roda("openssl", {"pkeyutl", "-sign", "-inkey", vChaveAssinatura, "-rawin", "-in", arquivo + ".manifest"});
        GravaArquivo(arquivo + ".manifest.sig", assinatura.toBase64() + "\n");
    }
    // Registered last, so that the service does not announce a release whose files are still being
    // written.
    Publica(pGrupo, pComplemento, pVersao, pDescricao, pNome);
}

QString TSimuladorVersoes::UrlWsdl() const
{
    return QString("http://127.0.0.1:%1/integradoronline/services/WebServiceIntegrador?wsdl").arg(vPorta);
}

QString TSimuladorVersoes::UrlSite() const
{
    return QString("https://127.0.0.1:%1").arg(vPortaHttps);
}

std::unique_ptr<httplib::Client> TSimuladorVersoes::Cliente() const
{
    return ClienteSimulador("http://127.0.0.1:" + std::to_string(vPorta));
}

std::unique_ptr<httplib::Client> TSimuladorVersoes::ClienteSite() const
{
    return ClienteSimulador(UrlSite().toStdString(), vCertificado);
}

nlohmann::json TSimuladorVersoes::Controle(const std::string& pCaminho, const nlohmann::json* pCorpo)
{
    return ControleSimulador(*Cliente(), "Simulador de versões", pCaminho, pCorpo);
}

void TSimuladorVersoes::Publica(int pGrupo, const QString& pComplemento, const QString& pVersao,
                                const QString& pDescricao, const QString& pNome)
{
    // toStdString gives UTF-8, the encoding nlohmann::json requires to write the body.
    const nlohmann::json publicacao = {{"grupo", pGrupo},
                                       {"complemento", pComplemento.toStdString()},
                                       {"versao", pVersao.toStdString()},
                                       {"descricao", pDescricao.toStdString()},
                                       {"nome", pNome.toStdString()}};
    Controle("/controle/publica", &publicacao);
}

void TSimuladorVersoes::PublicaArquivo(const QString& pDescricao, const QString& pNome, const QByteArray& pConteudo)
{
    const QString pasta = PastaDocumentos() + "/" + pDescricao;
    QFile arquivo(pasta + "/" + pNome);
    // The conditions run in order: the folder must exist before the open, and the flush makes a
    // write error that buffering would hide, such as a full disk, show here.
    if (!QDir().mkpath(pasta) || !arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || arquivo.write(pConteudo) != pConteudo.size() || !arquivo.flush())
        Falhou("não foi possível gravar " + arquivo.fileName());
}

void TSimuladorVersoes::Falha(const nlohmann::json& pFalha)
{
    Controle("/controle/falha", &pFalha);
}

void TSimuladorVersoes::Limpa()
{
    const nlohmann::json vazio = nlohmann::json::object();
    Controle("/controle/limpa", &vazio);
}

nlohmann::json TSimuladorVersoes::Estado()
{
    return Controle("/controle/estado", nullptr);
}
