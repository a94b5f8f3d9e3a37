/*
 * Runs the dialog in which a user acknowledges a backup failure notice. Ticking the check box
 * leads from the notice page to the login page; Confirma then checks the user on this thread and
 * the password on a worker, whose answer comes back to the user-interface thread and leads to
 * Conclui. Conclui finishes the login, records the acknowledgement locally, queues the cloud
 * record and closes the dialog. vConferindo holds off a second confirmation while a check runs,
 * and vEncerrando lets reject close the window once the application is quitting.
 */
#include "ui/View.AlertaFalhasBackup.h"

#include "platform/Platform.Mensagens.h"
#include "store/Store.Conexao.h"
#include "ui/Controller.AlertaFalhas.h"
#include "ui/UI.CampoMaiusculas.h"
#include "ui/UI.JanelaUnica.h"
#include "ui/UI.SegundoPlano.h"
#include "ui_View.AlertaFalhasBackup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>

namespace {
const QString cFalhaCiencia = QStringLiteral("Falha ao confirmar ciência. Motivo\r");
} // namespace

TfrmAlertaFalhasBackup* TfrmAlertaFalhasBackup::vInstancia = nullptr;

void TfrmAlertaFalhasBackup::ExibeAlertaFalhas(int pIdBackup, QWidget* pPai, QThreadPool* pTarefas)
{
    // The arguments serve a new window alone: with one already open, it comes forward still
    // showing its own plan.
    ExecutaJanelaUnica<TfrmAlertaFalhasBackup>(vInstancia, pIdBackup, pPai, pTarefas);
}

// vLoginController is built from vConexao, so vConexao must stay declared before it in the class.
TfrmAlertaFalhasBackup::TfrmAlertaFalhasBackup(int pIdBackup, QWidget* pPai, QThreadPool* pTarefas)
    : QDialog(pPai, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TfrmAlertaFalhasBackup>()), vIdBackup(pIdBackup),
      vTarefas(pTarefas ? pTarefas : QThreadPool::globalInstance()), vConexao(TConexao::get().getConn()),
      vLoginController(vConexao)
{
    ui->setupUi(this);
    setFixedSize(685, 339);
    ConfiguraCampoMaiusculas(ui->edtUsuario, 30);
    ConfiguraCampoMaiusculas(ui->edtSenha, 30);
    // the confirmation is drawn at twice the usual size, its box too
    QFont fonte = ui->chkConfirmo->font();
    fonte.setPointSizeF(2 * fonte.pointSizeF());
    ui->chkConfirmo->setFont(fonte);
    // The font does not change the size of the box, so it is set apart: an indicator of 13 pixels
    // becomes 26.
    ui->chkConfirmo->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }")
                                       .arg(2 * style()->pixelMetric(QStyle::PM_IndicatorWidth)));
    // Set directly, without MostraPagina: the focus is given in showEvent, once the window is
    // shown.
    ui->pgcPaginas->setCurrentWidget(ui->tabMensagem);
    // unchecking it does not bring the notice back
    connect(ui->chkConfirmo, &QCheckBox::toggled, this, [this](bool pMarcado) {
        if (pMarcado)
            MostraPagina(ui->tabLogin);
    });
    connect(ui->btnOK, &QPushButton::clicked, this, &TfrmAlertaFalhasBackup::Confirma);
    // the request to end the program reaches the application before it closes the windows
    qApp->installEventFilter(this);
    // The first window made is the registered one, also when it is built without
    // ExibeAlertaFalhas; a further one leaves the pointer alone.
    if (!vInstancia)
        vInstancia = this;
}

TfrmAlertaFalhasBackup::~TfrmAlertaFalhasBackup()
{
    qApp->removeEventFilter(this);
    // A window that was not the registered one must not clear the pointer to the one that is.
    if (vInstancia == this)
        vInstancia = nullptr;
}

void TfrmAlertaFalhasBackup::showEvent(QShowEvent* pEvento)
{
    QDialog::showEvent(pEvento);
    MostraPagina(ui->pgcPaginas->currentWidget());
}

void TfrmAlertaFalhasBackup::MostraPagina(QWidget* pPagina)
{
    ui->pgcPaginas->setCurrentWidget(pPagina);
    if (pPagina == ui->tabLogin)
        ui->edtUsuario->setFocus();
    else
        ui->chkConfirmo->setFocus();
}

