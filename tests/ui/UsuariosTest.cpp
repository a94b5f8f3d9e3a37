/*
 * Drives the user registration page and its search window with simulated mouse and keyboard input,
 * then checks the controls, the messages and the database rows. The fixture prepares a database,
 * signs ADMIN in and shows the page, in that order, because the page works on the fixture's
 * connection. Tests act through helpers that find controls by object name. The search window is
 * modal, so AoPesquisar has to be armed before the click that opens it. The last test does without
 * the fixture and checks the search window alone.
 */
#include "BancoTeste.h"
#include "TestSupport.h"
#include "runtime/Util.SenhaUsuario.h"
#include "store/BO.Usuario.h"
#include "store/Util.SessaoBkp.h"
#include "ui/View.PesquisaUsuarios.h"
#include "ui/View.Usuarios.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// A double click as the platform delivers it: press, release, double click, release.
void DuploClique(QTableWidget* pGrade, int pLinha, int pColuna)
{
    // The point is in viewport coordinates, so the events below go to the viewport and not to the
    // grid itself. The cell must hold an item, since its rectangle is taken from it.
    const QPoint ponto = pGrade->visualItemRect(pGrade->item(pLinha, pColuna)).center();
    QTest::mouseClick(pGrade->viewport(), Qt::LeftButton, {}, ponto);
    QTest::mouseDClick(pGrade->viewport(), Qt::LeftButton, {}, ponto);
    QTest::mouseRelease(pGrade->viewport(), Qt::LeftButton, {}, ponto);
}

class UsuariosTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp, and googletest then skips the test body, so no test
        // runs on a half-built page.
        ASSERT_TRUE(vBanco.Estrutura());
        Loga("ADMIN");
        vPagina = std::make_unique<TfrmUsuarios>(&vBanco.Conexao());
        vPagina->resize(760, 520);
        vPagina->show();
        // The helpers click at positions taken from the layout, so the window has to be on screen
        // before a test starts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(vPagina.get()));
        vPagina->Abre();
    }

    void Loga(const QString& pNome)
    {
        // The result of the lookup is dereferenced at once, so pNome must already be stored. A
        // test may call this again to change the session's user while the page stays open.
        TSessaoBkp::get().setUsuario(*TUsuarioBO(&vBanco.Conexao()).RetornaUsuario(pNome), vBanco.Conexao());
    }
    // Stores a user through the business object instead of the page, to give a test its starting
    // data. The password is hashed as given, without the upper case the page applies, so callers
    // pass it in capitals.
    TUsuario Grava(const QString& pNome, const QString& pSenha, std::initializer_list<TPermissoesUsuario> pPermissoes)
    {
        TUsuarioBO bo(&vBanco.Conexao());
        TTabelaMemoria cds;
        // User 0 stands for one not stored yet. The call has to come first, because the loop below
        // only changes rows that already exist.
        bo.PreencheCDSPermissoes(cds, 0);
        // The permission's enum value is used as the row index, so the enum and the rows must keep
        // the same order. puLOG is row 6, which Marcas shows as "000000100".
        for (const auto permissao : pPermissoes)
            cds.Linhas[permissao][cds.Coluna("PERMISSAO")] = 1;
        TUsuario usuario{0, pNome, TSenhaUsuario::Gera(pSenha), true};
        bo.GravaUsuario(usuario, cds);
        return usuario;
    }

    template <class T>
    T* Controle(const char* pNome)
    {
        auto controle = vPagina->findChild<T*>(pNome);
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. A missing control
        // is reported by its name and null is returned.
        EXPECT_TRUE(controle) << pNome;
        return controle;
    }
    QTableWidget* Grade() { return Controle<QTableWidget>("grdPermissoes"); }
    void Clica(const char* pBotao) { QTest::mouseClick(Controle<QPushButton>(pBotao), Qt::LeftButton); }
    // On the box itself, not on the stretched space beside its text.
    void ClicaCaixa(const char* pCaixa)
    {
        auto caixa = Controle<QCheckBox>(pCaixa);
        QTest::mouseClick(caixa, Qt::LeftButton, {}, QPoint(8, caixa->height() / 2));
    }
    // The leading :: is needed because this member hides the free function of the same name.
    // Column 1 is clicked while the tick is shown in column 0, so a double click beside the tick
    // counts too.
    void DuploClique(int pLinha) { ::DuploClique(Grade(), pLinha, 1); }
    // The ticks of the grid, one character per row: "1" ticked, "0" not.
    QString Marcas()
    {
        QString marcas;
        // A row counts as ticked when its column 0 has any text, whatever the mark is.
        for (int linha = 0; linha < Grade()->rowCount(); ++linha)
            marcas += Grade()->item(linha, 0)->text().isEmpty() ? '0' : '1';
        return marcas;
    }
    // Fills a new user's fields as the operator types them.
    void Preenche(const QString& pNome, const QString& pSenha, std::initializer_list<int> pLinhas)
    {
        QTest::keyClicks(Controle<QLineEdit>("edtUsuario"), pNome);
        QTest::keyClicks(Controle<QLineEdit>("edtSenha"), pSenha);
        // A double click toggles the row, so a row given here must start without a tick to end up
        // ticked.
        for (const int linha : pLinhas)
            DuploClique(linha);
    }

    // When the user search opens, records its rows and runs pAcao on it.
    void AoPesquisar(std::function<void(TfrmPesquisaUsuarios&)> pAcao)
    {
        // Drops the slot of an earlier call; otherwise its pAcao would run as well when the next
        // search opens.
        QObject::disconnect(&vEspera, &QTimer::timeout, nullptr, nullptr);
        QObject::connect(&vEspera, &QTimer::timeout, [this, pAcao] {
            // The click that opens the search returns only after the window closes, so the timer
            // has to act from inside the window's own event loop. A tick that comes before the
            // window is up finds no match and the next one, 10 ms later, tries again.
            if (auto janela = qobject_cast<TfrmPesquisaUsuarios*>(QApplication::activeModalWidget())) {
                // Stopped before pAcao runs, so a further tick cannot start the action a second
                // time on the same window.
                vEspera.stop();
                auto grade = janela->findChild<QTableWidget*>("grdUsuarios");
                // Names are added to vListados and not replaced, so after two searches it holds
                // the rows of both.
                for (int linha = 0; linha < grade->rowCount(); ++linha)
                    vListados << grade->item(linha, 0)->text();
                pAcao(*janela);
            }
        });
        vEspera.start(10);
    }
    // Static, so that the lambdas of the tests can call it without capturing the fixture.
    static void Escolhe(TfrmPesquisaUsuarios& pJanela, const QString& pNome)
    {
        auto grade = pJanela.findChild<QTableWidget*>("grdUsuarios");
        // The name must be in the list: with no match, value(0) is a null item and there is no row
        // to read.
        grade->setCurrentCell(grade->findItems(pNome, Qt::MatchExactly).value(0)->row(), 0);
        QTest::mouseClick(pJanela.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    }

    // Declared before the page so that it is destroyed after it, as the page holds a pointer to
    // this connection.
    TBancoTeste vBanco;
    // Keeps the page's warnings in Alertas and its notices in Informacoes. They pile up until
    // Limpa, so a test that expects exactly one message clears the earlier ones first.
    TMensagensGravadas vMensagens;
    std::unique_ptr<TfrmUsuarios> vPagina;
    QTimer vEspera;
    QStringList vListados;
};
} // namespace

