#include "ui/UI.AreaTexto.h"

#include <QLabel>
#include <QResizeEvent>

TAreaTexto::TAreaTexto(QWidget* pPai) : QScrollArea(pPai)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // beside a tool's output it takes the larger share of the height
    QSizePolicy politica(QSizePolicy::Expanding, QSizePolicy::Expanding);
    politica.setVerticalStretch(2);
    setSizePolicy(politica);
}

QLabel* TAreaTexto::Rotulo() const
{
    return qobject_cast<QLabel*>(widget());
}

void TAreaTexto::AjustaAltura()
{
    const QLabel* rotulo = Rotulo();
    if (!rotulo)
        return;
    const int altura = rotulo->text().isEmpty() ? 0 : rotulo->heightForWidth(viewport()->width());
    setMaximumHeight(std::max(altura, 0) + 2 * frameWidth());
}

void TAreaTexto::resizeEvent(QResizeEvent* pEvento)
{
    QScrollArea::resizeEvent(pEvento);
    // the text wraps anew at another width
    if (pEvento->size().width() != pEvento->oldSize().width())
        AjustaAltura();
}
