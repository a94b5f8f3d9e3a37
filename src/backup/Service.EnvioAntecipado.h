#pragma once

#include "cloud/BO.Transferencia.h"
#include "runtime/Util.Interrupcao.h"
#include "store/Model.BackupExecucao.h"

#include <QString>
#include <mutex>
#include <thread>

// The upload of a backup file beside the end of its proof restore: it starts, on a thread and a
// connection of its own, as soon as the packed file is complete, and sends it whole or in parts as
// the settings ask. It never frees space in the cloud: nothing of the cloud's goes before the new
// backup is proved; when the cloud lacks room the upload is left for the run to make afterwards.
// Confirmation and registration stay with the run, after the proof.
class TEnvioAntecipado {
public:
    // pExecucao: the run's execution, whose file name and size are those of the packed file;
    // pParada: the run's stop request, which the upload serves as the run does; pBytes and pPartes:
    // the upload's progress, called on its thread (either may be empty).
    TEnvioAntecipado(TExecucaoBackup pExecucao, TPedidoParada pParada, TCallbackProgressoSocket pBytes,
                     TCallbackProgressoHTTPPartial pPartes);
    // Waits for the upload.
    ~TEnvioAntecipado();
    TEnvioAntecipado(const TEnvioAntecipado&) = delete;
    TEnvioAntecipado& operator=(const TEnvioAntecipado&) = delete;

    // The file pArquivo (a name in the working folder) of pTamanho bytes is complete; any thread.
    void Inicia(const QString& pArquivo, qint64 pTamanho);
    // Waits for the upload, when one started.
    void Aguarda();

    // After Aguarda: whether the upload started, and how it ended.
    bool Iniciado() const { return vIniciado; }
    bool Enviado() const { return vIniciado && vErro.isEmpty(); }
    bool FaltouEspaco() const { return vFaltouEspaco; }
    const QString& Erro() const { return vErro; }
    // The execution as the upload left it (parts sent, observation).
    const TExecucaoBackup& Execucao() const { return vExecucao; }

private:
    void Envia();

    TExecucaoBackup vExecucao;
    TPedidoParada vParada;
    TCallbackProgressoSocket vBytes;
    TCallbackProgressoHTTPPartial vPartes;
    std::mutex vTrava;
    std::thread vLinha;
    bool vIniciado = false;
    bool vFaltouEspaco = false;
    QString vErro;
};
