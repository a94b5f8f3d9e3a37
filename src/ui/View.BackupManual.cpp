#include "ui/View.BackupManual.h"

#include "platform/Platform.Mensagens.h"
#include "runtime/Util.Excecao.h"
#include "store/Store.Conexao.h"
#include "ui/Controller.FrmBackup.h"
#include "ui_View.BackupManual.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>

namespace {
const QString& TextoAguarde()
{
    static const QString texto = QStringLiteral("Aguarde a conclusão do backup para sair.");
    return texto;
}

// A green check mark or a red cross on a round badge.
QPixmap ImagemResultado(bool pSucesso)
{
    constexpr int lado = 48;
    QPixmap imagem(lado, lado);
    imagem.fill(Qt::transparent);
    QPainter pintor(&imagem);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(pSucesso ? QColor(0x2E, 0x7D, 0x32) : QColor(0xC6, 0x28, 0x28));
    pintor.drawEllipse(QRectF(2, 2, lado - 4, lado - 4));
    pintor.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    pintor.setBrush(Qt::NoBrush);
    if (pSucesso) {
        QPainterPath marca;
        marca.moveTo(13, 25);
        marca.lineTo(21, 33);
        marca.lineTo(35, 16);
        pintor.drawPath(marca);
    } else {
        pintor.drawLine(QPointF(16, 16), QPointF(32, 32));
        pintor.drawLine(QPointF(32, 16), QPointF(16, 32));
    }
    return imagem;
}
} // namespace

TfrmBackupManual* TfrmBackupManual::vInstancia = nullptr;

bool TfrmBackupManual::RealizaBackupManual(const TPlanoBackup& pBackup, QWidget* pPai)
{
    if (vInstancia) {
        vInstancia->raise();
        vInstancia->activateWindow();
        return false;
    }
    // on the heap: a parent that goes away while the window is open takes it along
    QPointer<TfrmBackupManual> janela = new TfrmBackupManual(pBackup, pPai);
    const bool concluido = janela->exec() == QDialog::Accepted;
    delete janela.data();
    return concluido;
}

