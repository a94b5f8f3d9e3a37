#include "BancoTeste.h"
#include "TestSupport.h"
#include "PlanosTeste.h"
#include "RelogioTeste.h"
#include "UsuarioTeste.h"
#include "store/DAO.Configuracoes.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "store/DAO.Verificacao.h"
#include "store/Store.Conexao.h"
#include "store/Store.Transacao.h"
#include "ui/Frame.Backup.h"
#include "ui/View.BackupManual.h"
#include "ui/View.ListaBackups.h"
#include "ui/View.Restore.h"

#include <QCheckBox>
#include <QLabel>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {
class ListaBackupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs on a database without its tables.
        ASSERT_TRUE(vBanco.Estrutura());
        // the pages read through the program's shared connection
        TConexao::get().DefineParametros(vBanco.Caminho(), "", "");
        // The session outlives a single test, so it is reloaded once the connection points at this
        // test's database; reloading earlier would read through the previous parameters.
        TSessaoBkp::get().RecarregaDados();
        vEmpresa = InsereEmpresaLoja(vBanco.Conexao());
        // These permissions let the ordinary tests click freely. A test about permissions calls
        // this again with its own list, which replaces the one given here.
        EntraComPermissoes(vBanco.Conexao(), {puNOVOPLANO, puEDITAPLANO, puBACKUPMANUAL, puRESTORE});
    }
    // TearDown runs before the fixture's members are destroyed, so the test database object still
    // exists during this reload.
    void TearDown() override { TSessaoBkp::get().RecarregaDados(); }

    // Only builds the plan in memory, so that a test can change a field before inserting it, as
    // the one with the missing company does. NovoPlano also stores the plan and returns its ID.
    TPlanoBackup Plano(const QString& pDescricao, bool pAtivo = true)
    {
        return PlanosTeste::Plano(vEmpresa.ID, pDescricao, pAtivo);
    }
    int NovoPlano(const QString& pDescricao, bool pAtivo = true)
    {
        return PlanosTeste::NovoPlano(vBanco.Conexao(), vEmpresa.ID, pDescricao, pAtivo);
    }
    // Without pConclusao the run gets a null date, which is how the cases for unfinished runs are
    // stored.
    void Execucao(int pPlano, TStatusExecucao pStatus, TStatusTransferencia pTransf, const QDateTime& pConclusao = {})
    {
        PlanosTeste::Execucao(vBanco.Conexao(), pPlano, pStatus, pTransf, pConclusao);
    }
    // pDiaSemana 1 is Monday: with the clock on Monday 14/12/2026, a schedule for day 1 at 22:00
    // is expected on that same date.
    void Agenda(int pPlano, int pDiaSemana, const QString& pHorario)
    {
        PlanosTeste::Agenda(vBanco.Conexao(), pPlano, pDiaSemana, pHorario);
    }
    // The session is reloaded after the write so that the next card sees the new value; a setting
    // changed in the table alone could leave the session with the old one.
    void Ajusta(const QString& pNome, const QString& pValor)
    {
        TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{pNome, pValor});
        TSessaoBkp::get().RecarregaDados();
    }

    // Looks through the children at any depth. A missing control fails the test by name without
    // stopping it and gives null, which is why Texto and Cor check the pointer before using it.
    template <class T = QLabel>
    static T* Controle(const QWidget& pPai, const char* pNome)
    {
        auto* controle = pPai.findChild<T*>(pNome);
        EXPECT_TRUE(controle) << pNome;
        return controle;
    }
    static QString Texto(const QWidget& pCartao, const char* pNome)
    {
        auto* rotulo = Controle(pCartao, pNome);
        return rotulo ? rotulo->text() : QString();
    }
    // Reads the colour from the palette, not from painted pixels, as 0xAARRGGBB. The 0 returned
    // for a missing control is fully transparent, so it can't equal one of the opaque colours
    // expected by the tests.
    static QRgb Cor(const QWidget& pCartao, const char* pNome, QPalette::ColorRole pPapel)
    {
        auto* controle = Controle<QWidget>(pCartao, pNome);
        return controle ? controle->palette().color(pPapel).rgba() : 0;
    }

    // Declared first and therefore destroyed last, after the recorded messages and the clock.
    TBancoTeste vBanco;
    TEmpresa vEmpresa;
    // Collects alerts, questions and information texts in separate lists and answers questions
    // with Resposta. The lists grow until Limpa, so a test that checks a second step clears them
    // first.
    TMensagensGravadas vMensagens;
    // a Monday
    TRelogioTeste vRelogio{QDateTime(QDate(2026, 12, 14), QTime(8, 0))};
};

