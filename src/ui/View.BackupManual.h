#pragma once

#include "backup/Service.BackupThread.h"
#include "store/Model.PlanoBackup.h"

#include <QDialog>
#include <QObject>
#include <memory>

namespace Ui {
class TfrmBackupManual;
}

// Hands what a run reports, on the run's thread, to the window's thread by queued signals: the run
// never waits for the window.
class TObservadorJanelaBackup : public QObject, public IObservadorExecucao {
    Q_OBJECT
public:
    void Mensagem(const QString& pTexto, bool pOcupado) override { emit MensagemRecebida(pTexto, pOcupado); }
    void Progresso(double pPercentual) override { emit ProgressoRecebido(pPercentual); }
    void Saida(const QString& pTexto) override { emit SaidaRecebida(pTexto); }
    void Final(bool pSucesso, const QString& pMensagem, bool pTransferirNovamente) override
    {
        emit FinalRecebido(pSucesso, pMensagem, pTransferirNovamente);
    }

signals:
    void MensagemRecebida(const QString& pTexto, bool pOcupado);
    void ProgressoRecebido(double pPercentual);
    void SaidaRecebida(const QString& pTexto);
    void FinalRecebido(bool pSucesso, const QString& pMensagem, bool pTransferirNovamente);
};

// The manual backup window: starts the plan's run as soon as it is shown, shows its messages,
// progress and the tools' output, refuses to close while the run works and offers to send the
// file again after a transfer failure. One window at a time.
class TfrmBackupManual : public QDialog {
    Q_OBJECT
public:
    // Opens the window for the plan, modal; true when its last run concluded. With a window
    // already open, that one is brought forward instead.
    static bool RealizaBackupManual(const TPlanoBackup& pBackup, QWidget* pPai = nullptr);
    // The window open now, if any.
    static TfrmBackupManual* Instancia() { return vInstancia; }

    explicit TfrmBackupManual(const TPlanoBackup& pBackup, QWidget* pPai = nullptr);
    // Waits for the run.
    ~TfrmBackupManual() override;

    // The file of the last run.
    const QString& NomeArquivo() const { return vNomeArquivo; }
    // The execution of the last run (id -1 before it is recorded).
    const TExecucaoBackup& ExecucaoBackup() const { return vExecucaoBackup; }
    bool Sucesso() const { return vSucesso; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* pEvento) override;
    void closeEvent(QCloseEvent* pEvento) override;

private:
    // A new run on the execution; pApenasTransferir sends the file already made.
    void Inicia(TExecucaoBackup pExecucao, bool pApenasTransferir);
    void TransferirNovamente();
    bool PodeSair();

    void MostraMensagem(const QString& pTexto, bool pOcupado);
    void MostraProgresso(double pPercentual);
    void MostraSaida(const QString& pTexto);
    void Finaliza(bool pSucesso, const QString& pMensagem, bool pTransferirNovamente);

    static TfrmBackupManual* vInstancia;

    std::unique_ptr<Ui::TfrmBackupManual> ui;
    TPlanoBackup vBackup;
    QString vNomeArquivo;
    TExecucaoBackup vExecucaoBackup;
    bool vSucesso = false;
    bool vIniciada = false;
    // declared before the run: it outlives the run's thread
    TObservadorJanelaBackup vObservador;
    std::unique_ptr<TBackupThread> vRotina;
};
