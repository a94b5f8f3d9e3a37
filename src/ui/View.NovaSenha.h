#pragma once

#include <QDialog>
#include <memory>
#include <optional>

namespace Ui {
class TfrmNovaSenha;
}
class TLoginController;

// The step of a login whose password is a factory one: the user sets a password of his own,
// typed twice, before his session opens. It is checked as the users page checks a password and
// must differ from the current one; refused, the window says why and stays. Cancelled, the stored
// password stays as it was.
class TfrmNovaSenha : public QDialog {
    Q_OBJECT
public:
    // The new password once stored; none when the window was left any other way. pLogin holds the
    // user looked up, whose password pSenhaAtual was found right.
    static std::optional<QString> DefineNovaSenha(TLoginController& pLogin, const QString& pSenhaAtual,
                                                  QWidget* pPai = nullptr);

    // pNovaSenha receives the new password when it is stored.
    TfrmNovaSenha(TLoginController& pLogin, const QString& pSenhaAtual, QString& pNovaSenha, QWidget* pPai = nullptr);
    ~TfrmNovaSenha() override;

protected:
    void showEvent(QShowEvent* pEvento) override;

private:
    void Confirma();

    std::unique_ptr<Ui::TfrmNovaSenha> ui;
    TLoginController& vLogin;
    QString vSenhaAtual;
    QString& vNovaSenha;
};
