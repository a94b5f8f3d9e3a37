#pragma once

#include <QDialog>
#include <memory>

class QLineEdit;
namespace Ui {
class TfrmCadastroEmail;
}

// Takes one notification address: a name and an e-mail. Enter moves on like Tab; a field left
// while the last key pressed in the window was Enter is checked as it is left, and "OK" checks
// both. A failing check warns and empties its field; the window stays.
class TfrmCadastroEmail : public QDialog {
    Q_OBJECT
public:
    // Shows the window modally; true, with the texts as typed (not trimmed) in pNome and pEmail,
    // when it was left with "OK". With one already open, that one is brought forward instead
    // (false).
    static bool CadastrarEmail(QString& pNome, QString& pEmail, QWidget* pPai = nullptr);
    // The window open now, if any.
    static TfrmCadastroEmail* Instancia() { return vInstancia; }

    // pNome and pEmail receive the texts when the window is left with "OK".
    TfrmCadastroEmail(QString& pNome, QString& pEmail, QWidget* pPai = nullptr);
    ~TfrmCadastroEmail() override;

protected:
    void showEvent(QShowEvent* pEvento) override;
    void keyPressEvent(QKeyEvent* pEvento) override;
    bool eventFilter(QObject* pObjeto, QEvent* pEvento) override;

private:
    // Each check: true when it passes; otherwise false after the warning, its field emptied.
    bool ChecaNome();
    bool ChecaEmail();
    bool Recusa(QLineEdit* pCampo, const QString& pAviso);
    void Confirma();

    static TfrmCadastroEmail* vInstancia;

    std::unique_ptr<Ui::TfrmCadastroEmail> ui;
    QString& vNome;
    QString& vEmail;
    // The last key pressed in the window, kept until the next one.
    int vKey = 0;
};
