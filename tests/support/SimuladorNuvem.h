#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

// The cloud-service simulator as a process of its own, on a free port of 127.0.0.1, with its
// data in a temporary folder; with TLS when asked, under a self-signed certificate for
// 127.0.0.1 and localhost made here. Stopped when the object goes. Failures to start it or
// refused control calls raise std::runtime_error, which fails the running test.
class TSimuladorNuvem {
public:
    explicit TSimuladorNuvem(bool pHttps = false);
    ~TSimuladorNuvem();
    TSimuladorNuvem(const TSimuladorNuvem&) = delete;
    TSimuladorNuvem& operator=(const TSimuladorNuvem&) = delete;

    // http(s)://127.0.0.1:<port>/zarvcloud
    QString Url() const;
    int Porta() const { return vPorta; }
    // The PEM certificate the simulator serves (empty without TLS): the CA to trust.
    QString ArquivoCertificado() const { return vCertificado; }
    // Stops the process and starts it again on the same data (the port may change).
    void Reinicia();
    // A client of the simulator's port; over TLS it trusts only the simulator's certificate.
    std::unique_ptr<httplib::Client> Cliente() const;

    // Creates or replaces an account; pExtra adds or overrides members ("cadastrada", "plano",
    // "espacoExtraMiB", e-mails, ...). By default the company is registered and has a 10 GiB plan.
    nlohmann::json CriaConta(const std::string& pCnpj, const std::string& pUsuario, const std::string& pSenha,
                             const nlohmann::json& pExtra = nlohmann::json::object());
    // Registers a backup (and writes its file when "bytes" is given); the stored backup.
    nlohmann::json SemeiaBackup(const nlohmann::json& pBackup);
    // Changes a kept file: {"cnpj","nomeArquivo","inverteByte":N} or {..., "copiaDe":"other file"}.
    nlohmann::json Arquivo(const nlohmann::json& pPedido);
    // Queues a fault: {"rota","acao","status","corpo","vezes","depois","aposBytes","atrasoMs"}.
    void Falha(const nlohmann::json& pFalha);
    void Config(const nlohmann::json& pConfig);
    nlohmann::json Estado();
    // The company's files held with no backup registered under their names, in name order.
    QStringList NaoRegistrados(const std::string& pCnpj);

private:
    void Inicia();
    void Para();
    nlohmann::json Controle(const std::string& pCaminho, const nlohmann::json* pCorpo);

    QTemporaryDir vPasta;
    QString vCertificado, vChave;
    QProcess vProcesso;
    int vPorta = 0;
};