TfrmBackupManual::TfrmBackupManual(const TPlanoBackup& pBackup, QWidget* pPai)
    : QDialog(pPai, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ui(std::make_unique<Ui::TfrmBackupManual>()),
      vBackup(pBackup)
{
    ui->setupUi(this);
    setFixedSize(715, 336);
    ui->btnTransferirNovamente->hide();
    ui->imgResult->hide();
    ui->pgbProgresso->hide();
    ui->meOutput->hide();
    ui->btnSair->setEnabled(false);
    connect(ui->btnSair, &QPushButton::clicked, this, [this] { done(vSucesso ? QDialog::Accepted : QDialog::Rejected); });
    connect(ui->btnTransferirNovamente, &QPushButton::clicked, this, &TfrmBackupManual::TransferirNovamente);
    connect(&vObservador, &TObservadorJanelaBackup::MensagemRecebida, this, &TfrmBackupManual::MostraMensagem,
            Qt::QueuedConnection);
    connect(&vObservador, &TObservadorJanelaBackup::ProgressoRecebido, this, &TfrmBackupManual::MostraProgresso,
            Qt::QueuedConnection);
    connect(&vObservador, &TObservadorJanelaBackup::SaidaRecebida, this, &TfrmBackupManual::MostraSaida, Qt::QueuedConnection);
    connect(&vObservador, &TObservadorJanelaBackup::FinalRecebido, this, &TfrmBackupManual::Finaliza, Qt::QueuedConnection);
    if (!vInstancia)
        vInstancia = this;
}

TfrmBackupManual::~TfrmBackupManual()
{
    vRotina.reset();
    if (vInstancia == this)
        vInstancia = nullptr;
}

void TfrmBackupManual::showEvent(QShowEvent* pEvento)
{
    QDialog::showEvent(pEvento);
    if (vIniciada)
        return;
    vIniciada = true;
    Inicia(TBackupThread::NovaExecucao(vBackup.ID, ebManual), false);
}

void TfrmBackupManual::Inicia(TExecucaoBackup pExecucao, bool pApenasTransferir)
{
    ui->btnSair->setEnabled(false);
    ui->btnTransferirNovamente->hide();
    ui->imgResult->hide();
    ui->pgbProgresso->hide();
    if (!TFrmBackupController::PossuiPermissao(puBACKUPMANUAL)) {
        const QString texto = QStringLiteral("Usuário sem permissão para esta operação.");
        Finaliza(false, texto, false);
        TMensagemUtilFMX::Alerta(texto);
        return;
    }
    ui->aniAnimator->show();
    // the previous run, if any, has already made its final update
    vRotina = std::make_unique<TBackupThread>(std::move(pExecucao), &vObservador);
    vRotina->setApenasTransferir(pApenasTransferir);
    vRotina->Inicia();
}

void TfrmBackupManual::TransferirNovamente()
{
    ui->btnTransferirNovamente->hide();
    if (vExecucaoBackup.ID <= 0) {
        Inicia(TBackupThread::NovaExecucao(vBackup.ID, ebManual), false);
        return;
    }
    // the execution as recorded, and its file still in the working folder
    QString erro;
    std::optional<TExecucaoBackup> execucao;
    try {
        execucao = TBackupThread::ExecucaoParaTransferir(TConexao::Exige(TConexao::get().getConn()), vBackup.ID,
                                                         vExecucaoBackup.ID, erro);
    } catch (const std::exception& e) {
        erro = MensagemExcecao(e);
    }
    if (execucao)
        Inicia(std::move(*execucao), true);
    else
        Finaliza(false, erro, false);
}

bool TfrmBackupManual::PodeSair()
{
    if (ui->btnSair->isEnabled())
        return true;
    TMensagemUtilFMX::Alerta(TextoAguarde());
    return false;
}

void TfrmBackupManual::reject()
{
    if (PodeSair())
        QDialog::reject();
}

void TfrmBackupManual::closeEvent(QCloseEvent* pEvento)
{
    if (!ui->btnSair->isEnabled()) {
        pEvento->ignore();
        TMensagemUtilFMX::Alerta(TextoAguarde());
        return;
    }
    QDialog::closeEvent(pEvento);
}

void TfrmBackupManual::MostraMensagem(const QString& pTexto, bool pOcupado)
{
    ui->lblMensagem->setText(pTexto);
    ui->aniAnimator->setVisible(pOcupado);
    ui->pgbProgresso->setVisible(!pOcupado);
    ui->meOutput->hide();
}

void TfrmBackupManual::MostraProgresso(double pPercentual)
{
    ui->pgbProgresso->setValue(static_cast<int>(pPercentual));
}

void TfrmBackupManual::MostraSaida(const QString& pTexto)
{
    ui->meOutput->show();
    ui->meOutput->appendPlainText(pTexto);
    ui->meOutput->verticalScrollBar()->setValue(ui->meOutput->verticalScrollBar()->maximum());
    ui->aniAnimator->show();
    ui->pgbProgresso->hide();
}

void TfrmBackupManual::Finaliza(bool pSucesso, const QString& pMensagem, bool pTransferirNovamente)
{
    if (vRotina) {
        // the run's last report: it no longer touches its execution
        vExecucaoBackup = vRotina->ExecBackup();
        vNomeArquivo = vExecucaoBackup.NomeArquivo;
    }
    vSucesso = pSucesso;
    ui->lblMensagem->setText(pMensagem);
    ui->aniAnimator->hide();
    ui->pgbProgresso->hide();
    ui->imgResult->setPixmap(ImagemResultado(pSucesso));
    ui->imgResult->show();
    ui->btnTransferirNovamente->setVisible(pTransferirNovamente);
    ui->btnSair->setEnabled(true);
}
