#include "ui/View.Principal.h"

#include "runtime/Util.Log.h"
#include "runtime/Util.Versao.h"

#include <QLabel>

TfrmPrincipal::TfrmPrincipal(QWidget* pPai) : QMainWindow(pPai)
{
    Log().Debug(this, QStringLiteral("Criando tela principal"));
    setWindowTitle(QStringLiteral("Velmor Salvex"));
    auto versao = new QLabel(VersaoSistema(), this);
    versao->setObjectName(QStringLiteral("lblVersao"));
    versao->setAlignment(Qt::AlignCenter);
    setCentralWidget(versao);
    resize(800, 600);
}
