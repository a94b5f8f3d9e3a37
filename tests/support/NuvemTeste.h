#pragma once

#include "BancoTeste.h"
#include "SimuladorNuvem.h"
#include "SimuladorSmtp.h"
#include "store/Model.BackupExecucao.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vector>

// A program database with a company whose cloud account lives in a cloud simulator, a plan of
// that company and a working folder; the cloud's waits set to 0 for the test.
class TNuvemTeste : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates or replaces the simulator's account of the user (password "segredo") with the plan given.
    void CriaConta(const std::string& pUsuario, const QString& pCNPJ,
                   const nlohmann::json& pPlano = {{"id", 7}, {"tamanho", 10240}}, double pUtilizadoMiB = 0);
    // A further local company with an account of its own in the simulator.
    TEmpresa NovaEmpresa(const QString& pNome, const QString& pCNPJ, const std::string& pUsuario);
    // Another connection to the test database (for other threads).
    std::unique_ptr<TSQLConnection> NovaConexao();
    // Points the program at another cloud address.
    void DefineUrl(const QString& pUrl);
    void SalvaPlano();
    // The plan's source made: a small database with one accented row; the plan (not yet saved)
    // enciphers its backups with the password "cofre".
    void CriaOrigemCifrada();
    // That source's backup sent to the cloud by a real run of the saved plan.
    void EnviaBackupCifrado();
    // The run's whole upload fails (HTTP 500 at each of its tries).
    void FalhaUpload();
    // The cloud's file of that name of the company: {"nome","tamanho","md5"}, null when it has none.
    nlohmann::json ArquivoNuvem(const QString& pNome);
    // The simulator journal's requests of one route, with their statuses.
    std::vector<int> StatusPedidos(const std::string& pPadrao);
    // A setting changed and the session's copy read again.
    void Ajusta(const QString& pNome, const QString& pValor);
    // The SMTP peer's options: STARTTLS required, login "salvex".
    static TSimuladorSmtp::TOpcoes ComSenhaSmtp();
    // Mail through pSmtp (started with ComSenhaSmtp, its certificate trusted) to one recipient,
    // with success mails on.
    void ConfiguraEmail(const TSimuladorSmtp& pSmtp);
    QString Tmp(const QString& pNome) const { return vPasta.filePath("TMP/" + pNome); }

    QTemporaryDir vPasta;
    TBancoTeste vBanco;
    TSimuladorNuvem vSimulador;
    TEmpresa vEmpresa;
    TPlanoBackup vPlano;
    TExecucaoBackup vExecucao;
};
