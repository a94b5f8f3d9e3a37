#pragma once

#include "store/Store.TabelaMemoria.h"
#include "ui/Controller.FrmBackup.h"
#include "ui/Controller.Principal.h"

#include <QWidget>
#include <memory>
#include <optional>

namespace Ui {
class TfrmDashboard;
}
class QPieSeries;
class TGradeTabela;

// The dashboard of one plan: its identity, next and last runs, last five executions, a pie of
// their outcomes, the cloud account's consumption, and the buttons to run it by hand, restore it,
// edit it and go back. A reload updates the widgets in place: a button's handler, which may wait
// in a box's or a window's own event loop while the page is reloaded, keeps its own copy of the
// plan and never loses a widget it uses.
class TfrmDashboard : public QWidget {
    Q_OBJECT
public:
    // pDadosZarvCloud: the cloud figures the main window holds; they outlive the page.
    explicit TfrmDashboard(const TZarvCloudInfo& pDadosZarvCloud, QWidget* pPai = nullptr);
    ~TfrmDashboard() override;

    // Shows the plan, its buttons enabled by the logged user's permissions. Nothing of another
    // plan stays: the page shows nothing until the plan's data is read. Raises when it cannot be.
    void Carrega(int pID_Backup);
    // Reads the plan shown again; an unknown plan is logged and the page is left as it is. Asks
    // for the cloud figures of the plan's company (SolicitaDadosZarvCloud). Raises as Carrega.
    void Atualiza();
    // Enables the plan's buttons by the logged user's permissions (also at every change of user).
    void AplicaPermissoes();
    // The consumption panel from the cloud figures held.
    void MostraConsumo();
    // The plan shown; 0 while none.
    int ID() const { return vID; }

signals:
    void SolicitaDadosZarvCloud(int pEmpresaID);
    void SolicitaEdicao(int pID);
    void SolicitaVoltar();

private:
    void MostraExecucoes();
    void MostraGrafico();
    void BackupManual();
    void Restaurar();
    void Configurar();

    std::unique_ptr<Ui::TfrmDashboard> ui;
    const TZarvCloudInfo& vDadosZarvCloud;
    TFrmBackupController vController;
    TGradeTabela* vGrade = nullptr;
    QPieSeries* vSerie = nullptr;
    std::optional<TPlanoBackup> vPlano;
    TTabelaMemoria vCdsExecucoes;
    int vID = 0;
};
