/*
 * Turns the reports of a run into the state of the window's controls. Limpa sets the starting
 * state, Mensagem, Progresso and Saida switch between the busy bar, the percentage and the tool
 * output as reports come in, and Final puts the result's title, text and badge in place. The
 * object keeps plain pointers to the controls, so they must outlive it, and its methods touch
 * widgets, so they belong on the user-interface thread.
 */
#include "ui/UI.VisaoExecucao.h"

#include "ui/UI.AreaTexto.h"
#include "ui/UI.MensagensQt.h"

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
    imagem.fill(Qt::transparent);
    QPainter pintor(&imagem);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(pSucesso ? QColor(0x2E, 0x7D, 0x32) : QColor(0xC6, 0x28, 0x28));
    // The 2 pixel border leaves a circle from 2 to 46, so its smoothed edge is not cut off by the
    // image.
    pintor.drawEllipse(QRectF(2, 2, lado - 4, lado - 4));
    pintor.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    pintor.setBrush(Qt::NoBrush);
    if (pSucesso) {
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

TVisaoExecucao::TVisaoExecucao(QLabel* pTitulo, TTitulosExecucao pTitulos, TAreaTexto* pMensagem, QProgressBar* pOcupado,
                               QProgressBar* pProgresso, QPlainTextEdit* pSaida, QLabel* pResultado)
    : vTitulo(pTitulo), vTitulos(std::move(pTitulos)), vAreaMensagem(pMensagem), vMensagem(pMensagem->Rotulo()),
      vOcupado(pOcupado), vProgresso(pProgresso), vSaida(pSaida), vResultado(pResultado)
{
    // Lets the user copy the message, by mouse or keyboard.
    vMensagem->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    vTitulo->setText(vTitulos.EmCurso);
}

void TVisaoExecucao::MostraTexto(const QString& pTexto)
{
    vMensagem->setText(TextoEmLinhas(pTexto));
    // The height is fitted after the new text is set, and the area then scrolls back to the top so
    // that a long message is read from its beginning.
    vAreaMensagem->AjustaAltura();
    vAreaMensagem->ensureVisible(0, 0);
}

void TVisaoExecucao::Limpa()
{
    vTitulo->setText(vTitulos.EmCurso);
    MostraTexto(QString());
    // Until the first report there is no percentage to show, so the busy bar stands in.
    vOcupado->show();
    vProgresso->hide();
    vProgresso->setValue(0);
    vSaida->hide();
    vSaida->clear();
    vResultado->hide();
}

void TVisaoExecucao::Mensagem(const QString& pTexto, bool pOcupado)
{
    // a run that reports is at work, a run sent again after a failure included
    vTitulo->setText(vTitulos.EmCurso);
    MostraTexto(pTexto);
    // One bar shows at a time: the busy one for work without a measure, the other when percentages
    // are to follow.
    vOcupado->setVisible(pOcupado);
    vProgresso->setVisible(!pOcupado);
    // The output is hidden but not cleared: a later Saida shows the earlier lines again above its
    // own.
    vSaida->hide();
}

void TVisaoExecucao::Progresso(double pPercentual)
{
    // The fraction is dropped, so 99.9 shows as 99 and not as finished.
    vProgresso->setValue(static_cast<int>(pPercentual));
}

void TVisaoExecucao::Saida(const QString& pTexto)
{
    vSaida->show();
    // each line is appended as one: its own line end goes
    QString linhas = pTexto;
    // "abc\r\n" loses \n, then \r, and leaves "abc"; appendPlainText starts a new paragraph
    // itself, so a line end kept here would add an empty one.
    while (linhas.endsWith('\n') || linhas.endsWith('\r'))
        linhas.chop(1);
    vSaida->appendPlainText(linhas);
    // Follows the newest output.
    vSaida->verticalScrollBar()->setValue(vSaida->verticalScrollBar()->maximum());
    vOcupado->show();
    vProgresso->hide();
}

void TVisaoExecucao::Final(bool pSucesso, const QString& pMensagem)
{
    vTitulo->setText(pSucesso ? vTitulos.Sucesso : vTitulos.Falha);
    MostraTexto(pMensagem);
    // Both bars go whatever the result, but output that is showing stays, so it can still be read
    // beside the result.
    vOcupado->hide();
    vProgresso->hide();
    vResultado->setPixmap(ImagemResultado(pSucesso));
    vResultado->show();
}
