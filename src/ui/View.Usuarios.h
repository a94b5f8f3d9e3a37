#pragma once

#include "store/BO.Usuario.h"

#include <QWidget>
#include <memory>
#include <optional>

namespace Ui {
class TfrmUsuarios;
}

// The users page of the main window: creates users and edits their password, active flag and
// permissions. Browsing (mode empty), new user ("I") or editing ("A"); the stored password is
// never shown, and an empty password field on editing keeps it.
class TfrmUsuarios : public QWidget {
    Q_OBJECT
public:
    // On the connection (the shared one when none is given).
    explicit TfrmUsuarios(TSQLConnection* pConexao = nullptr, QWidget* pPai = nullptr);
    ~TfrmUsuarios() override;

    // Opening the page: browsing, fields emptied, the focus on "Novo".
    void Abre();
    // A user is being created or edited (Esc does not leave the page then).
    bool EmEdicao() const { return !vModoCadastroUsuario.isEmpty(); }
    const QString& Modo() const { return vModoCadastroUsuario; }

    // The buttons' actions; each refuses when the logged user may not manage users.
    void Novo();
    void Pesquisar();
    void Salvar();
    void Cancelar();

protected:
    bool eventFilter(QObject* pObjeto, QEvent* pEvento) override;

private:
    bool Permitido();
    // The name check of a new user: false after warning, with the field emptied and focused.
    bool ChecaNome();
    void AplicaModo(const QString& pModo);
    void Limpa();
    // Loads the stored user for editing.
    void Edita(int pID);
    void MostraPermissoes();
    void AlternaPermissao(int pLinha);
    void MarcaTodos(bool pMarcar);
    bool TodasMarcadas() const;

    std::unique_ptr<Ui::TfrmUsuarios> ui;
    TSQLConnection* vConexao;
    TUsuarioBO vUsuarioBO;
    QString vModoCadastroUsuario;
    std::optional<TUsuario> vUsuarioTMP;
    TTabelaMemoria vCdsPermissoes;
};
