/*
 * Runs the window that replaces a factory password and gives the new one back to the login.
 * DefineNovaSenha owns the string nova and passes it by reference; Confirma asks the login
 * controller to store the password, writes it through that reference and accepts. A refusal or an
 * exception becomes a warning, and the window stays open for another try.
 */
#include "ui/View.NovaSenha.h"

#include "platform/Platform.Mensagens.h"
#include "runtime/Util.Excecao.h"
#include "store/Controller.Login.h"
#include "ui/UI.CampoMaiusculas.h"
#include "ui/UI.JanelaUnica.h"
#include "ui_View.NovaSenha.h"

namespace {
constexpr int cTamanhoCampo = 30;
} // namespace

std::optional<QString> TfrmNovaSenha::DefineNovaSenha(TLoginController& pLogin, const QString& pSenhaAtual, QWidget* pPai)
{
    QString nova;
    if (!ExecutaJanelaUnica<TfrmNovaSenha>(nullptr, pLogin, pSenhaAtual, nova, pPai))
        return std::nullopt;
    return nova;
}

TfrmNovaSenha::TfrmNovaSenha(TLoginController& pLogin, const QString& pSenhaAtual, QString& pNovaSenha, QWidget* pPai)
    : QDialog(pPai, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ui(std::make_unique<Ui::TfrmNovaSenha>()),
      vLogin(pLogin), vSenhaAtual(pSenhaAtual), vNovaSenha(pNovaSenha)
{
    ui->setupUi(this);
    setFixedSize(480, 270);
    const QString usuario = pLogin.Usuario() ? pLogin.Usuario()->Nome : QString();
    ui->lblInstrucao->setText(QStringLiteral("A senha informada para o usuário %1 é uma senha de fábrica do sistema. "
                                             "Para continuar, defina uma nova senha.")
                                  .arg(usuario));
    ConfiguraCampoMaiusculas(ui->edtNovaSenha, cTamanhoCampo);
    ConfiguraCampoMaiusculas(ui->edtConfirmacao, cTamanhoCampo);
    // Enter in the first field moves to the confirmation, and Enter there confirms. The empty
    // qOverload picks the setFocus without arguments, as returnPressed carries none.
    connect(ui->edtNovaSenha, &QLineEdit::returnPressed, ui->edtConfirmacao, qOverload<>(&QWidget::setFocus));
    connect(ui->edtConfirmacao, &QLineEdit::returnPressed, this, &TfrmNovaSenha::Confirma);
    connect(ui->btnConfirmar, &QPushButton::clicked, this, &TfrmNovaSenha::Confirma);
    connect(ui->btnCancelar, &QPushButton::clicked, this, &TfrmNovaSenha::reject);
}

TfrmNovaSenha::~TfrmNovaSenha() = default;

void TfrmNovaSenha::showEvent(QShowEvent* pEvento)
{
    QDialog::showEvent(pEvento);
    ui->edtNovaSenha->setFocus();
}

void TfrmNovaSenha::Confirma()
{
    const QString nova = ui->edtNovaSenha->text();
    QString aviso;
    try {
        // An empty answer means the password was stored; other text is the reason for refusal. An
        // exception is turned into the same kind of text, so both end in the one warning below.
        aviso = vLogin.TrocaSenha(vSenhaAtual, nova, ui->edtConfirmacao->text());
    } catch (const std::exception& e) {
        aviso = QStringLiteral("Não foi possível gravar a nova senha. Motivo\r") + MensagemExcecao(e);
    }
    if (aviso.isEmpty()) {
        // Filled before accept(), since the caller reads it as soon as the window returns.
        vNovaSenha = nova;
        accept();
        return;
    }
    TMensagemUtilFMX::Alerta(aviso);
    ui->edtNovaSenha->clear();
    ui->edtConfirmacao->clear();
    ui->edtNovaSenha->setFocus();
}
