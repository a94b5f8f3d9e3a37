#include "NuvemTeste.h"
#include "SimuladorNuvem.h"
#include "TestSupport.h"
#include "UsuarioTeste.h"
#include "runtime/Util.Log.h"
#include "store/DAO.Configuracoes.h"
#include "store/Util.SessaoBkp.h"
#include "ui/View.Restore.h"
#include "ui/View.SenhaRestore.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

namespace {
// Milliseconds, so two minutes: a run covers the download and the whole restoration, against the
// 30 seconds allowed for the list.
constexpr int cEsperaRun = 120000;

// A plan whose enciphered backup (password "cofre") a real run has sent to the cloud simulator.
class RestauracaoTest : public TNuvemTeste {
protected:
    void SetUp() override
    {
        // The base must be set up first, since the next lines need its database and its plan.
        TNuvemTeste::SetUp();
        EntraComPermissoes(vBanco.Conexao(), {puRESTORE});
        EnviaBackupCifrado();
    }

    template <class T = QWidget>
    static T* Controle(const QWidget& pJanela, const char* pNome)
    {
        // A missing control is reported by name and null is returned, as a fatal assertion cannot
        // be used in a function that returns a value.
        auto* controle = pJanela.findChild<T*>(pNome);
        EXPECT_TRUE(controle) << pNome;
        return controle;
    }
    static bool AguardaLista(const TfrmRestore& pJanela)
    {
        return QTest::qWaitFor([&] { return !pJanela.Carregando(); }, 30000);
    }
    static bool AguardaFim(const TfrmRestore& pJanela)
    {
        auto* fim = pJanela.findChild<QWidget*>("pnlFim");
        // isHidden looks at the panel's own flag, whereas isVisible would also depend on its
        // parents being shown.
        return fim && QTest::qWaitFor([fim] { return !fim->isHidden(); }, cEsperaRun);
    }
    // Answers the password window from inside its own event loop with each password in turn.
    void RespondeSenhas(QStringList pSenhas)
    {
        // Call this once in a test and before the click: the click does not return until the
        // password window closes, and a second call would connect the timer twice.
        vSenhas = std::move(pSenhas);
        vRespostas.setInterval(20);
        QObject::connect(&vRespostas, &QTimer::timeout, [this] {
            for (QWidget* janela : QApplication::topLevelWidgets()) {
                auto* senha = qobject_cast<TfrmSenhaRestore*>(janela);
                if (!senha || !senha->isVisible())
                    continue;
                // With the answers used up, the window is cancelled. Otherwise a password refused
                // unexpectedly would keep its loop, and the test, running without end.
                if (vSenhas.isEmpty()) {
                    QTest::mouseClick(Controle<QPushButton>(*senha, "btnCancelar"), Qt::LeftButton);
                    return;
                }
                auto* campo = Controle<QLineEdit>(*senha, "edtSenhaCripto");
                // One password is typed per tick. A refused one leaves the window open, so the
                // next tick finds it again and types the next: COFRE is refused, then cofre is
                // accepted.
                campo->setText(vSenhas.takeFirst());
                QTest::keyClick(campo, Qt::Key_Return);
                return;
            }
        });
        vRespostas.start();
    }

    TMensagensGravadas vMensagens;
    QTimer vRespostas;
    QStringList vSenhas;
};
} // namespace

// The window lists the plan's backup, takes its password (a wrong one is refused and the window
// stays), refuses to close while the run works, and ends with the restored database in place.
TEST_F(RestauracaoTest, ABackupIsRestoredThroughTheWindowsWithItsPassword)
{
    TfrmRestore janela(vPlano);
    janela.show();
    EXPECT_EQ(Controle<QLabel>(janela, "lblTituloSelecao")->text(), "Carregando backups. Aguarde...");
    ASSERT_TRUE(AguardaLista(janela));
    EXPECT_EQ(Controle<QLabel>(janela, "lblTituloSelecao")->text(), "Selecione o backup a ser restaurado");
    auto* grade = Controle<QTableWidget>(janela, "grdBackups");
    ASSERT_EQ(grade->rowCount(), 1);
    EXPECT_EQ(grade->item(0, 0)->text(), vPlano.Descricao);

    RespondeSenhas({"COFRE", "cofre"}); // letter case counts
    QTest::mouseClick(Controle<QPushButton>(janela, "btnIniciar"), Qt::LeftButton);
    EXPECT_EQ(vMensagens.Alertas,
              QStringList{"A senha informada não confere com a senha utilizada durante a realização do backup."});
    EXPECT_EQ(Controle<QStackedWidget>(janela, "tabPaginas")->currentWidget()->objectName(), "tabProgresso");

    // while the run works the window stays
    janela.reject();
    EXPECT_TRUE(janela.isVisible());
    EXPECT_EQ(vMensagens.Alertas.last(), "Aguarde a conclusão da restauração para sair.");

    ASSERT_TRUE(AguardaFim(janela));
    EXPECT_TRUE(janela.Sucesso());
    EXPECT_TRUE(QFileInfo::exists(janela.ArquivoBanco())) << janela.ArquivoBanco().toStdString();
    // the operator is told where the database went, also where no file manager opens it
    EXPECT_EQ(Controle<QLabel>(janela, "lblMensagem")->text().remove(QChar(0x200B)),
              "Restauração finalizada com sucesso.\nBanco restaurado: " + janela.ArquivoBanco());
    EXPECT_TRUE(Controle<QPushButton>(janela, "btnAbrirLocal")->isEnabled());
    vMensagens.Limpa();
    const QByteArray caminhos = qgetenv("PATH");
    qputenv("PATH", QByteArray()); // no launcher for this process to find
    Controle<QPushButton>(janela, "btnAbrirLocal")->click();
    qputenv("PATH", caminhos);
    EXPECT_EQ(vMensagens.Informacoes, QStringList{"O banco restaurado está em:\r" + janela.ArquivoBanco()});
    EXPECT_EQ(Controle<QStackedWidget>(janela, "pnlFim")->currentWidget()->objectName(), "pgSucesso");
    QTest::mouseClick(Controle<QPushButton>(janela, "btnSair"), Qt::LeftButton);
    EXPECT_FALSE(janela.isVisible());
}

