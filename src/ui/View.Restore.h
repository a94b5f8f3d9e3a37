#pragma once

#include "restore/Service.RestoreThread.h"
#include "store/Model.PlanoBackup.h"
#include "store/Store.TabelaMemoria.h"
#include "ui/UI.ObservadorJanela.h"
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
// the list again. One window at a time.
class TfrmRestore : public QDialog {
    Q_OBJECT
public:
    // Opens the window for the plan, modal; true when a restore concluded. With a window already
    // open, that one is brought forward instead.
    static bool RealizaRestore(const TPlanoBackup& pBackup, QWidget* pPai = nullptr);
    // The window open now, if any.
    static TfrmRestore* Instancia() { return vInstancia; }

    explicit TfrmRestore(const TPlanoBackup& pBackup, QWidget* pPai = nullptr);
    // Waits for the run.
    ~TfrmRestore() override;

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
    // declared before the run: it outlives the run's thread
    TObservadorJanela vObservador;
    std::unique_ptr<TRestoreThread> vRotina;
};
