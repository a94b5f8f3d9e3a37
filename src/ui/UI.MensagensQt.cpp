/*
 * Shows the application's message boxes as modal Qt dialogs, whichever thread asks for them. The
 * public methods choose an icon and buttons and go through Mostra, which builds the box on the
 * user-interface thread and keeps it in vAbertas while its loop runs. FechaAbertas uses that list
 * to end boxes still open, and their callers then get NoButton.
 */
#include "ui/UI.MensagensQt.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

QString TextoEmLinhas(const QString& pTexto)
{
    QString texto = pTexto;
    // The pair goes first: done after the lone \r, "a\r\nb" would turn into "a\n\nb" and show an
    // empty line.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace('\r', '\n');
    return texto;
}

namespace {
const QString cTitulo = QStringLiteral("Velmor Salvex");

// A box asked for by a worker thread is shown by the user-interface thread; the worker waits.
template <typename F>
auto NaTela(F pMostra)
{
    using R = decltype(pMostra());
    // A blocking queued call to the thread that makes it would wait for itself for ever, so here
    // the function runs directly.
    if (QThread::currentThread() == QApplication::instance()->thread())
        return pMostra();
    R resultado{};
    // Capturing by reference holds because this thread stays blocked until the function has run.
    QMetaObject::invokeMethod(QApplication::instance(), [&] { resultado = pMostra(); }, Qt::BlockingQueuedConnection);
    return resultado;
}
} // namespace

QMessageBox::StandardButton TMensagensQt::Mostra(QMessageBox::Icon pIcone, const QString& pTexto,
                                               QMessageBox::StandardButtons pBotoes)
{
    return NaTela([&] {
        QMessageBox caixa(pIcone, cTitulo, TextoEmLinhas(pTexto), pBotoes);
        vAbertas << &caixa;
        caixa.exec();
        vAbertas.removeAll(&caixa);
        // A box ended by done() has no clicked button; the resulting NoButton makes Pergunta
        // answer false, as No does.
        return caixa.clickedButton() ? caixa.standardButton(caixa.clickedButton()) : QMessageBox::NoButton;
    });
}

void TMensagensQt::Alerta(const QString& pTexto)
{
    Mostra(QMessageBox::Warning, pTexto, QMessageBox::Ok);
}

void TMensagensQt::Erro(const QString& pTexto)
{
    Mostra(QMessageBox::Critical, pTexto, QMessageBox::Ok);
}

void TMensagensQt::Informacao(const QString& pTexto)
{
    Mostra(QMessageBox::Information, pTexto, QMessageBox::Ok);
}

bool TMensagensQt::Pergunta(const QString& pTexto)
{
    return Mostra(QMessageBox::Question, pTexto, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TMensagensQt::FechaAbertas()
{
    // the innermost first: each box's loop ends as the boxes above it have closed
    const auto abertas = vAbertas;
    // With box A open and B opened over it, the list is A, B and B is ended before A. An entry
    // whose box is gone reads as null and is skipped.
    for (auto it = abertas.rbegin(); it != abertas.rend(); ++it)
        if (*it)
            (*it)->done(QMessageBox::NoButton);
}