// One row of the card test: what is stored for the plan, then what its card must show.
struct TCasoCartao {
    const char* Nome;
    bool Ativo;
    // Empty means that no run is stored at all, which differs from a run that is stored but not
    // finished.
    std::optional<std::pair<TStatusExecucao, TStatusTransferencia>> Execucao;
    QDateTime Conclusao;
    // When true, the plan gets one schedule, Monday at 22:00, and the card must show 14/12/2026
    // 22:00; otherwise it must show "-".
    bool Agendado;
    const char* Status;
    QRgb Fundo, Letra;
    const char* Ultimo;
    const char* Proximo;
};
} // namespace

// Each summary status has its box; a plan without a date to show says so instead of showing a zero date.
TEST_F(ListaBackupsTest, ACardShowsItsPlansStatusAndDates)
{
    const QDateTime conclusao(QDate(2026, 12, 10), QTime(10, 15));
    // A date that is really stored but must count as none: the run is still shown as concluded,
    // while the last backup reads "Nenhuma execução".
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    // Two rows show which rule wins. An inactive plan reads "Desativado" although its last run
    // concluded, and it keeps both dates. A failed run has a conclusion date, yet the card shows
    // no last backup, because a failure does not count as one.
    const TCasoCartao casos[] = {
        {"inactive", false, {{seConcluido, stConcluido}}, conclusao, true, "Status: Desativado", 0xFF808080, 0xFFFFFFFF,
         "10/12/2026 10:15", "14/12/2026 22:00"},
        {"no execution", true, {}, {}, false, "Status: Sem execuções", 0xFFFFFF00, 0xFF000000, "Nenhuma execução", "-"},
        {"concluded", true, {{seConcluido, stConcluido}}, conclusao, true, "Status: Concluído", 0xFF008000, 0xFFFFFFFF,
         "10/12/2026 10:15", "14/12/2026 22:00"},
        {"concluded at a zero date", true, {{seConcluido, stConcluido}}, zero, false, "Status: Concluído", 0xFF008000,
         0xFFFFFFFF, "Nenhuma execução", "-"},
        {"failed", true, {{seErro, stNull}}, conclusao, false, "Status: Falha", 0xFFFF0000, 0xFFFFFFFF, "Nenhuma execução", "-"},
        {"waiting for transfer", true, {{seFilaTransferencia, stAdicionado}}, {}, false, "Status: Aguardando transferência",
         0xFFDDA0DD, 0xFFFFFFFF, "Nenhuma execução", "-"},
        {"in transfer", true, {{seTransferencia, stEmTransferencia}}, {}, false, "Status: Em transferência", 0xFF800080,
         0xFFFFFFFF, "Nenhuma execução", "-"},
        {"waiting to run", true, {{seAdicionado, stNull}}, {}, false, "Status: Aguardando execução", 0xFF00BFFF, 0xFFFFFFFF,
         "Nenhuma execução", "-"},
        {"running", true, {{seBackup, stNull}}, {}, false, "Status: Em execução", 0xFF0000FF, 0xFFFFFFFF, "Nenhuma execução",
         "-"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        // The plans of earlier cases stay in the database, so a card that picked up another plan's
        // runs or schedule would show the wrong status or dates here.
        const int plano = NovoPlano(caso.Nome, caso.Ativo);
        if (caso.Execucao)
            Execucao(plano, caso.Execucao->first, caso.Execucao->second, caso.Conclusao);
        if (caso.Agendado)
            Agenda(plano, 1, "22:00");
        // A new card for each case keeps texts and colours of the previous one from hiding a field
        // that was not filled.
        TfrmBackup cartao;
        cartao.ExibeDados(plano);
        EXPECT_EQ(Texto(cartao, "lblDescricao"), caso.Nome);
        EXPECT_EQ(Texto(cartao, "lblStatus"), caso.Status);
        EXPECT_EQ(Cor(cartao, "recStatus", QPalette::Window), caso.Fundo);
        EXPECT_EQ(Cor(cartao, "lblStatus", QPalette::WindowText), caso.Letra);
        EXPECT_EQ(Texto(cartao, "lblUltimoBackup"), caso.Ultimo);
        EXPECT_EQ(Texto(cartao, "lblProximoBackup"), caso.Proximo);
        EXPECT_EQ(Texto(cartao, "lblTituloProximo"), "Próximo Backup");
    }

    // a plan that is not stored fills nothing
    TfrmBackup cartao;
    cartao.ExibeDados(9999);
    EXPECT_EQ(Texto(cartao, "lblDescricao"), "");
    // The card keeps the ID it was asked to show even when no plan was found for it.
    EXPECT_EQ(cartao.ID(), 9999);
}

// The card shows the plan's newest verification, or "Nenhuma": its date and outcome with the reason
// as the tooltip, in the red of a failed run when it failed. One card is filled again after each
// new verification, as the list refreshes its cards, and the text fits the card at its least width.
TEST_F(ListaBackupsTest, ACardShowsItsPlansLastVerification)
{
    const int plano = NovoPlano("Verificado");
    const int outro = NovoPlano("Outro");
    const auto verificacao = [](const QTime& pInicio, const QTime& pConclusao, bool pSucesso, const char* pMotivo) {
        TVerificacaoBackup v;
        v.NomeArquivo = "VERIFICADO_20261211.zarv";
        v.Inicio = QDateTime(QDate(2026, 12, 11), pInicio);
        if (pConclusao.isValid())
            v.Conclusao = QDateTime(QDate(2026, 12, 11), pConclusao);
        v.Sucesso = pSucesso;
        v.Motivo = pMotivo;
        return v;
    };
    const char* conferem = "Restaurado sem falhas: 3 tabelas e 120 registros conferem com a cópia.";
    const char* diferem = "Os registros restaurados diferem dos da cópia. A tabela VENDAS tem 10 registros na cópia e 9 na restauração.";
    struct {
        const char* Nome;
        std::optional<TVerificacaoBackup> Nova; // stored before the card is filled again
        const char* Texto;
        const char* Dica;
        bool Vermelho;
    } const casos[] = {
        {"never verified", std::nullopt, "Nenhuma", "", false},
        {"succeeded", verificacao(QTime(9, 0), QTime(9, 7), true, conferem), "11/12/2026 09:07, conferido", conferem, false},
        {"a newer one failed", verificacao(QTime(10, 0), QTime(10, 5), false, diferem), "11/12/2026 10:05, falhou", diferem,
         true},
        {"a newer one is running", verificacao(QTime(11, 0), QTime(), false, ""), "11/12/2026 11:00, em andamento", "", false},
        {"a newer one succeeded", verificacao(QTime(12, 0), QTime(12, 6), true, conferem), "11/12/2026 12:06, conferido",
         conferem, false},
    };
    // another plan's failure never reaches this card
    TVerificacaoBackup doOutro = verificacao(QTime(23, 0), QTime(23, 5), false, diferem);
    doOutro.ID_Backup = outro;
    TVerificacaoBackupDAO(&vBanco.Conexao()).Insere(doOutro);

    TfrmBackup cartao;
    cartao.resize(TfrmBackup::cLarguraMinima, TfrmBackup::cAltura);
    cartao.show();
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        if (caso.Nova) {
            TVerificacaoBackup nova = *caso.Nova;
            nova.ID_Backup = plano;
            TVerificacaoBackupDAO(&vBanco.Conexao()).Insere(nova);
        }
        cartao.ExibeDados(plano);
        QApplication::processEvents();
        auto* rotulo = Controle(cartao, "lblUltimaVerificacao");
        ASSERT_TRUE(rotulo);
        EXPECT_EQ(rotulo->text(), caso.Texto);
        EXPECT_EQ(rotulo->toolTip(), caso.Dica);
        // the failure red of the status box; otherwise the colour of the card's other dates
        const QRgb cor = caso.Vermelho ? 0xFFFF0000 : Cor(cartao, "lblUltimoBackup", QPalette::WindowText);
        EXPECT_EQ(Cor(cartao, "lblUltimaVerificacao", QPalette::WindowText), cor);
        // whole, under the dates and above the buttons
        const QRect area = rotulo->geometry();
        EXPECT_LE(rotulo->fontMetrics().horizontalAdvance(rotulo->text()), rotulo->contentsRect().width());
        EXPECT_GE(area.height(), rotulo->sizeHint().height());
        EXPECT_GT(area.top(), Controle(cartao, "lblUltimoBackup")->geometry().bottom());
        EXPECT_LT(area.bottom(), Controle<QPushButton>(cartao, "btnBackupManual")->geometry().top());
        EXPECT_LE(area.right(), cartao.width());
    }
    EXPECT_EQ(Texto(cartao, "lblTituloVerificacao"), "Última verificação");
}

