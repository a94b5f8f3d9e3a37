#pragma once

#include "store/Store.TabelaMemoria.h"

#include <QDate>
#include <QWidget>
#include <memory>

namespace Ui {
class TfrmAtividades;
}
class QDateEdit;
class TGradeTabela;

// The activity log of the plans: the recorded activities filtered by plan, period, type and
// action, newest first. A click on a column's title sorts by it; a double click on a row shows
// its whole observation. Delete empties a date of the period (no date).
class TfrmAtividades : public QWidget {
    Q_OBJECT
public:
    explicit TfrmAtividades(QWidget* pPai = nullptr);
    ~TfrmAtividades() override;

    // Opening from the menu: the type, action and plan lists filled again, the period today the
    // first time, the log refreshed and the focus on "Tipo".
    void Abre();
    // "Atualizar": the activities that pass the filters. A failure is logged and shown, and the
    // button comes back as it was either way.
    void Atualiza();

protected:
    bool eventFilter(QObject* pObjeto, QEvent* pEvento) override;

private:
    void CarregaBackups();
    void Ordena(int pColuna);
    void MostraObservacao(int pLinha);
    // The date of a period field; invalid when it is empty.
    static QDate DataFiltro(const QDateEdit* pCampo);

    std::unique_ptr<Ui::TfrmAtividades> ui;
    TGradeTabela* vGrade = nullptr;
    TTabelaMemoria vCdsBackups;
    TTabelaMemoria vCdsAtividade;
    bool vAberta = false;
};
