#pragma once

#include "startup/Startup.SequenciaInicial.h"

// The start-up's view of this machine.
class TAmbienteLinux : public TAmbienteInicial {
public:
    QString NomeExecutavel() override;
    QString PastaAplicacao() override;
    int QuantidaProcessoRodando(const QString& pNome) override;
    QString RetornaVersaoFB() override;
    bool FireBirdRodando() override;
    bool ArquivoExiste(const QString& pCaminho) override;
    bool VerificaParametrosConexao(const QString& pKeyName) override;
    bool AtualizaCaminhoConexao(const QString& pKeyName, const QString& pCaminhoBD) override;
    TStatusServico VerificaServico(const QString& pNomeServico) override;
    bool PararServico(const QString& pNomeServico) override;
    void Aguarda(int pMilissegundos) override;
};
