/*
 * Asks for the encryption password of one backup and accepts the dialog only when the controller
 * finds that it matches the stored form. The same dialog can request a recovery e-mail, sent on a
 * worker while the window stays usable. Its outcome is shown as a message and does not confirm the
 * password, so the user still has to type it.
 */
#include "ui/View.SenhaRestore.h"

#include "platform/Platform.Mensagens.h"
#include "restore/Controller.Restore.h"
#include "runtime/Util.Log.h"
#include "store/Util.SessaoBkp.h"
#include "ui/UI.SegundoPlano.h"
#include "ui_View.SenhaRestore.h"

#include <QKeyEvent>

bool TfrmSenhaRestore::SolicitaSenha(const QString& pUniqueID, const QString& pDescricao, const QString& pData,
                                     const QString& pSenhaOriginal, QWidget* pPai)
{
    // Without a stored password there is nothing to compare with, so the answer is false and no
    // window opens.
    if (pSenhaOriginal.isEmpty())
        return false;
    TfrmSenhaRestore janela(pUniqueID, pDescricao, pData, pSenhaOriginal, pPai);
    return janela.exec() == QDialog::Accepted;
}

TfrmSenhaRestore::TfrmSenhaRestore(const QString& pUniqueID, const QString& pDescricao, const QString& pData,
                                   const QString& pSenhaOriginal, QWidget* pPai)
    : QDialog(pPai, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ui(std::make_unique<Ui::TfrmSenhaRestore>()),
      vUniqueID(pUniqueID), vDescricao(pDescricao), vData(pData), vSenhaOriginal(pSenhaOriginal)
{
    ui->setupUi(this);
    setFixedSize(609, 253);
    connect(ui->btnConfirmar, &QPushButton::clicked, this, &TfrmSenhaRestore::Confirma);
    connect(ui->btnCancelar, &QPushButton::clicked, this, &TfrmSenhaRestore::reject);
    connect(ui->btnEsqueceuSenha, &QPushButton::clicked, this, &TfrmSenhaRestore::RecuperaSenha);
    ui->edtSenhaCripto->installEventFilter(this);
}

// Defined here because destroying the unique_ptr needs the complete Ui type, which the generated
// header supplies.
TfrmSenhaRestore::~TfrmSenhaRestore() = default;

void TfrmSenhaRestore::showEvent(QShowEvent* pEvento)
{
    QDialog::showEvent(pEvento);
    ui->edtSenhaCripto->setFocus();
}

bool TfrmSenhaRestore::eventFilter(QObject* pObjeto, QEvent* pEvento)
{
    // Enter in the password confirms it
    if (pObjeto == ui->edtSenhaCripto && pEvento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(pEvento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            Confirma();
            // Consuming the key keeps the dialog from also acting on Enter through a default
            // button, which could confirm twice.
            return true;
        }
    }
    return QDialog::eventFilter(pObjeto, pEvento);
}

void TfrmSenhaRestore::Confirma()
{
    // Trimming serves only the blank check: three spaces are refused, but " abc " is compared with
    // its spaces intact.
    const QString senha = ui->edtSenhaCripto->text();
    if (senha.trimmed().isEmpty()) {
        TMensagemUtilFMX::Alerta(QStringLiteral("Senha de criptografia não pode ficar em branco."));
        return;
    }
    if (!TRestoreController::SenhaConfere(senha, vSenhaOriginal)) {
        // the scrambled forms are secrets too: the log says only that they differ
        Log().Debug(this, QStringLiteral("Restauração: a senha informada não confere com a do backup ") + vUniqueID + '.');
        TMensagemUtilFMX::Alerta(QStringLiteral("A senha informada não confere com a senha utilizada durante a realização do "
                                                "backup."));
        return;
    }
    accept();
}

void TfrmSenhaRestore::RecuperaSenha()
{
    // One request at a time: the flag drops a repeated call until the result is delivered.
    if (vEnviando)
        return;
    vEnviando = true;
    ui->btnEsqueceuSenha->setEnabled(false);
    // The name is read before the work is handed over; with no user in the session it is empty.
    const QString usuario = TSessaoBkp::get().Usuario().value_or(TUsuario{}).Nome;
    ::EmSegundoPlano<TRestoreController::TRecuperacaoSenha>(
        *QThreadPool::globalInstance(), this, QStringLiteral("RecuperacaoSenha"),
        [uniqueID = vUniqueID, descricao = vDescricao, data = vData, senha = vSenhaOriginal, usuario] {
            // The worker uses copies of the backup's data, so it does not reach into the dialog's
            // fields.
            return std::optional(TRestoreController().RecuperaSenha(uniqueID, descricao, data, senha, usuario));
        },
        [this](const std::optional<TRestoreController::TRecuperacaoSenha>& pResultado) {
            // The request is released before the message opens, since that message may block until
            // dismissed.
            vEnviando = false;
            ui->btnEsqueceuSenha->setEnabled(true);
            const auto resultado =
                pResultado.value_or(TRestoreController::TRecuperacaoSenha{false, false, QStringLiteral("Não foi possível "
                                                                                                      "enviar o e-mail de "
                                                                                                      "recuperação.")});
            // A missing result was replaced above by a text with Recusada false, so it is shown as
            // information; only a refusal is shown as an alert.
            if (resultado.Recusada)
                TMensagemUtilFMX::Alerta(resultado.Texto);
            else
                TMensagemUtilFMX::Informacao(resultado.Texto);
        });
}
