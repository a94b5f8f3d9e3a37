/*
 * Runs the cloud simulator as a child process and drives it over HTTP. Inicia launches it and
 * keeps the port it got, from which Url and Cliente build their addresses. The account, backup,
 * file, fault and state calls go through Controle, so a refused one raises there. The certificate
 * path doubles as the TLS switch: while it is empty, plain http is used.
 */
#include "SimuladorNuvem.h"

#include "CertificadoTeste.h"
#include "ClienteSimulador.h"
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
    // Comes after the certificate, since Inicia picks its arguments by vCertificado.
    Inicia();
}

TSimuladorNuvem::~TSimuladorNuvem()
{
    // The process is stopped before the members go, vPasta with its data folder among them.
    Para();
}

void TSimuladorNuvem::Inicia()
{
    // Port 0 asks for a free one, so vPorta is known only after the start. The data folder is the
    // same at each start, which lets Reinicia keep the data.
    QStringList argumentos = {"--porta", "0", "--dados", vPasta.filePath("dados")};
    if (!vCertificado.isEmpty())
        argumentos << "--https" << vCertificado << vChave;
    vPorta = IniciaSimulador(vProcesso, "Simulador da nuvem", VELMOR_ZARVCLOUD_SIMULADOR, argumentos,
                             vPasta.filePath("simulador.log"));
}

void TSimuladorNuvem::Para()
{
    ParaSimulador(vProcesso);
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
    // Leaves out the path /zarvcloud that Url adds, because the control routes sit at the root.
    return ClienteSimulador(QString("%1://127.0.0.1:%2").arg(vCertificado.isEmpty() ? "http" : "https").arg(vPorta).toStdString(),
                            vCertificado);
}

nlohmann::json TSimuladorNuvem::Controle(const std::string& pCaminho, const nlohmann::json* pCorpo)
{
    // A new client for each call follows the port, which Reinicia may change.
    return ControleSimulador(*Cliente(), "Simulador da nuvem", pCaminho, pCorpo);
}

nlohmann::json TSimuladorNuvem::CriaConta(const std::string& pCnpj, const std::string& pUsuario, const std::string& pSenha,
                                          const nlohmann::json& pExtra)
{
    nlohmann::json conta = {{"cnpj", pCnpj},
                            {"usuario", pUsuario},
                            {"senha", pSenha},
                            {"cadastrada", true},
                            {"plano", {{"id", 1}, {"tamanho", 10240}, {"descricao", "Plano 10 GB"}, {"ativo", true}, {"codigoSac", 1}}}};
    // Replaces whole top-level members: a pExtra whose plano has only id 7 and tamanho 10240 drops
    // the default descricao, ativo and codigoSac.
    conta.update(pExtra);
    return Controle("/controle/conta", &conta);
}

nlohmann::json TSimuladorNuvem::SemeiaBackup(const nlohmann::json& pBackup)
{
    return Controle("/controle/backup", &pBackup);
}

nlohmann::json TSimuladorNuvem::Arquivo(const nlohmann::json& pPedido)
{
    return Controle("/controle/arquivo", &pPedido);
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

QStringList TSimuladorNuvem::NaoRegistrados(const std::string& pCnpj)
{
    QStringList nomes;
    const nlohmann::json estado = Estado();
    // A company with no entry counts as having no files, while a state without "arquivos" raises.
    for (const nlohmann::json& arquivo : estado.at("arquivos").value(pCnpj, nlohmann::json::array()))
        if (!arquivo.at("registrado").get<bool>())
            nomes << QString::fromStdString(arquivo.at("nome").get<std::string>());
    return nomes;
}
