/*
 * Lays out, measures and paints a plain text label that wraps up to a set number of lines and
 * shortens the last one with an ellipsis. Disposicao breaks the text for a given width; painting,
 * the height for a width and the tooltip all start from its result, so they agree on the lines.
 * Interior and Contorno keep the text's area apart from what surrounds it. Nothing is cached: each
 * call lays the text out again from the current text, font and width.
 */
#include "ui/UI.RotuloElidido.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>

TRotuloElidido::TRotuloElidido(QWidget* pPai) : QLabel(pPai)
{
    // Disposicao measures and cuts the raw characters of text(), so markup would be shown and cut
    // as ordinary letters.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void TRotuloElidido::setLinhas(int pLinhas)
{
    // Disposicao stops at index vLinhas - 1; with 0 that index would be -1, never reached, and the
    // lines would have no limit.
    vLinhas = std::max(1, pLinhas);
    updateGeometry();
    update();
}

QRect TRotuloElidido::Interior() const
{
    QRect dentro = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // the indent a QLabel gives its text inside a frame
    const int recuo = indent() >= 0 ? indent() : (frameWidth() > 0 ? fontMetrics().horizontalAdvance('x') / 2 - margin() : 0);
    // The indent applies to the side the text is aligned to; centred text gets none.
    if (alignment() & Qt::AlignLeft)
        dentro.setLeft(dentro.left() + recuo);
    else if (alignment() & Qt::AlignRight)
        dentro.setRight(dentro.right() - recuo);
    return dentro;
}

QSize TRotuloElidido::Contorno() const
{
    return size() - Interior().size();
}

QStringList TRotuloElidido::Disposicao(int pLargura, bool* pElidido) const
{
    QString texto = text();
    // One character replaces one, so the positions the layout gives still fit texto.
    texto.replace('\n', ' ');
    QStringList linhas;
    bool elidido = false;
    const QFontMetrics medida(font());
    QTextLayout disposicao(texto, font());
    QTextOption opcao;
    opcao.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    disposicao.setTextOption(opcao);
    disposicao.beginLayout();
    for (;;) {
        QTextLine linha = disposicao.createLine();
        if (!linha.isValid())
            break;
        // A label narrower than its own surroundings gives a width of zero or less; one pixel
        // keeps the layout valid.
        linha.setLineWidth(std::max(pLargura, 1));
        // With vLinhas 2, the first pass stores a wrapped line and the second, with one line
        // stored, takes all the rest. With 1, the first pass already does.
        if (linhas.size() == vLinhas - 1) {
            // the last line takes what is left, cut short when it does not fit
            const QString resto = texto.mid(linha.textStart());
            const QString mostrado = medida.elidedText(resto, Qt::ElideRight, std::max(pLargura, 1));
            // elidedText gives the text back unchanged when it fits, so a difference means it was
            // cut.
            elidido = mostrado != resto;
            linhas << mostrado;
            break;
        }
        // The space at the break would otherwise shift a centred or right-aligned line.
        linhas << texto.mid(linha.textStart(), linha.textLength()).trimmed();
    }
    disposicao.endLayout();
    if (pElidido)
        *pElidido = elidido;
    return linhas;
}

bool TRotuloElidido::Elidido() const
{
    bool elidido = false;
    Disposicao(width() - Contorno().width(), &elidido);
    return elidido;
}

QSize TRotuloElidido::sizeHint() const
{
    const QFontMetrics medida(font());
    const QSize contorno = Contorno();
    // The width asked for is that of the whole text on one line, even when more lines are allowed.
    const int largura = medida.horizontalAdvance(QString(text()).replace('\n', ' ')) + contorno.width();
    return {largura, medida.height() + contorno.height()};
}

QSize TRotuloElidido::minimumSizeHint() const
{
    // room for the ellipsis and a few letters; the height of the lines the text needs
    const QFontMetrics medida(font());
    const QSize contorno = Contorno();
    return {medida.horizontalAdvance(QStringLiteral("Mmm…")) + contorno.width(),
            hasHeightForWidth() ? heightForWidth(width()) : medida.height() + contorno.height()};
}

int TRotuloElidido::heightForWidth(int pLargura) const
{
    const QSize contorno = Contorno();
    const auto linhas = Disposicao(pLargura - contorno.width()).size();
    // Three lines at a spacing of 16 with 4 pixels around them give 3 * 16 + 4 = 52. There is room
    // for at least one line.
    return static_cast<int>(std::max<qsizetype>(linhas, 1)) * QFontMetrics(font()).lineSpacing() + contorno.height();
}

void TRotuloElidido::paintEvent(QPaintEvent*)
{
    QPainter pintor(this);
    const QRect dentro = Interior();
    const QStringList linhas = Disposicao(dentro.width());
    const int altura = QFontMetrics(font()).lineSpacing();
    const int total = static_cast<int>(linhas.size()) * altura;
    int topo = dentro.top();
    if (alignment() & Qt::AlignVCenter)
        topo += (dentro.height() - total) / 2;
    else if (alignment() & Qt::AlignBottom)
        topo += dentro.height() - total;
    // The vertical place is already in topo, so each line takes just the horizontal part of the
    // alignment.
    const int horizontal = static_cast<int>(alignment() & Qt::AlignHorizontal_Mask);
    for (const QString& linha : linhas) {
        style()->drawItemText(&pintor, QRect(dentro.left(), topo, dentro.width(), altura), horizontal | Qt::AlignVCenter,
                              palette(), isEnabled(), linha, foregroundRole());
        topo += altura;
    }
}

bool TRotuloElidido::event(QEvent* pEvento)
{
    if (pEvento->type() == QEvent::ToolTip) {
        if (Elidido())
            QToolTip::showText(static_cast<QHelpEvent*>(pEvento)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // Handled here in both cases, so QLabel does not show a tooltip of its own.
        return true;
    }
    return QLabel::event(pEvento);
}
