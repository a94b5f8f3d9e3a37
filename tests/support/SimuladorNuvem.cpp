#include "SimuladorNuvem.h"

#include "CertificadoTeste.h"
#include "TestSupport.h"

#include <stdexcept>

namespace {

[[noreturn]] void Falhou(const QString& pMotivo)
{
    throw std::runtime_error(("Simulador da nuvem: " + pMotivo).toStdString());
}

} // namespace

TSimuladorNuvem::TSimuladorNuvem(bool pHttps)
{
    if (!vPasta.isValid())
        Falhou("sem pasta temporária");
    if (pHttps) {
        vCertificado = vPasta.filePath("certificado.pem");
        vChave = vPasta.filePath("chave.pem");
        CriaCertificadoTeste(vPasta.path(), vCertificado, vChave);
    }
    Inicia();
}

TSimuladorNuvem::~TSimuladorNuvem()
{
    Para();
}

void TSimuladorNuvem::Inicia()
{
    QStringList argumentos = {"--porta", "0", "--dados", vPasta.filePath("dados")};
    if (!vCertificado.isEmpty())
        argumentos << "--https" << vCertificado << vChave;
    vPorta = IniciaSimulador(vProcesso, "Simulador da nuvem", VELMOR_ZARVCLOUD_SIMULADOR, argumentos,
                             vPasta.filePath("simulador.log"));
}

void TSimuladorNuvem::Para()
{
    if (vProcesso.state() == QProcess::NotRunning)
        return;
    vProcesso.terminate();
    if (!vProcesso.waitForFinished(10000)) {
        vProcesso.kill();
        vProcesso.waitForFinished();
    }
}

void TSimuladorNuvem::Reinicia()
{
    Para();
    Inicia();
}

QString TSimuladorNuvem::Url() const
{
    return QString("%1://127.0.0.1:%2/zarvcloud").arg(vCertificado.isEmpty() ? "http" : "https").arg(vPorta);
}

std::unique_ptr<httplib::Client> TSimuladorNuvem::Cliente() const
{
    if (vCertificado.isEmpty())
        return std::make_unique<httplib::Client>("127.0.0.1", vPorta);
    auto cliente = std::make_unique<httplib::Client>("https://127.0.0.1:" + std::to_string(vPorta));
    cliente->set_ca_cert_path(vCertificado.toStdString().c_str());
    cliente->enable_server_certificate_verification(true);
    return cliente;
}

nlohmann::json TSimuladorNuvem::Controle(const std::string& pCaminho, const nlohmann::json* pCorpo)
{
    const std::unique_ptr<httplib::Client> cliente = Cliente();
    cliente->set_read_timeout(60, 0);
    const httplib::Result resposta =
        pCorpo ? cliente->Post(pCaminho.c_str(), pCorpo->dump(), "application/json") : cliente->Get(pCaminho.c_str());
    if (!resposta)
        Falhou(QString::fromStdString(pCaminho + " sem resposta: " + httplib::to_string(resposta.error())));
    if (resposta->status != 200)
        Falhou(QString::fromStdString(pCaminho + " recusado (" + std::to_string(resposta->status) + "): " + resposta->body));
    return nlohmann::json::parse(resposta->body);
}

nlohmann::json TSimuladorNuvem::CriaConta(const std::string& pCnpj, const std::string& pUsuario, const std::string& pSenha,
                                          const nlohmann::json& pExtra)
{
    nlohmann::json conta = {{"cnpj", pCnpj},
                            {"usuario", pUsuario},
                            {"senha", pSenha},
                            {"cadastrada", true},
                            {"plano", {{"id", 1}, {"tamanho", 10240}, {"descricao", "Plano 10 GB"}, {"ativo", true}, {"codigoSac", 1}}}};
    conta.update(pExtra);
    return Controle("/controle/conta", &conta);
}

nlohmann::json TSimuladorNuvem::SemeiaBackup(const nlohmann::json& pBackup)
{
    return Controle("/controle/backup", &pBackup);
}

void TSimuladorNuvem::Falha(const nlohmann::json& pFalha)
{
    Controle("/controle/falha", &pFalha);
}

void TSimuladorNuvem::Config(const nlohmann::json& pConfig)
{
    Controle("/controle/config", &pConfig);
}

nlohmann::json TSimuladorNuvem::Estado()
{
    return Controle("/controle/estado", nullptr);
}
