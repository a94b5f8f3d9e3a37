#include "JanelaTeste.h"
#include "PlanosTeste.h"
#include "TestSupport.h"
#include "UsuarioTeste.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "ui/Frame.Backup.h"
#include "ui/View.BackupManual.h"
#include "ui/View.Dashboard.h"
#include "ui/View.Principal.h"

#include <QApplication>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QPieSeries>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// One execution of a plan, as the dashboard reads it.
struct TExecucaoTeste {
    QDate Dia;
    TStatusExecucao Status;
    TStatusTransferencia Transferencia;
    bool Manual = false;
    const char* Observacao = "";
    int Nivel = -1; // a physical run's level
};

class DashboardTest : public TJanelaTeste {
protected:
    int NovoPlano(const QString& pDescricao, const QString& pOrigem, int pEmpresaID = 0)
    {
        TPlanoBackup plano = PlanosTeste::Plano(pEmpresaID > 0 ? pEmpresaID : vEmpresa.ID, pDescricao);
        plano.Origem = pOrigem;
        TPlanoBackupDAO(&vBanco.Conexao()).Insere(plano);
        return plano.ID;
    }
    // Started at 10:00 of its day, ended ten minutes later.
    void Execucao(int pPlano, const TExecucaoTeste& pDados)
    {
        TExecucaoBackup execucao;
        execucao.ID_Backup = pPlano;
        execucao.Inicio = QDateTime(pDados.Dia, QTime(10, 0));
        execucao.Conclusao = execucao.Inicio.addSecs(600);
        execucao.Status = pDados.Status;
        execucao.Status_Transf = pDados.Transferencia;
        execucao.Backup_Manual = pDados.Manual;
        execucao.Observacao = QString::fromUtf8(pDados.Observacao);
        execucao.Link_Direto = QStringLiteral("https://nuvem.example/") + pDados.Dia.toString(Qt::ISODate);
        execucao.Nivel = pDados.Nivel;
        DeOutroProcesso(execucao);
        TExecucaoBackupDAO(&vBanco.Conexao()).Insere(execucao);
    }
    int ManuaisDe(int pPlano)
    {
        return vBanco.Valor(QString("SELECT COUNT(*) FROM BACKUPS_EXECUCAO WHERE ID_BACKUP = %1 AND BACKUP_MANUAL = 1")
                                .arg(pPlano))
            .toInt();
    }

    template <class T = QLabel>
    static T* Controle(const QWidget& pPai, const char* pNome)
    {
        auto* controle = pPai.findChild<T*>(pNome);
        EXPECT_TRUE(controle) << pNome;
        return controle;
    }
    static QString Texto(const QWidget& pPai, const char* pNome) { return Controle(pPai, pNome)->text(); }
    static QStringList Coluna(const QTableWidget& pGrade, int pColuna)
    {
        QStringList textos;
        for (int linha = 0; linha < pGrade.rowCount(); ++linha)
            textos << pGrade.item(linha, pColuna)->text();
        return textos;
    }
    // The chart's slices as "label|colour|value|edge": "borda" when the slice draws its edge (a
    // white line from the centre), "-" when it draws none.
    static QStringList Fatias(const QWidget& pPagina)
    {
        QStringList fatias;
        auto* grafico = Controle<QChartView>(pPagina, "chtExecucoes")->chart();
        for (QAbstractSeries* serie : grafico->series())
            for (QPieSlice* fatia : static_cast<QPieSeries*>(serie)->slices())
                fatias << QString("%1|%2|%3|%4")
                              .arg(fatia->label())
                              .arg(fatia->color().rgba(), 0, 16)
                              .arg(fatia->value())
                              .arg(fatia->pen().style() == Qt::NoPen ? "-" : "borda");
        return fatias;
    }

    // The page gets this object once, in its constructor, and the consumption test changes it
    // afterwards: MostraConsumo must read it afresh. It has to outlive the pages, which are locals
    // of the tests.
    TZarvCloudInfo vDadosZarvCloud;
};

