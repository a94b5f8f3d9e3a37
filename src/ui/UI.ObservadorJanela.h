#pragma once

#include "backup/Util.ObservadorExecucao.h"

#include <QObject>
#include <atomic>

// Hands what a run reports, on the run's thread, to a window's thread by queued signals: the run
// never waits for the window.
class TObservadorJanela : public QObject, public IObservadorExecucao {
    Q_OBJECT
public:
    void Mensagem(const QString& pTexto, bool pOcupado) override { emit MensagemRecebida(pTexto, pOcupado); }
    void Progresso(double pPercentual) override { emit ProgressoRecebido(pPercentual); }
    void Saida(const QString& pTexto) override { emit SaidaRecebida(pTexto); }
    void Final(bool pSucesso, const QString& pMensagem, bool pTransferirNovamente) override
    {
        vFinalizado = true;
        emit FinalRecebido(pSucesso, pMensagem, pTransferirNovamente);
    }
    // The run has made its final report (it may still be on its way to the window). Any thread.
    bool Finalizado() const { return vFinalizado; }
    // Before each run that reports here.
    void Reinicia() { vFinalizado = false; }

signals:
    void MensagemRecebida(const QString& pTexto, bool pOcupado);
    void ProgressoRecebido(double pPercentual);
    void SaidaRecebida(const QString& pTexto);
    void FinalRecebido(bool pSucesso, const QString& pMensagem, bool pTransferirNovamente);

private:
    std::atomic<bool> vFinalizado{false};
};
