/*
 * Tests the activity log at three depths: the controller's query into an in-memory table, the page
 * that shows it, and the main window's menu that opens it. The first fixture seeds five activities
 * of two plans into a test database and fixes the clock at noon of 14/12/2026, so "today" and the
 * expected rows never vary. The query tests compare rows by the names given at insertion, the page
 * tests by the text of the grid's cells. The main-window test has its own fixture, logs in through
 * the form and stamps its activity with the current time.
 */
#include "BancoTeste.h"
#include "JanelaTeste.h"
#include "PlanosTeste.h"
#include "RelogioTeste.h"
#include "TestSupport.h"
#include "UsuarioTeste.h"
#include "store/DAO.Execucao.h"
#include "store/Store.Conexao.h"
#include "ui/Controller.Principal.h"
#include "ui/View.Atividades.h"
#include "ui/View.Principal.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Two plans and their activities: three today (14/12/2026), one at the last second of 10/12 and
// one at the first of 01/12.
class AtividadesTest : public ::testing::Test {
protected:
    // The order matters: the tables must exist before anything is inserted, and the company before
    // the plans that carry its ID. The controller and the page are given no connection, which is
    // why the shared TConexao is pointed at this database first.
    void SetUp() override
    {
        ASSERT_TRUE(vBanco.Estrutura());
        TConexao::get().DefineParametros(vBanco.Caminho(), "", "");
        TSessaoBkp::get().RecarregaDados();
        const TEmpresa empresa = InsereEmpresaLoja(vBanco.Conexao());
        EntraComPermissoes(vBanco.Conexao(), {puLOG});
        vLoja = PlanosTeste::NovoPlano(vBanco.Conexao(), empresa.ID, "Loja - banco principal");
        vFinanceiro = PlanosTeste::NovoPlano(vBanco.Conexao(), empresa.ID, "Financeiro");
        Atividade("hoje 09:00", vLoja, {QDate(2026, 12, 14), QTime(9, 0)}, seBackup, taInicio, "");
        Atividade("hoje 09:05", vLoja, {QDate(2026, 12, 14), QTime(9, 5)}, seConcluido, taConclusao, "Backup concluído");
        Atividade("hoje 08:00", vFinanceiro, {QDate(2026, 12, 14), QTime(8, 0)}, seErro, taErro, "Falha no gbak");
        Atividade("10/12 23:59:59", vLoja, {QDate(2026, 12, 10), QTime(23, 59, 59)}, seBackup, taInicio, "");
        Atividade("01/12 00:00", vFinanceiro, {QDate(2026, 12, 1), QTime(0, 0)}, seTransferencia, taInicio, "");
    }
    // The session is a singleton that outlives the test, so its data is reloaded rather than left
    // as this test set it.
    void TearDown() override { TSessaoBkp::get().RecarregaDados(); }

    // Inserts one activity and files pNome under the Id that Insere leaves in the model, which is
    // why the name is stored after the insertion and not before.
    void Atividade(const QString& pNome, int pPlano, const QDateTime& pData, TStatusExecucao pTipo, TTipoAcao pAcao,
                   const QString& pObservacao)
    {
        TAtividadeModel atividade;
        atividade.Id_Backup = pPlano;
        atividade.Tipo = pTipo;
        atividade.Acao = TextoExibicao(pAcao);
        atividade.Data_Hora = pData;
        atividade.Observacao = pObservacao;
        ASSERT_TRUE(TAtividadeDAO(&vBanco.Conexao()).Insere(atividade));
        vNomes.insert(atividade.Id, pNome);
    }
    // The activities of the table, by name, in its order.
    QStringList Nomes(const TTabelaMemoria& pTabela) const
    {
        // An ID that was not inserted by the fixture gives an empty name, so an unexpected row
        // shows up as a difference in the list instead of being skipped.
        QStringList nomes;
        for (qsizetype linha = 0; linha < pTabela.Linhas.size(); ++linha)
            nomes << vNomes.value(pTabela.Valor(linha, "ID").toInt());
        return nomes;
    }