// Backups allowed on holidays: the next run on a holiday keeps its date and is marked in dark
// orange; otherwise the holiday is passed over.
TEST_F(ListaBackupsTest, TheNextRunOnAHolidayIsMarkedWhenBackupsRunOnHolidays)
{
    const int plano = NovoPlano("Feriado");
    Agenda(plano, 1, "22:00");
    // The holiday falls on the clock's own Monday, the day of the plan's next run. With holidays
    // allowed the run stays on 14/12; otherwise it moves to the next Monday, 14 + 7 = 21/12.
    vBanco.Executa("INSERT INTO FERIADOS (NOME, DATA) VALUES ('Feriado', '2026-12-14 00:00:00')");
    struct {
        const char* Permite;
        const char* Titulo;
        QRgb Cor;
        const char* Data;
    } const casos[] = {{"1", "Próximo Backup (Feriado)", 0xFFFF8C00, "14/12/2026 22:00"},
                       {"0", "Próximo Backup", 0xFF000000, "21/12/2026 22:00"}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Permite);
        Ajusta("PERMITE_BKP_FERIADO", caso.Permite);
        // Made after Ajusta, so the card is filled with the setting of this case.
        TfrmBackup cartao;
        cartao.ExibeDados(plano);
        EXPECT_EQ(Texto(cartao, "lblTituloProximo"), caso.Titulo);
        EXPECT_EQ(Cor(cartao, "lblTituloProximo", QPalette::WindowText), caso.Cor);
        EXPECT_EQ(Texto(cartao, "lblProximoBackup"), caso.Data);
    }
}

