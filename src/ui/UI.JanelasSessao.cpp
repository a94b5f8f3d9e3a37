#include "ui/UI.JanelasSessao.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

void FechaJanelasSessao()
{
    // closing one may close others (its children): each is looked at again when its turn comes
    QList<QPointer<QDialog>> abertas;
    for (QWidget* janela : QApplication::topLevelWidgets())
        if (auto* dialogo = qobject_cast<QDialog*>(janela); dialogo && dialogo->isVisible())
            abertas << dialogo;
    for (const QPointer<QDialog>& dialogo : std::as_const(abertas)) {
        if (!dialogo || !dialogo->isVisible())
            continue;
        if (auto* propria = dynamic_cast<IJanelaSessao*>(dialogo.data()))
            propria->EncerraSessao();
        else
            dialogo->done(QDialog::Rejected);
    }
}