void TfrmAlertaFalhasBackup::keyPressEvent(QKeyEvent* pEvento)
{
    // what the fields and the check box leave of Enter moves on; a focused button takes it itself
    if (pEvento->key() == Qt::Key_Return || pEvento->key() == Qt::Key_Enter) {
        // Passed on to QDialog, Enter could press the default button instead of moving to the next
        // field.
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(pEvento);
}

bool TfrmAlertaFalhasBackup::eventFilter(QObject* pObjeto, QEvent* pEvento)
{
    // The event is only noted here and goes on to the application; the flag must be set before the
    // windows are asked to close, or reject would refuse.
    if (pObjeto == QCoreApplication::instance() && pEvento->type() == QEvent::Quit)
        vEncerrando = true;
    return QDialog::eventFilter(pObjeto, pEvento);
}

// accept() does not come through here, nor does the done() with which FechaJanelasSessao closes
// dialogs when a session ends.
void TfrmAlertaFalhasBackup::reject()
{
    // Esc and the window's close request end here: only the acknowledgement closes the window,
    // unless the program ends
    if (vEncerrando)
        QDialog::reject();
}

void TfrmAlertaFalhasBackup::Confirma()
{
    // Pressing again while the worker runs would queue a second check and could record the
    // acknowledgement twice.
    if (vConferindo)
        return;
    if (!ui->chkConfirmo->isChecked()) {
        TMensagemUtilFMX::Alerta(QStringLiteral("É obrigatório a confirmação de ciência da mensagem."));
        ui->chkConfirmo->setFocus();
        return;
    }
    try {
        const QString usuario = ui->edtUsuario->text();
        // An empty notice means the user was accepted; the ADMIN test comes after it and uses the
        // user just looked up.
        QString aviso = vLoginController.ChecaUsuario(usuario);
        if (aviso.isEmpty() && vLoginController.UsuarioAdmin())
            aviso = QStringLiteral("Usuário ADMIN não pode ser utilizado para esta ação.");
        if (!aviso.isEmpty()) {
            RecusaUsuario(aviso);
            return;
        }
        const QString senha = ui->edtSenha->text();
        // A blank password is refused at once, without a worker.
        if (senha.trimmed().isEmpty()) {
            RecusaSenha(TLoginController::AvisoSenha(senha, false));
            return;
        }
        // the password is checked once, on a worker: the window goes on meanwhile
        auto conferencia = vLoginController.ConferenciaSenha(senha);
        // The answer arrives as a queued call on this thread, so it cannot run before the controls
        // are disabled here.
        EmConferencia(true);
        ::EmSegundoPlano<bool>(*vTarefas, this, QStringLiteral("ConfereSenhaCiencia"), std::move(conferencia),
                               [this, usuario, senha](const std::optional<bool>& pConfere) {
                                   // The controls come back first: RecusaSenha gives the focus to
                                   // the password field, and a disabled field cannot take it.
                                   EmConferencia(false);
                                   // A check that raised delivers no value and counts as a
                                   // password that does not match; its reason is in the log under
                                   // ConfereSenhaCiencia.
                                   if (const QString aviso = TLoginController::AvisoSenha(senha, pConfere.value_or(false));
                                       !aviso.isEmpty()) {
                                       RecusaSenha(aviso);
                                       return;
                                   }
                                   Conclui(usuario, senha);
                               });
    } catch (const std::exception& e) {
        // This covers the steps up to queueing the check. The delivery runs later, outside this
        // try, and Conclui catches its own exceptions.
        TMensagemUtilFMX::Alerta(cFalhaCiencia + MensagemExcecao(e));
    }
}

void TfrmAlertaFalhasBackup::EmConferencia(bool pConferindo)
{
    vConferindo = pConferindo;
    // Disabling the page control also disables the fields inside it.
    for (QWidget* controle : {static_cast<QWidget*>(ui->pgcPaginas), static_cast<QWidget*>(ui->chkConfirmo),
                              static_cast<QWidget*>(ui->btnOK)})
        controle->setEnabled(!pConferindo);
}

void TfrmAlertaFalhasBackup::RecusaUsuario(const QString& pAviso)
{
    TMensagemUtilFMX::Alerta(pAviso);
    // Only the name is cleared; a password already typed stays in its field.
    ui->edtUsuario->clear();
    ui->edtUsuario->setFocus();
}

void TfrmAlertaFalhasBackup::RecusaSenha(const QString& pAviso)
{
    TMensagemUtilFMX::Alerta(pAviso);
    ui->edtSenha->clear();
    ui->edtSenha->setFocus();
}

void TfrmAlertaFalhasBackup::Conclui(const QString& pUsuario, const QString& pSenha)
{
    try {
        // The login is finished before anything is recorded: if it raises, no acknowledgement is
        // written and the window stays open.
        vLoginController.Conclui(pSenha);
        const TExecucaoBackup ciencia = TAlertaFalhasController::Ciencia(vIdBackup, pUsuario);
        // The local record comes before the cloud one, so a failure here leaves nothing queued for
        // the cloud.
        TAlertaFalhasController::RegistraCiencia(ciencia, TConexao::Exige(vConexao));
        // nobody waits for the cloud: the window closes now, the worker logs what goes wrong there
        vTarefas->start([ciencia] { TAlertaFalhasController::RegistraCienciaNuvem(ciencia); });
        accept();
    } catch (const ESenhaFabrica& e) {
        // The user can type the password again: accept() was not reached, so the dialog is still
        // open.
        RecusaSenha(e.Message());
    } catch (const std::exception& e) {
        TMensagemUtilFMX::Alerta(cFalhaCiencia + MensagemExcecao(e));
    }
}