TEST_F(UsuariosTest, EachModeEnablesItsControls)
{
    Grava("CARLOS", "C", {puLOG});
    // The order gives the positions in the strings below: "000001100" means that only btnNovo and
    // btnPesquisar are enabled, and "011110011" that the name field and those two buttons are
    // disabled.
    const char* controles[] = {"edtUsuario", "edtSenha", "grdPermissoes", "chkAtivo", "chkMarcarTodos",
                               "btnNovo", "btnPesquisar", "btnSalvar", "btnCancelar"};
    const auto estados = [&] {
        QString estado;
        for (const char* nome : controles)
            estado += Controle<QWidget>(nome)->isEnabled() ? '1' : '0';
        return estado;
    };

    EXPECT_EQ(vPagina->Modo(), "");
    EXPECT_EQ(estados(), "000001100");
    // The page's own focusWidget is asked, which remembers the focused child even when the window
    // is not the active one.
    EXPECT_EQ(vPagina->focusWidget(), Controle<QWidget>("btnNovo"));
    EXPECT_FALSE(vPagina->EmEdicao());

    Clica("btnNovo");
    EXPECT_EQ(vPagina->Modo(), "I");
    EXPECT_EQ(estados(), "111110011");
    EXPECT_EQ(vPagina->focusWidget(), Controle<QWidget>("edtUsuario"));
    EXPECT_TRUE(Controle<QCheckBox>("chkAtivo")->isChecked());
    EXPECT_EQ(Marcas(), "000000000");
    EXPECT_TRUE(vPagina->EmEdicao());

    Clica("btnCancelar");
    EXPECT_EQ(estados(), "000001100");

    AoPesquisar([](TfrmPesquisaUsuarios& pJanela) { Escolhe(pJanela, "CARLOS"); });
    Clica("btnPesquisar");
    EXPECT_EQ(vPagina->Modo(), "A");
    EXPECT_EQ(estados(), "011110011");
    EXPECT_EQ(vPagina->focusWidget(), Controle<QWidget>("edtSenha"));
    EXPECT_EQ(Controle<QLineEdit>("edtUsuario")->text(), "CARLOS");
    EXPECT_EQ(Controle<QLineEdit>("edtSenha")->text(), ""); // the stored password is never shown
    // CARLOS was stored with puLOG alone, so only row 6 is ticked.
    EXPECT_EQ(Marcas(), "000000100");
    EXPECT_EQ(vListados, QStringList{"CARLOS"}); // ADMIN is never listed

    // opening the page again browses
    vPagina->Abre();
    EXPECT_EQ(estados(), "000001100");
    EXPECT_EQ(Controle<QLineEdit>("edtUsuario")->text(), "");
}