// The buttons follow the logged user's permissions when the card is made; each one asks again
// when clicked, so a button left enabled does nothing for a user who lost the permission.
TEST_F(ListaBackupsTest, TheButtonsFollowThePermissionsAndEachClickChecksThemAgain)
{
    const int plano = NovoPlano("Permissões");
    // The configure button is enabled by either the edit or the delete permission, so it has two
    // rows. The dashboard button needs no permission and is checked as enabled in all five.
    struct {
        std::initializer_list<TPermissoesUsuario> Permissoes;
        bool Manual, Restaurar, Configurar;
    } const casos[] = {{{}, false, false, false},
                       {{puBACKUPMANUAL}, true, false, false},
                       {{puRESTORE}, false, true, false},
                       {{puEDITAPLANO}, false, false, true},
                       {{puEXCLUIPLANO}, false, false, true}};
    for (const auto& caso : casos) {
        EntraComPermissoes(vBanco.Conexao(), caso.Permissoes);
        TfrmBackup cartao;
        cartao.ExibeDados(plano);
        SCOPED_TRACE(testing::PrintToString(caso.Permissoes.size()));
        EXPECT_EQ(Controle<QPushButton>(cartao, "btnBackupManual")->isEnabled(), caso.Manual);
        EXPECT_EQ(Controle<QPushButton>(cartao, "btnRestaurar")->isEnabled(), caso.Restaurar);
        EXPECT_EQ(Controle<QPushButton>(cartao, "btnConfigurar")->isEnabled(), caso.Configurar);
        EXPECT_TRUE(Controle<QPushButton>(cartao, "btnDashboard")->isEnabled());
    }

    // The card has to be made with these permissions: a disabled button ignores clicks, and the
    // check inside the handlers would not be reached.
    EntraComPermissoes(vBanco.Conexao(), {puBACKUPMANUAL, puRESTORE, puEDITAPLANO});
    TfrmBackup cartao;
    cartao.ExibeDados(plano);
    QSignalSpy edicao(&cartao, &TfrmBackup::SolicitaEdicao);
    QSignalSpy dashboard(&cartao, &TfrmBackup::SolicitaDashboard);
    EntraComPermissoes(vBanco.Conexao(), {}); // the permissions taken away while the card shows
    for (const char* botao : {"btnBackupManual", "btnRestaurar", "btnConfigurar", "btnDashboard"})
        QTest::mouseClick(Controle<QPushButton>(cartao, botao), Qt::LeftButton);
    // Four buttons are clicked but only three alerts are expected, since the dashboard asks for no
    // permission. The empty question list shows that the refusal comes before any confirmation.
    EXPECT_EQ(vMensagens.Alertas, QStringList(3, "Usuário sem permissão para esta operação."));
    EXPECT_EQ(vMensagens.Perguntas, QStringList{});
    EXPECT_EQ(vMensagens.Informacoes, QStringList{});
    EXPECT_EQ(edicao.count(), 0);
    ASSERT_EQ(dashboard.count(), 1);
    // The signal carries the plan's ID as its first argument, which is how the receiver knows
    // which card was clicked.
    EXPECT_EQ(dashboard.at(0).at(0).toInt(), plano);
}

