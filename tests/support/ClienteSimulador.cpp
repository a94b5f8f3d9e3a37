/*
 * Builds HTTP clients for the simulators and makes control calls with them, turning a missing
 * answer or a status other than 200 into an exception.
 */
#include "ClienteSimulador.h"

#include <stdexcept>

std::unique_ptr<httplib::Client> ClienteSimulador(const std::string& pBase, const QString& pCertificado)
{
    auto cliente = std::make_unique<httplib::Client>(pBase);
    if (!pCertificado.isEmpty()) {
        cliente->set_ca_cert_path(pCertificado.toStdString().c_str());
        cliente->enable_server_certificate_verification(true);
    }
    return cliente;
}

nlohmann::json ControleSimulador(httplib::Client& pCliente, const QString& pNome, const std::string& pCaminho,
                                 const nlohmann::json* pCorpo)
{
    // The longer limit stays set on the caller's client after this call.
    pCliente.set_read_timeout(60, 0);
    const httplib::Result resposta =
        pCorpo ? pCliente.Post(pCaminho.c_str(), pCorpo->dump(), "application/json") : pCliente.Get(pCaminho.c_str());
    const auto falhou = [&](const std::string& pMotivo) {
        throw std::runtime_error(pNome.toStdString() + ": " + pCaminho + pMotivo);
    };
    // Without an answer there is no response to read, so this test has to come before the status
    // is looked at.
    if (!resposta)
        falhou(" sem resposta: " + httplib::to_string(resposta.error()));
    if (resposta->status != 200)
        falhou(" recusado (" + std::to_string(resposta->status) + "): " + resposta->body);
    return nlohmann::json::parse(resposta->body);
}
