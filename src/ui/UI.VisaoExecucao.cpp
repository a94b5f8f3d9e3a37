/*
 * Turns a run's reports into the visible state of five controls. Limpa resets them before a run,
 * Mensagem, Progresso and Saida follow as the run goes on, and Final closes with the badge. The
 * controls are shared with the window and used directly, so the calls belong on the user-interface
 * thread.
 */
#include "ui/UI.VisaoExecucao.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>

namespace {
// A green check mark or a red cross on a round badge.
QPixmap ImagemResultado(bool pSucesso)
{
    constexpr int lado = 48;
    QPixmap imagem(lado, lado);
    // A new pixmap holds undefined pixels; filling it keeps the corners around the circle
    // transparent.
    imagem.fill(Qt::transparent);
    QPainter pintor(&imagem);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(pSucesso ? QColor(0x2E, 0x7D, 0x32) : QColor(0xC6, 0x28, 0x28));
    pintor.drawEllipse(QRectF(2, 2, lado - 4, lado - 4));
    pintor.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    pintor.setBrush(Qt::NoBrush);
    if (pSucesso) {
        // These points, like the cross's, are fixed for a side of 48 and do not scale with lado. Y
        // grows downwards, so the mark dips to (21, 33) and rises to (35, 16).
        QPainterPath marca;
        marca.moveTo(13, 25);
        marca.lineTo(21, 33);
        marca.lineTo(35, 16);
        pintor.drawPath(marca);
    } else {
        pintor.drawLine(QPointF(16, 16), QPointF(32, 32));
        pintor.drawLine(QPointF(32, 16), QPointF(16, 32));
    }
    return imagem;
}
} // namespace

TVisaoExecucao::TVisaoExecucao(QLabel* pMensagem, QProgressBar* pOcupado, QProgressBar* pProgresso,
                               QPlainTextEdit* pSaida, QLabel* pResultado)
    : vMensagem(pMensagem), vOcupado(pOcupado), vProgresso(pProgresso), vSaida(pSaida), vResultado(pResultado)
{
}

void TVisaoExecucao::Limpa()
{
    vMensagem->clear();
    vOcupado->show();
    vProgresso->hide();
    vProgresso->setValue(0);
    vSaida->hide();
    vSaida->clear();
    vResultado->hide();
}

void TVisaoExecucao::Mensagem(const QString& pTexto, bool pOcupado)
{
    vMensagem->setText(pTexto);
    // One bar shows at a time: the busy one or the one with a percentage.
    vOcupado->setVisible(pOcupado);
    vProgresso->setVisible(!pOcupado);
    // The output is only hidden; its text stays and shows again with the next line of output.
    vSaida->hide();
}

void TVisaoExecucao::Progresso(double pPercentual)
{
    // The fraction is cut off, so 99.9 shows as 99. This does not make the bar visible; Mensagem
    // does.
    vProgresso->setValue(static_cast<int>(pPercentual));
}

void TVisaoExecucao::Saida(const QString& pTexto)
{
    vSaida->show();
    vSaida->appendPlainText(pTexto);
    // Keeps the newest line in view.
    vSaida->verticalScrollBar()->setValue(vSaida->verticalScrollBar()->maximum());
    vOcupado->show();
    vProgresso->hide();
}

void TVisaoExecucao::Final(bool pSucesso, const QString& pMensagem)
{
    vMensagem->setText(pMensagem);
    vOcupado->hide();
    vProgresso->hide();
    // The badge stays until Limpa hides it.
    vResultado->setPixmap(ImagemResultado(pSucesso));
    vResultado->show();
}
