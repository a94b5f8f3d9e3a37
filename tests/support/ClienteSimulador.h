#pragma once

#include <QString>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

// A client of a simulator's listener at pBase ("http://127.0.0.1:N" or "https://..."); over TLS
// it trusts only the certificate pCertificado.
std::unique_ptr<httplib::Client> ClienteSimulador(const std::string& pBase, const QString& pCertificado = {});
// A control call of a simulator: POST of pCorpo, or GET without one; the answer's JSON. Raises
// std::runtime_error, named after pNome, when it is unanswered or refused.
nlohmann::json ControleSimulador(httplib::Client& pCliente, const QString& pNome, const std::string& pCaminho,
                                 const nlohmann::json* pCorpo);