TEST_F(UsuariosTest, ANewUserIsStoredHashedWithHisPermissions)
{
    Clica("btnNovo");
    Preenche("ana", "segredo", {puLOG, puRESTORE});
    EXPECT_EQ(Controle<QLineEdit>("edtUsuario")->text(), "ANA"); // typed in upper case
    EXPECT_EQ(Controle<QLineEdit>("edtSenha")->echoMode(), QLineEdit::Password);
    Clica("btnSalvar");

    EXPECT_EQ(vMensagens.Informacoes, QStringList{"Usuário gravado com sucesso!"});
    EXPECT_EQ(vPagina->Modo(), "");
    const QString senha = vBanco.Valor("SELECT SENHA FROM USUARIOS WHERE NOME = 'ANA'").toString();
    EXPECT_TRUE(senha.startsWith("pbkdf2-sha256$"));
    // Typed as "segredo" and checked as "SEGREDO": the password is put in upper case before it is
    // hashed, just like the name.
    EXPECT_TRUE(TSenhaUsuario::Confere("SEGREDO", senha));
    // Linhas gives one text per row with the columns joined by "|". ORDER BY 1 fixes the order
    // that the comparison relies on.
    EXPECT_EQ(vBanco.Linhas("SELECT P.FUNCIONALIDADE, P.PERMISSAO FROM USUARIOS_PERMISSOES P JOIN USUARIOS U ON "
                            "U.ID = P.ID_USUARIO WHERE U.NOME = 'ANA' AND P.PERMISSAO = 1 ORDER BY 1"),
              (QStringList{"ACESSO_LOG|1", "REALIZAR_RESTORE|1"}));
    // Nine rows for two ticks: a permission that was not given is stored too, with a value other
    // than 1.
    EXPECT_EQ(vBanco.Valor("SELECT COUNT(*) FROM USUARIOS_PERMISSOES P JOIN USUARIOS U ON U.ID = P.ID_USUARIO "
                           "WHERE U.NOME = 'ANA'").toInt(), 9);
}

TEST_F(UsuariosTest, ANewUserIsRefusedWithAWarningAndTheFocusOnTheField)
{
    Grava("ANA", "A", {puLOG});
    // Each case breaks a single rule and fills the rest properly, so the warning can come from
    // that rule only. Marca tells whether one permission gets ticked.
    const struct {
        const char* Nome;
        const char* Senha;
        bool Marca;
        const char* Aviso;
        const char* Foco;
    } casos[] = {
        {"", "X", true, "Usuário não pode ficar em branco.", "edtUsuario"},
        {"ANA", "X", true, "Usuário informado já existe.", "edtUsuario"},
        {"BETO", "", true, "Senha do usuário não pode ficar em branco.", "edtSenha"},
        {"BETO", "velmor", true, "A senha informada é uma senha de fábrica do sistema e não pode ser utilizada.", "edtSenha"},
        {"BETO", "X", false, "Selecione ao menos uma permissão para o usuário.", "grdPermissoes"},
    };
    for (const auto& caso : casos) {
        vMensagens.Limpa();
        Clica("btnNovo");
        Preenche(caso.Nome, caso.Senha, {});
        if (caso.Marca)
            DuploClique(0);
        Clica("btnSalvar");
        EXPECT_EQ(vMensagens.Alertas, QStringList{QString::fromUtf8(caso.Aviso)}) << caso.Aviso;
        EXPECT_EQ(vPagina->focusWidget(), Controle<QWidget>(caso.Foco)) << caso.Aviso;
        EXPECT_EQ(vPagina->Modo(), "I") << caso.Aviso;
        // Cancelling returns the page to browsing, where btnNovo is enabled again for the next
        // case.
        Clica("btnCancelar");
    }
    // ADMIN, who comes with the structure, and ANA: none of the refused users was stored.
    EXPECT_EQ(vBanco.Valor("SELECT COUNT(*) FROM USUARIOS").toInt(), 2);

    // the name is checked as soon as its field is left with Enter
    vMensagens.Limpa();
    Clica("btnNovo");
    // Typed with spaces around it and in lower case, yet it has to match the stored ANA.
    QTest::keyClicks(Controle<QLineEdit>("edtUsuario"), " ana ");
    QTest::keyClick(Controle<QLineEdit>("edtUsuario"), Qt::Key_Return);
    EXPECT_EQ(vMensagens.Alertas, QStringList{"Usuário informado já existe."});
    EXPECT_EQ(Controle<QLineEdit>("edtUsuario")->text(), "");
}

