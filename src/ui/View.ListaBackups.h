#pragma once

#include <QList>
#include <QWidget>
#include <memory>

namespace Ui {
class TfrmListaBackups;
}
class QListWidgetItem;

// The plan list page of the main window: one card per stored plan (only the active ones while
// "Exibir somente ativos" is checked), two to a row, and the button for a new plan.
class TfrmListaBackups : public QWidget {
    Q_OBJECT
public:
    explicit TfrmListaBackups(QWidget* pPai = nullptr);
    ~TfrmListaBackups() override;

    // Rebuilds the list from the stored plans; a failure to read them is shown.
    void CarregaBackups();
    // The plans listed, in list order.
    QList<int> PlanosListados() const { return vPlanos; }
    // "Novo Backup" follows the logged user's permission (after each login).
    void AplicaPermissoes();

signals:
    void SolicitaNovoBackup();
    void SolicitaDashboard(int pID);
    void SolicitaEdicao(int pID);

protected:
    bool eventFilter(QObject* pObjeto, QEvent* pEvento) override;

private:
    void NovoBackup();
    void AjustaColunas();

    std::unique_ptr<Ui::TfrmListaBackups> ui;
    QList<int> vPlanos;
};
