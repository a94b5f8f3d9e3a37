/*
 * Checks what the operator gets from the running application when an event handler throws, in the
 * alert and in the log, and how a question box labels its buttons. Each test enters a blocking
 * event loop, so its way out, a timer, is armed beforehand.
 */
#include "TestSupport.h"
#include "ui/UI.Aplicacao.h"
#include "ui/UI.MensagensQt.h"
#include "runtime/Util.Log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Has no Q_OBJECT, so its meta-object would answer "QObject"; the log line is still expected to
// carry the class's own name.
class TBotaoComDefeito : public QObject {
public:
    bool event(QEvent* pEvento) override
    {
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
    QCoreApplication::postEvent(&botao, new QEvent(QEvent::User));
    // Runs only if the loop outlives the exception, and is also what ends exec().
    QTimer::singleShot(50, [&] {
        continuou = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();

    EXPECT_TRUE(continuou);
    EXPECT_EQ(mensagens.Alertas, QStringList{"Ocorreu uma situação inesperada: \rVerifique o log da aplicação e entre "
                                             "em contato com o suporte técnico. ID: E001"});
    Log().Aguarda();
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
            for (QAbstractButton* botao : caixa->buttons())
                botoes << botao->text().remove('&');
            caixa->button(QMessageBox::No)->click();
        }
    });
    // Has to start before Pergunta, which blocks until the timer clicks No and so makes it return
    // false.
    responde.start();
    EXPECT_FALSE(TMensagemUtilFMX::Pergunta("Deseja continuar?"));
    // dialogos is local to this test, so the presenter is unset before it is destroyed.
    TMensagemUtilFMX::setApresentador(nullptr);
    // The order of a box's buttons depends on the platform's style, so the texts are compared
    // sorted.
    botoes.sort();
    EXPECT_EQ(botoes, (QStringList{"Não", "Sim"}));
}
