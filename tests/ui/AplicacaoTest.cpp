/*
 * Exercises application-wide behaviour from inside running Qt event loops: an exception escaping
 * an event handler, the wording of message boxes and the wording of Qt's own dialogs. The calls
 * that open a box or a dialog block until it is closed, so a repeating timer is started first; its
 * handler finds the window, copies its texts and dismisses it. The expectations then run on those
 * copies once the blocking call has returned.
 */
#include "TestSupport.h"
#include "ui/UI.Aplicacao.h"
#include "ui/UI.MensagensQt.h"
#include "runtime/Util.Log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {
class TBotaoComDefeito : public QObject {
public:
    bool event(QEvent* pEvento) override
    {
        // Only the posted user event throws; other events keep QObject's handling.
        if (pEvento->type() == QEvent::User)
            throw std::runtime_error("Access violation at address 00000000");
        return QObject::event(pEvento);
    }
};
} // namespace

TEST(Aplicacao, AnExceptionEscapingAnEventHandlerIsReportedAndTheLoopGoesOn)
{
    TMensagensGravadas mensagens;
    TBotaoComDefeito botao;
    bool continuou = false;
    // The queue takes ownership of the event, hence the bare new; delivery waits until exec()
    // runs.
    QCoreApplication::postEvent(&botao, new QEvent(QEvent::User));
    // Fires after the posted event has been handled, so the flag is set only if the loop outlived
    // the exception.
    QTimer::singleShot(50, [&] {
        continuou = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();

    EXPECT_TRUE(continuou);
    EXPECT_EQ(mensagens.Alertas, QStringList{"Ocorreu uma situação inesperada: \rVerifique o log da aplicação e entre "
                                             "em contato com o suporte técnico. ID: E001"});
    Log().Aguarda();
    // The blanks after the class name are column padding and part of the text searched for.
    EXPECT_TRUE(LeArquivo(Log().NomeLog())
                    .contains("ERRO   : [TBotaoComDefeito                ] Exceção runtime_error: Access "
                              "violation at address 00000000"));
}

// The program's boxes speak Portuguese, Qt's own buttons included; the box is answered from inside
// its own event loop.
TEST(Aplicacao, TheBoxesButtonsArePortuguese)
{
    TMensagensQt dialogos;
    TMensagemUtilFMX::setApresentador(&dialogos);
    QStringList botoes;
    QTimer responde;
    responde.setInterval(20);
    QObject::connect(&responde, &QTimer::timeout, [&] {
        for (QWidget* janela : QApplication::topLevelWidgets()) {
            auto* caixa = qobject_cast<QMessageBox*>(janela);
            if (!caixa || !caixa->isVisible())
                continue;
            responde.stop();
            // The '&' marking a keyboard shortcut is dropped so that only the visible word is
            // compared.
            for (QAbstractButton* botao : caixa->buttons())
                botoes << botao->text().remove('&');
            caixa->button(QMessageBox::No)->click();
        }
    });
    responde.start();
    EXPECT_FALSE(TMensagemUtilFMX::Pergunta("Deseja continuar?"));
    // The presenter is a local object, so its pointer is withdrawn before the object is destroyed.
    TMensagemUtilFMX::setApresentador(nullptr);
    // Button order varies with the platform's style; sorting makes the comparison independent of
    // it.
    botoes.sort();
    EXPECT_EQ(botoes, (QStringList{"Não", "Sim"}));
}

// Qt's own windows speak Portuguese too: the file dialog's labels and the kind of each entry
// (Qt's Brazilian translation lacks the kinds), and the calendars' names of the months.
TEST(Aplicacao, QtsOwnDialogsArePortuguese)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(QDir(pasta.path()).mkdir("Bancos"));
    QString procurar, tipo;
    QTimer responde;
    responde.setInterval(20);
    QObject::connect(&responde, &QTimer::timeout, [&] {
        auto* dialogo = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialogo)
            return;
        // the folder's entries are read on a thread of the dialog's: once there, its kind is known
        auto* arvore = dialogo->findChild<QTreeView*>("treeView");
        const QAbstractItemModel* modelo = arvore->model();
        // Column 2 of Qt's file system model holds the entry's kind.
        for (int linha = 0; linha < modelo->rowCount(arvore->rootIndex()); ++linha)
            if (modelo->index(linha, 0, arvore->rootIndex()).data().toString() == "Bancos")
                tipo = modelo->index(linha, 2, arvore->rootIndex()).data().toString();
        // The timer is still running here, so the next tick looks again.
        if (tipo.isEmpty())
            return;
        procurar = dialogo->findChild<QLabel*>("lookInLabel")->text();
        responde.stop();
        dialogo->reject();
    });
    responde.start();
    // A native dialog would have no Qt child widgets for the timer to find.
    QFileDialog::getOpenFileName(nullptr, QString(), pasta.path(), QString(), nullptr, QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(procurar, "Procurar em:");
    EXPECT_EQ(tipo, "Pasta");

    QCalendarWidget calendario;
    calendario.setSelectedDate(QDate(2026, 12, 14));
    EXPECT_EQ(calendario.findChild<QToolButton*>("qt_calendar_monthbutton")->text(), "dezembro");
}