TEST_F(UsuariosTest, TickingTheLastPermissionChecksMarcarTodos)
{
    Clica("btnNovo");
    auto todos = Controle<QCheckBox>("chkMarcarTodos");
    ClicaCaixa("chkMarcarTodos");
    EXPECT_EQ(Marcas(), "111111111");
    DuploClique(3);
    EXPECT_FALSE(todos->isChecked()); // unchecked by the program: the other rows stay ticked
    EXPECT_EQ(Marcas(), "111011111");
    DuploClique(3);
    EXPECT_TRUE(todos->isChecked());
    EXPECT_EQ(Marcas(), "111111111");
    // The double click also makes its row the current one, and it stays so after the toggle.
    EXPECT_EQ(Grade()->currentRow(), 3);
    ClicaCaixa("chkMarcarTodos");
    EXPECT_EQ(Marcas(), "000000000");
    EXPECT_TRUE(todos->isEnabled());

    // the keyboard does the same: Space on the current row
    Grade()->setCurrentCell(5, 0);
    QTest::keyClick(Grade(), Qt::Key_Space);
    EXPECT_EQ(Marcas(), "000001000");
    // Down moves from row 5 to row 6, so the second Space adds a tick beside the first:
    // "000001000" becomes "000001100".
    QTest::keyClick(Grade(), Qt::Key_Down);
    QTest::keyClick(Grade(), Qt::Key_Space);
    EXPECT_EQ(Marcas(), "000001100");
}

TEST_F(UsuariosTest, EditingKeepsThePasswordWhenItsFieldIsLeftEmpty)
{
    Grava("CARLOS", "ANTIGA", {puLOG});
    // Kept as stored, so the comparison after saving shows that the hash itself was left alone and
    // not merely that the password still fits.
    const QString antes = vBanco.Valor("SELECT SENHA FROM USUARIOS WHERE NOME = 'CARLOS'").toString();

    AoPesquisar([](TfrmPesquisaUsuarios& pJanela) { Escolhe(pJanela, "CARLOS"); });
    Clica("btnPesquisar");
    ASSERT_EQ(vPagina->Modo(), "A");
    // The box starts checked, since Grava stores active users; this click makes CARLOS inactive,
    // hence the "|0" below.
    ClicaCaixa("chkAtivo");
    DuploClique(puBACKUPMANUAL);
    Clica("btnSalvar");
    EXPECT_EQ(vMensagens.Informacoes, QStringList{"Usuário gravado com sucesso!"});
    EXPECT_EQ(vBanco.Linhas("SELECT SENHA, ATIVO FROM USUARIOS WHERE NOME = 'CARLOS'"), QStringList{antes + "|0"});
    // The sum counts the granted permissions: puLOG from the start plus puBACKUPMANUAL ticked
    // here.
    EXPECT_EQ(vBanco.Valor("SELECT SUM(PERMISSAO) FROM USUARIOS_PERMISSOES P JOIN USUARIOS U ON U.ID = P.ID_USUARIO "
                           "WHERE U.NOME = 'CARLOS'").toInt(), 2);

    // a factory password is no password of one's own: refused, the stored one stays
    AoPesquisar([](TfrmPesquisaUsuarios& pJanela) { Escolhe(pJanela, "CARLOS"); });
    // Saving left the page browsing, so the user has to be chosen again. He is inactive by now and
    // the search still lists him.
    Clica("btnPesquisar");
    vMensagens.Limpa();
    QTest::keyClicks(Controle<QLineEdit>("edtSenha"), "salvex");
    Clica("btnSalvar");
    EXPECT_EQ(vMensagens.Alertas, QStringList{"A senha informada é uma senha de fábrica do sistema e não pode ser utilizada."});
    EXPECT_EQ(vPagina->focusWidget(), Controle<QWidget>("edtSenha"));
    EXPECT_EQ(vPagina->Modo(), "A");
    EXPECT_EQ(vBanco.Valor("SELECT SENHA FROM USUARIOS WHERE NOME = 'CARLOS'").toString(), antes);

    // Emptied first, so that the new password is not typed after the refused one.
    Controle<QLineEdit>("edtSenha")->clear();
    QTest::keyClicks(Controle<QLineEdit>("edtSenha"), "nova");
    Clica("btnSalvar");
    const QString depois = vBanco.Valor("SELECT SENHA FROM USUARIOS WHERE NOME = 'CARLOS'").toString();
    EXPECT_TRUE(TSenhaUsuario::Confere("NOVA", depois));
    EXPECT_FALSE(TSenhaUsuario::Confere("ANTIGA", depois));
}