// "Backup Manual" waits for a run in progress, asks first, shows the running status while its
// window is open and shows the plan again when the window closes.
TEST_F(ListaBackupsTest, BackupManualAsksShowsItRunningAndRefreshesTheCard)
{
    // a plan whose company is gone: its run ends at once
    TPlanoBackup semEmpresa = Plano("Sem empresa");
    semEmpresa.EmpresaID = 9999;
    // The plan's ID is read only after Insere, which fills it in on the object passed.
    TPlanoBackupDAO(&vBanco.Conexao()).Insere(semEmpresa);
    const int outro = NovoPlano("Outro");
    // The run in progress belongs to another plan, so the check must look at the runs of the whole
    // database and not just at those of the card's plan.
    Execucao(outro, seBackup, stNull);
    TfrmBackup cartao;
    cartao.ExibeDados(semEmpresa.ID);
    auto* manual = Controle<QPushButton>(cartao, "btnBackupManual");
    auto* restaurar = Controle<QPushButton>(cartao, "btnRestaurar");

    QTest::mouseClick(manual, Qt::LeftButton);
    QTest::mouseClick(restaurar, Qt::LeftButton);
    EXPECT_EQ(vMensagens.Alertas,
              (QStringList{"Existe um backup em execução no momento.\rAguarde a finalização do mesmo para realizar um backup manual.",
                           "Existe um backup em execução no momento.\rAguarde a finalização do mesmo para realizar uma restauração."}));
    EXPECT_EQ(vMensagens.Perguntas, QStringList{});
    EXPECT_EQ(vMensagens.Informacoes, QStringList{});

    // Removes the run that was blocking both buttons, so the next click gets as far as the
    // question.
    vBanco.Executa("DELETE FROM BACKUPS_EXECUCAO");
    vMensagens.Limpa();
    vMensagens.Resposta = false;
    QTest::mouseClick(manual, Qt::LeftButton);
    EXPECT_EQ(vMensagens.Perguntas, QStringList{"Deseja iniciar um backup manual?"});
    // Answering No must leave no trace: the plan still has no execution.
    EXPECT_EQ(Texto(cartao, "lblStatus"), "Status: Sem execuções");

    // on Yes the window runs modally; it is left as soon as its run ends
    vMensagens.Resposta = true;
    QString statusComJanela;
    QTimer vigia;
    // The timer has to be started before the click, because the click returns only after the modal
    // window closes. Its ticks are delivered by the window's own event loop, every 20 ms.
    vigia.setInterval(20);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        auto* janela = TfrmBackupManual::Instancia();
        if (!janela || !janela->isVisible())
            return;
        // Only the first status seen with the window visible is kept; later ticks leave it alone.
        if (statusComJanela.isEmpty())
            statusComJanela = Texto(cartao, "lblStatus");
        auto* sair = janela->findChild<QPushButton*>("btnSair");
        // The exit button is enabled once the run has ended, so the tick keeps waiting until then.
        if (sair && sair->isEnabled()) {
            // Stopped before the click so that no further tick acts on a window that is closing.
            // It also leaves a mark: an inactive timer after the click proves that the window was
            // left from here.
            vigia.stop();
            QTest::mouseClick(sair, Qt::LeftButton);
        }
    });
    vigia.start();
    QTest::mouseClick(manual, Qt::LeftButton);
    EXPECT_FALSE(vigia.isActive());
    EXPECT_EQ(TfrmBackupManual::Instancia(), nullptr);
    EXPECT_EQ(statusComJanela, "Status: Em execução");
    // The run could not find the plan's company and ended as a failure; seeing it here shows that
    // the card was read again after the window closed.
    EXPECT_EQ(Texto(cartao, "lblStatus"), "Status: Falha");

    // "Restaurar Backup" opens the restore window, modal
    vMensagens.Limpa();
    bool abriu = false;
    QTimer fecha;
    fecha.setInterval(20);
    QObject::connect(&fecha, &QTimer::timeout, [&] {
        auto* janela = TfrmRestore::Instancia();
        // The window is not rejected while it is still loading; a later tick closes it.
        if (!janela || !janela->isVisible() || janela->Carregando())
            return;
        abriu = true;
        fecha.stop();
        janela->reject();
    });
    fecha.start();
    QTest::mouseClick(restaurar, Qt::LeftButton);
    EXPECT_TRUE(abriu);
    EXPECT_EQ(TfrmRestore::Instancia(), nullptr);
    EXPECT_EQ(vMensagens.Alertas, QStringList{});
}

