#pragma once

#include <QLabel>
#include <QStringList>

// A label whose text never runs out of its place: it wraps (at word boundaries, inside a word
// only when the word alone is too long for a line) over at most Linhas lines, and the last line
// shown ends in an ellipsis when text is left over; the whole text is then its tooltip. text()
// stays the whole text. Plain text only.
class TRotuloElidido : public QLabel {
    Q_OBJECT
    Q_PROPERTY(int linhas READ Linhas WRITE setLinhas)
public:
    explicit TRotuloElidido(QWidget* pPai = nullptr);

    int Linhas() const { return vLinhas; }
    void setLinhas(int pLinhas);
    // Whether the text shown at the current width is cut short.
    bool Elidido() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return vLinhas > 1; }
    int heightForWidth(int pLargura) const override;

protected:
    void paintEvent(QPaintEvent* pEvento) override;
    bool event(QEvent* pEvento) override;

private:
    // The lines shown in pLargura pixels; pElidido tells whether text was left over.
    QStringList Disposicao(int pLargura, bool* pElidido = nullptr) const;
    // Where the text goes: inside the margins, the style sheet's padding and the indent.
    QRect Interior() const;
    // Width and height taken by what surrounds the text.
    QSize Contorno() const;

    int vLinhas = 1;
};
