#include "FerramentasTeste.h"
#include "JanelaTeste.h"
#include "PlanosTeste.h"
#include "backup/Service.BackupThread.h"
#include "RelogioTeste.h"
#include "ServidorMudo.h"
#include "SimuladorVersoes.h"
#include "TestSupport.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.WindowsRegistry.h"
#include "runtime/Util.Versao.h"
#include "store/BO.Usuario.h"
#include "store/DAO.Execucao.h"
#include "store/Util.ExecucoesInterrompidas.h"
#include "ui/Controller.Principal.h"
#include "store/DAO.Cadastros.h"
#include "ui/Frame.Backup.h"
#include "ui/UI.JanelasSessao.h"
#include "ui/UI.MensagensQt.h"
#include "ui/UI.RotuloElidido.h"
#include "ui/View.AlertaFalhasBackup.h"
#include "ui/View.BackupManual.h"
#include "ui/View.Configuracoes.h"
#include "ui/View.EditorPlano.h"
#include "ui/View.NovaSenha.h"
#include "ui/View.Principal.h"
#include "ui/View.Restore.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <vector>

namespace {
class Principal : public TJanelaTeste {
protected:
    // Types the name and password and presses F4.
    static void Entra(TfrmPrincipal& pJanela, const QString& pUsuario, const QString& pSenha)
    {
        // The keys are added to whatever the fields already hold. A caller that logs in twice on
        // the same window has to clear both fields first, unless the window has done so itself.
        auto usuario = Filho<QLineEdit>(pJanela, "edtLoginUsuario");
        auto senha = Filho<QLineEdit>(pJanela, "edtLoginSenha");
        QTest::keyClicks(usuario, pUsuario);
        QTest::keyClicks(senha, pSenha);
        QTest::keyClick(senha, Qt::Key_F4);
    }
    // Once the login view is free, logs in and waits for the login to settle.
    void EntraEAguarda(TfrmPrincipal& pJanela, const QString& pUsuario, const QString& pSenha)
    {
        // An ASSERT that fails in here leaves this helper but not the test that called it, so the
        // test goes on and its later checks fail as well. The status signal must still be to come
        // when this is called: do not run the event loop between building the window and this
        // line.
        ASSERT_TRUE(Aguarda(pJanela, "StatusServico"));
        Entra(pJanela, pUsuario, pSenha);
        ASSERT_TRUE(Aguarda(pJanela, "VerificacaoEmail")) << vMensagens.Alertas.join("|").toStdString();
    }

    template <typename T>
    static T* Filho(const TfrmPrincipal& pJanela, const char* pNome)
    {
        auto filho = pJanela.findChild<T*>(pNome);
        EXPECT_TRUE(filho) << pNome;
        return filho;
    }
    static QWidget* Atual(const TfrmPrincipal& pJanela, const char* pPilha)
    {
        return Filho<QStackedWidget>(pJanela, pPilha)->currentWidget();
    }
    // Waits for the named work of the window to be delivered.
    static bool Aguarda(TfrmPrincipal& pJanela, const QString& pTrabalho, int pLimiteMs = 20000)
    {
        QSignalSpy espiao(&pJanela, &TfrmPrincipal::TrabalhoConcluido);
        for (int espera = 0; espera < pLimiteMs; espera += 50) {
            for (const auto& sinal : espiao)
                if (sinal.value(0).toString() == pTrabalho)
                    return true;
            espiao.wait(50);
        }
        return false;
    }
    // The e-mail check of the next login reaches a peer that takes the connection and holds its
    // answer until it goes; then the check fails (nothing answers on 587 either).
    std::unique_ptr<TServidorMudo> RetemVerificacaoEmail()
    {
        auto smtp = std::make_unique<TServidorMudo>();
        TEmailNotificacao operador{-1, "Operação", "operador@loja.com.br"};
        TEmailNotificacaoDAO(&vBanco.Conexao()).Insere(operador);
        Ajusta("EMAIL_EMAILREMENTE", "salvex@loja.com.br");
        Ajusta("EMAIL_SERVIDORSMTP", "127.0.0.1");
        Ajusta("EMAIL_PORTA", QString::number(smtp->Porta()));
        Ajusta("EMAIL_CRIPTOGRAFIASSL", "0");
        QSettings(TPrincipalController::ArquivoIni(), QSettings::IniFormat).setValue("SISTEMA/VERIFICACONFIGURACAOEMAIL", "S");
        return smtp;
    }
    // Answers the new-password step from inside its own event loop: each pair in turn (new
    // password, confirmation) is typed, Enter moving from the first field to the second and
    // confirming there; with none left the step is cancelled. vPassos counts the steps opened.
    void RespondeNovaSenha(QList<std::pair<QString, QString>> pRespostas)
    {
        vNovasSenhas = std::move(pRespostas);
        QObject::disconnect(&vRespostas, &QTimer::timeout, nullptr, nullptr);
        QObject::connect(&vRespostas, &QTimer::timeout, [this] {
            auto* passo = qobject_cast<TfrmNovaSenha*>(QApplication::activeModalWidget());
            if (!passo)
                return;
            if (!passo->property("contado").toBool()) {
                passo->setProperty("contado", true);
                ++vPassos;
            }
            if (vNovasSenhas.isEmpty()) {
                QTest::mouseClick(passo->findChild<QPushButton*>("btnCancelar"), Qt::LeftButton);
                return;
            }
            const auto [nova, confirmacao] = vNovasSenhas.takeFirst();
            auto* campoNova = passo->findChild<QLineEdit*>("edtNovaSenha");
            auto* campoConfirmacao = passo->findChild<QLineEdit*>("edtConfirmacao");
            // a refused password leaves both fields empty
            EXPECT_TRUE(campoNova->text().isEmpty() && campoConfirmacao->text().isEmpty());
            EXPECT_EQ(campoNova->echoMode(), QLineEdit::Password);
            QTest::keyClicks(campoNova, nova);
            QTest::keyClick(campoNova, Qt::Key_Return);
            EXPECT_EQ(passo->focusWidget(), campoConfirmacao);
            QTest::keyClicks(campoConfirmacao, confirmacao);
            QTest::keyClick(campoConfirmacao, Qt::Key_Return);
        });
        vRespostas.start(20);
    }
    QString SenhaAdministrador() { return vBanco.Valor("SELECT SENHA FROM USUARIOS WHERE NOME = 'ADMIN'").toString(); }

    QTimer vRespostas;
    QList<std::pair<QString, QString>> vNovasSenhas;
    int vPassos = 0;

    // Keeps the event loop running until the peer has a client.
    static bool AguardaCliente(const TServidorMudo& pPeer)
    {
        for (int espera = 0; espera < 20000; espera += 50) {
            if (pPeer.AguardaCliente(0))
                return true;
            QTest::qWait(50);
        }
        return false;
    }
};
} // namespace

TEST_F(Principal, WithoutTheServiceInstalledTheProgramEndsBeforeTheLoginCanBeUsed)
{
    // The status is set before the window exists, so that its first check already finds the
    // service missing.
    vAmbiente.Status = ssNaoInstalado;
    TfrmPrincipal janela(&vAmbiente);
    janela.show();
    EXPECT_EQ(Atual(janela, "tabGeral")->objectName(), "tabGeralLogin");
    // No event has been processed since the window was built, so this is the state while the
    // status check is still pending: the login must be locked until the answer arrives.
    EXPECT_FALSE(Filho<QWidget>(janela, "frmLogin")->isEnabled());
    ASSERT_TRUE(Aguarda(janela, "StatusServico"));
    EXPECT_EQ(vMensagens.Alertas, QStringList{"Foi verificado que o Serviço Velmor Salvex não está instalado, o sistema "
                                              "será finalizado.\rEntre em contato com o suporte técnico."});
    // The request to end is recorded with its exit code instead of ending the test process, which
    // is why the test can still look at the window afterwards.
    EXPECT_EQ(vAmbiente.Encerramentos, QList<int>{0});
    EXPECT_FALSE(Filho<QWidget>(janela, "frmLogin")->isEnabled());
}