// A failed run offers the list again ("Voltar") and a new attempt restores; the progress page's
// title tells each end.
TEST_F(RestauracaoTest, AfterAFailedRunTheListIsOfferedAgain)
{
    vSimulador.Falha({{"rota", "/api/upload/download"}, {"acao", "status"}, {"status", 503}});
    TfrmRestore janela(vPlano);
    janela.show();
    ASSERT_TRUE(AguardaLista(janela));
    RespondeSenhas({"cofre", "cofre"});
    QTest::mouseClick(Controle<QPushButton>(janela, "btnIniciar"), Qt::LeftButton);
    ASSERT_TRUE(AguardaFim(janela));
    EXPECT_FALSE(janela.Sucesso());
    EXPECT_TRUE(Controle<QLabel>(janela, "lblMensagem")->text().startsWith("Ocorreu uma falha no download do backup."));
    EXPECT_EQ(Controle<QStackedWidget>(janela, "pnlFim")->currentWidget()->objectName(), "pgFalha");
    EXPECT_FALSE(Controle<QPushButton>(janela, "btnAbrirLocal")->isEnabled());
    auto* titulo = Controle<QLabel>(janela, "lblTituloProgresso");
    EXPECT_EQ(titulo->text(), "Falha na Restauração");

    QTest::mouseClick(Controle<QPushButton>(janela, "btnVoltar"), Qt::LeftButton);
    EXPECT_EQ(Controle<QStackedWidget>(janela, "tabPaginas")->currentWidget()->objectName(), "tabSelecao");
    QTest::mouseClick(Controle<QPushButton>(janela, "btnIniciar"), Qt::LeftButton);
    EXPECT_EQ(titulo->text(), "Realizando Restauração");
    ASSERT_TRUE(AguardaFim(janela));
    EXPECT_TRUE(janela.Sucesso()) << Controle<QLabel>(janela, "lblMensagem")->text().toStdString();
    EXPECT_EQ(titulo->text(), "Restauração Concluída");
}

// Nothing starts without a backup to restore or without a password registered with it, and a
// forgotten password without a recovery address says so.
TEST_F(RestauracaoTest, NothingStartsWithoutABackupOrItsPassword)
{
    {
        // A copy of the plan under another identifier, for which nothing was sent, so its list
        // loads empty.
        TPlanoBackup outro = vPlano;
        outro.UniqueID = "sem-backups";
        TfrmRestore janela(outro);
        janela.show();
        ASSERT_TRUE(AguardaLista(janela));
        // No timer answers a password window in this test, so the refusal has to come before one
        // is opened.
        QTest::mouseClick(Controle<QPushButton>(janela, "btnIniciar"), Qt::LeftButton);
        EXPECT_EQ(vMensagens.Alertas, QStringList{"Nenhum backup disponível para restauração."});
    }
    EXPECT_FALSE(TfrmSenhaRestore::SolicitaSenha(vPlano.UniqueID, "Loja", "01/01/2026 00:00:00", ""));

    vMensagens.Limpa();
    TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{"EMAIL_RESTAURACAO", ""});
    // Built directly instead of through SolicitaSenha, so it runs no loop of its own and the test
    // can press its button and wait.
    TfrmSenhaRestore senha(vPlano.UniqueID, "Loja", "01/01/2026 00:00:00", vPlano.SenhaCriptografia);
    senha.show();
    QTest::mouseClick(Controle<QPushButton>(senha, "btnEsqueceuSenha"), Qt::LeftButton);
    // The request is handled in the background, and its alert is complete once Enviando turns
    // false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !senha.Enviando(); }, 30000));
    EXPECT_EQ(vMensagens.Alertas,
              QStringList{"E-mail para recuperação de senha não foi informado nas configurações. Favor informar um e-mail "
                          "válido. Lembrando que apenas o usuário ADMIM tem permissão para modificar este e-mail."});
    // The window stays open, so the password can still be typed.
    EXPECT_TRUE(senha.isVisible());
}

// A list the cloud cannot give (the plan's company is unknown to it) leaves the window empty, and
// its reason is logged once.
TEST_F(RestauracaoTest, AListTheCloudCannotGiveIsLoggedOnce)
{
    const auto falhas = [] {
        Log().Aguarda();
        return LeArquivo(Log().NomeLog()).count("Falha ao listar backups para restauração.");
    };
    const auto antes = falhas();
    TPlanoBackup outro = vPlano;
    outro.EmpresaID = 9999;
    TfrmRestore janela(outro);
    janela.show();
    ASSERT_TRUE(AguardaLista(janela));
    EXPECT_EQ(Controle<QTableWidget>(janela, "grdBackups")->rowCount(), 0);
    EXPECT_EQ(falhas() - antes, 1);
}
