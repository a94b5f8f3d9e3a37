#pragma once

#include "store/updater/Service.AcompanhamentoAtualizacao.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// Brings the local database up to date in a modal window that shows the progress and, when
// something failed, the failures. Without a display the update runs without a window and logs.
class TfrmAtualizacaoBaseDados : public QDialog {
    Q_OBJECT
public:
    // Automatic update at start-up: only when the database was updated by an older program.
    // After a successful update the program restarts itself with "REINICIAR". False when the
    // operator left the window with "Sair": the program restarts and this one ends.
    static bool VerificaAtualizacaoBaseDados(TSQLConnection& pConexao);
    // Update on the operator's request, after a confirmation.
    static void AtualizabaseDadosManual(TSQLConnection& pConexao);

    explicit TfrmAtualizacaoBaseDados(TSQLConnection& pConexao, bool pAutomatica, QWidget* pPai = nullptr);
    const QList<TFalhaAtualizacao>& Falhas() const { return vAcompanhamento.Falhas(); }

protected:
    void showEvent(QShowEvent* pEvento) override;

private:
    void Processa();
    void Sair();
    static void Conclui(bool pAutomatica, bool pSucesso);

    TSQLConnection& vConexao;
    bool vAutomatica;
    bool vIniciada = false;
    bool vSaiu = false;
    TAcompanhamentoAtualizacao vAcompanhamento;
    QPlainTextEdit* memProgresso;
    QTableWidget* grdFalhas;
    QPushButton* btnSair;
};