// The list has a card per plan, however many there are; the check box chooses whether the
// inactive plans are listed, and the cards' requests reach the page's owner.
TEST_F(ListaBackupsTest, TheListHasACardForEveryPlanBeyondAHundred)
{
    QList<int> todos, ativos;
    {
        // One transaction covers the 150 inserts, and it is confirmed before the page is created
        // and loads them.
        TTransacao transacao(vBanco.Conexao());
        TPlanoBackupDAO planos(&vBanco.Conexao());
        for (int i = 0; i < 150; ++i) {
            // Multiples of 3 are inactive: 0, 3, ... 147 make 50 plans, which leaves 100 active
            // ones.
            TPlanoBackup plano = Plano(QString("Plano %1").arg(i), i % 3 != 0);
            planos.Insere(plano);
            todos << plano.ID;
            if (plano.Ativo)
                ativos << plano.ID;
        }
        transacao.Confirma();
    }
    TfrmListaBackups pagina;
    pagina.resize(960, 700);
    pagina.show();
    auto* somenteAtivos = Controle<QCheckBox>(pagina, "chkSomenteAtivos");
    ASSERT_TRUE(somenteAtivos);
    EXPECT_TRUE(somenteAtivos->isChecked());
    pagina.CarregaBackups();
    EXPECT_EQ(pagina.PlanosListados(), ativos);
    EXPECT_EQ(pagina.findChildren<TfrmBackup*>().size(), 100);

    // Changing the check box reloads the list by itself; CarregaBackups is not called here.
    somenteAtivos->setChecked(false);
    EXPECT_EQ(pagina.PlanosListados(), todos);
    ASSERT_EQ(pagina.findChildren<TfrmBackup*>().size(), 150);
    // The first card is inactive, the second active, and the last lies beyond the first hundred.
    // The object name follows the position in the list, counted from 0, not the plan's ID.
    for (int i : {0, 1, 149}) {
        SCOPED_TRACE(i);
        auto* cartao = pagina.Cartao(todos[i]);
        ASSERT_TRUE(cartao);
        EXPECT_EQ(cartao->objectName(), QString("backup_%1").arg(i));
        EXPECT_EQ(Texto(*cartao, "lblDescricao"), QString("Plano %1").arg(i));
    }
    QTest::qWait(50); // the new cards laid out
    // what the list paints: the grey box of an inactive plan
    QWidget* desativado = pagina.Cartao(todos[0]);
    EXPECT_EQ(Texto(*desativado, "lblStatus"), "Status: Desativado");
    const QRect caixa = Controle<QWidget>(*desativado, "recStatus")->geometry();
    // The point lies 2 pixels inside the box's corner, off its edge. geometry() is relative to the
    // box's parent, so the point is right only while that parent starts at the card's own corner.
    EXPECT_EQ(desativado->grab().toImage().pixel(caixa.topLeft() + QPoint(2, 2)), 0xFF808080u);
    // two cards to a row
    QApplication::processEvents();
    EXPECT_EQ(pagina.Cartao(todos[0])->y(), pagina.Cartao(todos[1])->y());
    EXPECT_LT(pagina.Cartao(todos[1])->y(), pagina.Cartao(todos[2])->y());

    // a refresh keeps the cards of unchanged plans and the place the operator scrolled to
    auto* rolagem = Controle<QScrollArea>(pagina, "lbxLista")->verticalScrollBar();
    rolagem->setValue(rolagem->maximum() / 2);
    const int posicao = rolagem->value();
    // At position 0 the later comparison would pass even if the refresh reset the scrolling, so
    // the list must really be scrolled.
    ASSERT_GT(posicao, 0);
    // The pointer itself is compared after the refresh: a new card with the same content would
    // also fail.
    TfrmBackup* antes = pagina.Cartao(todos[75]);
    pagina.CarregaBackups();
    QApplication::processEvents();
    EXPECT_EQ(pagina.Cartao(todos[75]), antes);
    EXPECT_EQ(rolagem->value(), posicao);

    QSignalSpy dashboard(&pagina, &TfrmListaBackups::SolicitaDashboard);
    QSignalSpy edicao(&pagina, &TfrmListaBackups::SolicitaEdicao);
    QSignalSpy novo(&pagina, &TfrmListaBackups::SolicitaNovoBackup);
    auto* cartao = pagina.Cartao(todos[149]);
    QTest::mouseClick(Controle<QPushButton>(*cartao, "btnDashboard"), Qt::LeftButton);
    QTest::mouseClick(Controle<QPushButton>(*cartao, "btnConfigurar"), Qt::LeftButton);
    auto* botaoNovo = Controle<QPushButton>(pagina, "btnNovoBackup");
    QTest::mouseClick(botaoNovo, Qt::LeftButton);
    ASSERT_EQ(dashboard.count(), 1);
    EXPECT_EQ(dashboard.at(0).at(0).toInt(), todos[149]);
    ASSERT_EQ(edicao.count(), 1);
    EXPECT_EQ(edicao.at(0).at(0).toInt(), todos[149]);
    EXPECT_EQ(novo.count(), 1);

    // The page is not told about the change, so its button is still enabled and the click reaches
    // the handler, which refuses it: the count stays at 1. Only AplicaPermissoes disables the
    // button.
    EntraComPermissoes(vBanco.Conexao(), {});
    QTest::mouseClick(botaoNovo, Qt::LeftButton);
    EXPECT_EQ(novo.count(), 1);
    EXPECT_EQ(vMensagens.Alertas, QStringList{"Usuário sem permissão para esta operação."});
    pagina.AplicaPermissoes();
    EXPECT_FALSE(botaoNovo->isEnabled());
}

