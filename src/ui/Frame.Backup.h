#pragma once

#include "store/Util.EnumBackup.h"
#include "ui/Controller.FrmBackup.h"

#include <QColor>
#include <QFrame>
#include <memory>
#include <optional>

namespace Ui {
class TfrmBackup;
}

// A plan's card on the plan list: its name, state, last and next runs, and the buttons to run it
// by hand, restore it, open its dashboard and edit it. The buttons follow the logged user's
// permissions when the card is made, and every one of them asks again when clicked.
class TfrmBackup : public QFrame {
    Q_OBJECT
public:
    explicit TfrmBackup(QWidget* pPai = nullptr);
    ~TfrmBackup() override;

    // Fills the card for the plan; an unknown plan shows nothing more. Raises when the plan's
    // data cannot be read.
    void ExibeDados(int pID);
    // The plan shown; 0 while none.
    int ID() const { return vID; }

    // The status box of a summary status (0 to 6), or of an inactive plan.
    void MostraStatus(int pStatus, bool pAtivo = true);

    static const QString& TextoSemPermissao();

signals:
    void SolicitaDashboard(int pID);
    void SolicitaEdicao(int pID);

protected:
    void paintEvent(QPaintEvent* pEvento) override;

private:
    void AplicaPermissoes();
    // Re-checks the permission when a button is used; false with the refusal shown.
    bool Permitido(bool pPermitido);
    void BackupManual();
    void Restaurar();
    void Dashboard();
    void Configurar();

    std::unique_ptr<Ui::TfrmBackup> ui;
    TFrmBackupController vController;
    std::optional<TPlanoBackup> vPlano;
    int vID = 0;
};
