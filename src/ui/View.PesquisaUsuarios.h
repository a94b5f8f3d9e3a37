#pragma once

#include <QDialog>
#include <memory>

class TSQLConnection;
namespace Ui {
class TfrmPesquisaUsuarios;
}

// Picks a user to edit: every stored user but the administrator. OK or a double click on a
// row chooses the current one; Cancelar leaves without a choice.
class TfrmPesquisaUsuarios : public QDialog {
    Q_OBJECT
public:
    // Shows the window modally on the connection (the shared one when none is given); the
    // chosen user's identifier, or 0 when the window was left otherwise.
    static int PesquisaUsuario(QWidget* pPai, TSQLConnection* pConexao = nullptr);

    explicit TfrmPesquisaUsuarios(TSQLConnection* pConexao = nullptr, QWidget* pPai = nullptr);
    ~TfrmPesquisaUsuarios() override;

    // Fills the list and makes its first row current (done on showing).
    void Carrega();
    // The identifier of the user chosen; 0 before a choice.
    int UsuarioSelecionado() const { return vUsuarioSelecionado; }

protected:
    void showEvent(QShowEvent* pEvento) override;

private:
    void Confirma();

    std::unique_ptr<Ui::TfrmPesquisaUsuarios> ui;
    TSQLConnection* vConexao;
    int vUsuarioSelecionado = 0;
};
