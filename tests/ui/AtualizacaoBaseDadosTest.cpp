/*
 * Runs the database update window against a database prepared to refuse part of the update, and
 * checks that the failures end up in a grid, that the operator is told and that the exit button is
 * enabled. The trap must be in place before the window is shown, and the test then pumps events
 * until the closing message arrives.
 */
#include "BancoTeste.h"
#include "TestSupport.h"
#include "ui/View.AtualizacaoBaseDados.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

TEST(AtualizacaoBaseDados, FailuresAreListedAndTheOperatorMayLeave)
{
    TBancoTeste banco;
    banco.Executa("CREATE TABLE FERIADOS (ID INTEGER NOT NULL, NOME VARCHAR(100) NOT NULL, DATA TIMESTAMP NOT NULL)");
    banco.Executa("CREATE EXCEPTION E_TESTE 'feriado recusado'");
    // The trigger raises the exception before each insertion, so no holiday can enter the table
    // and the update is sure to fail there.
    banco.Executa("CREATE TRIGGER FERIADOS_RECUSA FOR FERIADOS ACTIVE BEFORE INSERT POSITION 5 AS "
                  "BEGIN EXCEPTION E_TESTE; END");
    TMensagensGravadas mensagens;

    TfrmAtualizacaoBaseDados janela(banco.Conexao(), true);
    EXPECT_EQ(janela.windowTitle(), "Atualização de Base de Dados");
    janela.show();
    auto sair = janela.findChild<QPushButton*>("btnSair");
    auto progresso = janela.findChild<QPlainTextEdit*>("memProgresso");
    auto falhas = janela.findChild<QTableWidget*>("grdFalhas");
    ASSERT_TRUE(sair && progresso && falhas);
    QElapsedTimer relogio;
    relogio.start();
    // Handling events here lets the window work; the closing message ends the wait, with 60
    // seconds as the bound.
    while (mensagens.Informacoes.isEmpty() && relogio.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    EXPECT_EQ(mensagens.Informacoes, QStringList{"Ocorreram falhas durante a atualização. Em caso de dúvidas, entre em "
                                                 "contato com o suporte técnico."});
    EXPECT_TRUE(sair->isEnabled());
    EXPECT_TRUE(progresso->isHidden());
    EXPECT_FALSE(falhas->isHidden());
    // Fatal, because the next lines dereference the items of rows 0 and 1.
    ASSERT_GE(falhas->rowCount(), 2);
    EXPECT_EQ(falhas->item(0, 0)->text(), "Falha ao inserir Feriado de Natal 2019");
    EXPECT_EQ(falhas->item(1, 0)->text(), "Script 2312");
    EXPECT_EQ(falhas->rowCount(), janela.Falhas().size());
    EXPECT_TRUE(progresso->toPlainText().contains("ATUALIZANDO SCRIPT 2312"));
}
