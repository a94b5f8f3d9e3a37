#pragma once

#include <QScrollArea>

class QLabel;

// The area of a long wrapped text (a run's message, a tool's failure among them): as tall as the
// text needs and no taller, shorter when its window lacks room, and then it scrolls. Its widget
// is the text's label.
class TAreaTexto : public QScrollArea {
    Q_OBJECT
public:
    explicit TAreaTexto(QWidget* pPai = nullptr);

    QLabel* Rotulo() const;
    // After the label's text changed.
    void AjustaAltura();

protected:
    void resizeEvent(QResizeEvent* pEvento) override;
};