// Adds the real main window with a logged-in user, for what the page can't show alone: the locked
// menu, the refresh timer and the requests to the cloud.
class DashboardPrincipal : public DashboardTest {
protected:
    void EntraEAguarda(TfrmPrincipal& pJanela)
    {
        // The user is created before the window shows, and the login is typed only after the
        // service status job has ended. An assertion that fails here leaves just this helper, not
        // the test that called it.
        CriaUsuario("MARIA", "SEGREDO1");
        pJanela.show();
        ASSERT_TRUE(Aguarda(pJanela, "StatusServico"));
        Controle<QLineEdit>(pJanela, "edtLoginUsuario")->setText("MARIA");
        Controle<QLineEdit>(pJanela, "edtLoginSenha")->setText("SEGREDO1");
        // F4 in the password field submits the login; no button is clicked.
        QTest::keyClick(Controle<QLineEdit>(pJanela, "edtLoginSenha"), Qt::Key_F4);
        // Waiting for this job as well keeps the login's background work from mixing with the
        // steps of the test.
        ASSERT_TRUE(Aguarda(pJanela, "VerificacaoEmail")) << vMensagens.Alertas.join("|").toStdString();
    }
    static bool Aguarda(TfrmPrincipal& pJanela, const QString& pTrabalho, int pLimiteMs = 20000)
    {
        // The spy starts here, so a job that ended before the call is not seen. Call this right
        // after the action that starts the job, with no event processing in between.
        QSignalSpy espiao(&pJanela, &TfrmPrincipal::TrabalhoConcluido);
        return QTest::qWaitFor(
            [&] {
                // Other jobs may end meanwhile; the name in the signal's first argument picks out
                // the one wanted, wherever it stands in the list.
                return std::any_of(espiao.cbegin(), espiao.cend(),
                                   [&](const QList<QVariant>& pSinal) { return pSinal.value(0).toString() == pTrabalho; });
            },
            pLimiteMs);
    }
    // The dashboard inside the window (the plan cards have buttons of the same names).
    static TfrmDashboard& Painel(const TfrmPrincipal& pJanela) { return *Controle<TfrmDashboard>(pJanela, "TfrmDashboard"); }
    static QString Pagina(const TfrmPrincipal& pJanela)
    {
        return Controle<QStackedWidget>(pJanela, "tabControl")->currentWidget()->objectName();
    }
    // Requests for the company's cloud figures the simulator has answered.
    int ConsultasNuvem()
    {
        // Counts by path in the simulator's log of requests. The log keeps growing, so callers
        // compare two counts and not a fixed number.
        int consultas = 0;
        const auto estado = vSimulador.Estado();
        for (const auto& pedido : estado.at("diario"))
            consultas += pedido.at("padrao") == "/api/consultarStatus";
        return consultas;
    }
};
} // namespace