    // A missing control fails the test with its object name, but the null pointer is still
    // returned and the test goes on to use it; pNome must therefore match the name set in the
    // window.
    template <class T = QWidget>
    static T* Controle(const QWidget& pPai, const char* pNome)
    {
        auto* controle = pPai.findChild<T*>(pNome);
        EXPECT_TRUE(controle) << pNome;
        return controle;
    }
    static QStringList Itens(const QComboBox& pLista)
    {
        QStringList itens;
        for (int i = 0; i < pLista.count(); ++i)
            itens << pLista.itemText(i);
        return itens;
    }
    // Reads the cells in the order shown, so it also reveals the effect of a sort; each cell of
    // the column must have an item, since item() gives null for one that was never set.
    static QStringList Coluna(const QTableWidget& pGrade, int pColuna)
    {
        QStringList textos;
        for (int linha = 0; linha < pGrade.rowCount(); ++linha)
            textos << pGrade.item(linha, pColuna)->text();
        return textos;
    }
    // visualItemRect answers in viewport coordinates, so clicks at this point must be sent to the
    // grid's viewport() and not to the grid.
    static QPoint Celula(const QTableWidget& pGrade, int pLinha, int pColuna)
    {
        return pGrade.visualItemRect(pGrade.item(pLinha, pColuna)).center();
    }

    TBancoTeste vBanco;
    TMensagensGravadas vMensagens;
    // At noon, the day's activities at 08:00, 09:00 and 09:05 are already in the past.
    TRelogioTeste vRelogio{QDateTime(QDate(2026, 12, 14), QTime(12, 0))};
    int vLoja = 0;
    int vFinanceiro = 0;
    // Activity ID to the label used in the expected lists.
    QHash<int, QString> vNomes;
};
} // namespace

