#pragma once

#include "restore/Service.RestoreThread.h"
#include "store/Model.PlanoBackup.h"
#include "store/Store.TabelaMemoria.h"
#include "runtime/Util.Interrupcao.h"
#include "ui/UI.JanelasSessao.h"
#include "ui/UI.RotinaJanela.h"
#include "ui/UI.VisaoExecucao.h"

#include <QDialog>
#include <memory>
#include <optional>

namespace Ui {
class TfrmRestore;
}

// The restore window of a plan: lists the plan's backups kept in the cloud, newest first (fetched
// on a worker: the window never waits on the cloud), asks for the chosen backup's encryption
// password, runs the restore and shows its progress and result; after a failure "Voltar" offers
// the list again. One window at a time. When the session ends it closes at once: the list's
// worker and a run still working are told to stop and end without it.
class TfrmRestore : public QDialog, public IJanelaSessao {
    Q_OBJECT
public:
    // Opens the window for the plan, modal; true when a restore concluded. With a window already
    // open, that one is brought forward instead.
    static bool RealizaRestore(const TPlanoBackup& pBackup, QWidget* pPai = nullptr);
    // The window open now, if any.
    static TfrmRestore* Instancia() { return vInstancia; }

    explicit TfrmRestore(const TPlanoBackup& pBackup, QWidget* pPai = nullptr);
    // Tells the list's worker to stop; waits for a run it still keeps.
    ~TfrmRestore() override;

    void EncerraSessao() override;

    const TPlanoBackup& Backup() const { return vBackup; }
    // The restored database of the last run that concluded; empty before.
    const QString& ArquivoBanco() const { return vArquivoBanco; }
    // Whether the list is still being fetched.
    bool Carregando() const { return vCarregando; }
    bool Sucesso() const { return vSucesso; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* pEvento) override;
    void closeEvent(QCloseEvent* pEvento) override;

private:
    void CarregaLista();
    void MostraLista(const std::optional<TTabelaMemoria>& pLista);
    void IniciaRestauracao();
    void Voltar();
    void AbreLocalArquivo();
    // Whether the window may close: not while a run works.
    bool PodeSair();
    void Finaliza(bool pSucesso, const QString& pMensagem);

    static TfrmRestore* vInstancia;

    std::unique_ptr<Ui::TfrmRestore> ui;
    std::unique_ptr<TVisaoExecucao> vVisao;
    TPlanoBackup vBackup;
    TTabelaMemoria vLista;
    QString vArquivoBanco;
    bool vCarregando = false;
    bool vIniciada = false;
    bool vSucesso = false;
    TPedidoParada vParadaLista;
    TRotinaJanela<TRestoreThread> vRotina;
};
