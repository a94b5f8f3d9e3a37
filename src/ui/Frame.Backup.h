#pragma once

#include "store/Util.EnumBackup.h"
#include "ui/Controller.FrmBackup.h"

#include <QFrame>
#include <memory>
#include <optional>

namespace Ui {
class TfrmBackup;
}

// A plan's card on the plan list: its name, state, last and next runs, its last verification, and
// the buttons to run it by hand, restore it, open its dashboard and edit it. The buttons follow the
// logged user's permissions (when the card is made and at every change of user), and every one of
// them asks again when clicked.
class TfrmBackup : public QFrame {
    Q_OBJECT
public:
    // two cards and the list's scroll bar fit the main window's design width (1178)
    static constexpr int cLarguraMinima = 440;
    static constexpr int cAltura = 214;

    explicit TfrmBackup(QWidget* pPai = nullptr);
    ~TfrmBackup() override;

    // Whether a handler of the card is running: it may wait in a box's or a window's own event
    // loop, where timers fire, so the card must be neither changed nor deleted meanwhile.
    bool Ocupado() const { return vOcupado > 0; }

    // Fills the card for the plan; an unknown plan shows nothing more. Raises when the plan's
    // data cannot be read.
    void ExibeDados(int pID);
    // The plan shown; 0 while none.
    int ID() const { return vID; }
    // Whether the plan shown is active and its summary status is "failure".
    bool EmFalha() const;

    // Enables the buttons by the logged user's permissions.
    void AplicaPermissoes();

    // The status box of a summary status (0 to 6), or of an inactive plan.
    void MostraStatus(int pStatus, bool pAtivo = true);

signals:
    void SolicitaDashboard(int pID);
    void SolicitaEdicao(int pID);
    // The card's last running handler has returned.
    void Livre();

protected:
    void paintEvent(QPaintEvent* pEvento) override;

private:
    // Held by each handler of a button while it runs.
    class TEmUso {
    public:
        explicit TEmUso(TfrmBackup& pCartao) : vCartao(pCartao) { ++vCartao.vOcupado; }
        ~TEmUso()
        {
            if (--vCartao.vOcupado == 0)
                emit vCartao.Livre();
        }
        TEmUso(const TEmUso&) = delete;
        TEmUso& operator=(const TEmUso&) = delete;

    private:
        TfrmBackup& vCartao;
    };

    // "Nenhuma", or the verification's date and outcome with its reason as the tooltip; a failed
    // one in red.
    void MostraVerificacao(const std::optional<TVerificacaoBackup>& pVerificacao);

    void BackupManual();
    void Restaurar();
    void Dashboard();
    void Configurar();

    std::unique_ptr<Ui::TfrmBackup> ui;
    TFrmBackupController vController;
    std::optional<TPlanoBackup> vPlano;
    int vID = 0;
    int vStatus = 0;
    int vOcupado = 0;
};
