#pragma once

#include <QHash>
#include <QList>
#include <QWidget>
#include <memory>

namespace Ui {
class TfrmListaBackups;
}
class TfrmBackup;

// The plan list page of the main window: one card per stored plan (only the active ones while
// "Exibir somente ativos" is checked), two to a row sharing the page's width, and the button for
// a new plan.
class TfrmListaBackups : public QWidget {
    Q_OBJECT
public:
    explicit TfrmListaBackups(QWidget* pPai = nullptr);
    ~TfrmListaBackups() override;

    // Brings the list up to the stored plans in place: cards are updated, added and removed, and
    // the scroll position stays. A card whose handler is still running (waiting in a box or a
    // window) is left as it is until that handler returns; the list then refreshes again. A
    // failure to read the plans is logged and shown above the list, never in a box.
    void CarregaBackups();
    // The plans listed, in list order.
    QList<int> PlanosListados() const { return vPlanos; }
    // The card of a listed plan; null when the plan is not listed.
    TfrmBackup* Cartao(int pID) const;
    // The first listed plan, in list order, that is active and whose last runs failed; 0 when
    // there is none.
    int PrimeiroPlanoEmFalha() const;
    // "Novo Backup" and every card's buttons follow the logged user's permissions (at every
    // change of user).
    void AplicaPermissoes();

signals:
    void SolicitaNovoBackup();
    void SolicitaDashboard(int pID);
    void SolicitaEdicao(int pID);

private:
    void NovoBackup();
    TfrmBackup* NovoCartao();
    // Lays the cards of vPlanos out two to a row, in order.
    void Posiciona();

    std::unique_ptr<Ui::TfrmListaBackups> ui;
    QList<int> vPlanos;
    // Every card, by plan: those listed, and those of plans no longer listed whose handler still runs.
    QHash<int, TfrmBackup*> vCartoes;
};
