#include "NuvemTeste.h"
#include "TestSupport.h"
#include "UsuarioTeste.h"
#include "store/DAO.Execucao.h"
#include "ui/View.BackupManual.h"

#include <QFile>
#include <QRegularExpression>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QScrollArea>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest/QTest>

namespace {
constexpr int cEsperaRun = 180000;

class BackupManualTest : public TNuvemTeste {
protected:
    void SetUp() override
    {
        TNuvemTeste::SetUp();
        CriaOrigemCifrada();
        SalvaPlano();
        EntraComPermissoes(vBanco.Conexao(), {puBACKUPMANUAL});
    }

    template <class T>
    static T* Controle(const QWidget& pJanela, const char* pNome)
    {
        auto* controle = pJanela.findChild<T*>(pNome);
        EXPECT_TRUE(controle) << pNome;
        return controle;
    }
    // Waits, handling events, until the run's final update has enabled "Sair".
    static bool EsperaSair(const QWidget& pJanela)
    {
        auto* sair = pJanela.findChild<QPushButton*>("btnSair");
        return sair && QTest::qWaitFor([sair] { return sair->isEnabled(); }, cEsperaRun);
    }
    QStringList Registros()
    {
        return vBanco.Linhas("SELECT ID, STATUS, STATUS_TRANSF FROM BACKUPS_EXECUCAO ORDER BY ID");
    }

    TMensagensGravadas vMensagens;
};
} // namespace