TEST_F(Principal, AStoppedServiceCanBeStartedFromTheLoginView)
{
    vAmbiente.Status = ssParado;
    TfrmPrincipal janela(&vAmbiente);
    janela.show();
    ASSERT_TRUE(Aguarda(janela, "StatusServico"));
    auto iniciar = Filho<QPushButton>(janela, "btnIniciarServico");
    EXPECT_EQ(janela.windowTitle(), "Velmor Salvex");
    EXPECT_EQ(Filho<QLabel>(janela, "lblLoginVersao")->text(), VersaoSistema());
    EXPECT_EQ(Filho<QLabel>(janela, "lblVersao")->text(), VersaoSistema());
    EXPECT_EQ(Filho<QLabel>(janela, "lblLoginServico")->text(), "Parado");
    EXPECT_TRUE(iniciar->isEnabled());
    EXPECT_TRUE(Filho<QWidget>(janela, "frmLogin")->isEnabled());

    // The key goes to the name field and not to the button, so this proves that F8 works from
    // where the user is typing.
    QTest::keyClick(Filho<QLineEdit>(janela, "edtLoginUsuario"), Qt::Key_F8);
    ASSERT_TRUE(Aguarda(janela, "IniciaServico"));
    EXPECT_EQ(vAmbiente.Inicios, 1);
    EXPECT_EQ(Filho<QLabel>(janela, "lblLoginServico")->text(), "Em execução");
    EXPECT_FALSE(iniciar->isEnabled());
    EXPECT_TRUE(vMensagens.Alertas.isEmpty());
}

TEST_F(Principal, AFirstStartWritesTheSettingsFileAndRestarts)
{
    // Removing the file must come before the window is built. The checks below follow the
    // constructor directly, without show() or a wait, so writing the settings and asking for the
    // restart both have to happen inside it.
    QFile::remove(TPrincipalController::ArquivoIni());
    TfrmPrincipal janela(&vAmbiente);
    EXPECT_EQ(vAmbiente.Reinicios, QStringList{"REINICIAR"});
    EXPECT_EQ(vAmbiente.Encerramentos, QList<int>{0});
    QSettings ini(TPrincipalController::ArquivoIni(), QSettings::IniFormat);
    // This is the same mark that leads the next login to the settings page, as the first access
    // test further down sets by hand.
    EXPECT_EQ(ini.value("SISTEMA/PRIMEIROACESSO").toString(), "S");
    EXPECT_FALSE(ini.value("SISTEMA/VERSAO").toString().isEmpty());
}

TEST_F(Principal, CloudFiguresComeFromAWorkerAndARefreshWhileOneRunsIsDropped)
{
    // the cloud holds its answer: the window must go on meanwhile
    vSimulador.Falha({{"rota", "/api/consultarStatus"}, {"acao", "atrasar"}, {"atrasoMs", 1500}, {"vezes", 1}});
    TfrmPrincipal janela(&vAmbiente);
    QSignalSpy concluidos(&janela, &TfrmPrincipal::TrabalhoConcluido);
    janela.AtualizaDadosZarvCloud(vEmpresa.ID);
    EXPECT_TRUE(janela.ConsultandoStatus());
    // The first query is still running, so this call must neither queue nor start another one.
    janela.AtualizaDadosZarvCloud(vEmpresa.ID);
    int voltas = 0;
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, [&] { ++voltas; });
    // A tick every 10 ms could come about 150 times during the 1500 ms delay. Asking for more than
    // 10 leaves room for a slow machine, while a window blocked on the request would give almost
    // none.
    relogio.start(10);
    ASSERT_TRUE(Aguarda(janela, "DadosZarvCloud"));
    EXPECT_GT(voltas, 10) << "the event loop ran while the cloud was answering";
    EXPECT_FALSE(janela.ConsultandoStatus());
    EXPECT_EQ(janela.DadosZarvCloud().Plano, "Plano de teste");
    EXPECT_DOUBLE_EQ(janela.DadosZarvCloud().EspacoPlano, 10240);
    EXPECT_TRUE(Filho<QLabel>(janela, "lblAlerta")->text().isEmpty());
    const auto estado = vSimulador.Estado();
    int consultas = 0;
    // Each matching entry in the simulator's diary adds one, as the comparison yields 0 or 1. Two
    // calls to refresh must leave exactly one request.
    for (const auto& pedido : estado.at("diario"))
        consultas += pedido.at("padrao") == "/api/consultarStatus";
    EXPECT_EQ(consultas, 1);
}

