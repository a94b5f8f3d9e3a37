#include "JanelaTeste.h"
#include "TestSupport.h"
#include "runtime/Util.Log.h"
#include "store/Util.SessaoBkp.h"
#include "ui/View.AlertaFalhasBackup.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
const QString cObservacao = "Registrado ciência de falha por fator externo ao sistema. Usuário: MARIA";
const QString cFalhaNuvem = "Falha ao registrar log no Zarv Cloud para ciência de falha. ";

class AlertaFalhas : public TJanelaTeste {
protected:
    void SetUp() override
    {
        TJanelaTeste::SetUp();
        CriaUsuario("MARIA", "SEGREDO1");
        CriaUsuario("JOSE", "SEGREDO2", false);
    }
    void TearDown() override
    {
        // the cloud's log may still be on its way
        QThreadPool::globalInstance()->waitForDone();
        TJanelaTeste::TearDown();
    }

    template <class T = QLineEdit>
    static T* Controle(const QWidget& pJanela, const char* pNome)
    {
        auto* controle = pJanela.findChild<T*>(pNome);
        EXPECT_TRUE(controle) << pNome;
        return controle;
    }
    static QString Pagina(const QWidget& pJanela)
    {
        return Controle<QStackedWidget>(pJanela, "pgcPaginas")->currentWidget()->objectName();
    }
    // Types the login (the box checked first) and presses OK; waits for the password check.
    static void Confirma(TfrmAlertaFalhasBackup& pJanela, const QString& pUsuario, const QString& pSenha)
    {
        auto* confirmo = Controle<QCheckBox>(pJanela, "chkConfirmo");
        if (!confirmo->isChecked())
            QTest::mouseClick(confirmo, Qt::LeftButton, {}, QPoint(4, confirmo->height() / 2));
        Controle(pJanela, "edtUsuario")->clear();
        Controle(pJanela, "edtSenha")->clear();
        QTest::keyClicks(Controle(pJanela, "edtUsuario"), pUsuario);
        QTest::keyClicks(Controle(pJanela, "edtSenha"), pSenha);
        QTest::mouseClick(Controle<QPushButton>(pJanela, "btnOK"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pJanela.Conferindo(); }, 20000));
    }
    QStringList Atividades() { return vBanco.Linhas("SELECT ID_BACKUP, TIPO, ACAO, OBSERVACAO FROM ATIVIDADES"); }
    QString CienciaGravada()
    {
        return vBanco.Valor("SELECT VALOR FROM CONFIGURACOES WHERE NOMECONFIG = 'CIENCIAFALHA'").toString();
    }
    QStringList LogsNaNuvem()
    {
        QStringList logs;
        const auto estado = vSimulador.Estado();
        for (const auto& entrada : estado.at("logs")) {
            const auto& log = entrada.at("log");
            logs << QString::fromStdString(log.value("uniqueID", "") + "|" + log.value("tipo", "") + "|"
                                           + log.value("observacao", ""));
        }
        return logs;
    }
    static int FalhasNuvemNoLog()
    {
        Log().Aguarda();
        return static_cast<int>(LeArquivo(Log().NomeLog()).count(cFalhaNuvem));
    }
};
} // namespace