// The counts, the chart and the last five executions come from the stored executions; a plan
// without any has an empty grid, the single yellow slice drawn whole and no last run. A plan that cannot be
// found leaves nothing of the plan shown before, and its buttons act on nothing.
TEST_F(DashboardTest, CountsChartAndGridFollowTheStoredExecutions)
{
    struct TCaso {
        const char* Nome;
        const char* Origem;
        QList<TExecucaoTeste> Execucoes;
        const char* OrigemVista;
        QStringList Numeros;
        QStringList Fatias;
        QStringList Datas;
        QStringList Status;
        const char* Ultimo;
    };
    const TCaso casos[] = {
        {"Vendas", "/dados/vendas.fdb", {}, "/dados/vendas.fdb", {"0", "0", "0", "0", "0"}, {"Sem execuções|ffffff00|1|-"}, {}, {},
         "Nenhuma execução"},
        // a run still going is neither a failure nor a success: it is counted apart, in no slice
        {"Estoque",
         "/dados/estoque.fdb",
         {{QDate(2026, 12, 1), seConcluido, stConcluido}, {QDate(2026, 12, 2), seCompactacao, stNull, true}},
         "/dados/estoque.fdb",
         {"2", "1", "0", "1", "1"},
         // all of the disc is one slice: no edge shows a seam in it
         {"Backup(s) com sucesso|ff32cd32|1|-", "Backup(s) com falha(s)|ffff0000|0|-"},
         {"02/12/2026 10:00:00", "01/12/2026 10:00:00"},
         {"Compactando", "Concluído"},
         "01/12/2026 10:10"},
        {"Loja",
         "/srv/firebird/dados/empresa/LOJA.FDB",
         {{QDate(2026, 12, 1), seConcluido, stConcluido},
          {QDate(2026, 12, 2), seErro, stNull, true, "Falha no gbak"},
          {QDate(2026, 12, 3), seConcluido, stConcluido, true},
          {QDate(2026, 12, 4), seConcluido, stErro, false, "Falha na transferência"},
          {QDate(2026, 12, 6), seErro, stNull},
          {QDate(2026, 12, 5), seConcluido, stConcluido}},
         "/srv/firebird/dados/…/LOJA.FDB",
         {"6", "3", "3", "2", "0"},
         {"Backup(s) com sucesso|ff32cd32|3|borda", "Backup(s) com falha(s)|ffff0000|3|borda"},
         {"06/12/2026 10:00:00", "05/12/2026 10:00:00", "04/12/2026 10:00:00", "03/12/2026 10:00:00", "02/12/2026 10:00:00"},
         {"Erro", "Concluído", "Concluído", "Concluído", "Erro"},
         "05/12/2026 10:10"},
    };
    TfrmDashboard pagina(vDadosZarvCloud);
    pagina.resize(960, 560);
    pagina.show();
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        const int plano = NovoPlano(caso.Nome, caso.Origem);
        for (const auto& execucao : caso.Execucoes)
            Execucao(plano, execucao);
        pagina.Carrega(plano);
        QApplication::processEvents();
        EXPECT_TRUE(Controle<QWidget>(pagina, "pnlConteudo")->isVisible());
        EXPECT_EQ(Texto(pagina, "lblNomeBackup"), caso.Nome);
        EXPECT_EQ(Texto(pagina, "lblOrigem"), caso.OrigemVista);
        EXPECT_EQ(Texto(pagina, "lblIdentificador"),
                  TPlanoBackupDAO(&vBanco.Conexao()).Retorna({" ID = ?", {plano}})->UniqueID);
        EXPECT_EQ((QStringList{Texto(pagina, "lblRealizados"), Texto(pagina, "lblSucesso"), Texto(pagina, "lblFalhas"),
                               Texto(pagina, "lblManuais"), Texto(pagina, "lblEmAndamento")}),
                  caso.Numeros);
        EXPECT_EQ(Fatias(pagina), caso.Fatias);
        auto* grade = Controle<QTableWidget>(pagina, "grdExecucoes");
        EXPECT_EQ(Coluna(*grade, 0), caso.Datas);
        EXPECT_EQ(Coluna(*grade, 1), caso.Status);
        EXPECT_EQ(grade->columnWidth(2), grade->width() - 250);
        EXPECT_EQ(Texto(pagina, "lblUltimoBackup"), caso.Ultimo);
    }

    // the hidden fields of the grid's rows: ACAO 0 only for a concluded execution, and its link
    const int loja = pagina.ID();
    TTabelaMemoria execucoes;
    ASSERT_TRUE(TPrincipalController::CarregaCDSExecucoes(execucoes, *TPlanoBackupDAO(&vBanco.Conexao()).Retorna({" ID = ?", {loja}})));
    QStringList ocultos;
    for (qsizetype linha = 0; linha < execucoes.Linhas.size(); ++linha)
        ocultos << execucoes.Valor(linha, "ACAO").toString() + "|" + execucoes.Valor(linha, "LINK_DIRETO").toString();
    EXPECT_EQ(ocultos, (QStringList{"1|https://nuvem.example/2026-12-06", "0|https://nuvem.example/2026-12-05",
                                    "0|https://nuvem.example/2026-12-04", "0|https://nuvem.example/2026-12-03",
                                    "1|https://nuvem.example/2026-12-02"}));
    EXPECT_EQ(TPrincipalController::RetornaDadosGrafico(nullptr), QStringList{});

    pagina.Carrega(9999);
    EXPECT_FALSE(Controle<QWidget>(pagina, "pnlConteudo")->isVisible());
    vMensagens.Limpa();
    QTest::mouseClick(Controle<QPushButton>(pagina, "btnBackupManual"), Qt::LeftButton);
    QTest::mouseClick(Controle<QPushButton>(pagina, "btnRestaurar"), Qt::LeftButton);
    EXPECT_EQ(vMensagens.Perguntas, QStringList{});
    EXPECT_EQ(TfrmBackupManual::Instancia(), nullptr);
}