TEST_F(Principal, TheAlertLineTellsWhyTheCloudFiguresCouldNotBeRefreshed)
{
    // Prepara sets up the cloud for its case and returns the company ID to ask for, where 0 stands
    // for no company. Alerta is the text of the alert line, and Plano the plan name kept with the
    // figures; the two differ in wording.
    struct TCaso {
        const char* Nome;
        std::function<int(TNuvemTeste&)> Prepara;
        const char* Alerta;
        const char* Plano;
    };
    const TCaso casos[] = {
        {"no company", [](TNuvemTeste&) { return 0; }, "Sem comunicação com os servidores do Salvex.", "Não carregado"},
        {"no plan in the cloud",
         [this](TNuvemTeste&) {
             CriaConta("loja", vEmpresa.CNPJ, {{"id", 0}, {"tamanho", 0}});
             return vEmpresa.ID;
         },
         "Plano não definido no servidor. Backups não serão realizados.", "Plano não definido no servidor."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        // A new window for each case keeps the alert of the previous case from passing as the
        // result of this one.
        TfrmPrincipal janela(&vAmbiente);
        janela.AtualizaDadosZarvCloud(caso.Prepara(*this));
        ASSERT_TRUE(Aguarda(janela, "DadosZarvCloud"));
        EXPECT_EQ(Filho<QLabel>(janela, "lblAlerta")->text(), caso.Alerta);
        EXPECT_EQ(janela.DadosZarvCloud().Plano, caso.Plano);
    }
}

TEST_F(Principal, TheLoginChecksNameAndPasswordAndOpensThePlanList)
{
    // JOSE is created inactive. His password in the table below is the right one, so his refusal
    // can come from nothing but the inactive state.
    CriaUsuario("MARIA", "SEGREDO1");
    CriaUsuario("JOSE", "SEGREDO2", false);
    vBanco.Executa("UPDATE BACKUPS SET ATIVO = 1");
    // CampoVazio is the field that must be empty after the refusal. For NINGUEM the name was
    // typed, so finding it empty shows that the window cleared it; for MARIA with ERRADA it is the
    // password that gets cleared.
    struct TCaso {
        const char* Usuario;
        const char* Senha;
        const char* Aviso;
        const char* CampoVazio;
    };
    const TCaso recusas[] = {
        {"", "X", "Usuário não pode ficar em branco.", "edtLoginUsuario"},
        {"NINGUEM", "X", "Usuário não localizado.", "edtLoginUsuario"},
        {"JOSE", "SEGREDO2", "Usuário informado está desativado.", "edtLoginUsuario"},
        {"MARIA", "", "Senha do usuário não pode ficar em branco.", "edtLoginSenha"},
        {"MARIA", "ERRADA", "Senha do usuário incorreta.", "edtLoginSenha"},
    };
    TfrmPrincipal janela(&vAmbiente);
    janela.show();
    ASSERT_TRUE(Aguarda(janela, "StatusServico"));
    for (const auto& caso : recusas) {
        SCOPED_TRACE(caso.Aviso);
        // The expected list holds exactly one alert, so those of the previous case have to go
        // first.
        vMensagens.Limpa();
        Filho<QLineEdit>(janela, "edtLoginUsuario")->clear();
        Filho<QLineEdit>(janela, "edtLoginSenha")->clear();
        Entra(janela, caso.Usuario, caso.Senha);
        // The other refusals are raised while the F4 key press is being handled and are there when
        // Entra returns. A wrong password takes a background check, so its alert exists only after
        // VerificaSenha has been delivered.
        if (QString(caso.Aviso) == "Senha do usuário incorreta.") { // checked on a worker
            ASSERT_TRUE(Aguarda(janela, "VerificaSenha"));
        }
        EXPECT_EQ(vMensagens.Alertas, QStringList{caso.Aviso});
        EXPECT_TRUE(Filho<QLineEdit>(janela, caso.CampoVazio)->text().isEmpty());
        EXPECT_EQ(Atual(janela, "tabGeral")->objectName(), "tabGeralLogin");
    }

    // Enter in the name goes on to the password, the name checked first
    vMensagens.Limpa();
    auto* usuario = Filho<QLineEdit>(janela, "edtLoginUsuario");
    usuario->clear();
    Filho<QLineEdit>(janela, "edtLoginSenha")->clear();
    usuario->setFocus();
    QTest::keyClicks(usuario, "MARIA");
    QTest::keyClick(usuario, Qt::Key_Return);
    // The focus is read from the window itself and not from the application, so the check does not
    // depend on the window being the active one on the desktop.
    EXPECT_EQ(janela.focusWidget(), Filho<QLineEdit>(janela, "edtLoginSenha"));
    EXPECT_TRUE(vMensagens.Alertas.isEmpty());
    // Entra types after the existing text, so without this the name would become MARIA followed by
    // maria.
    usuario->clear();

    Entra(janela, "maria", "segredo1"); // typed in lower case, taken in upper case
    ASSERT_TRUE(Aguarda(janela, "VerificacaoEmail"));
    EXPECT_TRUE(vMensagens.Alertas.isEmpty()) << vMensagens.Alertas.join("|").toStdString();
    EXPECT_EQ(Atual(janela, "tabGeral")->objectName(), "tabGeralPrincipal");
    EXPECT_EQ(Atual(janela, "tabControl")->objectName(), "tabPrincipal");
    EXPECT_EQ(Filho<QLabel>(janela, "lblUsuarioLogado")->text(), "Usuário: MARIA");
    EXPECT_EQ(Filho<QLabel>(janela, "lblServico")->text(), "Em execução");
    EXPECT_TRUE(janela.findChild<QWidget*>("backup_0")) << "the plan's card is listed";
    auto api = Filho<QLabel>(janela, "lblAPI");
    // The API label is filled by separate work that may end after the login has settled, so it is
    // polled every 50 ms for up to about 20 seconds.
    for (int espera = 0; api->text().isEmpty() && espera < 20000; espera += 50)
        QTest::qWait(50);
    EXPECT_EQ(api->text(), "Online");
}

TEST_F(Principal, TheAdministratorAloneIsSentToTheUsersPage)
{
    SenhaPropriaAdministrador("CHAVE1");
    TfrmPrincipal janela(&vAmbiente);
    janela.show();
    EntraEAguarda(janela, "ADMIN", "CHAVE1");
    EXPECT_EQ(vMensagens.Alertas, QStringList{"Identificamos que não foram cadastrados novos usuários. É obrigatório o "
                                              "cadastro de no mínimo um usuário no sistema."});
    EXPECT_EQ(Atual(janela, "tabControl")->objectName(), "tabUsuarios");
}

// The factory password is found right but opens no session: a new password is asked for, typed
// twice; a blank one, the same one, another factory one or a confirmation that differs is refused
// and the step stays; cancelled, nothing changes. Once it is set the login goes on as any other,
// the factory password no longer works and the next login is not asked again.
TEST_F(Principal, TheFactoryPasswordOpensNoSessionUntilTheAdministratorSetsHisOwn)
{
    const QString semente = SenhaAdministrador();
    TfrmPrincipal janela(&vAmbiente);
    janela.show();
    auto* senha = Filho<QLineEdit>(janela, "edtLoginSenha");
    const auto tentaSenha = [&](const QString& pSenha) {
        QTest::keyClicks(senha, pSenha);
        QTest::keyClick(senha, Qt::Key_F4);
    };

    RespondeNovaSenha({});
    ASSERT_TRUE(Aguarda(janela, "StatusServico"));
    Entra(janela, "admin", "velmor");
    ASSERT_TRUE(Aguarda(janela, "VerificaSenha"));
    EXPECT_EQ(vPassos, 1);
    EXPECT_TRUE(vMensagens.Alertas.isEmpty()) << vMensagens.Alertas.join("|").toStdString();
    EXPECT_EQ(Atual(janela, "tabGeral")->objectName(), "tabGeralLogin");
    EXPECT_TRUE(senha->text().isEmpty());
    EXPECT_EQ(janela.focusWidget(), senha);
    EXPECT_EQ(SenhaAdministrador(), semente);

    RespondeNovaSenha({{"", ""}, {"VELMOR", "VELMOR"}, {"salvex", "salvex"}, {"COFRE1", "COFRE2"}, {"cofre1", "cofre1"}});
    tentaSenha("VELMOR");
    ASSERT_TRUE(Aguarda(janela, "VerificacaoEmail")) << vMensagens.Alertas.join("|").toStdString();
    EXPECT_EQ(vPassos, 2); // the step stayed open through the refusals
    EXPECT_EQ(vMensagens.Alertas,
              (QStringList{"Senha do usuário não pode ficar em branco.", "A nova senha deve ser diferente da senha atual.",
                           "A senha informada é uma senha de fábrica do sistema e não pode ser utilizada.",
                           "A confirmação não confere com a nova senha.",
                           "Identificamos que não foram cadastrados novos usuários. É obrigatório o cadastro de no "
                           "mínimo um usuário no sistema."}));
    EXPECT_EQ(Atual(janela, "tabGeral")->objectName(), "tabGeralPrincipal");
    EXPECT_EQ(Atual(janela, "tabControl")->objectName(), "tabUsuarios");
    EXPECT_EQ(Filho<QLabel>(janela, "lblUsuarioLogado")->text(), "Usuário: ADMIN");
    const QString propria = SenhaAdministrador();
    EXPECT_TRUE(propria.startsWith("pbkdf2-sha256$"));
    EXPECT_TRUE(TSenhaUsuario::Confere("COFRE1", propria));
    EXPECT_FALSE(TSenhaUsuario::Confere("VELMOR", propria));

    janela.Logout();
    vMensagens.Limpa();
    ASSERT_TRUE(Aguarda(janela, "StatusServico"));
    Entra(janela, "ADMIN", "VELMOR");
    ASSERT_TRUE(Aguarda(janela, "VerificaSenha"));
    EXPECT_EQ(vMensagens.Alertas, QStringList{"Senha do usuário incorreta."});
    EXPECT_EQ(Atual(janela, "tabGeral")->objectName(), "tabGeralLogin");
    vMensagens.Limpa();
    tentaSenha("COFRE1");
    ASSERT_TRUE(Aguarda(janela, "VerificacaoEmail")) << vMensagens.Alertas.join("|").toStdString();
    EXPECT_EQ(vPassos, 2); // not asked again
    EXPECT_EQ(Atual(janela, "tabGeral")->objectName(), "tabGeralPrincipal");
    EXPECT_EQ(SenhaAdministrador(), propria);
}

// An installation brought up to date from an earlier version, whose administrator never changed
// the factory password, is asked too: whether the password is still in the older stored form (set
// by the data scripts on the way) or was turned into a hash at a login of that version.
TEST_F(Principal, AnUpdatedDatabaseWhoseAdministratorKeptTheFactoryPasswordAsksForANewOne)
{
    CriaUsuario("MARIA", "SEGREDO1");
    const struct {
        const char* Caso;
        QString Armazenada;
        const char* Digitada;
    } casos[] = {
        // an earlier version's database: script 2702 still to run over the password of 2304
        {"older stored form", TSenhaUsuario::Fabrica(TSenhaUsuario::sf2304), "VELMOR"},
        {"hashed at an earlier login", TSenhaUsuario::Gera("VELMOR"), "VELMOR"},
        {"an earlier factory password, hashed", TSenhaUsuario::Gera("SALVEX"), "SALVEX"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Caso);
        vBanco.Executa(QString("UPDATE USUARIOS SET SENHA = '%1' WHERE NOME = 'ADMIN'").arg(caso.Armazenada));
        vBanco.Executa("DELETE FROM SCRIPTS WHERE SCRIPT = 'ATUALIZANDO SCRIPT 2702'");
        const auto falhas = vBanco.Atualiza();
        ASSERT_TRUE(falhas.isEmpty()) << DescreveFalhas(falhas).toStdString();
        vPassos = 0;
        RespondeNovaSenha({{"PROPRIA1", "PROPRIA1"}});
        TfrmPrincipal janela(&vAmbiente);
        janela.show();
        EntraEAguarda(janela, "ADMIN", caso.Digitada);
        EXPECT_EQ(vPassos, 1);
        EXPECT_EQ(Atual(janela, "tabGeral")->objectName(), "tabGeralPrincipal");
        EXPECT_TRUE(TSenhaUsuario::Confere("PROPRIA1", SenhaAdministrador()));
    }
}

TEST_F(Principal, MenuActionsCheckThePermissionEvenWhenTheirButtonIsEnabled)
{
    // The user holds a single permission, and none of the three pages below is covered by it.
    CriaUsuario("OPERADOR", "SENHA", true, {puBACKUPMANUAL});
    TfrmPrincipal janela(&vAmbiente);
    janela.show();
    EntraEAguarda(janela, "OPERADOR", "SENHA");
    for (const char* nome : {"btnUsuarios", "btnLog", "btnConfiguracoes"}) {
        SCOPED_TRACE(nome);
        auto botao = Filho<QPushButton>(janela, nome);
        EXPECT_FALSE(botao->isEnabled());
        botao->setEnabled(true); // a stale state must not open the page
        vMensagens.Limpa();
        botao->click();
        EXPECT_EQ(vMensagens.Alertas, QStringList{"Usuário sem permissão para esta operação."});
        EXPECT_EQ(Atual(janela, "tabControl")->objectName(), "tabPrincipal");
    }
    // Creating a plan is not covered by the manual backup permission either.
    EXPECT_FALSE(Filho<QPushButton>(janela, "btnNovoBackup")->isEnabled());
}

TEST_F(Principal, AfterFiveMinutesWithoutInputTheLoginViewReturns)
{
    CriaUsuario("MARIA", "SEGREDO1");
    TRelogioTeste relogio(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    TfrmPrincipal janela(&vAmbiente);
    janela.show();
    EntraEAguarda(janela, "MARIA", "SEGREDO1");
    ASSERT_TRUE(janela.TempoOcioso().Enabled());

    // the date and time changed (by hand, by a time service): no time has passed
    relogio.Salta(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    janela.TempoOcioso().Verifica();
    EXPECT_EQ(Atual(janela, "tabGeral")->objectName(), "tabGeralPrincipal");
    relogio.Salta(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));

    relogio.Define(QDateTime(QDate(2026, 12, 14), QTime(9, 4, 0)));
    QTest::mouseClick(Filho<QWidget>(janela, "lblUsuarioLogado"), Qt::LeftButton); // input moves the idle start
    relogio.Define(QDateTime(QDate(2026, 12, 14), QTime(9, 9, 0)));
    janela.TempoOcioso().Verifica();
    EXPECT_EQ(Atual(janela, "tabGeral")->objectName(), "tabGeralPrincipal");

    // left in the plan editor: nothing of the plan, its passwords least of all, stays behind the login
    CriaOrigemCifrada();
    SalvaPlano();
    janela.EditarBackup(vPlano.ID);
    const char* campos[] = {"edtDescricao", "edtCaminhoBD", "edtSenhaBD", "edtSenhaCriptografia"};
    for (const char* campo : campos)
        ASSERT_FALSE(Filho<QLineEdit>(janela, campo)->text().isEmpty()) << campo;
    relogio.Define(QDateTime(QDate(2026, 12, 14), QTime(9, 9, 1)));
    janela.TempoOcioso().Verifica();
    EXPECT_EQ(Atual(janela, "tabGeral")->objectName(), "tabGeralLogin");
    EXPECT_FALSE(janela.TempoOcioso().Enabled());
    EXPECT_TRUE(Filho<QLineEdit>(janela, "edtLoginSenha")->text().isEmpty());
    for (const char* campo : campos)
        EXPECT_TRUE(Filho<QLineEdit>(janela, campo)->text().isEmpty()) << campo;
}

TEST_F(Principal, AServiceStoppedAtLoginIsStartedAndTheProgramEndsWhenItCannotBe)
{
    CriaUsuario("MARIA", "SEGREDO1");
    for (const bool aceita : {true, false}) {
        SCOPED_TRACE(aceita ? "started" : "refused");
        vMensagens.Limpa();
        vAmbiente.Encerramentos.clear();
        vAmbiente.Status = ssEmExecucao;
        vAmbiente.AceitaInicio = aceita;
        TfrmPrincipal janela(&vAmbiente);
        janela.show();
        ASSERT_TRUE(Aguarda(janela, "StatusServico"));
        vAmbiente.Status = ssParado;
        Entra(janela, "MARIA", "SEGREDO1");
        ASSERT_TRUE(Aguarda(janela, "IniciaServico"));
        ASSERT_GE(vMensagens.Alertas.size(), 1);
        EXPECT_EQ(vMensagens.Alertas[0], "Foi identificado que o Serviço Velmor Salvex está parado.\rO sistema irá "
                                         "inicializá-lo automaticamente.");
        if (aceita) {
            EXPECT_EQ(Filho<QLabel>(janela, "lblServico")->text(), "Em execução");
            EXPECT_TRUE(vAmbiente.Encerramentos.isEmpty());
        } else {
            ASSERT_EQ(vMensagens.Alertas.size(), 2);
            EXPECT_EQ(vMensagens.Alertas[1],
                      "Não foi possível iniciar o Serviço Velmor Salvex automaticamente.\rEle precisa estar em execução "
                      "para acessar o sistema, por favor, tente inicializá-lo manualmente com o comando \"systemctl "
                      "start VelmorSalvexService\" (como administrador). O sistema será finalizado.\rCaso o problema "
                      "persista, entre em contato com o suporte técnico.");
            EXPECT_EQ(vAmbiente.Encerramentos, QList<int>{0});
        }
    }
}

TEST_F(Principal, TheFirstAccessOpensTheSettings)
{
    // The temporary QSettings object writes its change when it is destroyed at the end of this
    // statement, so the file is complete before the window reads it.
    QSettings(TPrincipalController::ArquivoIni(), QSettings::IniFormat).setValue("SISTEMA/PRIMEIROACESSO", "S");
    CriaUsuario("MARIA", "SEGREDO1");
    TfrmPrincipal janela(&vAmbiente);
    janela.show();
    ASSERT_TRUE(Aguarda(janela, "StatusServico"));
    Entra(janela, "MARIA", "SEGREDO1");
    // This is a second delivery of the status, caused by the login. The first was taken by the
    // wait above, and the settled login's usual VerificacaoEmail is not what this path is waited
    // on by.
    ASSERT_TRUE(Aguarda(janela, "StatusServico"));
    EXPECT_EQ(vMensagens.Informacoes, QStringList{"Este é o primeiro acesso ao sistema. Primeiramente, vamos acessar as "
                                                  "configurações para definirmos alguns parâmetros."});
    EXPECT_EQ(Atual(janela, "tabControl")->objectName(), "tabConfiguracoes");
    EXPECT_TRUE(janela.TempoOcioso().Enabled());
    // it is left only by saving
    EXPECT_FALSE(Filho<QWidget>(janela, "frmMenu")->isEnabled());
    EXPECT_FALSE(Filho<TfrmConfiguracoes>(janela, "TfrmConfiguracoes")->findChild<QPushButton*>("btnCancelar")->isEnabled());
}

// The program started again after a failed upload: its start ends only the runs that an ended
// process left going, and the failed transfer waits, file and all, to be sent on the same record.
TEST_F(Principal, AStartKeepsAFailedTransferToBeSentAgainAndEndsOnlyRunsCutShort)
{
    CriaOrigemCifrada();
    SalvaPlano();
    FalhaUpload();
    // Execute is called directly, so the run takes place in this thread and has ended, with its
    // upload failed, when the next line looks at it.
    TBackupThread falhou(TBackupThread::NovaExecucao(vPlano.ID));
    falhou.Execute();
    ASSERT_TRUE(falhou.TransferirNovamente()) << falhou.Mensagem().toStdString();
    // The second record is written as a run in progress, but nothing executes it. It stands for a
    // backup that was cut off halfway.
    TExecucaoBackup cortada = TBackupThread::NovaExecucao(vPlano.ID);
    cortada.Status = seBackup;
    ASSERT_TRUE(TExecucaoBackupDAO(&vBanco.Conexao()).InsereEmExecucao(cortada));
    // both belong to a process that has ended
    QProcess encerrado;
    encerrado.start("true");
    ASSERT_TRUE(encerrado.waitForStarted());
    // The number has to be read before waitForFinished, as QProcess gives 0 once the process is
    // over. It is a real process number that belonged to a process which has ended.
    const qint64 pid = encerrado.processId();
    ASSERT_TRUE(encerrado.waitForFinished());
    // Both records get the ended process and a start mark that is no real start time, so they look
    // equally abandoned. What must tell them apart is their status, not their process.
    vBanco.Executa(QString("UPDATE BACKUPS_EXECUCAO SET PID_PROCESSO = %1, INICIO_PROCESSO = 'fim'").arg(pid));
    // The same query runs before and after the start. Ordering by ID puts the failed transfer
    // first and the cut run second.
    const QString registros = "SELECT ID, STATUS, STATUS_TRANSF, OBSERVACAO FROM BACKUPS_EXECUCAO ORDER BY ID";
    const QStringList antes = vBanco.Linhas(registros);

    // Building the window is the whole trigger: it is neither shown nor given events before the
    // records are read again.
    TfrmPrincipal janela(&vAmbiente);
    const QStringList depois = vBanco.Linhas(registros);
    ASSERT_EQ(depois.size(), 2);
    EXPECT_EQ(depois[0], antes[0]);
    // The cut run changes to an error with the standard note, while its transfer status keeps the
    // value it was inserted with.
    EXPECT_EQ(depois[1], QString("%1|%2|%3|%4")
                              .arg(cortada.ID)
                              .arg(seErro)
                              .arg(cortada.Status_Transf)
                              .arg(TExecucoesInterrompidas::Observacao()));

    QString erro;
    // Returns the record to send again, or nothing along with the reason in erro.
    auto transferir = TBackupThread::ExecucaoParaTransferir(vBanco.Conexao(), vPlano.ID, falhou.ExecBackup().ID, erro);
    ASSERT_TRUE(transferir) << erro.toStdString();
    TBackupThread enviada(*transferir);
    enviada.setApenasTransferir(true);
    enviada.Execute();
    EXPECT_TRUE(enviada.Sucesso()) << enviada.Mensagem().toStdString();
    // The transfer must end on the record that failed, not on a new one, and turn that record into
    // a concluded run.
    EXPECT_EQ(enviada.ExecBackup().ID, falhou.ExecBackup().ID);
    EXPECT_EQ(vBanco.Valor(QString("SELECT STATUS FROM BACKUPS_EXECUCAO WHERE ID = %1").arg(falhou.ExecBackup().ID)).toInt(),
              seConcluido);
}

// With a cloud that takes connections and never answers, the plan list still shows at once after
// the login, a logout leaves the login usable, and leaving the program waits for that cloud only
// within its bound.
TEST_F(Principal, ACloudThatNeverAnswersHoldsNeitherTheListNorTheLoginNorTheExit)
{
    CriaUsuario("MARIA", "SEGREDO1");
    vBanco.Executa("UPDATE BACKUPS SET ATIVO = 1");
    // Held by a pointer so that the server can be closed in the middle of the test, while the
    // window is being destroyed.
    auto mudo = std::make_unique<TServidorMudo>();
    const QString url = QString("http://127.0.0.1:%1").arg(mudo->Porta());
    // Both the connection test and the cloud calls are pointed at the mute server, before the
    // window exists and can start asking.
    TFuncoes::get().setUrlTesteInternet(url + "/api/upload/verifica_conexao");
    DefineUrl(url + "/zarvcloud");
    QElapsedTimer relogio;
    // Stays at -1 if the window leaves without reporting abandoned work, and the lower bound at
    // the end then fails.
    qint64 ateAbandono = -1;
    {
        // The inner block exists for its closing brace: destroying the window there is the exit
        // that gets timed. What the callback uses is declared outside, so it outlives the window.
        TfrmPrincipal janela(&vAmbiente);
        janela.show();
        ASSERT_TRUE(Aguarda(janela, "StatusServico"));
        relogio.start();
        Entra(janela, "MARIA", "SEGREDO1");
        ASSERT_TRUE(Aguarda(janela, "VerificacaoEmail", 5000)) << "the list waited for the cloud";
        EXPECT_TRUE(janela.findChild<QWidget*>("backup_0")) << "the plan's card is listed";
        // Proves that a request was really pending. Otherwise the list could have shown quickly
        // just because the cloud had not been asked.
        EXPECT_TRUE(mudo->AguardaCliente(10000)) << "the cloud was asked meanwhile";

        // The workers of the first session are still stuck on the server at this point, and the
        // second login has to settle in spite of them.
        janela.Logout();
        EntraEAguarda(janela, "MARIA", "SEGREDO1");
        EXPECT_EQ(Atual(janela, "tabGeral")->objectName(), "tabGeralPrincipal");

        // leaving while the cloud figures are asked for (the API's own limit is 30 s)
        janela.AtualizaDadosZarvCloud(vEmpresa.ID);
        // Runs when the window gives up waiting for its workers. The time is taken first, then the
        // server is closed so that the stuck connections break and the threads can finish before
        // the test does.
        vAmbiente.AoAbandonar = [&] {
            ateAbandono = relogio.elapsed();
            mudo.reset(); // the workers' connections are reset: they end
        };
        // The last statement before the window is destroyed, so the measured time holds the exit
        // and nothing of the logins above.
        relogio.restart();
    }
    EXPECT_EQ(vAmbiente.Abandonos, QList<int>{0});
    // The exit must use its full waiting time before it gives up, and may take less than 2000 ms
    // beyond it.
    EXPECT_GE(ateAbandono, TfrmPrincipal::cEsperaTrabalhosMs);
    EXPECT_LT(ateAbandono, TfrmPrincipal::cEsperaTrabalhosMs + 2000);
}

TEST_F(Principal, ThePlanEditorLocksTheMenuUntilItIsLeft)
{
    SenhaPropriaAdministrador("CHAVE1");
    TfrmPrincipal janela(&vAmbiente);
    janela.show();
    EntraEAguarda(janela, "ADMIN", "CHAVE1");
    auto menu = Filho<QWidget>(janela, "frmMenu");

    vMensagens.Limpa();
    janela.NovoBackup();
    EXPECT_EQ(vMensagens.Alertas, QStringList{"Identificamos que não foram cadastrados novos usuários. É obrigatório o "
                                              "cadastro de no mínimo um usuário no sistema antes de registrar um novo "
                                              "backup."});
    EXPECT_EQ(Atual(janela, "tabControl")->objectName(), "tabUsuarios");
    EXPECT_TRUE(menu->isEnabled());

    CriaUsuario("MARIA", "SENHA");
    janela.NovoBackup();
    EXPECT_EQ(Atual(janela, "tabControl")->objectName(), "tabConfigBackup");
    EXPECT_FALSE(menu->isEnabled());
    // Enter on the company list with nothing chosen opens it instead of moving on
    auto empresa = Filho<TfrmEditorPlano>(janela, "TfrmEditorPlano")->findChild<QComboBox*>("cbbEmpresa");
    empresa->setFocus();
    QTest::keyClick(empresa, Qt::Key_Return);
    EXPECT_TRUE(empresa->view()->isVisible());
    empresa->hidePopup();

    vMensagens.Limpa();
    Filho<TfrmEditorPlano>(janela, "TfrmEditorPlano")->findChild<QPushButton*>("btnCancelar")->click();
    EXPECT_EQ(vMensagens.Perguntas, QStringList{"Deseja cancelar a operação?"});
    EXPECT_EQ(Atual(janela, "tabControl")->objectName(), "tabPrincipal");
    EXPECT_TRUE(menu->isEnabled());

    janela.EditarBackup(vPlano.ID);
    EXPECT_EQ(Atual(janela, "tabControl")->objectName(), "tabConfigBackup");
    EXPECT_EQ(Filho<QLineEdit>(janela, "edtDescricao")->text(), vPlano.Descricao);
    EXPECT_FALSE(menu->isEnabled());

    // a plan deleted elsewhere meanwhile: said, and back to the list
    vMensagens.Limpa();
    janela.EditarBackup(vPlano.ID + 1000);
    EXPECT_EQ(vMensagens.Alertas, QStringList{QString("O backup %1 não está mais cadastrado.").arg(vPlano.ID + 1000)});
    EXPECT_EQ(Atual(janela, "tabControl")->objectName(), "tabPrincipal");
    EXPECT_TRUE(menu->isEnabled());
}

// Going back to the plan list alerts for the first listed plan that is active and whose last runs
// failed, one alert at a time (going back again while it is open rebuilds the list beneath it),
// until somebody acknowledges; after that, no more alerts.
TEST_F(Principal, GoingBackToTheListAlertsForTheFirstFailingActivePlanUntilAcknowledged)
{
    CriaUsuario("MARIA", "SEGREDO1");
    // The alert is acknowledged by JOSE while MARIA is logged in, so the checks can tell whose
    // name ends up in the menu.
    CriaUsuario("JOSE", "SEGREDO2");
    auto& conexao = vBanco.Conexao();
    // The names are in alphabetical order and created in that order, so Financeiro comes before
    // Vendas whether the list goes by name or by ID. The failed but inactive plan and the
    // concluded one come earlier and must both be passed over.
    const int inativo = PlanosTeste::NovoPlano(conexao, vEmpresa.ID, "Arquivo 2019", false);
    const int concluido = PlanosTeste::NovoPlano(conexao, vEmpresa.ID, "Estoque");
    const int primeiro = PlanosTeste::NovoPlano(conexao, vEmpresa.ID, "Financeiro");
    const int segundo = PlanosTeste::NovoPlano(conexao, vEmpresa.ID, "Vendas");
    PlanosTeste::Execucao(conexao, inativo, seErro, stNull);
    PlanosTeste::Execucao(conexao, concluido, seConcluido, stConcluido);
    PlanosTeste::Execucao(conexao, primeiro, seErro, stNull);
    PlanosTeste::Execucao(conexao, segundo, seErro, stNull);

    TfrmPrincipal janela(&vAmbiente);
    janela.show();
    // inside the alert's own loop: counts it, goes back to the list once more, acknowledges
    int alertas = 0;
    int abertosJuntos = 0;
    // The pointer becomes null when the alert is destroyed, so a later alert that happens to get
    // the same address would still be counted as a new one.
    QPointer<TfrmAlertaFalhasBackup> visto;
    // The alert runs an event loop of its own inside the login, and the test cannot go on until it
    // closes. This timer fires within that loop and answers it.
    QTimer responde;
    responde.setInterval(20);
    QObject::connect(&responde, &QTimer::timeout, [&] {
        auto* alerta = TfrmAlertaFalhasBackup::Instancia();
        // Skips ticks with no alert showing, with its credentials still being checked, or with an
        // alert already answered. Without the last test the same alert would be counted and filled
        // in again every 20 ms.
        if (!alerta || !alerta->isVisible() || alerta->Conferindo() || alerta == visto)
            return;
        visto = alerta;
        ++alertas;
        // Going back to the list with the alert open must not raise another. The loop below counts
        // the visible alerts right after the click: one alert handled and one found visible is the
        // expected pair.
        Filho<QPushButton>(janela, "btnBackups")->click();
        for (QWidget* outra : QApplication::topLevelWidgets())
            abertosJuntos += qobject_cast<TfrmAlertaFalhasBackup*>(outra) && outra->isVisible();
        alerta->findChild<QCheckBox*>("chkConfirmo")->setChecked(true);
        alerta->findChild<QLineEdit*>("edtUsuario")->setText("JOSE");
        alerta->findChild<QLineEdit*>("edtSenha")->setText("SEGREDO2");
        alerta->findChild<QPushButton*>("btnOK")->click();
    });
    responde.start();

    EntraEAguarda(janela, "MARIA", "SEGREDO1");
    EXPECT_EQ(alertas, 1);
    EXPECT_EQ(abertosJuntos, 1);
    EXPECT_EQ(TfrmAlertaFalhasBackup::Instancia(), nullptr);
    // One single activity is recorded, for the plan that raised the alert. Vendas, which failed
    // too, gets none.
    EXPECT_EQ(vBanco.Linhas("SELECT ID_BACKUP FROM ATIVIDADES"), QStringList{QString::number(primeiro)});
    EXPECT_EQ(Atual(janela, "tabControl")->objectName(), "tabPrincipal");
    // the acknowledgement signed its user in, as a login does: the menu says so
    EXPECT_EQ(Filho<QLabel>(janela, "lblUsuarioLogado")->text(), "Usuário: JOSE");

    // The timer is still running, so an alert raised by this click or by the new login would be
    // answered and would push the count to 2.
    Filho<QPushButton>(janela, "btnBackups")->click();
    janela.Logout();
    EntraEAguarda(janela, "MARIA", "SEGREDO1");
    EXPECT_EQ(Filho<QLabel>(janela, "lblUsuarioLogado")->text(), "Usuário: MARIA");
    EXPECT_EQ(alertas, 1);
    EXPECT_TRUE(vMensagens.Alertas.isEmpty()) << vMensagens.Alertas.join('|').toStdString();
}

TEST_F(Principal, APublishedNewerVersionIsHandedToTheServiceAndTheProgramEnds)
{
    TSimuladorVersoes versoes;
    versoes.Publica(18, "SALVEX", "v.99.00.000(RL)", "VelmorSalvex", "VelmorSalvex.zip");
    auto& registro = TWindowsRegistryUtil::get();
    // The address must be in the registry before a window is built, as the version check starts
    // with it.
    registro.WriteString(TAjustesInstalacao::NomeChave(), "URLServicoVersoes", versoes.UrlWsdl());
    const QString aviso = "Foi identificada uma nova versão disponível para atualização.\rO Serviço Velmor Salvex será "
                          "inicializado automaticamente para realizar o processo de atualização automática.\rO sistema "
                          "será finalizado.";
    const QString semServico = "O sistema não conseguiu inicializar o Serviço Velmor Salvex automaticamente para "
                               "realizar o processo de atualização automática.\rPortando, o sistema não será finalizado "
                               "agora, mas assim que o Serviço Velmor Salvex for inicializado, a atualização automática "
                               "será executada e o sistema finalizado.";
    // Inicios counts the attempts to start the service, so the refused case has 1 as well.
    // Encerramentos lists the exit codes: {0} when the stopped service could be started, empty in
    // the other two cases.
    struct Caso {
        const char* Nome;
        TStatusServico Status;
        bool AceitaInicio;
        int Inicios;
        QStringList Informacoes;
        std::vector<int> Encerramentos;
    } const casos[] = {
        {"stopped service started", ssParado, true, 1, {aviso}, {0}},
        {"stopped service that does not start", ssParado, false, 1, {aviso, semServico}, {}},
        {"running service updates by itself", ssEmExecucao, true, 0, {aviso}, {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        vMensagens.Limpa();
        vAmbiente.Status = caso.Status;
        vAmbiente.AceitaInicio = caso.AceitaInicio;
        vAmbiente.Inicios = 0;
        vAmbiente.Encerramentos.clear();
        TfrmPrincipal janela(&vAmbiente);
        janela.show();
        ASSERT_TRUE(Aguarda(janela, "VerificaVersao"));
        // This work is delivered in all three cases, including the running service where nothing
        // is started. Waiting for it ensures that the counters below are final.
        ASSERT_TRUE(Aguarda(janela, "IniciaServicoAtualizacao"));
        EXPECT_EQ(vAmbiente.Inicios, caso.Inicios);
        EXPECT_EQ(vMensagens.Informacoes, caso.Informacoes);
        // as vectors: Qt compares two empty lists of numbers through a null pointer
        EXPECT_EQ(std::vector<int>(vAmbiente.Encerramentos.begin(), vAmbiente.Encerramentos.end()), caso.Encerramentos);
    }
    FechaServicoVersoes();
    // The first request must carry the same group and complement that were published above.
    const auto diario = versoes.Estado()["diario"];
    ASSERT_FALSE(diario.empty());
    EXPECT_EQ(diario[0]["grupo"], 18);
    EXPECT_EQ(diario[0]["complemento"], "SALVEX");
}

// Five minutes pass while "Deseja iniciar um backup manual?" waits: the idle logout closes the box
// unanswered, and an operator who would still say "Sim" finds nothing to say it to.
TEST_F(Principal, ALogoutClosesTheBoxOpenUnderTheSessionAndItsYesRunsNothing)
{
    CriaUsuario("MARIA", "SEGREDO1");
    vBanco.Executa("UPDATE BACKUPS SET ATIVO = 1");
    TRelogioTeste relogio(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    TfrmPrincipal janela(&vAmbiente);
    janela.show();
    EntraEAguarda(janela, "MARIA", "SEGREDO1");
    auto* cartao = janela.findChild<QWidget*>("backup_0");
    ASSERT_TRUE(cartao);

    TMensagensQt dialogos;
    TMensagemUtilFMX::setApresentador(&dialogos);
    QStringList perguntas;
    bool simSobLogin = false, janelaBackup = false;
    QTimer operador;
    operador.setInterval(20);
    QObject::connect(&operador, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* backup = qobject_cast<TfrmBackupManual*>(modal)) {
            janelaBackup = true;
            backup->QDialog::done(QDialog::Rejected);
            return;
        }
        auto* caixa = qobject_cast<QMessageBox*>(modal);
        if (!caixa)
            return;
        if (Atual(janela, "tabGeral") == Filho<QWidget>(janela, "tabGeralLogin")) {
            simSobLogin = true;
            caixa->button(QMessageBox::Yes)->click();
            return;
        }
        if (!perguntas.contains(caixa->text()))
            perguntas << caixa->text();
        // nobody touches anything: the idle timer's own poll logs out
        relogio.Define(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 1)));
    });
    operador.start();
    cartao->findChild<QPushButton*>("btnBackupManual")->click();
    operador.stop();
    TMensagemUtilFMX::setApresentador(&vMensagens);

    EXPECT_EQ(perguntas, QStringList{"Deseja iniciar um backup manual?"});
    EXPECT_EQ(Atual(janela, "tabGeral")->objectName(), "tabGeralLogin");
    EXPECT_FALSE(simSobLogin) << "the box outlived the session";
    EXPECT_FALSE(janelaBackup);
    EXPECT_EQ(vBanco.Valor("SELECT COUNT(*) FROM BACKUPS_EXECUCAO").toInt(), 0);
}

// An idle logout that comes while a window opened under the session is open closes that window
// from inside its own event loop, where the idle timer fires: one whose work still runs does not
// wait for it (the run or the worker is told to stop and ends on its own; nothing it reports later
// shows), an idle one simply goes. The login view is what stays, and nothing else opens.
TEST_F(Principal, AnIdleLogoutClosesTheWindowOpenUnderTheSessionWithoutWaitingForItsWork)
{
    CriaUsuario("MARIA", "SEGREDO1");
    CriaOrigemCifrada();
    SalvaPlano();
    vBanco.Executa("UPDATE BACKUPS SET ATIVO = 1");
    // the stopped run leaves the plan in failure: its alert stays out of the next logins
    Ajusta("CIENCIAFALHA", "1");
    // a copy that runs until it is ended, and takes its time to go (it ignores SIGTERM: SIGKILL
    // comes 5 s later)
    TFerramentasTeste ferramentas(600, 600);
    ferramentas.Substitui("gbak", "trap '' TERM; echo 'gbak:readied database for backup'; @SONO@");
    Ajusta("CAMINHOGBAK", ferramentas.Gbak());
    const auto cartao = [](TfrmPrincipal& pJanela, const char* pBotao) {
        pJanela.findChild<QWidget*>("backup_0")->findChild<QPushButton*>(pBotao)->click();
    };
    struct TCaso {
        const char* Nome;
        std::function<void(TfrmPrincipal&)> Abre; // from a click on the session's page
        const char* Classe;
        std::function<bool(QWidget&)> Pronta; // the state the logout finds the window in
        std::function<bool()> Trabalha; // its work still goes on once the window has gone
        std::function<bool()> Terminou; // that work has ended on its own
    };
    const TCaso casos[] = {
        {"manual backup at work", [&](TfrmPrincipal& pJanela) { cartao(pJanela, "btnBackupManual"); }, "TfrmBackupManual",
         [&](QWidget& pJanela) {
             return pJanela.findChild<QLabel*>("lblMensagem")->text() == "Processando backup GBAK - Aguarde"
                 && ferramentas.FilhoVivo();
         },
         [&] { return ferramentas.FilhoVivo(); },
         [&] {
             // the run ends on record, stopped
             return !TExecucaoBackupDAO(&vBanco.Conexao()).ExisteEmExecucao() && !ferramentas.FilhoVivo()
                 && vBanco.Valor("SELECT STATUS FROM BACKUPS_EXECUCAO").toInt() == seErro;
         }},
        {"restore window waiting for its list",
         [&](TfrmPrincipal& pJanela) {
             vSimulador.Falha({{"rota", "/api/listaBackups"}, {"acao", "atrasar"}, {"atrasoMs", 60000}});
             cartao(pJanela, "btnRestaurar");
         },
         "TfrmRestore", [](QWidget& pJanela) { return static_cast<TfrmRestore&>(pJanela).Carregando(); }, nullptr,
         // the cloud holds its answer for a minute: the request has been given up
         [] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }},
        {"users look-up",
         [](TfrmPrincipal& pJanela) {
             pJanela.findChild<QPushButton*>("btnUsuarios")->click();
             pJanela.findChild<QPushButton*>("btnPesquisar")->click();
         },
         "TfrmPesquisaUsuarios", [](QWidget&) { return true; }, nullptr, nullptr},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        TRelogioTeste relogio(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
        TfrmPrincipal janela(&vAmbiente);
        janela.show();
        EntraEAguarda(janela, "MARIA", "SEGREDO1");
        vMensagens.Limpa();
        bool encontrada = false, sobrou = false;
        QElapsedTimer desdeLogout;
        QTimer operador;
        operador.setInterval(20);
        QObject::connect(&operador, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!encontrada && modal && modal->inherits(caso.Classe) && caso.Pronta(*modal)) {
                encontrada = true;
                desdeLogout.start();
                // nobody touches anything: the idle timer's own poll logs out
                relogio.Define(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 1)));
            } else if (encontrada && modal && desdeLogout.hasExpired(15000)) {
                // a window the logout left open fails the case instead of holding the test
                sobrou = true;
                if (auto* propria = dynamic_cast<IJanelaSessao*>(modal))
                    propria->EncerraSessao();
                else if (auto* dialogo = qobject_cast<QDialog*>(modal))
                    dialogo->done(QDialog::Rejected);
            }
        });
        operador.start();
        caso.Abre(janela);
        operador.stop();

        EXPECT_TRUE(encontrada);
        EXPECT_FALSE(sobrou) << "the logout left the window open";
        EXPECT_EQ(Atual(janela, "tabGeral")->objectName(), "tabGeralLogin");
        if (caso.Trabalha) {
            EXPECT_TRUE(caso.Trabalha()) << "the window waited for its work";
        }
        if (caso.Terminou) {
            EXPECT_TRUE(QTest::qWaitFor(caso.Terminou, 30000));
        }
        // whatever the work reported on its way out found no window
        QTest::qWait(200);
        EXPECT_EQ(Atual(janela, "tabGeral")->objectName(), "tabGeralLogin");
        for (QWidget* outra : QApplication::topLevelWidgets())
            EXPECT_FALSE(outra != &janela && outra->isVisible()) << outra->metaObject()->className();
        EXPECT_EQ(TfrmBackupManual::Instancia(), nullptr);
        EXPECT_EQ(TfrmRestore::Instancia(), nullptr);
        EXPECT_EQ((vMensagens.Alertas + vMensagens.Erros + vMensagens.Informacoes), QStringList{});
    }
}

// The login's e-mail check answers late: after a logout its result is dropped (nothing over the
// login view, the session's timers stay stopped); over the plan editor opened meanwhile the
// editor stays with its edits, and the session's timers start.
TEST_F(Principal, ALateResultOfTheLoginLandsOnlyOnTheSessionAndPageItWasStartedFor)
{
    CriaUsuario("MARIA", "SEGREDO1");
    struct TCaso {
        const char* Nome;
        std::function<void(TfrmPrincipal&)> Entretanto;
        const char* Vista;
        const char* Pagina;
        bool Tempos;
    };
    const TCaso casos[] = {
        {"logout", [](TfrmPrincipal& pJanela) { pJanela.Logout(); }, "tabGeralLogin", nullptr, false},
        {"plan editor",
         [this](TfrmPrincipal& pJanela) {
             pJanela.EditarBackup(vPlano.ID);
             auto* descricao = Filho<QLineEdit>(pJanela, "edtDescricao");
             descricao->clear();
             QTest::keyClicks(descricao, "VENDAS EDITADO");
         },
         "tabGeralPrincipal", "tabConfigBackup", true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        vMensagens.Limpa();
        auto smtp = RetemVerificacaoEmail();
        TfrmPrincipal janela(&vAmbiente);
        janela.show();
        ASSERT_TRUE(Aguarda(janela, "StatusServico"));
        Entra(janela, "MARIA", "SEGREDO1");
        ASSERT_TRUE(AguardaCliente(*smtp)) << "the check is on its way";
        caso.Entretanto(janela);
        smtp.reset();
        ASSERT_TRUE(Aguarda(janela, "VerificacaoEmail"));

        EXPECT_TRUE(vMensagens.Informacoes.isEmpty()) << vMensagens.Informacoes.join('|').toStdString();
        EXPECT_TRUE(vMensagens.Alertas.isEmpty()) << vMensagens.Alertas.join('|').toStdString();
        EXPECT_EQ(Atual(janela, "tabGeral")->objectName(), caso.Vista);
        if (caso.Pagina) {
            EXPECT_EQ(Atual(janela, "tabControl")->objectName(), caso.Pagina);
            EXPECT_EQ(Filho<QLineEdit>(janela, "edtDescricao")->text(), "VENDAS EDITADO");
        }
        EXPECT_EQ(janela.TempoOcioso().Enabled(), caso.Tempos);
        EXPECT_EQ(janela.TemporizadorLista().isActive(), caso.Tempos);
    }
}

namespace {
// What the window shows cut off: a label, check box or list box narrower than its text (labels
// that wrap or elide fit by themselves), or a control that runs out of its parent (what scrolls
// inside a list excepted).
QStringList Cortados(const QWidget& pJanela)
{
    QStringList cortados;
    for (const QWidget* controle : pJanela.findChildren<QWidget*>()) {
        if (!controle->isVisibleTo(&pJanela) || controle->isWindow())
            continue;
        const auto* rotulo = qobject_cast<const QLabel*>(controle);
        const bool texto = (rotulo && !rotulo->wordWrap() && !qobject_cast<const TRotuloElidido*>(rotulo)
                            && rotulo->pixmap().isNull() && !rotulo->text().isEmpty())
            || qobject_cast<const QCheckBox*>(controle) || qobject_cast<const QComboBox*>(controle);
        if (texto && controle->width() < controle->sizeHint().width())
            cortados << controle->objectName() + " (texto)";
        const QWidget* pai = controle->parentWidget();
        const auto* lista = pai ? qobject_cast<const QAbstractScrollArea*>(pai->parentWidget()) : nullptr;
        if (pai && !(lista && lista->viewport() == pai) && !pai->rect().contains(controle->geometry()))
            cortados << controle->objectName() + " (fora)";
    }
    return cortados;
}
} // namespace

// At both sizes the main window is used at, nothing is cut off: the plan list with a name longer
// than its card and the longest user name, the plan editor and the settings. A name cut short on
// its card ends in an ellipsis and is its tooltip; the list's frame stays inside the page.
TEST_F(Principal, NothingIsCutOffAtTheWindowsSizes)
{
    const QString usuario = "MARIA DA SILVA SANTOS OLIVEIRA"; // 30 letters: the longest name
    CriaUsuario(usuario, "SEGREDO1");
    Ajusta("CIENCIAFALHA", "1");
    const QString longo = "Folha de pagamento e encargos das filiais do interior e da capital";
    vBanco.Executa("UPDATE BACKUPS SET ATIVO = 1, DESCRICAO = '" + longo + "'");
    TfrmPrincipal janela(&vAmbiente);
    janela.resize(1178, 603);
    janela.show();
    EntraEAguarda(janela, usuario, "SEGREDO1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return janela.findChild<QWidget*>("backup_0") != nullptr; }, 20000));
    const auto confere = [&](const char* pPagina) {
        for (const QSize tamanho : {QSize(1178, 603), QSize(1600, 900)}) {
            janela.resize(tamanho);
            QTest::qWait(100);
            EXPECT_EQ(Cortados(janela), QStringList{}) << pPagina << " " << tamanho.width();
        }
    };
    confere("plan list");
    auto* nome = Filho<TRotuloElidido>(janela, "lblDescricao");
    auto* status = Filho<QWidget>(janela, "recStatus");
    janela.resize(1178, 603);
    QTest::qWait(100);
    EXPECT_EQ(nome->text(), longo);
    EXPECT_TRUE(nome->Elidido());
    EXPECT_LE(nome->mapTo(&janela, QPoint(nome->width(), 0)).x(), status->mapTo(&janela, QPoint()).x());
    auto* lista = Filho<QWidget>(janela, "lbxLista");
    auto* novo = Filho<QWidget>(janela, "btnNovoBackup");
    EXPECT_LE(lista->mapTo(&janela, QPoint(lista->width(), 0)).x(), novo->mapTo(&janela, QPoint(novo->width(), 0)).x());
    auto* logado = Filho<TRotuloElidido>(janela, "lblUsuarioLogado");
    EXPECT_EQ(logado->text(), "Usuário: " + usuario);
    EXPECT_FALSE(logado->Elidido());

    janela.EditarBackup(vPlano.ID);
    confere("plan editor");
    Filho<QPushButton>(janela, "btnCancelar")->click();
    janela.AbreConfiguracoes(true);
    confere("settings");
}

// The cards outlive the logins: each one's buttons follow whoever signs in, both ways.
TEST_F(Principal, EveryCardsButtonsFollowTheUserAcrossLogins)
{
    CriaUsuario("MARIA", "SEGREDO1");
    CriaUsuario("LEITOR", "SEGREDO2", true, {puLOG});
    vBanco.Executa("UPDATE BACKUPS SET ATIVO = 1");
    PlanosTeste::NovoPlano(vBanco.Conexao(), vEmpresa.ID, "Vendas");
    TfrmPrincipal janela(&vAmbiente);
    janela.show();
    struct TLogin {
        const char* Usuario;
        const char* Senha;
        bool Permitido;
    };
    const TLogin logins[] = {{"MARIA", "SEGREDO1", true}, {"LEITOR", "SEGREDO2", false}, {"MARIA", "SEGREDO1", true}};
    for (const auto& login : logins) {
        SCOPED_TRACE(login.Usuario);
        EntraEAguarda(janela, login.Usuario, login.Senha);
        const auto cartoes = janela.findChildren<TfrmBackup*>();
        ASSERT_EQ(cartoes.size(), 2);
        for (const TfrmBackup* cartao : cartoes)
            for (const char* botao : {"btnBackupManual", "btnRestaurar", "btnConfigurar"})
                EXPECT_EQ(cartao->findChild<QPushButton*>(botao)->isEnabled(), login.Permitido)
                    << cartao->objectName().toStdString() << " " << botao;
        janela.Logout();
    }
}
