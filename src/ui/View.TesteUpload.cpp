/*
 * Runs the upload test on a pool thread while the dialog stays in its own event loop. Testa locks
 * both buttons and queues the job, whose reports come back as closures through EntregaAoReceptor:
 * progress goes to MostraProgresso and the closing message to Finaliza, which unlocks the buttons.
 * The enabled state of btnSair doubles as the mark of a running test, because reject reads it to
 * decide whether the window may close.
 */
#include "ui/View.TesteUpload.h"

#include "cloud/Service.TesteUpload.h"
#include "platform/Platform.Mensagens.h"
#include "ui/UI.JanelaUnica.h"
#include "ui/UI.SegundoPlano.h"
#include "ui_View.TesteUpload.h"

#include <QThreadPool>

TfrmTesteUpload* TfrmTesteUpload::vInstancia = nullptr;

bool TfrmTesteUpload::RealizaTesteVelocidade(QWidget* pPai)
{
    ExecutaJanelaUnica<TfrmTesteUpload>(vInstancia, pPai);
    return false;
}

TfrmTesteUpload::TfrmTesteUpload(QWidget* pPai)
    : QDialog(pPai, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ui(std::make_unique<Ui::TfrmTesteUpload>())
{
    ui->setupUi(this);
    setFixedSize(sizeHint().expandedTo(size()));
    connect(ui->btnSair, &QPushButton::clicked, this, &TfrmTesteUpload::reject);
    connect(ui->btnTransferirNovamente, &QPushButton::clicked, this, &TfrmTesteUpload::Testa);
    // A second instance built directly leaves the pointer alone, and the destructor clears it only
    // for the window that holds it.
    if (!vInstancia)
        vInstancia = this;
}

TfrmTesteUpload::~TfrmTesteUpload()
{
    vParada.Solicita();
    if (vInstancia == this)
        vInstancia = nullptr;
}

void TfrmTesteUpload::showEvent(QShowEvent* pEvento)
{
    QDialog::showEvent(pEvento);
    // Qt sends a show event again when a hidden window returns; without the flag a second test
    // would start beside the first.
    if (vIniciado)
        return;
    vIniciado = true;
    Testa();
}

void TfrmTesteUpload::Testa()
{
    // Locked before the job is queued, so a second click cannot start another test.
    ui->btnSair->setEnabled(false);
    ui->btnTransferirNovamente->setEnabled(false);
    ui->pgbProgresso->setValue(0);
    ui->pgbProgresso->show();
    ui->lblVelocidadePorSegundo->clear();
    ui->lblMensagem->setText(QStringLiteral("Iniciando teste."));
    ui->anyAnimator->show();
    // the previous test, if any, has already made its final report
    QThreadPool::globalInstance()->start([janela = QPointer<TfrmTesteUpload>(this), parada = vParada] {
        const TEscopoParada escopo(parada);
        const auto mostra = [janela](std::function<void(TfrmTesteUpload&)> pPasso) { EntregaAoReceptor(janela, std::move(pPasso)); };
        // the window shows whole KiB and seconds: a report that changes neither is not sent
        qint64 ultimoKB = -1, ultimoSegundos = -1;
        TTesteUpload teste([&](qint64 pBytes, qint64 pSegundos, qint64 pTamanhoKB) {
            // Whole division: 2048 and 3000 bytes both give 2, so within one second the second
            // report is dropped. The starting -1 lets a first report of 0 bytes at 0 seconds
            // through.
            const qint64 transferidoKB = pBytes / 1024;
            if (transferidoKB == ultimoKB && pSegundos == ultimoSegundos)
                return;
            ultimoKB = transferidoKB;
            ultimoSegundos = pSegundos;
            // Captured by value, because the window runs this after the callback has returned.
            mostra([=](TfrmTesteUpload& pJanela) { pJanela.MostraProgresso(transferidoKB, pSegundos, pTamanhoKB); });
        });
        teste.Executa();
        mostra([mensagem = teste.Mensagem()](TfrmTesteUpload& pJanela) { pJanela.Finaliza(mensagem); });
    });
}

void TfrmTesteUpload::MostraProgresso(qint64 pTransferidoKB, qint64 pSegundos, qint64 pTamanhoKB)
{
    ui->anyAnimator->hide();
    ui->lblMensagem->setText(TTesteUpload::TextoMensagem(pTransferidoKB, pSegundos));
    ui->pgbProgresso->setValue(TTesteUpload::Percentual(pTransferidoKB, pTamanhoKB));
    // under a second there is no speed yet: the last one stays
    const QString velocidade = TTesteUpload::TextoVelocidade(pTransferidoKB, pSegundos);
    if (!velocidade.isEmpty())
        ui->lblVelocidadePorSegundo->setText(velocidade);
}

void TfrmTesteUpload::Finaliza(const QString& pMensagem)
{
    ui->lblMensagem->setText(pMensagem);
    ui->anyAnimator->hide();
    ui->pgbProgresso->hide();
    ui->btnSair->setEnabled(true);
    ui->btnTransferirNovamente->setEnabled(true);
}

void TfrmTesteUpload::reject()
{
    if (ui->btnSair->isEnabled())
        QDialog::reject();
    else
        TMensagemUtilFMX::Alerta(QStringLiteral("Aguarde a conclusão do teste para sair."));
}