// A physical run tells its level, from the stored execution: in the dashboard's grid, and on the
// last backup's date of the dashboard and of the plan's card, which is the newest run concluded
// and transferred. A logical run shows none.
TEST_F(DashboardTest, APhysicalRunShowsItsLevelOnTheDashboardAndTheCard)
{
    const int fisico = NovoPlano("Estoque", "/dados/estoque.fdb");
    vBanco.Executa(QString("UPDATE BACKUPS SET TIPOCOPIA = 1, NIVEIS = 'semana,dia,execucao' WHERE ID = %1").arg(fisico));
    for (const TExecucaoTeste& execucao :
         {TExecucaoTeste{QDate(2026, 12, 6), seConcluido, stConcluido, false, "", 0},
          TExecucaoTeste{QDate(2026, 12, 7), seConcluido, stConcluido, true, "", 1},
          TExecucaoTeste{QDate(2026, 12, 8), seErro, stNull, false, "Falha no nbackup", 2},
          TExecucaoTeste{QDate(2026, 12, 9), seConcluido, stErro, false, "Falha na transferência", 2}})
        Execucao(fisico, execucao);
    const int logico = NovoPlano("Loja", "/dados/loja.fdb");
    Execucao(logico, {QDate(2026, 12, 6), seConcluido, stConcluido});
    ASSERT_EQ(vBanco.Linhas(QString("SELECT COALESCE(NIVEL, -1) FROM BACKUPS_EXECUCAO WHERE ID_BACKUP IN (%1, %2) "
                                    "ORDER BY ID").arg(fisico).arg(logico)),
              (QStringList{"0", "1", "2", "2", "-1"}));
    const struct {
        int Plano;
        QStringList Status;
        const char* Ultimo;
    } casos[] = {
        {fisico, {"Concluído — nível 2", "Erro — nível 2", "Concluído — nível 1", "Concluído — nível 0"}, "07/12/2026 10:10 (nível 1)"},
        {logico, {"Concluído"}, "06/12/2026 10:10"},
    };
    TfrmDashboard pagina(vDadosZarvCloud);
    pagina.resize(960, 560);
    pagina.show();
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Ultimo);
        pagina.Carrega(caso.Plano);
        EXPECT_EQ(Coluna(*Controle<QTableWidget>(pagina, "grdExecucoes"), 1), caso.Status);
        EXPECT_EQ(Texto(pagina, "lblUltimoBackup"), caso.Ultimo);
        TfrmBackup cartao;
        cartao.ExibeDados(caso.Plano);
        EXPECT_EQ(Texto(cartao, "lblUltimoBackup"), caso.Ultimo);
    }
}

