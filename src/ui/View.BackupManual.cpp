/*
 * Runs a plan's manual backup behind a modal dialog and keeps that dialog open until the run has
 * reported its end. Showing the window starts a run through Inicia; the run's observer then feeds
 * messages, progress and output to vVisao, and its final report reaches Finaliza, which keeps the
 * outcome and frees "Sair". TransferirNovamente goes back to Inicia, either with the recorded
 * execution or with a fresh one. The enabled state of btnSair is the lock that the ways of leaving
 * check, except the end of the session, which passes over it.
 */
#include "ui/View.BackupManual.h"

#include "platform/Platform.Mensagens.h"
#include "runtime/Util.Excecao.h"
#include "store/Store.Conexao.h"
#include "ui/Controller.FrmBackup.h"
#include "ui/UI.JanelaUnica.h"
#include "ui_View.BackupManual.h"

#include <QCloseEvent>

namespace {
const QString& TextoAguarde()
{
    static const QString texto = QStringLiteral("Aguarde a conclusão do backup para sair.");
    return texto;
}
} // namespace

TfrmBackupManual* TfrmBackupManual::vInstancia = nullptr;

bool TfrmBackupManual::RealizaBackupManual(const TPlanoBackup& pBackup, QWidget* pPai)
{
    return ExecutaJanelaUnica<TfrmBackupManual>(vInstancia, pBackup, pPai);
}

TfrmBackupManual::TfrmBackupManual(const TPlanoBackup& pBackup, QWidget* pPai)
    : QDialog(pPai, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ui(std::make_unique<Ui::TfrmBackupManual>()),
      vBackup(pBackup)
{
    ui->setupUi(this);
    vVisao = std::make_unique<TVisaoExecucao>(
        ui->lblTitulo,
        TTitulosExecucao{QStringLiteral("Realizando Backup Manual"), QStringLiteral("Backup Manual Concluído"),
                         QStringLiteral("Falha no Backup Manual")},
        ui->scrMensagem, ui->aniAnimator, ui->pgbProgresso, ui->meOutput, ui->imgResult);
    setFixedSize(715, 336);
    ui->btnTransferirNovamente->hide();
    ui->imgResult->hide();
    ui->pgbProgresso->hide();
    ui->meOutput->hide();
    ui->btnSair->setEnabled(false);
    // The dialog's result is that of the last run, so a failed run followed by a good retry still
    // closes as accepted.
    connect(ui->btnSair, &QPushButton::clicked, this, [this] { done(vSucesso ? QDialog::Accepted : QDialog::Rejected); });
    connect(ui->btnTransferirNovamente, &QPushButton::clicked, this, &TfrmBackupManual::TransferirNovamente);
    TObservadorJanela& observador = vRotina.Observador();
    // Queued, so these slots run from this window's event loop and never inside the run's own
    // emit, where they would touch widgets.
    connect(&observador, &TObservadorJanela::MensagemRecebida, this, &TfrmBackupManual::MostraMensagem, Qt::QueuedConnection);
    connect(&observador, &TObservadorJanela::ProgressoRecebido, this, &TfrmBackupManual::MostraProgresso, Qt::QueuedConnection);
    connect(&observador, &TObservadorJanela::SaidaRecebida, this, &TfrmBackupManual::MostraSaida, Qt::QueuedConnection);
    connect(&observador, &TObservadorJanela::FinalRecebido, this, &TfrmBackupManual::Finaliza, Qt::QueuedConnection);
    // Only the first window registers itself; the destructor clears the pointer only when it is
    // its own, so a second object never erases the first.
    if (!vInstancia)
        vInstancia = this;
}

TfrmBackupManual::~TfrmBackupManual()
{
    if (vInstancia == this)
        vInstancia = nullptr;
}

void TfrmBackupManual::EncerraSessao()
{
    // The run is let go first, then the base done is called directly: going through reject would
    // meet PodeSair and its warning while "Sair" is disabled.
    vRotina.Abandona();
    QDialog::done(QDialog::Rejected);
}

void TfrmBackupManual::showEvent(QShowEvent* pEvento)
{
    QDialog::showEvent(pEvento);
    // A window hidden and shown again gets another show event; without this flag that would start
    // a second backup.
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
        // Ending through Finaliza enables "Sair" before the alert opens; a plain return would
        // leave a window that cannot be closed.
        Finaliza(false, texto, false);
        TMensagemUtilFMX::Alerta(texto);
        return;
    }
    ui->aniAnimator->show();
    // the previous run, if any, has already made its final update
    TBackupThread& rotina = vRotina.Nova(std::move(pExecucao));
    rotina.setApenasTransferir(pApenasTransferir);
    rotina.Inicia();
}

void TfrmBackupManual::TransferirNovamente()
{
    ui->btnTransferirNovamente->hide();
    // An execution not yet recorded has no positive id (-1, for example), so there is nothing to
    // send again and a whole new backup is made.
    if (vExecucaoBackup.ID <= 0) {
        Inicia(TBackupThread::NovaExecucao(vBackup.ID, ebManual), false);
        return;
    }
    // the execution as recorded, and its file still in the working folder
    QString erro;
    // Stays empty both when the lookup refuses and when it throws; either way erro carries the
    // text that Finaliza shows.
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

// Escape arrives here and not at closeEvent, so both need the check.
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
    vVisao->Mensagem(pTexto, pOcupado);
}

void TfrmBackupManual::MostraProgresso(double pPercentual)
{
    vVisao->Progresso(pPercentual);
}

void TfrmBackupManual::MostraSaida(const QString& pTexto)
{
    vVisao->Saida(pTexto);
}

void TfrmBackupManual::Finaliza(bool pSucesso, const QString& pMensagem, bool pTransferirNovamente)
{
    // Without a run, as when the permission is refused at the first start, the execution and file
    // name stay as they were.
    if (vRotina) {
        // the run's last report: it no longer touches its execution
        vExecucaoBackup = vRotina->ExecBackup();
        vNomeArquivo = vExecucaoBackup.NomeArquivo;
    }
    vSucesso = pSucesso;
    vVisao->Final(pSucesso, pMensagem);
    ui->btnTransferirNovamente->setVisible(pTransferirNovamente);
    ui->btnSair->setEnabled(true);
}