// Shown, the window runs the plan to the cloud; it cannot be closed until the run ends, then
// shows the outcome, the tools' output and the last progress, and "Sair" leaves it.
TEST_F(BackupManualTest, RunsThePlanAndMayOnlyBeLeftWhenTheRunEnds)
{
    TfrmBackupManual janela(vPlano);
    EXPECT_EQ(janela.windowTitle(), "Backup Manual");
    EXPECT_FALSE(janela.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    janela.show();
    auto* sair = Controle<QPushButton>(janela, "btnSair");
    auto* transferir = Controle<QPushButton>(janela, "btnTransferirNovamente");
    ASSERT_TRUE(sair && transferir);
    EXPECT_FALSE(sair->isEnabled());
    EXPECT_TRUE(transferir->isHidden());
    EXPECT_EQ(Controle<QLabel>(janela, "lblTitulo")->text(), "Realizando Backup Manual");

    // while it works: no way out, and no second window
    EXPECT_FALSE(janela.close());
    QTest::keyClick(&janela, Qt::Key_Escape);
    EXPECT_TRUE(janela.isVisible());
    EXPECT_EQ(vMensagens.Alertas, QStringList(2, "Aguarde a conclusão do backup para sair."));
    EXPECT_EQ(TfrmBackupManual::Instancia(), &janela);
    EXPECT_FALSE(TfrmBackupManual::RealizaBackupManual(vPlano));

    ASSERT_TRUE(EsperaSair(janela));
    EXPECT_EQ(Controle<QLabel>(janela, "lblMensagem")->text(), "Backup finalizado com sucesso.");
    EXPECT_EQ(Controle<QLabel>(janela, "lblTitulo")->text(), "Backup Manual Concluído");
    EXPECT_TRUE(janela.Sucesso());
    EXPECT_FALSE(Controle<QLabel>(janela, "imgResult")->isHidden());
    EXPECT_TRUE(transferir->isHidden());
    EXPECT_EQ(Controle<QProgressBar>(janela, "pgbProgresso")->value(), 100); // the upload's last report
    EXPECT_TRUE(Controle<QPlainTextEdit>(janela, "meOutput")->toPlainText().contains("gbak:"));
    EXPECT_EQ(janela.NomeArquivo(), janela.ExecucaoBackup().NomeArquivo);
    EXPECT_TRUE(janela.NomeArquivo().endsWith(".zarv")) << janela.NomeArquivo().toStdString();
    EXPECT_EQ(Registros(), QStringList{QString("%1|7|3").arg(janela.ExecucaoBackup().ID)});

    QTest::mouseClick(sair, Qt::LeftButton);
    EXPECT_FALSE(janela.isVisible());
    EXPECT_EQ(janela.result(), QDialog::Accepted);
    EXPECT_EQ(vMensagens.Alertas.size(), 2);
}

// After an upload failure the window offers the transfer again, which sends the file already made
// on the same execution: no tool runs again and the one record ends concluded.
TEST_F(BackupManualTest, TheTransferAgainSendsTheSameFileOnTheSameExecution)
{
    FalhaUpload();
    TfrmBackupManual janela(vPlano);
    janela.show();
    ASSERT_TRUE(EsperaSair(janela));
    auto* transferir = Controle<QPushButton>(janela, "btnTransferirNovamente");
    auto* mensagem = Controle<QLabel>(janela, "lblMensagem");
    auto* saida = Controle<QPlainTextEdit>(janela, "meOutput");
    ASSERT_TRUE(transferir && mensagem && saida);
    EXPECT_TRUE(mensagem->text().startsWith("Ocorreu uma falha ao realizar upload para Zarv Cloud. ")) << mensagem->text().toStdString();
    auto* titulo = Controle<QLabel>(janela, "lblTitulo");
    EXPECT_EQ(titulo->text(), "Falha no Backup Manual");
    EXPECT_FALSE(janela.Sucesso());
    ASSERT_FALSE(transferir->isHidden());
    const int execucao = janela.ExecucaoBackup().ID;
    const QString arquivo = janela.NomeArquivo();
    EXPECT_EQ(Registros(), QStringList{QString("%1|5|4").arg(execucao)});
    const QString saidaAntes = saida->toPlainText();

    // the simulator's failures are spent: this one goes through
    QTest::mouseClick(transferir, Qt::LeftButton);
    EXPECT_TRUE(transferir->isHidden());
    EXPECT_FALSE(Controle<QPushButton>(janela, "btnSair")->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([titulo] { return titulo->text() == "Realizando Backup Manual"; }, cEsperaRun));
    ASSERT_TRUE(EsperaSair(janela));
    EXPECT_EQ(mensagem->text(), "Backup finalizado com sucesso.");
    EXPECT_EQ(titulo->text(), "Backup Manual Concluído");
    EXPECT_TRUE(janela.Sucesso());
    EXPECT_TRUE(transferir->isHidden());
    EXPECT_EQ(janela.ExecucaoBackup().ID, execucao);
    EXPECT_EQ(janela.NomeArquivo(), arquivo);
    EXPECT_EQ(saida->toPlainText(), saidaAntes); // no tool ran
    EXPECT_EQ(Registros(), QStringList{QString("%1|7|3").arg(execucao)});
}

// A file gone from the working folder cannot be sent again: the window says so and lets the
// operator leave, with the failed record left as it was.
TEST_F(BackupManualTest, TheTransferAgainOfAFileNoLongerThereIsRefusedWithItsReason)
{
    FalhaUpload();
    TfrmBackupManual janela(vPlano);
    janela.show();
    ASSERT_TRUE(EsperaSair(janela));
    auto* transferir = Controle<QPushButton>(janela, "btnTransferirNovamente");
    ASSERT_TRUE(transferir && !transferir->isHidden());
    const QStringList antes = Registros();
    ASSERT_TRUE(QFile::remove(Tmp(janela.NomeArquivo())));

    QTest::mouseClick(transferir, Qt::LeftButton);
    EXPECT_TRUE(Controle<QPushButton>(janela, "btnSair")->isEnabled());
    EXPECT_TRUE(transferir->isHidden());
    EXPECT_TRUE(Controle<QLabel>(janela, "lblMensagem")->text().contains("não está mais na pasta de trabalho"))
        << Controle<QLabel>(janela, "lblMensagem")->text().toStdString();
    EXPECT_EQ(Registros(), antes);
}

// A failure of gbak is told at length (its own lines quoted): the text is whole in the message,
// with its line breaks, selectable, and its area scrolls where the window has no room for it. The
// tool's output keeps gbak's lines whole, however gbak wrote them.
TEST_F(BackupManualTest, ALongFailureIsReadWholeInItsScrollingArea)
{
    vPlano.Origem = QFileInfo(vPlano.Origem).dir().filePath("NAO_EXISTE.FDB");
    vPlano.VerificaDados = false;
    SalvaPlano();
    TfrmBackupManual janela(vPlano);
    janela.show();
    ASSERT_TRUE(EsperaSair(janela));
    auto* mensagem = Controle<QLabel>(janela, "lblMensagem");
    auto* area = Controle<QScrollArea>(janela, "scrMensagem");
    ASSERT_TRUE(mensagem && area);
    const QString registrada = vBanco.Valor("SELECT OBSERVACAO FROM BACKUPS_EXECUCAO").toString();
    EXPECT_TRUE(registrada.contains("NAO_EXISTE.FDB")) << registrada.toStdString();
    EXPECT_TRUE(registrada.contains('\r'));
    EXPECT_TRUE(mensagem->text().endsWith(QString(registrada).replace('\r', '\n'))) << mensagem->text().toStdString();
    EXPECT_EQ(Controle<QLabel>(janela, "lblTitulo")->text(), "Falha no Backup Manual");
    EXPECT_TRUE(mensagem->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    QTest::qWait(50);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(mensagem->height(), mensagem->heightForWidth(area->viewport()->width()));

    const QStringList linhas = Controle<QPlainTextEdit>(janela, "meOutput")->toPlainText().split('\n');
    EXPECT_FALSE(linhas.filter(QRegularExpression("^gbak: ?ERROR:.*NAO_EXISTE\\.FDB")).isEmpty()) << linhas.join('\n').toStdString();
    for (const QString& linha : linhas)
        EXPECT_NE(linha.trimmed(), "gbak:");
}

namespace {
enum TRecusa { rcSemPermissao, rcOutraEmExecucao };
struct TCasoRecusa {
    const char* Nome;
    TRecusa Recusa;
    const char* Mensagem;
    int Alertas;
};
void PrintTo(const TCasoRecusa& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }
class RecusaBackupManual : public BackupManualTest, public ::testing::WithParamInterface<TCasoRecusa> {};
} // namespace

// A run that may not start leaves its reason in the window, records nothing of its own and lets
// the operator leave.
TEST_P(RecusaBackupManual, ShowsTheReasonAndLetsTheOperatorLeave)
{
    QStringList antes;
    if (GetParam().Recusa == rcSemPermissao) {
        EntraComPermissoes(vBanco.Conexao(), {puRESTORE, puEDITAPLANO});
    } else {
        TExecucaoBackup outra = TBackupThread::NovaExecucao(vPlano.ID);
        outra.Inicio = outra.Inicio.addDays(-1);
        outra.Status = seBackup;
        DeOutroProcesso(outra);
        ASSERT_TRUE(TExecucaoBackupDAO(&vBanco.Conexao()).InsereEmExecucao(outra));
    }
    antes = Registros();
    TfrmBackupManual janela(vPlano);
    janela.show();
    ASSERT_TRUE(EsperaSair(janela));
    EXPECT_EQ(Controle<QLabel>(janela, "lblMensagem")->text(), GetParam().Mensagem);
    EXPECT_FALSE(janela.Sucesso());
    EXPECT_TRUE(Controle<QPushButton>(janela, "btnTransferirNovamente")->isHidden());
    EXPECT_EQ(Registros(), antes);
    EXPECT_EQ(vMensagens.Alertas.size(), GetParam().Alertas);
    EXPECT_TRUE(janela.close());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RecusaBackupManual,
    ::testing::Values(TCasoRecusa{"WithoutPermission", rcSemPermissao, "Usuário sem permissão para esta operação.", 1},
                      TCasoRecusa{"AnotherRunInProgress", rcOutraEmExecucao,
                                  "Existe um backup em execução. Aguarde a sua conclusão.", 0}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });
