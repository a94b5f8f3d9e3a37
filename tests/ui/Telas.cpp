// Renders the desktop program's windows with sample data into the folder named by VELMOR_TELAS
// (scripts/screenshots.sh). Not a test: it runs only when asked.
#include "JanelaTeste.h"
#include "PlanosTeste.h"
#include "RelogioTeste.h"
#include "TestSupport.h"
#include "UsuarioTeste.h"
#include "store/Controller.Login.h"
#include "store/DAO.Cadastros.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "store/DAO.Verificacao.h"
#include "ui/View.AlertaFalhasBackup.h"
#include "ui/View.BackupManual.h"
#include "ui/View.CadastroEmail.h"
#include "ui/View.Configuracoes.h"
#include "ui/View.Dashboard.h"
#include "ui/View.EditorPlano.h"
#include "ui/View.NovaSenha.h"
#include "ui/View.PesquisaUsuarios.h"
#include "ui/View.Principal.h"
#include "ui/View.Restore.h"
#include "ui/View.SenhaRestore.h"
#include "ui/View.TesteUpload.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Every test here fills the fixture's database, opens one or more windows, drives their controls
// by object name and hands the widget to Salva, which writes it as a PNG. Rows, permissions and
// simulated cloud failures are prepared before the window that shows them is built or loaded. Work
// that ends later is awaited through a control's state, a text or the main window's
// TrabalhoConcluido signal, so that a picture is not taken half loaded. The number that opens a
// picture's name keeps related screens together in the folder. Apart from a login check, the
// assertions cover just the folder and the saving; the look is for a person to judge.
class Telas : public TJanelaTeste {
protected:
    void SetUp() override
    {
        TJanelaTeste::SetUp();
        // An unset variable and an empty one both read as an empty string, so both stop here. A
        // fatal failure in SetUp makes googletest skip the test body, and no window is opened
        // without a place for its picture.
        vDestino = qEnvironmentVariable("VELMOR_TELAS");
        ASSERT_FALSE(vDestino.isEmpty()) << "VELMOR_TELAS names the folder of the pictures";
        // Creates missing parent folders too and accepts a folder that already exists. One that
        // cannot be created shows up later, as a failed save in Salva.
        QDir().mkpath(vDestino);
    }

    // Lets pending work and painting settle, then saves the widget's picture.
    void Salva(QWidget& pJanela, const QString& pNome, int pEsperaMs = 300)
    {
        // qWait keeps the event loop running, so timers, queued signals and repaints go on during
        // the wait; a plain sleep would freeze the window in its old state.
        QTest::qWait(pEsperaMs);
        const QString arquivo = vDestino + "/" + pNome + ".png";
        // grab() renders the widget itself and not the screen, so a window lying over it does not
        // matter. The .png suffix selects the format. EXPECT, not ASSERT, lets the remaining
        // pictures be taken after one fails.
        EXPECT_TRUE(pJanela.grab().save(arquivo)) << arquivo.toStdString();
        std::printf("%s\n", qPrintable(arquivo));
    }

    // Set once in SetUp and read by Salva, which adds the slash between folder and name.
    QString vDestino;
};
} // namespace

// One main window is carried through the whole sequence, from login to plan list, users and
// editor, so each step starts from the page and size the step before left behind. The plans, runs
// and verifications are stored before the window exists.
TEST_F(Telas, Principal)
{
    // the longest name a user may have
    for (const char* nome : {"MARIA DA SILVA SANTOS OLIVEIRA", "JOAO", "ANA PAULA"})
        CriaUsuario(nome, "SENHA");
    auto& conexao = vBanco.Conexao();
    // a physical plan: its card tells the level of its last backup, the editor in the window its schedule
    vBanco.Executa("UPDATE BACKUPS SET ATIVO = 1, DESCRICAO = 'Loja - banco principal', TIPOCOPIA = 1, "
                   "NIVEIS = 'semana,dia,execucao'");
    PlanosTeste::Execucao(conexao, vPlano.ID, seConcluido, stConcluido, QDateTime(QDate(2026, 12, 10), QTime(10, 4)));
    // There is no WHERE, so this marks every run stored so far. It has to stay ahead of the loop
    // below, or the runs of the other plans would get a level as well.
    vBanco.Executa("UPDATE BACKUPS_EXECUCAO SET NIVEL = 1");
    const struct {
        const char* Nome;
        // Without a value the plan gets no run at all, as for Vendas. With one, the pair gives the
        // status of the run and that of its transfer: Financeiro failed in the run itself, so its
        // transfer status is stNull.
        std::optional<std::pair<TStatusExecucao, TStatusTransferencia>> Estado;
        bool Ativo;
    } planos[] = {
        {"Financeiro", std::pair{seErro, stNull}, true},
        {"Estoque e compras", std::pair{seFilaTransferencia, stAdicionado}, true},
        // a name longer than its card
        {"Folha de pagamento e encargos das filiais do interior", std::pair{seTransferencia, stEmTransferencia}, true},
        {"Vendas", std::nullopt, true},
        {"Arquivo 2019", std::nullopt, false},
    };
    // Plan name to database ID. The loop must fill it before the verifications are listed, because
    // ids["Financeiro"] would quietly yield 0 for a name not yet there.
    QMap<QString, int> ids;
    for (const auto& plano : planos) {
        const int id = PlanosTeste::NovoPlano(conexao, vEmpresa.ID, plano.Nome, plano.Ativo);
        ids[plano.Nome] = id;
        PlanosTeste::Agenda(conexao, id, 1, "22:00");
        if (plano.Estado)
            PlanosTeste::Execucao(conexao, id, plano.Estado->first, plano.Estado->second,
                                  QDateTime(QDate(2026, 12, 10), QTime(10, 30)));
    }
    // the cards' last verifications: one that matched, one that did not
    const struct {
        int Plano;
        QTime Inicio, Conclusao;
        bool Sucesso;
        const char* Motivo;
    } verificacoes[] = {
        {vPlano.ID, QTime(14, 2), QTime(14, 9), true, "Restaurado sem falhas: 48 tabelas e 1283904 registros conferem com a cópia."},
        {ids["Financeiro"], QTime(14, 20), QTime(14, 26), false,
         "Os registros restaurados diferem dos da cópia. A tabela LANCAMENTOS tem 90412 registros na cópia e 90377 na "
         "restauração."},
    };
    // All verifications are dated 10 December 2026 and differ in time and outcome: the first runs
    // from 14:02 to 14:09 and matches, the second from 14:20 to 14:26 and reports 90412 records
    // against 90377, which is 35 short.
    for (const auto& dados : verificacoes) {
        TVerificacaoBackup verificacao;
        verificacao.ID_Backup = dados.Plano;
        verificacao.NomeArquivo = "BACKUP_20261210.zarv";
        verificacao.Inicio = QDateTime(QDate(2026, 12, 10), dados.Inicio);
        verificacao.Conclusao = QDateTime(QDate(2026, 12, 10), dados.Conclusao);
        verificacao.Sucesso = dados.Sucesso;
        verificacao.Motivo = dados.Motivo;
        TVerificacaoBackupDAO(&conexao).Insere(verificacao);
    }
    PlanosTeste::Agenda(conexao, vPlano.ID, 3, "23:30");
    // the failing plan's alert has its own pictures
    Ajusta("CIENCIAFALHA", "1");

    TfrmPrincipal janela(&vAmbiente);
    janela.resize(1178, 603);
    janela.show();
    Salva(janela, "01-login");

    // The controls are found by the object names the view gives them. findChild returns null for
    // an unknown name, so a control renamed in the view has to be renamed here too.
    janela.findChild<QLineEdit*>("edtLoginUsuario")->setText("MARIA DA SILVA SANTOS OLIVEIRA");
    janela.findChild<QLineEdit*>("edtLoginSenha")->setText("SENHA");
    janela.findChild<QPushButton*>("btnLoginOK")->click();
    // A spy counts from its construction on. This one is made after the click, so a job that ended
    // inside click() itself is not among the four awaited below.
    QSignalSpy concluidos(&janela, &TfrmPrincipal::TrabalhoConcluido);
    QTRY_VERIFY_WITH_TIMEOUT(concluidos.count() >= 4, 20000);
    Salva(janela, "02-planos", 800);
    janela.resize(1600, 900);
    Salva(janela, "03-planos-1600x900", 800);
    // click() toggles the box, so the result depends on its state before. The list then has to
    // take in the inactive plan, Arquivo 2019, too.
    janela.findChild<QCheckBox*>("chkSomenteAtivos")->click();
    Salva(janela, "04-planos-todos-1600x900", 800);
    // Back to the small size, in which the user pages are pictured.
    janela.resize(1178, 603);

    janela.findChild<QPushButton*>("btnUsuarios")->click();
    Salva(janela, "05-usuarios", 800);
    janela.findChild<QPushButton*>("btnNovo")->click();
    Salva(janela, "06-usuarios-novo");

    // Declared after its parent window, so it is destroyed first and takes itself off the parent's
    // list of children. In the opposite order the parent would delete an object that lives on the
    // stack.
    TfrmPesquisaUsuarios pesquisa(&conexao, &janela);
    pesquisa.show();
    Salva(pesquisa, "07-pesquisa-usuarios");
    pesquisa.close();

    // the plan editor as the window holds it, beside the menu
    janela.EditarBackup(vPlano.ID);
    // The size goes into the name, as in 21-editor-na-janela-1178x603, so the second pass does not
    // overwrite the first.
    for (const QSize tamanho : {QSize(1178, 603), QSize(1600, 900)}) {
        janela.resize(tamanho);
        Salva(janela, QStringLiteral("21-editor-na-janela-%1x%2").arg(tamanho.width()).arg(tamanho.height()), 600);
    }
    // levels the schedule cannot have: the longest reason, where the page is narrowest
    janela.resize(1178, 603);
    // The stored plan goes from the rarest period to the most frequent: semana, dia, execucao.
    // These choices turn that round, with each execution at level 0 and the month at level 2. They
    // are set in the lists alone; no save is clicked.
    for (const auto& [lista, periodo] : {std::pair{"cbbNivel0", "Cada execução"}, std::pair{"cbbNivel1", "Semana"},
                                         std::pair{"cbbNivel2", "Mês"}}) {
        auto* niveis = janela.findChild<QComboBox*>(lista);
        // findText gives -1 for a text the list does not hold, and index -1 clears the selection,
        // so the periods here must be spelled as in the list.
        niveis->setCurrentIndex(niveis->findText(periodo));
    }
    Salva(janela, "21-editor-na-janela-niveis-recusados-1178x603", 600);
}

// The step of a login with a factory password, the new password typed.
TEST_F(Telas, NovaSenha)
{
    TLoginController login(&vBanco.Conexao());
    // The controller is handed to the password step below, so the user has to be accepted first.
    // An empty answer means that there is no objection.
    ASSERT_EQ(login.ChecaUsuario("ADMIN"), "");
    QString nova;
    TfrmNovaSenha passo(login, "VELMOR", nova);
    passo.show();
    // Sends real key events character by character, so the field's own key handling runs, which
    // setText would pass by.
    QTest::keyClicks(passo.findChild<QLineEdit*>("edtNovaSenha"), "COFRE1");
    Salva(passo, "01-login-nova-senha");
}

// Three runs, each in a block of its own, so that one window is destroyed before the next is
// built. The run begins when the window is shown, with no button clicked, so the plan and the
// simulated failure must be ready before that.
TEST_F(Telas, BackupManual)
{
    CriaOrigemCifrada();
    vPlano.RealizaRestore = true;
    SalvaPlano();
    EntraComPermissoes(vBanco.Conexao(), {puBACKUPMANUAL});
    // Waits until the message is exactly this text. The run passes through several messages, and
    // this picks the moment of one of them.
    const auto espera = [](TfrmBackupManual& pJanela, const QString& pTexto) {
        auto* mensagem = pJanela.findChild<QLabel*>("lblMensagem");
        QTRY_VERIFY_WITH_TIMEOUT(mensagem->text() == pTexto, 60000);
    };
    // The exit button becoming enabled is taken as the end of the run, whether it succeeded or
    // failed, so the same wait serves all three blocks. The limit is longer than for a single
    // message because it spans a whole backup.
    const auto fim = [](TfrmBackupManual& pJanela) {
        QTRY_VERIFY_WITH_TIMEOUT(pJanela.findChild<QPushButton*>("btnSair")->isEnabled(), 120000);
    };
    {
        // the cloud holds its answer to the upload made beside the proof restore: the run waits
        // for it under the upload's text and bar
        vSimulador.Falha({{"rota", "/api/upload/partial"}, {"acao", "atrasar"}, {"atrasoMs", 3000}});
        TfrmBackupManual janela(vPlano);
        janela.show();
        // The short wait catches the run in its early steps; the default 300 ms would let it get
        // further.
        Salva(janela, "08-backup-manual-andamento", 150);
        espera(janela, "Realizando Upload para a Zarv Cloud");
        // The upload's answer is held for 3000 ms, so 100 ms after the text appears the window is
        // still waiting under it.
        Salva(janela, "08-backup-manual-envio", 100);
        fim(janela);
        Salva(janela, "09-backup-manual-concluido");
    }
    {
        // Has to come before the window, whose run starts by itself.
        FalhaUpload();
        TfrmBackupManual janela(vPlano);
        janela.show();
        fim(janela);
        Salva(janela, "10-backup-manual-falha-transferencia");
    }
    {
        // a source that is not there: gbak's own words, long, on the failure page
        vPlano.Origem = QFileInfo(vPlano.Origem).dir().filePath("LOJA_QUE_NAO_EXISTE.FDB");
        vPlano.VerificaDados = false;
        SalvaPlano();
        TfrmBackupManual janela(vPlano);
        janela.show();
        fim(janela);
        Salva(janela, "10-backup-manual-falha-gbak");
    }
}

// Follows a restore from loading list to end page. The backup is sent to the cloud simulator
// first, since the window would otherwise have nothing to list or restore.
TEST_F(Telas, Restauracao)
{
    EntraComPermissoes(vBanco.Conexao(), {puRESTORE});
    EnviaBackupCifrado();

    TfrmRestore janela(vPlano);
    janela.show();
    // No extra wait here: the picture is of the loading text, which goes as soon as the list
    // arrives.
    Salva(janela, "11-restauracao-carregando", 0);
    QTRY_VERIFY_WITH_TIMEOUT(!janela.Carregando(), 30000);
    Salva(janela, "12-restauracao-lista");

    // This password window serves for its picture alone. It is shown without blocking, its text is
    // never confirmed, and the restore below opens another one.
    TfrmSenhaRestore senha(vPlano.UniqueID, "Loja", "13/12/2026 08:30:00", vPlano.SenhaCriptografia, &janela);
    senha.show();
    senha.findChild<QLineEdit*>("edtSenhaCripto")->setText("cofre");
    Salva(senha, "13-restauracao-senha");
    // Closed but alive until the test ends, so it stays among the top-level widgets. The
    // visibility check in the timer below is what keeps it from being answered in place of the
    // real one.
    senha.close();

    // a run to its end page, which tells where the restored database is: the password window
    // answered inside its own loop
    QTimer resposta;
    resposta.setInterval(20);
    QObject::connect(&resposta, &QTimer::timeout, [] {
        for (QWidget* aberta : QApplication::topLevelWidgets())
            if (auto* pedido = qobject_cast<TfrmSenhaRestore*>(aberta); pedido && pedido->isVisible()) {
                auto* campo = pedido->findChild<QLineEdit*>("edtSenhaCripto");
                campo->setText("cofre");
                QTest::keyClick(campo, Qt::Key_Return);
            }
    });
    // Must run before the click: the click does not return while the password window is open, and
    // the timer fires inside that window's loop. It is stopped once the click is back.
    resposta.start();
    QTest::mouseClick(janela.findChild<QPushButton*>("btnIniciar"), Qt::LeftButton);
    resposta.stop();
    auto* fim = janela.findChild<QWidget*>("pnlFim");
    // isHidden() tells whether the panel itself was hidden, whatever the state of its parents, so
    // it turns false when the run reveals the end page.
    QTRY_VERIFY_WITH_TIMEOUT(!fim->isHidden(), 60000);
    Salva(janela, "14-restauracao-concluida");
}

TEST_F(Telas, EditorPlano)
{
    EntraComPermissoes(vBanco.Conexao(), {puNOVOPLANO, puEDITAPLANO, puEXCLUIPLANO});
    vBanco.Executa("UPDATE BACKUPS SET ATIVO = 1, DESCRICAO = 'Loja - banco principal'");
    for (const auto& [dia, horario] : {std::pair{1, "08:00"}, std::pair{1, "22:00"}, std::pair{3, "22:00"}, std::pair{5, "23:30"}})
        PlanosTeste::Agenda(vBanco.Conexao(), vPlano.ID, dia, horario);
    TfrmEditorPlano editor;
    editor.EditarBackup(vPlano.ID);
    auto* abas = editor.findChild<QTabWidget*>("tabControl");
    // Two sizes by three tabs make six pictures, such as 20-editor-agendamento-1178x603. The tabs
    // are chosen by position, so reordering them in the view would put the wrong names on the
    // pictures.
    for (const QSize tamanho : {QSize(1178, 603), QSize(1600, 900)}) {
        editor.resize(tamanho);
        editor.show();
        for (const auto& [aba, nome] : {std::pair{0, "principal"}, std::pair{1, "agendamento"}, std::pair{2, "feriados"}}) {
            abas->setCurrentIndex(aba);
            Salva(editor, QStringLiteral("20-editor-%1-%2x%3").arg(nome).arg(tamanho.width()).arg(tamanho.height()));
        }
    }
    // a physical plan of three levels
    vBanco.Executa("UPDATE BACKUPS SET TIPOCOPIA = 1, NIVEIS = 'semana,dia,execucao'");
    // The row was changed directly in the database, so the open editor has to load the plan again
    // to show the levels.
    editor.EditarBackup(vPlano.ID);
    for (const QSize tamanho : {QSize(1178, 603), QSize(1600, 900)}) {
        editor.resize(tamanho);
        Salva(editor, QStringLiteral("22-editor-fisico-%1x%2").arg(tamanho.width()).arg(tamanho.height()));
    }
}

namespace {
// Logs MARIA in, once the login view is free, and waits for the plan list.
void EntraNaJanela(TfrmPrincipal& pJanela)
{
    QTRY_VERIFY_WITH_TIMEOUT(pJanela.findChild<QWidget*>("frmLogin")->isEnabled(), 20000);
    pJanela.findChild<QLineEdit*>("edtLoginUsuario")->setText("MARIA");
    pJanela.findChild<QLineEdit*>("edtLoginSenha")->setText("SENHA");
    // Made before the click, so that no job finished early is missed.
    QSignalSpy concluidos(&pJanela, &TfrmPrincipal::TrabalhoConcluido);
    pJanela.findChild<QPushButton*>("btnLoginOK")->click();
    // The signal's first argument names the finished job. All signals received are searched, not
    // just the last, because other jobs may end before or after the one awaited.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(concluidos.cbegin(), concluidos.cend(),
                    [](const QList<QVariant>& pSinal) { return pSinal.value(0).toString() == "VerificacaoEmail"; }),
        20000);
}
} // namespace

// Four plans show four states of the same page: mixed outcomes, no run, all runs concluded, and a
// physical copy with levels. One window visits them in turn, in two sizes, which makes eight
// pictures.
TEST_F(Telas, Dashboard)
{
    // the pictures show the dashboard, not the failure alert
    Ajusta("CIENCIAFALHA", "1");
    // The user and password that EntraNaJanela types.
    CriaUsuario("MARIA", "SENHA");
    auto& conexao = vBanco.Conexao();
    vBanco.Executa("UPDATE BACKUPS SET ATIVO = 1, DESCRICAO = 'Loja - banco principal'");
    TPlanoBackupDAO planos(&conexao);
    // Repeats the description set by the UPDATE above, because the object is what the next update
    // writes to the row.
    vPlano.Descricao = "Loja - banco principal";
    vPlano.Origem = "/srv/firebird/dados/empresa/LOJA_PRINCIPAL.FDB";
    planos.Atualiza(vPlano, {" ID = ?", {vPlano.ID}});
    PlanosTeste::Agenda(conexao, vPlano.ID, 1, "22:00");
    const struct {
        // Day of December 2026. A run starts at 22:00 and ends 420 seconds later, at 22:07. Day 9
        // fails before any transfer, day 11 concludes but its transfer fails, and day 13 is still
        // being sent.
        int Dia;
        TStatusExecucao Status;
        TStatusTransferencia Transferencia;
        bool Manual;
        const char* Observacao;
    } execucoes[] = {
        {7, seConcluido, stConcluido, false, "Backup concluído com sucesso."},
        {8, seConcluido, stConcluido, true, "Backup concluído com sucesso."},
        {9, seErro, stNull, false, "Falha ao executar o gbak: I/O error during \"open\" operation for file \"/srv/firebird/dados/empresa/LOJA_PRINCIPAL.FDB\""},
        {10, seConcluido, stConcluido, false, "Backup concluído com sucesso."},
        {11, seConcluido, stErro, true, "Falha na transferência do arquivo para a Zarv Cloud."},
        {12, seConcluido, stConcluido, false, "Backup concluído com sucesso."},
        {13, seTransferencia, stEmTransferencia, false, ""},
    };
    for (const auto& dados : execucoes) {
        TExecucaoBackup execucao;
        execucao.ID_Backup = vPlano.ID;
        execucao.Inicio = QDateTime(QDate(2026, 12, dados.Dia), QTime(22, 0));
        execucao.Conclusao = execucao.Inicio.addSecs(420);
        execucao.Status = dados.Status;
        execucao.Status_Transf = dados.Transferencia;
        execucao.Backup_Manual = dados.Manual;
        execucao.Observacao = dados.Observacao;
        DeOutroProcesso(execucao);
        TExecucaoBackupDAO(&conexao).Insere(execucao);
    }
    // a physical plan: level 0 on the week's first run, level 1 on each other day's, level 2 after
    TPlanoBackup fisico = PlanosTeste::Plano(vEmpresa.ID, "Estoque - cópia física");
    fisico.Origem = "/srv/firebird/dados/empresa/ESTOQUE.FDB";
    fisico.TipoCopia = tcFisica;
    fisico.Niveis = "semana,dia,execucao";
    // The plan's ID is used from here on, for its schedule and its runs, so the insert comes
    // first.
    planos.Insere(fisico);
    PlanosTeste::Agenda(conexao, fisico.ID, 1, "22:00");
    const struct {
        QDateTime Inicio;
        // 13 December 2026 is a Sunday. Its 08:00 run opens the week at level 0 and its 14:00 run
        // is level 2; Monday's 08:00 run is the first of a new day, so level 1, and the two after
        // it are level 2.
        int Nivel;
        TStatusExecucao Status;
        const char* Observacao;
    } niveis[] = {
        {QDateTime(QDate(2026, 12, 13), QTime(8, 0)), 0, seConcluido, "Backup concluído com sucesso."},
        {QDateTime(QDate(2026, 12, 13), QTime(14, 0)), 2, seConcluido, "Backup concluído com sucesso."},
        {QDateTime(QDate(2026, 12, 14), QTime(8, 0)), 1, seConcluido, "Backup concluído com sucesso."},
        {QDateTime(QDate(2026, 12, 14), QTime(14, 0)), 2, seErro, "Falha ao executar o nbackup: o banco está em uso exclusivo."},
        {QDateTime(QDate(2026, 12, 14), QTime(20, 0)), 2, seConcluido, "Backup concluído com sucesso."},
    };
    for (const auto& dados : niveis) {
        TExecucaoBackup execucao;
        execucao.ID_Backup = fisico.ID;
        execucao.Inicio = dados.Inicio;
        execucao.Conclusao = execucao.Inicio.addSecs(95);
        execucao.Status = dados.Status;
        // A run that failed made no file to send, so its transfer status stays stNull; the 14:00
        // run of the 14th is the one such case.
        execucao.Status_Transf = dados.Status == seConcluido ? stConcluido : stNull;
        execucao.Nivel = dados.Nivel;
        execucao.Observacao = dados.Observacao;
        DeOutroProcesso(execucao);
        TExecucaoBackupDAO(&conexao).Insere(execucao);
    }
    // Left without runs on purpose, for the picture of an empty dashboard.
    const int vendas = PlanosTeste::NovoPlano(conexao, vEmpresa.ID, "Vendas");
    // every run concluded: the disc is one slice
    const int compras = PlanosTeste::NovoPlano(conexao, vEmpresa.ID, "Compras");
    for (const int dia : {11, 12})
        PlanosTeste::Execucao(conexao, compras, seConcluido, stConcluido, QDateTime(QDate(2026, 12, dia), QTime(22, 0)));

    TfrmPrincipal janela(&vAmbiente);
    janela.resize(1178, 603);
    janela.show();
    EntraNaJanela(janela);
    for (const auto& [plano, nome] : {std::pair{vPlano.ID, "execucoes"}, std::pair{vendas, "sem-execucoes"}, std::pair{compras, "sucesso"},
                                      std::pair{fisico.ID, "fisico"}}) {
        // A new spy for each plan: with a shared one, the DadosZarvCloud signal of the previous
        // plan would end the wait at once. It is made before the dashboard opens, so the signal
        // cannot slip past.
        QSignalSpy trabalhos(&janela, &TfrmPrincipal::TrabalhoConcluido);
        janela.ExibeDashboard(plano);
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(trabalhos.cbegin(), trabalhos.cend(),
                                             [](const QList<QVariant>& pSinal) { return pSinal.value(0).toString() == "DadosZarvCloud"; }),
                                 20000);
        for (const QSize tamanho : {QSize(1178, 603), QSize(1600, 900)}) {
            janela.resize(tamanho);
            Salva(janela, QStringLiteral("30-dashboard-%1-%2x%3").arg(nome).arg(tamanho.width()).arg(tamanho.height()), 800);
        }
        janela.resize(1178, 603);
        // Looked up inside the dashboard, so a button of the same name on another page is not hit.
        // It leaves the page before the next plan is opened.
        janela.findChild<TfrmDashboard*>()->findChild<QPushButton*>("btnVoltar")->click();
    }
}

// Two plans side by side in the activity list: one goes through its steps to the end, the other
// fails after six seconds, at 09:00:07, and has the failure acknowledged at 09:12.
TEST_F(Telas, Atividades)
{
    CriaUsuario("MARIA", "SENHA");
    auto& conexao = vBanco.Conexao();
    vBanco.Executa("UPDATE BACKUPS SET ATIVO = 1, DESCRICAO = 'Loja - banco principal'");
    const int financeiro = PlanosTeste::NovoPlano(conexao, vEmpresa.ID, "Financeiro");
    const QDate hoje = QDate::currentDate();
    const struct {
        int Plano;
        QTime Hora;
        TStatusExecucao Tipo;
        TTipoAcao Acao;
        const char* Observacao;
    } atividades[] = {
        {vPlano.ID, QTime(8, 0, 2), seBackup, taInicio, ""},
        {vPlano.ID, QTime(8, 3, 41), seBackup, taConclusao, "Backup do banco concluído (gbak)."},
        {vPlano.ID, QTime(8, 3, 42), seCompactacao, taInicio, ""},
        {vPlano.ID, QTime(8, 4, 10), seCompactacao, taConclusao, ""},
        {vPlano.ID, QTime(8, 4, 11), seCriptografia, taInicio, ""},
        {vPlano.ID, QTime(8, 4, 30), seTransferencia, taInicio, "Enviando LOJA_PRINCIPAL_20261214.zarv (152,30 MB) em 4 partes."},
        {vPlano.ID, QTime(8, 9, 2), seConcluido, taConclusao, "Backup concluído com sucesso."},
        {financeiro, QTime(9, 0, 1), seBackup, taInicio, ""},
        {financeiro, QTime(9, 0, 7), seErro, taErro,
         "Falha ao executar o gbak: I/O error during \"open\" operation for file \"/srv/firebird/dados/financeiro/FINANCEIRO.FDB\". "
         "Error while trying to open file. No such file or directory"},
        {financeiro, QTime(9, 12, 0), seErro, taCiencia, "Ciência da falha registrada por MARIA."},
    };
    for (const auto& dados : atividades) {
        TAtividadeModel atividade;
        atividade.Id_Backup = dados.Plano;
        atividade.Tipo = dados.Tipo;
        // The action is stored as its display text, whereas the type just above is stored as the
        // enum value.
        atividade.Acao = TextoExibicao(dados.Acao);
        atividade.Data_Hora = QDateTime(hoje, dados.Hora);
        atividade.Observacao = dados.Observacao;
        TAtividadeDAO(&conexao).Insere(atividade);
    }

    TfrmPrincipal janela(&vAmbiente);
    janela.resize(1178, 603);
    janela.show();
    EntraNaJanela(janela);
    janela.findChild<QPushButton*>("btnLog")->click();
    for (const QSize tamanho : {QSize(1178, 603), QSize(1600, 900)}) {
        janela.resize(tamanho);
        Salva(janela, QStringLiteral("31-atividades-%1x%2").arg(tamanho.width()).arg(tamanho.height()), 800);
    }
}

// The fields are filled and pictured without being confirmed.
TEST_F(Telas, CadastroEmail)
{
    QString nome, email;
    TfrmCadastroEmail janela(nome, email);
    janela.show();
    janela.findChild<QLineEdit*>("edtNome")->setText("Maria da Silva");
    janela.findChild<QLineEdit*>("edtEmail")->setText("maria.silva@loja.com.br");
    Salva(janela, "40-cadastro-email");
}

TEST_F(Telas, AlertaFalhas)
{
    TfrmAlertaFalhasBackup janela(vPlano.ID);
    janela.show();
    Salva(janela, "41-alerta-falhas-aviso");
    // The notice has to be confirmed before the login part is pictured. The login typed below is
    // not submitted, which is why no user is created in this test.
    janela.findChild<QCheckBox*>("chkConfirmo")->click();
    janela.findChild<QLineEdit*>("edtUsuario")->setText("MARIA");
    janela.findChild<QLineEdit*>("edtSenha")->setText("SENHA");
    Salva(janela, "42-alerta-falhas-login");
}

TEST_F(Telas, TesteUpload)
{
    // the test file is written in the working folder; each reading of the clock is a second, so
    // that the upload over loopback has a speed to show
    QTemporaryDir trabalho;
    // Declared after the temporary folder and so destroyed before it: the change of working folder
    // ends before that folder is deleted.
    TPastaAtual atual(trabalho.path());
    TRelogioAndando relogio(QDateTime(QDate(2026, 12, 14), QTime(9, 0)), 1000);
    TfrmTesteUpload janela;
    janela.show();
    // The test starts when the window is shown, and the exit button is enabled once it is over.
    QTRY_VERIFY_WITH_TIMEOUT(janela.findChild<QPushButton*>("btnSair")->isEnabled(), 60000);
    Salva(janela, "43-teste-velocidade-concluido");
}

TEST_F(Telas, Configuracoes)
{
    CriaUsuario("MARIA", "SENHA");
    Ajusta("CIENCIAFALHA", "1");
    Ajusta("EMAIL_EMAILREMENTE", "backup@loja.com.br");
    Ajusta("EMAIL_NOMEREMETENTE", "Backup da Loja");
    Ajusta("EMAIL_USUARIO", "backup@loja.com.br");
    Ajusta("EMAIL_SERVIDORSMTP", "smtp.loja.com.br");
    Ajusta("CAMINHOGBAK", "/opt/firebird/bin/gbak");
    Ajusta("ENVIAEMAILNOTIFICACAO", "1");
    Ajusta("ALERTAESPACO", "1");
    for (const auto& [nome, email] : {std::pair{"Operação", "operador@loja.com.br"}, std::pair{"Diretoria", "diretoria@loja.com.br"}}) {
        TEmailNotificacao destinatario{-1, nome, email};
        TEmailNotificacaoDAO(&vBanco.Conexao()).Insere(destinatario);
    }
    TfrmPrincipal janela(&vAmbiente);
    janela.resize(1178, 603);
    janela.show();
    EntraNaJanela(janela);
    janela.AbreConfiguracoes(true);
    // Reached through the settings page, because the plan editor also names its tab widget
    // tabControl.
    auto* abas = janela.findChild<TfrmConfiguracoes*>()->findChild<QTabWidget*>("tabControl");
    for (const auto& [aba, nome] : {std::pair{"tabGeral", "geral"}, std::pair{"tabNotificacoes", "notificacoes"},
                                    std::pair{"tabZarvCloud", "nuvem"}}) {
        // Made before the tab is changed, since changing to the cloud tab is what starts the job
        // awaited below.
        QSignalSpy trabalhos(&janela, &TfrmPrincipal::TrabalhoConcluido);
        abas->setCurrentWidget(abas->findChild<QWidget*>(aba));
        // The wait is for this tab alone; on the other two it would depend on a signal that
        // opening them is not expected to bring, and could run to its 20-second limit.
        if (QString(aba) == "tabZarvCloud")
            QTRY_VERIFY_WITH_TIMEOUT(std::any_of(trabalhos.cbegin(), trabalhos.cend(),
                                                 [](const QList<QVariant>& pSinal) { return pSinal.value(0).toString() == "DadosZarvCloud"; }),
                                     20000);
        for (const QSize tamanho : {QSize(1178, 603), QSize(1600, 900)}) {
            janela.resize(tamanho);
            Salva(janela, QStringLiteral("50-configuracoes-%1-%2x%3").arg(nome).arg(tamanho.width()).arg(tamanho.height()), 600);
        }
        janela.resize(1178, 603);
    }
}