// No plan to list (none stored, or none active while only the active ones are listed) is a list
// without cards, not a failure: the cards of plans that left the list go. A list that cannot be
// read is said above the cards, which stay.
TEST_F(ListaBackupsTest, NoPlanToListIsAListWithoutCards)
{
    TfrmListaBackups pagina;
    pagina.resize(960, 700);
    pagina.show();
    auto* falha = Controle(pagina, "lblFalha");
    pagina.CarregaBackups();
    EXPECT_TRUE(pagina.PlanosListados().isEmpty());
    EXPECT_FALSE(falha->isVisible()) << falha->text().toStdString();

    const int plano = NovoPlano("Único plano");
    pagina.CarregaBackups();
    ASSERT_EQ(pagina.PlanosListados(), QList<int>{plano});
    vBanco.Executa(QString("UPDATE BACKUPS SET ATIVO = 0 WHERE ID = %1").arg(plano));
    pagina.CarregaBackups();
    EXPECT_TRUE(pagina.PlanosListados().isEmpty());
    EXPECT_TRUE(pagina.findChildren<TfrmBackup*>().isEmpty());
    EXPECT_FALSE(falha->isVisible()) << falha->text().toStdString();
    Controle<QCheckBox>(pagina, "chkSomenteAtivos")->setChecked(false);
    EXPECT_EQ(pagina.PlanosListados(), QList<int>{plano});

    TConexao::get().DefineParametros(vBanco.Caminho() + ".ausente", "", "");
    pagina.CarregaBackups();
    TConexao::get().DefineParametros(vBanco.Caminho(), "", "");
    EXPECT_TRUE(falha->isVisible());
    EXPECT_TRUE(falha->text().startsWith("Não foi possível carregar a lista de backups.")) << falha->text().toStdString();
    EXPECT_EQ(pagina.findChildren<TfrmBackup*>().size(), 1);
}