// The notice comes first with the focus on the box; OK without the box checked is refused; the
// box leads to the login for good; Enter moves on like Tab.
TEST_F(AlertaFalhas, TheNoticeComesFirstAndTheCheckedBoxLeadsToTheLogin)
{
    TfrmAlertaFalhasBackup janela(vPlano.ID);
    janela.show();
    auto* confirmo = Controle<QCheckBox>(janela, "chkConfirmo");
    EXPECT_EQ(Pagina(janela), "tabMensagem");
    EXPECT_EQ(janela.focusWidget(), confirmo);

    QTest::mouseClick(Controle<QPushButton>(janela, "btnOK"), Qt::LeftButton);
    EXPECT_EQ(vMensagens.Alertas, QStringList{"É obrigatório a confirmação de ciência da mensagem."});
    EXPECT_EQ(janela.focusWidget(), confirmo);
    EXPECT_TRUE(janela.isVisible());

    QTest::keyClick(confirmo, Qt::Key_Space);
    EXPECT_EQ(Pagina(janela), "tabLogin");
    EXPECT_EQ(janela.focusWidget(), Controle(janela, "edtUsuario"));
    QTest::keyClick(confirmo, Qt::Key_Space);
    EXPECT_FALSE(confirmo->isChecked());
    EXPECT_EQ(Pagina(janela), "tabLogin");

    QTest::keyClicks(Controle(janela, "edtUsuario"), "maria");
    EXPECT_EQ(Controle(janela, "edtUsuario")->text(), "MARIA");
    QTest::keyClick(Controle(janela, "edtUsuario"), Qt::Key_Return);
    EXPECT_EQ(janela.focusWidget(), Controle(janela, "edtSenha"));
    EXPECT_EQ(Controle(janela, "edtSenha")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(vMensagens.Alertas.size(), 1);
    EXPECT_TRUE(Atividades().isEmpty());
}

// Each refusal of the login warns, empties its own field and records nothing; the built-in
// administrator cannot acknowledge, nor can a factory password.
TEST_F(AlertaFalhas, TheLoginIsCheckedAndAdminIsRefused)
{
    const struct {
        const char* Usuario;
        const char* Senha;
        const char* Aviso;
        const char* Esvaziado;
    } recusas[] = {
        {"", "X", "Usuário não pode ficar em branco.", "edtUsuario"},
        {"NINGUEM", "X", "Usuário não localizado.", "edtUsuario"},
        {"JOSE", "SEGREDO2", "Usuário informado está desativado.", "edtUsuario"},
        {"ADMIN", "VELMOR", "Usuário ADMIN não pode ser utilizado para esta ação.", "edtUsuario"},
        {"MARIA", "", "Senha do usuário não pode ficar em branco.", "edtSenha"},
        {"MARIA", "ERRADA", "Senha do usuário incorreta.", "edtSenha"},
        {"PEDRO", "SALVEX", "A senha informada é uma senha de fábrica e precisa ser trocada: entre no sistema pela tela "
                            "de login para definir uma nova senha.", "edtSenha"},
    };
    // a user of an earlier version whose password is a factory one
    CriaUsuario("PEDRO", "SALVEX");
    const auto usuarioAntes = TSessaoBkp::get().Usuario();
    TfrmAlertaFalhasBackup janela(vPlano.ID);
    janela.show();
    for (const auto& caso : recusas) {
        SCOPED_TRACE(caso.Aviso);
        vMensagens.Limpa();
        Confirma(janela, caso.Usuario, caso.Senha);
        EXPECT_EQ(vMensagens.Alertas, QStringList{caso.Aviso});
        EXPECT_TRUE(Controle(janela, caso.Esvaziado)->text().isEmpty());
        EXPECT_EQ(janela.focusWidget(), Controle(janela, caso.Esvaziado));
        EXPECT_TRUE(janela.isVisible());
    }
    EXPECT_TRUE(Atividades().isEmpty());
    EXPECT_TRUE(CienciaGravada().isEmpty());
    EXPECT_FALSE(TSessaoBkp::get().getConfiguracoes(vBanco.Conexao()).CienciaFalha);
    EXPECT_EQ(TSessaoBkp::get().Usuario().has_value(), usuarioAntes.has_value());
    if (usuarioAntes) {
        EXPECT_EQ(TSessaoBkp::get().Usuario()->Nome, usuarioAntes->Nome);
    }
}

// Esc and the close request do nothing; the acknowledgement closes the window, makes the user the
// session's, records the plan's activity, stops the alerts and reaches the cloud's log.
TEST_F(AlertaFalhas, OnlyTheAcknowledgementClosesTheWindowAndItIsRecordedEverywhere)
{
    TfrmAlertaFalhasBackup janela(vPlano.ID);
    janela.show();
    QTest::keyClick(Controle<QCheckBox>(janela, "chkConfirmo"), Qt::Key_Escape);
    EXPECT_FALSE(janela.close());
    janela.reject();
    EXPECT_TRUE(janela.isVisible());

    Confirma(janela, "maria", "segredo1"); // typed in upper case
    EXPECT_TRUE(vMensagens.Alertas.isEmpty()) << vMensagens.Alertas.join('|').toStdString();
    EXPECT_FALSE(janela.isVisible());
    EXPECT_EQ(janela.result(), QDialog::Accepted);
    EXPECT_EQ(TSessaoBkp::get().Usuario().value_or(TUsuario{}).Nome, "MARIA");
    EXPECT_EQ(Atividades(), QStringList{QString("%1|%2|%3|%4").arg(vPlano.ID).arg(seBackup).arg(TextoExibicao(taCiencia),
                                                                                                  cObservacao)});
    EXPECT_EQ(CienciaGravada(), "1");
    EXPECT_TRUE(TSessaoBkp::get().getConfiguracoes(vBanco.Conexao()).CienciaFalha);

    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(LogsNaNuvem(), QStringList{vPlano.UniqueID + "|" + TextoArmazenado(seBackup) + "|" + cObservacao});
}

// The cloud's log is sent after the window has closed: a cloud that holds its answer or refuses
// the log neither keeps the window open nor undoes the acknowledgement; its failure is logged.
TEST_F(AlertaFalhas, ACloudThatHoldsOrRefusesTheLogDoesNotHoldTheAcknowledgement)
{
    const struct {
        const char* Nome;
        nlohmann::json Falha;
        int LogsNaNuvem;
        int FalhasNoLog;
    } casos[] = {
        {"holds", {{"rota", "/api/registrarLog"}, {"acao", "atrasar"}, {"atrasoMs", 4000}}, 1, 0},
        {"refuses", {{"rota", "/api/registrarLog"}, {"acao", "status"}, {"status", 500}, {"vezes", -1}}, 0, 1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        vBanco.Executa("DELETE FROM ATIVIDADES");
        Ajusta("CIENCIAFALHA", "0");
        vSimulador.Falha(caso.Falha);
        const int falhasAntes = FalhasNuvemNoLog();
        const int logsAntes = static_cast<int>(LogsNaNuvem().size());
        TfrmAlertaFalhasBackup janela(vPlano.ID);
        janela.show();
        Confirma(janela, "MARIA", "SEGREDO1");
        EXPECT_EQ(janela.result(), QDialog::Accepted);
        EXPECT_EQ(CienciaGravada(), "1");
        EXPECT_EQ(Atividades().size(), 1);
        EXPECT_EQ(LogsNaNuvem().size(), logsAntes) << "the window did not wait for the cloud";

        QThreadPool::globalInstance()->waitForDone();
        EXPECT_EQ(LogsNaNuvem().size(), logsAntes + caso.LogsNaNuvem);
        EXPECT_EQ(FalhasNuvemNoLog(), falhasAntes + caso.FalhasNoLog);
        EXPECT_EQ(CienciaGravada(), "1");
    }
}

// The alert refuses to close, but not the end of the program: the application's quit, which SIGTERM
// asks for, ends the loop with the alert open. (The signal itself is not raised here: the embedded
// database engine of the test process would shut its connections down too.)
TEST_F(AlertaFalhas, TheEndOfTheProgramIsNotRefusedWhileTheAlertIsOpen)
{
    QWidget principal;
    principal.show();
    bool retornou = false;
    QTimer::singleShot(0, &principal, [&] {
        TfrmAlertaFalhasBackup::ExibeAlertaFalhas(vPlano.ID, &principal);
        retornou = true;
    });
    QTimer espera;
    espera.setInterval(20);
    QObject::connect(&espera, &QTimer::timeout, [&] {
        auto* alerta = TfrmAlertaFalhasBackup::Instancia();
        if (!alerta || !alerta->isVisible())
            return;
        espera.stop();
        EXPECT_FALSE(alerta->close());
        QCoreApplication::quit();
    });
    espera.start();
    // a refused end would leave the loop running: the test ends it after a bound
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    limite.start(20000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(retornou);
    EXPECT_EQ(TfrmAlertaFalhasBackup::Instancia(), nullptr);
}