// The consumption panel shows the figures the main window holds; the bar holds a used space
// beyond the contracted one at its end, and an account without a contracted space at zero.
TEST_F(DashboardTest, TheConsumptionPanelShowsTheCloudFiguresHeld)
{
    struct TCaso {
        const char* Plano;
        double Contratado, Utilizado, Disponivel;
        const char* Linha;
        int Maximo, Valor;
    };
    const TCaso casos[] = {
        {"Plano Ouro", 10240, 2500.5, 7739.5, "Tamanho: 10,24 GB / Utilizados: 2,50 GB / Disponíveis: 7,74 GB", 10240, 2501},
        {"Plano Bronze", 500, 750, 0, "Tamanho: 500,00 MB / Utilizados: 750,00 MB / Disponíveis: Nenhum", 500, 500},
        {"Não carregado", 0, 0, 0, "Tamanho: Nenhum / Utilizados: Nenhum / Disponíveis: Nenhum", 100, 0},
    };
    TfrmDashboard pagina(vDadosZarvCloud);
    pagina.Carrega(vPlano.ID);
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Plano);
        vDadosZarvCloud.Plano = caso.Plano;
        vDadosZarvCloud.EspacoPlano = caso.Contratado;
        vDadosZarvCloud.EspacoUtilizado = caso.Utilizado;
        vDadosZarvCloud.EspacoDisponivel = caso.Disponivel;
        pagina.MostraConsumo();
        EXPECT_EQ(Texto(pagina, "lblPlanoZarv"), caso.Plano);
        EXPECT_EQ(Texto(pagina, "lblEspacoZarv"), caso.Linha);
        auto* barra = Controle<QProgressBar>(pagina, "pbConsumo");
        EXPECT_EQ(barra->maximum(), caso.Maximo);
        EXPECT_EQ(barra->value(), caso.Valor);
    }
}

// The buttons follow the logged user's permissions when a plan is shown; each asks again when
// clicked. "Voltar" is always there.
TEST_F(DashboardTest, TheButtonsFollowThePermissions)
{
    struct TCaso {
        std::initializer_list<TPermissoesUsuario> Permissoes;
        bool Manual, Restaurar, Configurar;
    };
    // "Configurar" opens up with either of two permissions, editing or deleting the plan; the
    // other two buttons have one each.
    const TCaso casos[] = {{{}, false, false, false},
                           {{puBACKUPMANUAL}, true, false, false},
                           {{puRESTORE}, false, true, false},
                           {{puEDITAPLANO}, false, false, true},
                           {{puEXCLUIPLANO}, false, false, true}};
    TfrmDashboard pagina(vDadosZarvCloud);
    for (const auto& caso : casos) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(caso.Permissoes.begin(), caso.Permissoes.end())));
        // The login comes before the load, because the buttons are enabled or disabled when the
        // plan is loaded.
        EntraComPermissoes(vBanco.Conexao(), caso.Permissoes);
        pagina.Carrega(vPlano.ID);
        EXPECT_EQ(Controle<QPushButton>(pagina, "btnBackupManual")->isEnabled(), caso.Manual);
        EXPECT_EQ(Controle<QPushButton>(pagina, "btnRestaurar")->isEnabled(), caso.Restaurar);
        EXPECT_EQ(Controle<QPushButton>(pagina, "btnConfigurar")->isEnabled(), caso.Configurar);
        EXPECT_TRUE(Controle<QPushButton>(pagina, "btnVoltar")->isEnabled());
    }

    EntraComPermissoes(vBanco.Conexao(), {puBACKUPMANUAL, puRESTORE, puEDITAPLANO});
    pagina.Carrega(vPlano.ID);
    // Both spies watch to the end of the test, so their counts include the clicks made after the
    // permissions are taken away.
    QSignalSpy edicao(&pagina, &TfrmDashboard::SolicitaEdicao);
    QSignalSpy voltar(&pagina, &TfrmDashboard::SolicitaVoltar);
    QTest::mouseClick(Controle<QPushButton>(pagina, "btnConfigurar"), Qt::LeftButton);
    ASSERT_EQ(edicao.count(), 1);
    EXPECT_EQ(edicao.at(0).at(0).toInt(), vPlano.ID);

    EntraComPermissoes(vBanco.Conexao(), {}); // taken away while the page shows
    vMensagens.Limpa();
    // The page is not loaded again, so the buttons stay enabled and the clicks get through to the
    // second check.
    for (const char* botao : {"btnBackupManual", "btnRestaurar", "btnConfigurar", "btnVoltar"})
        QTest::mouseClick(Controle<QPushButton>(pagina, botao), Qt::LeftButton);
    // Three warnings for four clicks: "Voltar" asks for no permission.
    EXPECT_EQ(vMensagens.Alertas, QStringList(3, "Usuário sem permissão para esta operação."));
    EXPECT_EQ(vMensagens.Perguntas, QStringList{});
    // Still the one request made while the permission was there; the refused click added none.
    EXPECT_EQ(edicao.count(), 1);
    EXPECT_EQ(voltar.count(), 1);
}

