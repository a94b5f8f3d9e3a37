#pragma once

#include "runtime/Util.Interrupcao.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmTesteUpload;
}

// The upload speed test window: sends the test file to the company's cloud as soon as it is
// shown, with the amount sent, the share of the file and the speed, and runs it again on request.
// It cannot be left while the test runs. One window at a time. The test runs on a worker thread
// that never touches the window: a window that goes anyway (its parent closed) tells the test to
// stop and goes at once, and what the test reports later finds no window.
class TfrmTesteUpload : public QDialog {
    Q_OBJECT
public:
    // Opens the window, modal; false (the test has nothing to accept). With a window already
    // open, that one is brought forward instead.
    static bool RealizaTesteVelocidade(QWidget* pPai = nullptr);

    explicit TfrmTesteUpload(QWidget* pPai = nullptr);
    // Tells a running test to stop; never waits for it.
    ~TfrmTesteUpload() override;

public slots:
    // Esc, the window's close and "Sair" all come here: refused while the test runs.
    void reject() override;

protected:
    void showEvent(QShowEvent* pEvento) override;

private:
    // Starts the test on a worker thread; what it reports is shown by the window's thread.
    void Testa();
    void MostraProgresso(qint64 pTransferidoKB, qint64 pSegundos, qint64 pTamanhoKB);
    void Finaliza(const QString& pMensagem);

    static TfrmTesteUpload* vInstancia;

    std::unique_ptr<Ui::TfrmTesteUpload> ui;
    bool vIniciado = false;
    TPedidoParada vParada;
};
