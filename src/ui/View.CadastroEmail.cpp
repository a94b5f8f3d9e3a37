#include "ui/View.CadastroEmail.h"

#include "platform/Platform.Mensagens.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Validador.h"
#include "store/Util.CamposTexto.h"
#include "ui/UI.JanelaUnica.h"
#include "ui_View.CadastroEmail.h"

#include <QKeyEvent>

TfrmCadastroEmail* TfrmCadastroEmail::vInstancia = nullptr;

bool TfrmCadastroEmail::CadastrarEmail(QString& pNome, QString& pEmail, QWidget* pPai)
{
    return ExecutaJanelaUnica<TfrmCadastroEmail>(vInstancia, pNome, pEmail, pPai);
}

TfrmCadastroEmail::TfrmCadastroEmail(QString& pNome, QString& pEmail, QWidget* pPai)
    : QDialog(pPai), ui(std::make_unique<Ui::TfrmCadastroEmail>()), vNome(pNome), vEmail(pEmail)
{
    ui->setupUi(this);
    setFixedSize(355, 139);
    connect(ui->btnOK, &QPushButton::clicked, this, &TfrmCadastroEmail::Confirma);
    connect(ui->btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // a click on a button leaves the focus in its field: "Cancelar" checks nothing, and "OK"
    // checks each field once
    for (QPushButton* botao : {ui->btnOK, ui->btnCancelar})
        botao->setFocusPolicy(Qt::TabFocus);
    // every key pressed in the window is noted
    for (QWidget* controle : findChildren<QWidget*>())
        controle->installEventFilter(this);
    if (!vInstancia)
        vInstancia = this;
}

TfrmCadastroEmail::~TfrmCadastroEmail()
{
    if (vInstancia == this)
        vInstancia = nullptr;
}

void TfrmCadastroEmail::showEvent(QShowEvent* pEvento)
{
    QDialog::showEvent(pEvento);
    ui->edtNome->setFocus();
}

void TfrmCadastroEmail::keyPressEvent(QKeyEvent* pEvento)
{
    // what the fields leave of Enter moves on; a focused button takes it itself
    if (pEvento->key() == Qt::Key_Return || pEvento->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(pEvento);
}

bool TfrmCadastroEmail::eventFilter(QObject* pObjeto, QEvent* pEvento)
{
    if (pEvento->type() == QEvent::KeyPress) {
        vKey = static_cast<QKeyEvent*>(pEvento)->key();
    } else if (pEvento->type() == QEvent::FocusOut && (vKey == Qt::Key_Return || vKey == Qt::Key_Enter)) {
        // left for another control of the window (a box or another window taking the focus is
        // no leaving); the check runs once the focus has settled
        const auto motivo = static_cast<QFocusEvent*>(pEvento)->reason();
        const bool checaNome = pObjeto == ui->edtNome;
        if ((checaNome || pObjeto == ui->edtEmail) && motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason)
            QMetaObject::invokeMethod(
                this,
                [this, checaNome] {
                    if (!isVisible())
                        return;
                    if (checaNome)
                        ChecaNome();
                    else
                        ChecaEmail();
                },
                Qt::QueuedConnection);
    }
    return QDialog::eventFilter(pObjeto, pEvento);
}

bool TfrmCadastroEmail::Recusa(QLineEdit* pCampo, const QString& pAviso)
{
    TMensagemUtilFMX::Alerta(pAviso);
    pCampo->clear();
    return false;
}

bool TfrmCadastroEmail::ChecaNome()
{
    if (ui->edtNome->text().trimmed().isEmpty())
        return Recusa(ui->edtNome, QStringLiteral("Nome não pode ficar em branco."));
    // one line of what the database holds, as every typed name: a pasted line break is refused
    try {
        TCamposTexto::ExigeTexto(QStringLiteral("O nome"), ui->edtNome->text(), ui->edtNome->maxLength());
    } catch (const std::exception& e) {
        return Recusa(ui->edtNome, MensagemExcecao(e));
    }
    return true;
}

bool TfrmCadastroEmail::ChecaEmail()
{
    if (ui->edtEmail->text().trimmed().isEmpty())
        return Recusa(ui->edtEmail, QStringLiteral("E-mail não pode ficar em branco."));
    // the text goes out as typed: that is what must be an address
    if (!TValidador::get().ValidaEmail(ui->edtEmail->text()))
        return Recusa(ui->edtEmail, QStringLiteral("E-mail informado não é um e-mail válido."));
    return true;
}

void TfrmCadastroEmail::Confirma()
{
    if (!ChecaNome() || !ChecaEmail())
        return;
    vNome = ui->edtNome->text();
    vEmail = ui->edtEmail->text();
    accept();
}