// Shown from the main window the dashboard locks the menu and asks for the company's cloud
// figures; the 30 s refresh reloads it with new figures; "Voltar" frees the menu. A plan that
// cannot be read is told in a warning.
TEST_F(DashboardPrincipal, ShownLockedRefreshedEvery30sAndLeftWithVoltar)
{
    TfrmPrincipal janela(&vAmbiente);
    EntraEAguarda(janela);
    janela.ExibeDashboard(vPlano.ID);
    TfrmDashboard& painel = Painel(janela);
    EXPECT_EQ(Pagina(janela), "tabDashboard");
    EXPECT_FALSE(Controle<QWidget>(janela, "frmMenu")->isEnabled());
    EXPECT_EQ(Texto(painel, "lblNomeBackup"), vPlano.Descricao);
    ASSERT_TRUE(Aguarda(janela, "DadosZarvCloud"));
    EXPECT_EQ(Texto(painel, "lblPlanoZarv"), "Plano de teste");
    EXPECT_EQ(Controle<QProgressBar>(painel, "pbConsumo")->maximum(), 10240);
    const int consultas = ConsultasNuvem();

    Execucao(vPlano.ID, {QDate(2026, 12, 10), seErro, stNull});
    EXPECT_EQ(janela.TemporizadorLista().interval(), TfrmPrincipal::cPeriodoListaBackups);
    janela.TemporizadorLista().setInterval(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Texto(painel, "lblRealizados") == "1"; }, 5000));
    janela.TemporizadorLista().setInterval(TfrmPrincipal::cPeriodoListaBackups);
    ASSERT_TRUE(Aguarda(janela, "DadosZarvCloud"));
    EXPECT_GT(ConsultasNuvem(), consultas);
    EXPECT_EQ(Fatias(painel), (QStringList{"Backup(s) com sucesso|ff32cd32|0|-", "Backup(s) com falha(s)|ffff0000|1|-"}));

    QTest::mouseClick(Controle<QPushButton>(painel, "btnVoltar"), Qt::LeftButton);
    EXPECT_EQ(Pagina(janela), "tabPrincipal");
    EXPECT_TRUE(Controle<QWidget>(janela, "frmMenu")->isEnabled());

    // the plan's timetable cannot be read
    vBanco.Executa("ALTER TABLE AGENDAMENTOS ALTER COLUMN HORARIO TO HORARIO_TESTE");
    vMensagens.Limpa();
    janela.ExibeDashboard(vPlano.ID);
    vBanco.Executa("ALTER TABLE AGENDAMENTOS ALTER COLUMN HORARIO_TESTE TO HORARIO");
    ASSERT_EQ(vMensagens.Alertas.size(), 1);
    EXPECT_TRUE(vMensagens.Alertas[0].startsWith("Não foi possível carregar os dados do dashboard. Motivo: \r"))
        << vMensagens.Alertas[0].toStdString();
    EXPECT_FALSE(Controle<QWidget>(painel, "pnlConteudo")->isVisible());
    EXPECT_FALSE(Controle<QWidget>(janela, "frmMenu")->isEnabled());
}

