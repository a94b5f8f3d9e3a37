/*
 * Shows the program's messages as modal Qt boxes, whichever thread asks. Each method passes a
 * lambda that opens the box to NaTela, which runs it on the user-interface thread and returns its
 * answer.
 */
#include "ui/UI.MensagensQt.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace {
// Texts use \r as their line break.
QString Linhas(const QString& pTexto)
{
    QString texto = pTexto;
    // The pair goes first; otherwise "a\r\nb" would end up with two line breaks.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace('\r', '\n');
    return texto;
}

const QString cTitulo = QStringLiteral("Velmor Salvex");

// A box asked for by a worker thread is shown by the user-interface thread; the worker waits.
template <typename F>
auto NaTela(F pMostra)
{
    using R = decltype(pMostra());
    // A blocking queued call to the current thread would deadlock, so here the box is opened
    // directly.
    if (QThread::currentThread() == QApplication::instance()->thread())
        return pMostra();
    R resultado{};
    // The caller is blocked until the lambda ends, so capturing its locals by reference holds.
    QMetaObject::invokeMethod(QApplication::instance(), [&] { resultado = pMostra(); }, Qt::BlockingQueuedConnection);
    return resultado;
}
} // namespace

void TMensagensQt::Alerta(const QString& pTexto)
{
    NaTela([&] { return QMessageBox::warning(nullptr, cTitulo, Linhas(pTexto)); });
}

void TMensagensQt::Erro(const QString& pTexto)
{
    NaTela([&] { return QMessageBox::critical(nullptr, cTitulo, Linhas(pTexto)); });
}

void TMensagensQt::Informacao(const QString& pTexto)
{
    NaTela([&] { return QMessageBox::information(nullptr, cTitulo, Linhas(pTexto)); });
}

bool TMensagensQt::Pergunta(const QString& pTexto)
{
    return NaTela([&] {
        // An answer other than Yes counts as no.
        return QMessageBox::question(nullptr, cTitulo, Linhas(pTexto), QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    });
}
