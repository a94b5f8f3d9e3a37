/*
 * Runs the upload speed test on a worker thread and shows its progress in a modal dialog. The
 * first show event calls Testa, which resets the widgets and starts the worker; Execute then posts
 * reports to MostraProgresso and a last one to Finaliza, so only the window's thread touches the
 * widgets. The enabled state of btnSair doubles as the "test running" flag: Testa clears it,
 * Finaliza sets it and reject reads it.
 */
#include "ui/View.TesteUpload.h"

#include "cloud/Service.TesteUpload.h"
#include "platform/Platform.Mensagens.h"
#include "ui/UI.JanelaUnica.h"
#include "ui_View.TesteUpload.h"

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
    // Only the first window registers itself, and the destructor clears only its own registration,
    // so a second window built directly never displaces the first.
    if (!vInstancia)
        vInstancia = this;
}

TfrmTesteUpload::~TfrmTesteUpload()
{
    // The wait comes before the members are destroyed, because the worker still uses this object.
    // Reports queued but not yet delivered are dropped by Qt together with their receiver.
    Aguarda();
    if (vInstancia == this)
        vInstancia = nullptr;
}

void TfrmTesteUpload::showEvent(QShowEvent* pEvento)
{
    QDialog::showEvent(pEvento);
    // A window gets further show events, for instance when it is restored; the flag lets only the
    // first one start a test.
    if (vIniciado)
        return;
    vIniciado = true;
    Testa();
}

void TfrmTesteUpload::Testa()
{
    ui->btnSair->setEnabled(false);
    ui->btnTransferirNovamente->setEnabled(false);
    ui->pgbProgresso->setValue(0);
    ui->pgbProgresso->show();
    ui->lblVelocidadePorSegundo->clear();
    ui->lblMensagem->setText(QStringLiteral("Iniciando teste."));
    ui->anyAnimator->show();
    // the previous test, if any, has already made its final report
    Inicia();
}

void TfrmTesteUpload::Execute()
{
    // the window shows whole KiB and seconds: a report that changes neither is not sent. The
    // window waits for this thread before it goes, so it is there for every report.
    qint64 ultimoKB = -1, ultimoSegundos = -1;
    // With 1,500,000 bytes sent the window shows 1464 KiB; a report of 1,500,100 bytes in the same
    // second gives 1464 again and is dropped. Starting both values at -1 lets the first report
    // through even at zero.
    TTesteUpload teste([&](qint64 pBytes, qint64 pSegundos, qint64 pTamanhoKB) {
        const qint64 transferidoKB = pBytes / 1024;
        if (transferidoKB == ultimoKB && pSegundos == ultimoSegundos)
            return;
        ultimoKB = transferidoKB;
        ultimoSegundos = pSegundos;
        QMetaObject::invokeMethod(
            this, [this, transferidoKB, pSegundos, pTamanhoKB] { MostraProgresso(transferidoKB, pSegundos, pTamanhoKB); },
            Qt::QueuedConnection);
    });
    teste.Executa();
    // The text is copied into the call because teste is gone when it runs. Being posted last from
    // the same thread, it arrives after every progress report.
    QMetaObject::invokeMethod(this, [this, mensagem = teste.Mensagem()] { Finaliza(mensagem); }, Qt::QueuedConnection);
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