// "Backup Manual" asks inside a box's own event loop, where the 30 s refresh fires and reloads the
// page: the page and its button stay, the reload shows what changed, and the answer starts the
// run of the plan whose button was pressed.
TEST_F(DashboardPrincipal, AReloadWhileTheManualBackupQuestionIsOpenKeepsThePageAndThePlan)
{
    // a plan whose company is gone: its run ends at once
    const int plano = NovoPlano("Nome antigo", "/dados/antigo.fdb", 9999);
    TfrmPrincipal janela(&vAmbiente);
    EntraEAguarda(janela);
    janela.ExibeDashboard(plano);
    TfrmDashboard& painel = Painel(janela);
    // QPointer turns null when its widget is deleted, so these two show at the end whether the
    // reload rebuilt the page or just refilled it.
    QPointer<QPushButton> botao = Controle<QPushButton>(painel, "btnBackupManual");
    QPointer<QTableWidget> grade = Controle<QTableWidget>(painel, "grdExecucoes");

    bool recarregou = false;
    // Runs while a message box is open, before its answer goes back to the page. Other boxes are
    // let through by their text.
    vMensagens.DuranteCaixa = [&](const QString& pTexto) {
        if (pTexto != "Deseja iniciar um backup manual?")
            return;
        // Two changes, a new name and a first execution, make the reload visible; the wait needs
        // both, so a page refreshed halfway doesn't count.
        vBanco.Executa(QString("UPDATE BACKUPS SET DESCRICAO = 'Nome novo' WHERE ID = %1").arg(plano));
        Execucao(plano, {QDate(2026, 12, 10), seErro, stNull});
        janela.TemporizadorLista().setInterval(20);
        recarregou = QTest::qWaitFor(
            [&] { return Texto(painel, "lblNomeBackup") == "Nome novo" && Texto(painel, "lblRealizados") == "1"; }, 5000);
        janela.TemporizadorLista().setInterval(TfrmPrincipal::cPeriodoListaBackups);
    };
    // the manual backup window is left once its run has ended
    QTimer vigia;
    // The click on "Backup Manual" returns only after the question and the manual backup window
    // are done, so the window must be closed from a timer running inside its event loop.
    vigia.setInterval(20);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        auto* manual = TfrmBackupManual::Instancia();
        auto* sair = manual ? manual->findChild<QPushButton*>("btnSair") : nullptr;
        // The window may not exist yet, or its run may still be going; the timer then tries again
        // 20 ms later.
        if (sair && sair->isVisible() && sair->isEnabled()) {
            // Stopped before the click, so no further tick presses the button of a closing window.
            // It also leaves a trace: the timer is inactive at the end only if the window was
            // found.
            vigia.stop();
            QTest::mouseClick(sair, Qt::LeftButton);
        }
    });
    // Must be running before the click below, which blocks.
    vigia.start();
    QTest::mouseClick(botao, Qt::LeftButton);

    EXPECT_TRUE(recarregou);
    EXPECT_EQ(vMensagens.Perguntas, QStringList{"Deseja iniciar um backup manual?"});
    EXPECT_TRUE(botao && grade) << "the page's widgets were kept";
    EXPECT_FALSE(vigia.isActive()) << "the manual backup window was opened";
    // The execution inserted during the question is not manual, so this one is the run started by
    // the answer. It belongs to the plan on the page and not to the fixture's own plan.
    EXPECT_EQ(ManuaisDe(plano), 1);
    EXPECT_EQ(ManuaisDe(vPlano.ID), 0);
    // the window closed: the page shows the run
    EXPECT_EQ(Texto(painel, "lblRealizados"), "2");
}
