#pragma once

#include "store/Store.TabelaMemoria.h"

#include <QList>
#include <QObject>
#include <QString>

class QTableWidget;

// A column of a read-only grid that shows an in-memory table: the table's field, its title and
// its width (the last column takes what the grid has left).
struct TColunaGrade {
    QString Campo;
    QString Titulo;
    int Largura = 0;
};

// Shows an in-memory table in a read-only grid of whole rows, without row numbers. A column is
// never narrower than its contents need; the last one takes the grid's width less pReservado,
// also when the grid is resized (within what the grid shows, never narrower than its title).
class TGradeTabela : public QObject {
public:
    // Sets the grid up; the object belongs to the grid.
    TGradeTabela(QTableWidget* pGrade, QList<TColunaGrade> pColunas, int pReservado);

    // Shows the table's rows, dates as "dd/MM/yyyy HH:mm:ss"; each cell's tip is its whole text.
    void Preenche(const TTabelaMemoria& pTabela);

protected:
    bool eventFilter(QObject* pObjeto, QEvent* pEvento) override;

private:
    void AjustaUltimaColuna();

    QTableWidget* vGrade;
    QObject* vViewport = nullptr;
    QList<TColunaGrade> vColunas;
    int vReservado;
};
