#pragma once

#include "backup/Service.BackupThread.h"
#include "store/Model.PlanoBackup.h"
#include "ui/UI.JanelasSessao.h"
#include "ui/UI.RotinaJanela.h"
#include "ui/UI.VisaoExecucao.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmBackupManual;
}

// The manual backup window: starts the plan's run as soon as it is shown, shows its messages,
// progress and the tools' output, refuses to close while the run works and offers to send the
// file again after a transfer failure. One window at a time. When the session ends it closes at
// once: a run still working is told to stop and ends without it.
class TfrmBackupManual : public QDialog, public IJanelaSessao {
    Q_OBJECT
public:
    // Opens the window for the plan, modal; true when its last run concluded. With a window
    // already open, that one is brought forward instead.
    static bool RealizaBackupManual(const TPlanoBackup& pBackup, QWidget* pPai = nullptr);
    // The window open now, if any.
    static TfrmBackupManual* Instancia() { return vInstancia; }

    explicit TfrmBackupManual(const TPlanoBackup& pBackup, QWidget* pPai = nullptr);
    // Waits for a run it still keeps.
    ~TfrmBackupManual() override;

    void EncerraSessao() override;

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
    std::unique_ptr<TVisaoExecucao> vVisao;
    TPlanoBackup vBackup;
    QString vNomeArquivo;
    TExecucaoBackup vExecucaoBackup;
    bool vSucesso = false;
    bool vIniciada = false;
    TRotinaJanela<TBackupThread> vRotina;
};