// A box of a card is answered inside its own event loop, where the list refreshes meanwhile (as
// its 30 s timer does): the card whose box is open is neither changed nor deleted under its
// handler, even when its plan is deleted; once the handler returns the list catches up.
TEST_F(ListaBackupsTest, ARefreshWhileACardsBoxIsOpenWaitsForItsHandler)
{
    const int apagado = NovoPlano("Apagado durante a pergunta");
    const int mudado = NovoPlano("Nome antigo");
    TfrmListaBackups pagina;
    pagina.resize(960, 700);
    pagina.show();
    pagina.CarregaBackups();
    TfrmBackup* cartao = pagina.Cartao(apagado);
    ASSERT_TRUE(cartao);

    // The answer is No, so no backup window opens and the handler ends soon after the box closes.
    vMensagens.Resposta = false;
    vMensagens.LacoMs = 50;
    // Runs while the question is open, that is, inside the click handler of the card whose plan it
    // deletes. Calling CarregaBackups directly stands for the timer's refresh without waiting for
    // it.
    vMensagens.DuranteCaixa = [&](const QString&) {
        vBanco.Executa(QString("DELETE FROM BACKUPS WHERE ID = %1").arg(apagado));
        vBanco.Executa(QString("UPDATE BACKUPS SET DESCRICAO = 'Nome novo' WHERE ID = %1").arg(mudado));
        pagina.CarregaBackups();
        EXPECT_TRUE(cartao->Ocupado());
        // The plan leaves the list at once, although its card still exists; the list of plans and
        // the card widgets differ until the handler returns.
        EXPECT_EQ(pagina.PlanosListados(), QList<int>{mudado});
        EXPECT_EQ(Texto(*cartao, "lblDescricao"), "Apagado durante a pergunta"); // left alone
        // Only the busy card waits: the other one is updated in the same refresh.
        EXPECT_EQ(Texto(*pagina.Cartao(mudado), "lblDescricao"), "Nome novo");
    };
    QTest::mouseClick(Controle<QPushButton>(*cartao, "btnBackupManual"), Qt::LeftButton);
    EXPECT_EQ(vMensagens.Perguntas, QStringList{"Deseja iniciar um backup manual?"});

    // the handler has returned: the card of the deleted plan goes
    QTRY_COMPARE(pagina.findChildren<TfrmBackup*>().size(), 1);
    // The remaining card was second and is now first, so its name has been renumbered.
    EXPECT_EQ(pagina.Cartao(mudado)->objectName(), "backup_0");
}

// The two columns share the page's width at any size of the window.
TEST_F(ListaBackupsTest, TwoColumnsShareTheWidth)
{
    // Three plans are the fewest that show both columns and the start of a second row.
    for (int i = 0; i < 3; ++i)
        NovoPlano(QString("Plano %1").arg(i));
    TfrmListaBackups pagina;
    pagina.show();
    pagina.CarregaBackups();
    for (const int largura : {960, 1600}) {
        SCOPED_TRACE(largura);
        pagina.resize(largura, 800);
        // The layout reacts to the new size through events, so positions are read only after these
        // are processed.
        QApplication::processEvents();
        const QList<int> planos = pagina.PlanosListados();
        ASSERT_EQ(planos.size(), 3);
        auto* primeiro = pagina.Cartao(planos[0]);
        auto* segundo = pagina.Cartao(planos[1]);
        auto* terceiro = pagina.Cartao(planos[2]);
        auto* area = Controle<QScrollArea>(pagina, "lbxLista")->viewport();
        EXPECT_EQ(primeiro->y(), segundo->y());
        EXPECT_EQ(terceiro->x(), primeiro->x());
        EXPECT_GT(terceiro->y(), primeiro->y());
        // An odd width can't be halved evenly, so the columns may differ by one pixel.
        EXPECT_LE(std::abs(primeiro->width() - segundo->width()), 1);
        // Together the two cards must fill the visible area to within 2 pixels, which leaves no
        // room for a third column or an empty margin.
        EXPECT_GE(primeiro->width() + segundo->width(), area->width() - 2);
    }
}

// The plan actions are reached with Tab and pressed with Space, like any button.
TEST_F(ListaBackupsTest, ThePlanActionsAreReachedByKeyboard)
{
    const int plano = NovoPlano("Teclado");
    TfrmListaBackups pagina;
    pagina.show();
    pagina.CarregaBackups();
    auto* manual = Controle<QPushButton>(*pagina.Cartao(plano), "btnBackupManual");
    QApplication::processEvents(); // the new card is shown
    // Gives the Tab sequence a known starting point on the page.
    Controle<QCheckBox>(pagina, "chkSomenteAtivos")->setFocus();
    // The limit of 10 presses ends the loop when Tab never reaches the button; the assertion below
    // then names the widget that has the focus.
    for (int i = 0; i < 10 && pagina.focusWidget() != manual; ++i)
        QTest::keyClick(pagina.focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(pagina.focusWidget(), manual) << (pagina.focusWidget() ? pagina.focusWidget()->objectName().toStdString() : "");
    // With No as the answer, the question alone proves that Space pressed the button, and no modal
    // window is left waiting.
    vMensagens.Resposta = false;
    QTest::keyClick(manual, Qt::Key_Space);
    EXPECT_EQ(vMensagens.Perguntas, QStringList{"Deseja iniciar um backup manual?"});
}