// Each filter narrows the log, newest first: a plan, a period whose ends are included, no start
// date (all dates), a start after the end (everything from the start on), a type, an action.
TEST_F(AtividadesTest, TheFiltersPickTheActivitiesNewestFirst)
{
    const QDate hoje(2026, 12, 14);
    // One call of the query and the names it must give, in order. Plan 0, seNull and taNull leave
    // their filter open, and a default QDate() is a null date.
    struct TCaso {
        const char* Nome;
        int Plano;
        QDate Inicio, Fim;
        int Tipo, Acao;
        QStringList Esperadas;
    };
    // The start-after-end case runs from 10/12 to 01/12: the end is ignored, so 10/12 23:59:59 and
    // the three of 14/12 pass, while 01/12 00:00 falls before the start. In the last case the only
    // concluded activity belongs to the other plan, so nothing is left.
    const TCaso casos[] = {
        {"today", 0, hoje, hoje, seNull, taNull, {"hoje 09:05", "hoje 09:00", "hoje 08:00"}},
        {"one plan", vLoja, hoje, hoje, seNull, taNull, {"hoje 09:05", "hoje 09:00"}},
        {"a period's ends", 0, QDate(2026, 12, 1), QDate(2026, 12, 10), seNull, taNull, {"10/12 23:59:59", "01/12 00:00"}},
        {"no start date", 0, QDate(), hoje, seNull, taNull,
         {"hoje 09:05", "hoje 09:00", "hoje 08:00", "10/12 23:59:59", "01/12 00:00"}},
        {"start after end", 0, QDate(2026, 12, 10), QDate(2026, 12, 1), seNull, taNull,
         {"hoje 09:05", "hoje 09:00", "hoje 08:00", "10/12 23:59:59"}},
        {"type", 0, QDate(), hoje, seErro, taNull, {"hoje 08:00"}},
        {"action", 0, QDate(), hoje, seNull, taConclusao, {"hoje 09:05"}},
        {"nothing passes", vFinanceiro, QDate(), hoje, seConcluido, taNull, {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        TTabelaMemoria tabela;
        // The result tells whether any row was found, so the case with no expected names must
        // return false as well as leave the table empty.
        EXPECT_EQ(TPrincipalController::CarregacdsAtividade(tabela, caso.Plano, caso.Inicio, caso.Fim, caso.Tipo, caso.Acao),
                  !caso.Esperadas.isEmpty());
        EXPECT_EQ(Nomes(tabela), caso.Esperadas);
    }

    // what a row holds: the plan's description (as much as the field takes) and the type's text
    TTabelaMemoria tabela;
    ASSERT_TRUE(TPrincipalController::CarregacdsAtividade(tabela, 0, hoje, hoje, seNull, taNull));
    QStringList linhas;
    for (qsizetype linha = 0; linha < tabela.Linhas.size(); ++linha) {
        QStringList campos;
        for (const char* campo : {"ID_BACKUP", "DESCRICAO", "TIPO", "ACAO", "OBSERVACAO", "DATA"})
            campos << tabela.Valor(linha, campo).toString();
        linhas << campos.join("|");
    }
    // The description keeps 20 characters: "Loja - banco principal" has 22 and loses its final
    // "al", while "Financeiro" fits whole.
    EXPECT_EQ(linhas, (QStringList{QString("%1|Loja - banco princip|Concluído|Conclusão|Backup concluído|2026-12-14T09:05:00.000").arg(vLoja),
                                   QString("%1|Loja - banco princip|Realizando Backup|Início||2026-12-14T09:00:00.000").arg(vLoja),
                                   QString("%1|Financeiro|Erro|Erro|Falha no gbak|2026-12-14T08:00:00.000").arg(vFinanceiro)}));

    // An unknown filter value is answered with an error naming it, not with an empty list. The
    // page's type list has nine entries, indices 0 to 8, so 9 is the first value past it.
    EXPECT_EQ(MensagemDe([&] { TPrincipalController::CarregacdsAtividade(tabela, 0, hoje, hoje, 9, taNull); }),
              "Tipo de atividade inválido: 9.");
    EXPECT_EQ(MensagemDe([&] { TPrincipalController::CarregacdsAtividade(tabela, 0, hoje, hoje, seNull, -1); }),
              "Ação de atividade inválida: -1.");
}

// The first opening lists today's activities of every plan, type and action, newest first, with
// the lists filled; a title sorts by its column, a double click shows a row's observation, and
// an emptied start date lists every date.
TEST_F(AtividadesTest, TheFirstOpeningListsTodaysActivitiesAndTheGridSortsAndShowsObservations)
{
    TfrmAtividades pagina;
    pagina.resize(960, 560);
    pagina.show();
    pagina.Abre();
    auto* inicio = Controle<QDateEdit>(pagina, "edtDataIni");
    auto* fim = Controle<QDateEdit>(pagina, "edtDataFim");
    auto* tipo = Controle<QComboBox>(pagina, "cmbTipo");
    auto* acao = Controle<QComboBox>(pagina, "cmbAcao");
    auto* backup = Controle<QComboBox>(pagina, "cmbBackup");
    auto* grade = Controle<QTableWidget>(pagina, "grdAtividades");
    // Both dates come from the fixed clock, which is what limits the first listing to the three
    // activities of 14/12.
    EXPECT_EQ(inicio->date(), QDate(2026, 12, 14));
    EXPECT_EQ(fim->date(), QDate(2026, 12, 14));
    EXPECT_EQ(Itens(*tipo), (QStringList{"", "Na Fila", "Realizando Backup", "Compactando", "Criptografando",
                                         "Em Transferência", "Erro", "Concluído", "Fila de Transferência"}));
    // The blank entry means no filter, but its place differs: first in the types (index 0), last
    // in the actions (index 4).
    EXPECT_EQ(tipo->currentIndex(), 0);
    EXPECT_EQ(Itens(*acao), (QStringList{"Início", "Conclusão", "Erro", "Ciência", ""}));
    EXPECT_EQ(acao->currentIndex(), 4);
    // The list shows the plan's whole name, unlike the grid, whose first column holds the
    // description cut to 20 characters.
    EXPECT_EQ(Itens(*backup), (QStringList{"Todos", "Loja - banco principal", "Financeiro"}));
    EXPECT_EQ(pagina.focusWidget(), tipo);
    QStringList titulos;
    for (int coluna = 0; coluna < grade->columnCount(); ++coluna)
        titulos << grade->horizontalHeaderItem(coluna)->text();
    EXPECT_EQ(titulos, (QStringList{"Backup", "Data", "Tipo", "Ação", "Observação"}));
    EXPECT_EQ(Coluna(*grade, 1), (QStringList{"14/12/2026 09:05:00", "14/12/2026 09:00:00", "14/12/2026 08:00:00"}));
    // "Observação" takes the rest of the grid, nothing hidden sideways
    const int largura = grade->horizontalHeader()->length();
    EXPECT_LE(largura, grade->viewport()->width());
    EXPECT_GE(largura, grade->viewport()->width() - 30);

    auto* titulo = grade->horizontalHeader();
    // The header receives the mouse through its own viewport; the point lies 5 pixels inside the
    // section, at half its height, wherever the column currently starts.
    const auto ordena = [&](int pColuna) {
        QTest::mouseClick(titulo->viewport(), Qt::LeftButton, {},
                          QPoint(titulo->sectionViewportPosition(pColuna) + 5, titulo->height() / 2));
    };
    ordena(0);
    EXPECT_EQ(Coluna(*grade, 0), (QStringList{"Financeiro", "Loja - banco princip", "Loja - banco princip"}));
    // After a sort the first row is the current one, whichever row was current before.
    EXPECT_EQ(grade->currentRow(), 0);
    // The first click on a title sorts upwards, so the dates now run oldest first, the reverse of
    // the order in which they were loaded.
    ordena(1);
    EXPECT_EQ(Coluna(*grade, 1), (QStringList{"14/12/2026 08:00:00", "14/12/2026 09:00:00", "14/12/2026 09:05:00"}));
    EXPECT_EQ(grade->currentRow(), 0);

    // The rows are still sorted by date: row 0 is the 08:00 error with its text, row 1 the 09:00
    // start with none. One message in total also proves that the single clicks open no box.
    for (const int linha : {0, 1}) { // the second has no observation: no box
        QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, Celula(*grade, linha, 1));
        QTest::mouseDClick(grade->viewport(), Qt::LeftButton, {}, Celula(*grade, linha, 1));
    }
    EXPECT_EQ(vMensagens.Informacoes, QStringList{"Falha no gbak"});

    // Delete empties the start date: every date, newest first again
    inicio->setFocus();
    QTest::keyClick(inicio, Qt::Key_Delete);
    EXPECT_EQ(inicio->text().trimmed(), "");
    // The refresh reloads the grid in the query's own order, so the sort chosen by the title does
    // not survive it.
    QTest::mouseClick(Controle<QPushButton>(pagina, "btnAtualizar"), Qt::LeftButton);
    EXPECT_EQ(Coluna(*grade, 1), (QStringList{"14/12/2026 09:05:00", "14/12/2026 09:00:00", "14/12/2026 08:00:00",
                                              "10/12/2026 23:59:59", "01/12/2026 00:00:00"}));

    // opened again: the lists start over, the period and the plan chosen stay
    backup->setCurrentIndex(2);
    // Index 2 is "Financeiro" and seErro doubles as the index of "Erro". Had the type survived the
    // reopening, only the 08:00 error would be listed; the start of 01/12 in the result shows that
    // it was reset.
    tipo->setCurrentIndex(seErro);
    pagina.Abre();
    EXPECT_EQ(inicio->text().trimmed(), "");
    EXPECT_EQ(backup->currentText(), "Financeiro");
    EXPECT_EQ(tipo->currentIndex(), 0);
    EXPECT_EQ(Coluna(*grade, 1), (QStringList{"14/12/2026 08:00:00", "01/12/2026 00:00:00"}));
}

// A refresh that fails tells why and gives the button back.
TEST_F(AtividadesTest, AtualizarComesBackAfterAFailure)
{
    TfrmAtividades pagina;
    pagina.show();
    pagina.Abre();
    auto* atualizar = Controle<QPushButton>(pagina, "btnAtualizar");
    auto* grade = Controle<QTableWidget>(pagina, "grdAtividades");
    ASSERT_EQ(grade->rowCount(), 3);

    // Renaming the column breaks the query while the rows stay in place, so renaming it back is
    // enough for the next refresh to succeed.
    vBanco.Executa("ALTER TABLE ATIVIDADES ALTER COLUMN DATA_HORA TO DATA_HORA_TESTE");
    QTest::mouseClick(atualizar, Qt::LeftButton);
    // Fatal on purpose: the next line reads Alertas[0].
    ASSERT_EQ(vMensagens.Alertas.size(), 1);
    EXPECT_TRUE(vMensagens.Alertas[0].startsWith("Não foi possível carregar as atividades. Motivo: \r"))
        << vMensagens.Alertas[0].toStdString();
    EXPECT_TRUE(atualizar->isEnabled());
    EXPECT_EQ(atualizar->text(), "&Atualizar");
    // The old rows are not kept after a failure, so the grid cannot pass for an up-to-date list.
    EXPECT_EQ(grade->rowCount(), 0);

    vBanco.Executa("ALTER TABLE ATIVIDADES ALTER COLUMN DATA_HORA_TESTE TO DATA_HORA");
    QTest::mouseClick(atualizar, Qt::LeftButton);
    EXPECT_EQ(grade->rowCount(), 3);
    // Still the one alert of the failure: the successful refresh adds none.
    EXPECT_EQ(vMensagens.Alertas.size(), 1);
}

namespace {
class AtividadesPrincipal : public TJanelaTeste {};
} // namespace

// "Log" opens the log with the menu free; the plan list is a click away.
TEST_F(AtividadesPrincipal, TheLogMenuOpensTheLogAndLeavesTheMenuFree)
{
    CriaUsuario("MARIA", "SEGREDO1");
    TfrmPrincipal janela(&vAmbiente);
    janela.show();
    // Records each finished job by name from here on. The record is never cleared, so aguarda also
    // finds a job that ended before it was called, and waiting twice for the same name would
    // return at once.
    QSignalSpy trabalhos(&janela, &TfrmPrincipal::TrabalhoConcluido);
    const auto aguarda = [&](const QString& pTrabalho) {
        return QTest::qWaitFor(
            [&] {
                return std::any_of(trabalhos.cbegin(), trabalhos.cend(),
                                   [&](const QList<QVariant>& pSinal) { return pSinal.value(0).toString() == pTrabalho; });
            },
            20000);
    };
    ASSERT_TRUE(aguarda("StatusServico"));
    janela.findChild<QLineEdit*>("edtLoginUsuario")->setText("MARIA");
    janela.findChild<QLineEdit*>("edtLoginSenha")->setText("SEGREDO1");
    // F4 in the password field submits the login; the "VerificacaoEmail" job that follows is the
    // sign that the test may go on.
    QTest::keyClick(janela.findChild<QLineEdit*>("edtLoginSenha"), Qt::Key_F4);
    ASSERT_TRUE(aguarda("VerificacaoEmail"));

    TAtividadeModel atividade;
    atividade.Id_Backup = vPlano.ID;
    atividade.Tipo = seBackup;
    atividade.Acao = TextoExibicao(taInicio);
    // The log opens on the current day, so the activity needs today's date to be the one row
    // expected below.
    atividade.Data_Hora = QDateTime::currentDateTime();
    ASSERT_TRUE(TAtividadeDAO(&vBanco.Conexao()).Insere(atividade));

    auto* paginas = janela.findChild<QStackedWidget*>("tabControl");
    QTest::mouseClick(janela.findChild<QPushButton*>("btnLog"), Qt::LeftButton);
    EXPECT_EQ(paginas->currentWidget()->objectName(), "tabAtividades");
    EXPECT_TRUE(janela.findChild<QWidget*>("frmMenu")->isEnabled());
    EXPECT_EQ(janela.findChild<QTableWidget*>("grdAtividades")->rowCount(), 1);
    QTest::mouseClick(janela.findChild<QPushButton*>("btnBackups"), Qt::LeftButton);
    EXPECT_EQ(paginas->currentWidget()->objectName(), "tabPrincipal");
}
