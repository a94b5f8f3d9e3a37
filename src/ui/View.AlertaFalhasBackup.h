#pragma once

#include "store/Controller.Login.h"

#include <QDialog>
#include <memory>

class QThreadPool;
namespace Ui {
class TfrmAlertaFalhasBackup;
}

// The failure alert: the operator confirms, under his own login (not ADMIN), that he has read
// the notice about failures caused outside the program. The acknowledgement is recorded as an
// activity of the plan, stops further alerts (CIENCIAFALHA) and goes to the cloud's log. The
// window cannot be closed otherwise, unless the program is ending.
class TfrmAlertaFalhasBackup : public QDialog {
    Q_OBJECT
public:
    // Shows the window for the plan, modal, until it is acknowledged. With one already open, that
    // one is brought forward instead. pTarefas runs the password check and the cloud's log, which
    // may outlive the window (the global pool when none is given).
    static void ExibeAlertaFalhas(int pIdBackup, QWidget* pPai = nullptr, QThreadPool* pTarefas = nullptr);
    // The window open now, if any.
    static TfrmAlertaFalhasBackup* Instancia() { return vInstancia; }

    TfrmAlertaFalhasBackup(int pIdBackup, QWidget* pPai = nullptr, QThreadPool* pTarefas = nullptr);
    ~TfrmAlertaFalhasBackup() override;

    // Whether the password is being checked.
    bool Conferindo() const { return vConferindo; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* pEvento) override;
    void keyPressEvent(QKeyEvent* pEvento) override;
    bool eventFilter(QObject* pObjeto, QEvent* pEvento) override;

private:
    void MostraPagina(QWidget* pPagina);
    void Confirma();
    // While the password is checked the window takes no input.
    void EmConferencia(bool pConferindo);
    void RecusaUsuario(const QString& pAviso);
    void RecusaSenha(const QString& pAviso);
    // The password found right: the login, the records, the close.
    void Conclui(const QString& pUsuario, const QString& pSenha);

    static TfrmAlertaFalhasBackup* vInstancia;

    std::unique_ptr<Ui::TfrmAlertaFalhasBackup> ui;
    int vIdBackup;
    QThreadPool* vTarefas;
    TSQLConnection* vConexao;
    TLoginController vLoginController;
    bool vConferindo = false;
    // The program was asked to end: its close is not refused.
    bool vEncerrando = false;
};
