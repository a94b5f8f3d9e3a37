#pragma once

#include <QDialog>
#include <QPointer>
#include <utility>

// Shows a window of a kind that is open once at a time, modal, made with pArgumentos; true when it
// was accepted. With one already open (pAberta) that one is brought forward instead (false). The
// window lives on the heap: a parent that goes away while it is open takes it along.
template <class TJanela, class... TArgumentos>
bool ExecutaJanelaUnica(TJanela* pAberta, TArgumentos&&... pArgumentos)
{
    if (pAberta) {
        pAberta->raise();
        pAberta->activateWindow();
        return false;
    }
    QPointer<TJanela> janela = new TJanela(std::forward<TArgumentos>(pArgumentos)...);
    const bool aceita = janela->exec() == QDialog::Accepted;
    delete janela.data();
    return aceita;
}