TEST_F(UsuariosTest, EveryActionRefusesAUserWithoutThePermission)
{
    Grava("SEMCADASTRO", "X", {puLOG, puRESTORE});
    // Signed in after the page was opened by ADMIN, so btnNovo and btnPesquisar are still enabled
    // and the refusal has to come from the action itself.
    Loga("SEMCADASTRO");
    bool abriu = false;
    // A safeguard: if the search did open, it is closed at once so the click can return, and abriu
    // makes the test fail.
    AoPesquisar([&](TfrmPesquisaUsuarios& pJanela) {
        abriu = true;
        pJanela.reject();
    });
    // Salvar is called directly because its button is disabled while the page is browsing.
    const std::pair<const char*, std::function<void()>> acoes[] = {
        {"Novo", [&] { Clica("btnNovo"); }},
        {"Pesquisar", [&] { Clica("btnPesquisar"); }},
        {"Salvar", [&] { vPagina->Salvar(); }},
    };
    for (const auto& [nome, acao] : acoes) {
        vMensagens.Limpa();
        acao();
        EXPECT_EQ(vMensagens.Alertas, QStringList{"Usuário sem permissão para esta operação."}) << nome;
        EXPECT_EQ(vPagina->Modo(), "") << nome;
    }
    EXPECT_FALSE(abriu);
    EXPECT_EQ(vBanco.Valor("SELECT COUNT(*) FROM USUARIOS").toInt(), 2);
}

TEST(PesquisaUsuarios, ListsEveryUserButTheAdministratorAndGivesTheChosenOne)
{
    TBancoTeste banco;
    ASSERT_TRUE(banco.Estrutura());
    TfrmPesquisaUsuarios vazia(&banco.Conexao());
    vazia.show();
    // ADMIN is stored at this point, yet the list is empty, so OK has no row to accept and the
    // window stays open.
    QTest::mouseClick(vazia.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    EXPECT_TRUE(vazia.isVisible()); // nothing to choose
    EXPECT_EQ(vazia.UsuarioSelecionado(), 0);

    banco.Executa("INSERT INTO USUARIOS (NOME, SENHA) VALUES ('ANA', 'x')");
    banco.Executa("INSERT INTO USUARIOS (NOME, SENHA) VALUES ('BETO', 'x')");
    TfrmPesquisaUsuarios janela(&banco.Conexao());
    EXPECT_EQ(janela.windowTitle(), "Pesquisa de usuários");
    EXPECT_EQ(janela.size(), QSize(469, 292));
    janela.show();
    auto grade = janela.findChild<QTableWidget*>("grdUsuarios");
    ASSERT_EQ(grade->rowCount(), 2);
    EXPECT_EQ(grade->item(0, 0)->text(), "ANA");
    EXPECT_EQ(grade->item(1, 0)->text(), "BETO");
    EXPECT_EQ(grade->currentRow(), 0);
    EXPECT_EQ(grade->horizontalHeaderItem(0)->text(), "Usuário");
    EXPECT_EQ(grade->columnWidth(0), 300);

    DuploClique(grade, 1, 0);
    EXPECT_EQ(janela.result(), QDialog::Accepted);
    // The stored ID and not the row number: ADMIN took 1, ANA 2 and BETO 3, while BETO is on row
    // 1.
    EXPECT_EQ(janela.UsuarioSelecionado(), 3);

    TfrmPesquisaUsuarios cancelada(&banco.Conexao());
    cancelada.show();
    QTest::mouseClick(cancelada.findChild<QPushButton*>("btnCancelar"), Qt::LeftButton);
    EXPECT_EQ(cancelada.result(), QDialog::Rejected);
    // Nothing counts as chosen unless the window is accepted; 0 tells the caller so.
    EXPECT_EQ(cancelada.UsuarioSelecionado(), 0);
}
