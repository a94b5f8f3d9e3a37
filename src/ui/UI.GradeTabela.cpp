/*
 * Sets up a table widget as a read-only grid and copies an in-memory table into it as text. The
 * constructor fixes the columns and the behaviour, and Preenche can then be called any number of
 * times, replacing what was shown. Both finish by sizing the last column, which is sized again
 * whenever the viewport changes size.
 */
#include "ui/UI.GradeTabela.h"

#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>

namespace {
// room around a column's title
constexpr int cFolgaTitulo = 24;

QString TextoCelula(const QVariant& pValor)
{
    // Dates are formatted here because QVariant would turn them into ISO text.
    if (pValor.typeId() == QMetaType::QDateTime)
        return pValor.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    return pValor.toString();
}
} // namespace

TGradeTabela::TGradeTabela(QTableWidget* pGrade, QList<TColunaGrade> pColunas, int pReservado)
    : QObject(pGrade), vGrade(pGrade), vColunas(std::move(pColunas)), vReservado(pReservado)
{
    vGrade->setColumnCount(static_cast<int>(vColunas.size()));
    QStringList titulos;
    for (const auto& coluna : std::as_const(vColunas))
        titulos << coluna.Titulo;
    vGrade->setHorizontalHeaderLabels(titulos);
    // The last column is left to AjustaUltimaColuna. With no columns the bound is -1 and the loop
    // does not run.
    for (int i = 0; i < vColunas.size() - 1; ++i)
        vGrade->setColumnWidth(i, vColunas[i].Largura);
    vGrade->setSelectionBehavior(QAbstractItemView::SelectRows);
    vGrade->setSelectionMode(QAbstractItemView::SingleSelection);
    vGrade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vGrade->verticalHeader()->hide();
    vGrade->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    vGrade->horizontalHeader()->setHighlightSections(false);
    vGrade->setWordWrap(false);
    // Kept so that eventFilter can compare pointers without calling a grid that may be partly
    // destroyed.
    vViewport = vGrade->viewport();
    vViewport->installEventFilter(this);
    AjustaUltimaColuna();
}

void TGradeTabela::Preenche(const TTabelaMemoria& pTabela)
{
    // Fewer rows than before drops the surplus ones together with their cells.
    vGrade->setRowCount(static_cast<int>(pTabela.Linhas.size()));
    for (int linha = 0; linha < vGrade->rowCount(); ++linha)
        for (int coluna = 0; coluna < vColunas.size(); ++coluna) {
            // Values are found by field name, so the order of the table's fields need not match
            // the grid's.
            const QString texto = TextoCelula(pTabela.Valor(linha, vColunas[coluna].Campo));
            auto* celula = new QTableWidgetItem(texto);
            celula->setToolTip(texto);
            // The grid owns the cell and deletes the one it replaces.
            vGrade->setItem(linha, coluna, celula);
        }
    // a date or a status is read whole
    for (int coluna = 0; coluna < vColunas.size() - 1; ++coluna)
        vGrade->setColumnWidth(coluna, std::max(vColunas[coluna].Largura,
                                                static_cast<QAbstractItemView*>(vGrade)->sizeHintForColumn(coluna)));
    // The other columns may have just changed width, so what is left for the last one changed too.
    AjustaUltimaColuna();
}

bool TGradeTabela::eventFilter(QObject* pObjeto, QEvent* pEvento)
{
    // the viewport outlives the grid's own part while the grid is destroyed: only its own
    // resizes reach the grid
    if (pEvento->type() == QEvent::Resize && pObjeto == vViewport)
        AjustaUltimaColuna();
    return QObject::eventFilter(pObjeto, pEvento);
}

void TGradeTabela::AjustaUltimaColuna()
{
    const int ultima = static_cast<int>(vColunas.size()) - 1;
    if (ultima < 0)
        return;
    int outras = 0;
    for (int coluna = 0; coluna < ultima; ++coluna)
        outras += vGrade->columnWidth(coluna);
    const int minima = vGrade->horizontalHeader()->fontMetrics().horizontalAdvance(vColunas[ultima].Titulo) + cFolgaTitulo;
    // With a grid 800 wide, 20 reserved, a viewport of 780 and 500 taken by the others, this is
    // min(780, 280) = 280. If the others take 750 it is 30, and the title's width wins below.
    const int largura = std::min(vGrade->width() - vReservado, vGrade->viewport()->width() - outras);
    vGrade->setColumnWidth(ultima, std::max(largura, minima));
}
