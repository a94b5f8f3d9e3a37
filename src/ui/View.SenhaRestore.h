#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmSenhaRestore;
}

// Asks for the encryption password of the backup chosen for a restore and checks it against the
// one registered with the backup; "Esqueceu a senha?" mails it to the recovery address (on a
// worker: the window waits for no mail server).
class TfrmSenhaRestore : public QDialog {
    Q_OBJECT
public:
    // True when the operator typed the backup's password. A backup without a registered password
    // cannot be restored from the window: false at once, nothing shown.
    static bool SolicitaSenha(const QString& pUniqueID, const QString& pDescricao, const QString& pData,
                              const QString& pSenhaOriginal, QWidget* pPai = nullptr);

    TfrmSenhaRestore(const QString& pUniqueID, const QString& pDescricao, const QString& pData,
                     const QString& pSenhaOriginal, QWidget* pPai = nullptr);
    ~TfrmSenhaRestore() override;

    // Whether the recovery mail is being sent.
    bool Enviando() const { return vEnviando; }

protected:
    void showEvent(QShowEvent* pEvento) override;
    bool eventFilter(QObject* pObjeto, QEvent* pEvento) override;

private:
    void Confirma();
    void RecuperaSenha();

    std::unique_ptr<Ui::TfrmSenhaRestore> ui;
    QString vUniqueID;
    QString vDescricao;
    QString vData;
    QString vSenhaOriginal;
    bool vEnviando = false;
};
