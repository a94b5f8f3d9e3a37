#pragma once

#include "startup/Startup.SequenciaInicial.h"

#include <functional>

// The start-up's view of this machine.
class TAmbienteLinux : public TAmbienteInicial {
public:
    // pTerminoSolicitado: whether the program was asked to end (its waits then stop short).
    explicit TAmbienteLinux(std::function<bool()> pTerminoSolicitado = {})
        : vTerminoSolicitado(std::move(pTerminoSolicitado))
    {
    }

    QString NomeExecutavel() override;
    QString PastaAplicacao() override;
    bool OutraSessao() override;
    QString RetornaVersaoFB() override;
    bool FireBirdRodando() override;
    bool ArquivoExiste(const QString& pCaminho) override;
    bool VerificaParametrosConexao(const QString& pKeyName) override;
    bool AtualizaCaminhoConexao(const QString& pKeyName, const QString& pCaminhoBD) override;
    TStatusServico VerificaServico(const QString& pNomeServico) override;
    bool PararServico(const QString& pNomeServico) override;
    bool IniciarServico(const QString& pNomeServico) override;
    bool AtualizaProgramas(const QString& pCaminhoServico) override;
    bool RestauraProgramas(const QString& pCaminhoServico) override;
    void RegistraVersao(const QString& pArquivoIni) override;
    bool Aguarda(int pMilissegundos) override;

private:
    // May be empty. It is called on the waiting thread before each slice of sleep, so a slow
    // callback lengthens the wait.
    std::function<bool()> vTerminoSolicitado;
};
