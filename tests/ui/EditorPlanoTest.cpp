/*
 * Drives the plan editor window by its widgets' object names, as an operator would, and checks
 * what follows in the recorded message boxes, in the program's database and in the cloud
 * simulator. Most tests open a plan with Preenche or EditarBackup, change widgets, press a button
 * or call Salva, then compare the grids with rows read back by SQL. A plan has to be opened before
 * its schedule or levels are set, because opening one replaces what the editor shows. The
 * connection test and the cloud update run outside the click, so the tests wait in an event loop
 * for the page to be enabled again or for a signal. Recorded messages pile up through a test, so a
 * step that counts them exactly either clears them first or allows for the earlier ones.
 */
#include "NuvemTeste.h"
#include "PlanosTeste.h"
#include "TestSupport.h"
#include "UsuarioTeste.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Log.h"
#include "ui/View.EditorPlano.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest/QTest>
#include <functional>

namespace {
// The two passwords differ, so a save that swapped their columns would be noticed. The log is
// later searched for both, so they should stay texts that no ordinary log line would contain.
const QString cSenhaBanco = QStringLiteral("Banco#Sigilo1");
const QString cSenhaCofre = QStringLiteral("Cofre#Sigilo2");
// The reason after "Motivo: " is left out, so tests compare with startsWith. The path is part of
// the text: a case expecting this warning must give the editor exactly /nao/existe.fdb.
const QString cSemConexao = QStringLiteral("Não foi possível se conectar ao banco de dados: /nao/existe.fdb.\rMotivo: ");

// The editor on a program database whose company has an account in the cloud simulator; the
// sample plan's source exists (the plan itself is inactive), no holiday is stored and the logged
// user may do anything with plans.
class EditorPlanoTest : public TNuvemTeste {
public:
    // The base fixture goes first because vPlano, vBanco and vEmpresa come from it. The editor is
    // created last, when the source file, the empty holiday table and the logged user are already
    // in place.
    void SetUp() override
    {
        TNuvemTeste::SetUp();
        TBancoTeste::CriaBanco(vPlano.Origem);
        // Several tests compare the whole holiday grid or table, so a row left from the base data
        // would make them fail.
        vBanco.Executa("DELETE FROM FERIADOS");
        EntraComPermissoes(vBanco.Conexao(), {puNOVOPLANO, puEDITAPLANO, puEXCLUIPLANO});
        vEditor = std::make_unique<TfrmEditorPlano>();
        vEditor->resize(1000, 560);
        vEditor->show();
    }
    void TearDown() override
    {
        // Reverse of SetUp: the editor goes while the database and the simulator it works with are
        // still there.
        vEditor.reset();
        TNuvemTeste::TearDown();
    }

    // The helpers are public: the tables of cases drive the editor through them.
    using TNuvemTeste::vBanco;

    // Looks a widget up by object name and type together, so a wrong type fails like a wrong name.
    // The failure prints the name, but the null pointer is still returned, so callers must pass a
    // name that exists in the editor.
    template <class T = QWidget>
    T* Controle(const char* pNome) const
    {
        auto* controle = vEditor->findChild<T*>(pNome);
        EXPECT_TRUE(controle) << pNome;
        return controle;
    }
    QLineEdit* Campo(const char* pNome) const { return Controle<QLineEdit>(pNome); }
    // click() runs the button's handler before returning, message boxes included, so tests can
    // check right after it unless the handler starts a worker. On a disabled button click() does
    // nothing.
    void Clica(const char* pBotao) const { Controle<QAbstractButton>(pBotao)->click(); }
    // The editor disables its tab control while a worker has the plan in hand, and that is the
    // sign the tests wait on.
    bool Ocupado() const { return !Controle("tabControl")->isEnabled(); }

    // A new plan of the company with every field valid and no schedule entry; its source is the
    // sample plan's unless another is given.
    void Preenche(const QString& pNome, const QString& pOrigem = {})
    {
        // Must come before the fields are set: NovoPlano starts a fresh plan with an empty
        // schedule, so anything typed earlier would belong to the plan that was open.
        vEditor->NovoPlano();
        auto* empresa = Controle<QComboBox>("cbbEmpresa");
        // The company is found by the ID kept as item data, not by position. With no company in
        // the list findData gives -1 and nothing is chosen, which the case without companies
        // relies on.
        empresa->setCurrentIndex(empresa->findData(vEmpresa.ID));
        Campo("edtDescricao")->setText(pNome);
        // Sharing the sample plan's source is accepted because that plan is inactive. One
        // validation case activates it, and this same path then becomes a duplicate.
        Campo("edtCaminhoBD")->setText(pOrigem.isEmpty() ? vPlano.Origem : pOrigem);
        Campo("edtUsuarioBD")->setText("SYSDBA");
        Campo("edtSenhaBD")->setText(cSenhaBanco);
        Campo("edtSenhaCriptografia")->setText(cSenhaCofre);
    }
    // Checks exactly the days given (weekdays 0 to 6, or days of the month 1 to 31) and inserts
    // them at pHora.
    void Agenda(const QList<int>& pDias, QTime pHora, bool pMensal = false)
    {
        // When the grid already holds entries of the other kind, the editor asks its question once
        // during this helper, and the answer decides whether those entries go.
        Controle<QRadioButton>(pMensal ? "rbMensal" : "rbSemanal")->setChecked(true);
        // One loop serves both kinds by running over the wider range. Each box found is set on or
        // off, so days left checked by an earlier call are cleared: Agenda({5}) after Agenda({1,
        // 3}) inserts Friday alone.
        for (int dia = 0; dia <= 31; ++dia) {
            // Month days are padded to two digits, so day 5 is chkDiaMes05, while weekdays are
            // not, so Wednesday is chkDiaSemana3.
            const QString nome = pMensal ? QStringLiteral("chkDiaMes%1").arg(dia, 2, 10, QChar('0'))
                                         : QStringLiteral("chkDiaSemana%1").arg(dia);
            // findChild is used directly because misses are expected here: month day 0 and
            // weekdays 7 to 31 have no box, and Controle would record a failure for each of them.
            if (auto* caixa = vEditor->findChild<QCheckBox*>(nome))
                caixa->setChecked(pDias.contains(dia));
        }
        Controle<QTimeEdit>("tmeHorario")->setTime(pHora);
        Clica("btnInserirHorario");
    }
    // Chooses the levels' periods by their texts, from level 0.
    void EscolheNiveis(const QStringList& pPeriodos)
    {
        // Levels are set from 0 upwards because a level's list depends on the one before it.
        // Levels past the end of the list given are left as the editor puts them, so {"Mês",
        // "Nenhum"} also shows what becomes of level 2.
        for (int nivel = 0; nivel < pPeriodos.size(); ++nivel) {
            // The temporary string behind qPrintable lives until the end of this statement, which
            // is long enough for the lookup.
            auto* lista = Controle<QComboBox>(qPrintable(QStringLiteral("cbbNivel%1").arg(nivel)));
            lista->setCurrentIndex(lista->findText(pPeriodos[nivel]));
        }
    }
    QStringList Niveis() const
    {
        QStringList periodos;
        for (const char* lista : {"cbbNivel0", "cbbNivel1", "cbbNivel2"})
            periodos << Controle<QComboBox>(lista)->currentText();
        return periodos;
    }
    QString Explicacao() const { return Controle<QLabel>("lblExplicacaoNiveis")->text(); }
    void InsereFeriado(const QString& pNome, QDate pData)
    {
        Controle<QCalendarWidget>("calFeriado")->setSelectedDate(pData);
        Campo("edtNomeFeriado")->setText(pNome);
        Clica("btnInserirFeriado");
    }
    // The grid's rows, their two columns joined with "|".
    QStringList Grade(const char* pGrade) const
    {
        // Gives texts such as "08:00|Segunda" in display order, so a comparison checks the sorting
        // as well. Both cells of a row must exist, since item() returns null for an empty one.
        auto* grade = Controle<QTableWidget>(pGrade);
        QStringList linhas;
        for (int linha = 0; linha < grade->rowCount(); ++linha)
            linhas << grade->item(linha, 0)->text() + "|" + grade->item(linha, 1)->text();
        return linhas;
    }

    // Clicks "Salvar" and waits for the source's connection test when the checks let it run, and
    // for the cloud's update when the plan was stored; true when the editor was left.
    bool Salva()
    {
        // Both spies are made before the click, because a signal emitted while the handler runs
        // would otherwise be missed.
        QSignalSpy concluido(vEditor.get(), &TfrmEditorPlano::Concluido);
        QSignalSpy trabalhos(vEditor.get(), &TfrmEditorPlano::TrabalhoConcluido);
        Clica("btnSalvar");
        // A save refused by a field check leaves the page enabled and this returns at once;
        // otherwise it processes events until the connection test has reported back, for up to 30
        // seconds.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Ocupado(); }, 30000));
        // Without Concluido the plan was refused or could not be written, and there is no cloud
        // update to wait for.
        if (concluido.isEmpty())
            return false;
        // TrabalhoConcluido is also emitted for other work, such as the connection test, so the
        // wait looks for the job's name in the first argument. Waiting here keeps a late cloud
        // request from falling into the next step of a test.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return std::any_of(trabalhos.cbegin(), trabalhos.cend(), [](const QList<QVariant>& pSinal) {
                          return pSinal.value(0).toString() == "AtualizaBackupCadastrado";
                      }); },
            30000));
        return true;
    }
    // Another source database: two active plans cannot share one.
    QString NovaOrigem()
    {
        // Gives ORIGEM1.FDB, ORIGEM2.FDB and so on in the fixture's folder. The counter restarts
        // with each test, because GoogleTest builds a new fixture object for every one.
        const QString caminho = vPasta.filePath(QStringLiteral("ORIGEM%1.FDB").arg(++vOrigens));
        TBancoTeste::CriaBanco(caminho);
        return caminho;
    }
    // A weekly plan stored through the editor (Monday 08:00) with a source of its own; its ID.
    int CriaPlano(const QString& pNome)
    {
        // The entry made here reads back from Agendamentos as "0|0|1|08:00", which several tests
        // use to show that the plan was left untouched.
        Preenche(pNome, NovaOrigem());
        Agenda({1}, QTime(8, 0));
        EXPECT_TRUE(Salva()) << vMensagens.Alertas.join(" / ").toStdString();
        return IdDe(pNome);
    }
    // Gives 0 when no plan has the name, which the deletion test uses as its proof. The name goes
    // into the SQL text as it stands, so the names used by tests must not contain an apostrophe.
    int IdDe(const QString& pNome) { return vBanco.Valor("SELECT ID FROM BACKUPS WHERE DESCRICAO = '" + pNome + "'").toInt(); }
    // Rows read "TIPO|MES|DIA|HORARIO". A weekly entry has type 0, month 0 and its weekday, so
    // Monday at 08:00 is "0|0|1|08:00". A monthly one has type 1 and counts months and days from
    // 0, so the 15th in January at 02:00 is "1|0|14|02:00". Sorting by day before month keeps the
    // twelve rows of one day together.
    QStringList Agendamentos(int pPlano)
    {
        return vBanco.Linhas(QStringLiteral("SELECT TIPO, MES, DIA, HORARIO FROM AGENDAMENTOS WHERE ID_BACKUP = %1 "
                                            "ORDER BY TIPO, DIA, HORARIO, MES")
                                 .arg(pPlano));
    }
    // The plan's destination links.
    int Ligacoes(int pPlano)
    {
        return vBanco.Valor(QStringLiteral("SELECT COUNT(*) FROM BACKUPS_DESTINOS WHERE ID_BACKUP = %1").arg(pPlano)).toInt();
    }
    // Every row of the tables a save writes.
    QStringList Retrato()
    {
        // Each table's name goes in before its rows, so a difference can be placed. Sorting by the
        // first two columns keeps the database's own row order from making two equal states look
        // different.
        QStringList linhas;
        for (const char* tabela : {"BACKUPS", "AGENDAMENTOS", "FERIADOS", "BACKUPS_DESTINOS", "DESTINOS"})
            linhas << tabela << vBanco.Linhas(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(tabela));
        return linhas;
    }

    // Answers the message boxes in the operator's place: texts are gathered in Alertas, Perguntas
    // and Informacoes, and Resposta is the answer given to questions. Tests that don't set
    // Resposta count on Yes.
    TMensagensGravadas vMensagens;
    std::unique_ptr<TfrmEditorPlano> vEditor;
    int vOrigens = 0;
};
} // namespace

// Stored as shown, reopened as stored: the fields (passwords scrambled with their own length),
// the weekly entries, the holiday list of the installation, the cloud destination and a unique
// identifier made for it.
TEST_F(EditorPlanoTest, ANewPlanIsStoredWholeAndReopensAsStored)
{
    // Dated after the holiday inserted later on, so the grid shows "Natal" first only if it sorts
    // by date instead of by order of entry.
    vBanco.Executa("INSERT INTO FERIADOS (NOME, DATA) VALUES ('Ano Novo', '2027-01-01 00:00:00')");
    // Made before Preenche because opening the new plan already asks for a company's cloud
    // figures.
    QSignalSpy nuvem(vEditor.get(), &TfrmEditorPlano::SolicitaAtualizacaoNuvem);
    Preenche("Financeiro");
    EXPECT_EQ(nuvem.value(0).value(0).toInt(), vEmpresa.ID); // the first company's figures
    // isHidden() looks at the widget's own state. A negated isVisible() would also be true for a
    // button that merely sits on a tab page not in front.
    EXPECT_TRUE(Controle("btnExcluir")->isHidden());
    EXPECT_FALSE(Controle("edtIdentificador")->isEnabled());
    EXPECT_EQ(Grade("grdFeriados"), QStringList{"Ano Novo|01/01/2027"});
    Controle<QComboBox>("cbbBackupsAntigos")->setCurrentIndex(3);
    Controle<QCheckBox>("chkAlertaInicio")->setChecked(true);
    // The two retry numbers differ, so that exchanging their columns would show in the stored row.
    Controle<QSpinBox>("spnTentativas")->setValue(3);
    Controle<QSpinBox>("spnTempoTentativas")->setValue(2);
    Agenda({1, 3}, QTime(8, 0));
    Agenda({5}, QTime(20, 30));
    InsereFeriado("Natal", QDate(2026, 12, 25));
    EXPECT_EQ(Grade("grdAgendamentos"), (QStringList{"08:00|Segunda", "08:00|Quarta", "20:30|Sexta"}));
    EXPECT_EQ(Grade("grdFeriados"), (QStringList{"Natal|25/12/2026", "Ano Novo|01/01/2027"}));
    EXPECT_EQ(Campo("edtNomeFeriado")->text(), "");

    ASSERT_TRUE(Salva()) << vMensagens.Alertas.join(" / ").toStdString();
    EXPECT_EQ(vMensagens.Informacoes, QStringList{"Backup gravado com sucesso!"});
    const int id = IdDe("Financeiro");
    const auto& cripto = TCriptografia::get();
    // Listed in the order of the SELECT below. Besides the values typed, it fixes the defaults of
    // a new plan: active, with data check, restore, encryption and new attempts on, and the
    // warning about deleting old backups off. The passwords can be compared in scrambled form
    // because the same text and length give the same result.
    const QStringList esperado{QString::number(vEmpresa.ID), vPlano.Origem, "SYSDBA",
                               cripto.encriptaString(cSenhaBanco, cSenhaBanco.size()), "1", "3", "1", "1", "1", "1",
                               cripto.encriptaString(cSenhaCofre, cSenhaCofre.size()), "0", "1", "3", "2"};
    EXPECT_EQ(vBanco.Linhas(QStringLiteral("SELECT EMPRESAID, ORIGEM, USUARIO_BD, SENHA_BD, ATIVO, BACKUPSANTIGOS, "
                                           "VERIFICADADOS, REALIZARESTORE, CRIPTOGRAFIA, ALERTAINICIO, SENHACRIPTOGRAFIA, "
                                           "ALERTAEXCLUSAOANTIGOS, NOVATENTATIVA, TENTATIVAS, TEMPOTENTATIVAS "
                                           "FROM BACKUPS WHERE ID = %1")
                                .arg(id)),
              QStringList{esperado.join('|')});
    // a logical plan, the default, without a level schedule
    EXPECT_EQ(vBanco.Linhas(QStringLiteral("SELECT TIPOCOPIA, COALESCE(NIVEIS, '-') FROM BACKUPS WHERE ID = %1").arg(id)),
              QStringList{"0|-"});
    // The generated identifier has to be lower-case hexadecimal in groups of 8, 4, 4, 4 and 12
    // digits, without braces.
    const QString unico = vBanco.Valor(QStringLiteral("SELECT UNIQUEID FROM BACKUPS WHERE ID = %1").arg(id)).toString();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$").match(unico).hasMatch())
        << unico.toStdString();
    EXPECT_EQ(Agendamentos(id), (QStringList{"0|0|1|08:00", "0|0|3|08:00", "0|0|5|20:30"}));
    // The cast drops the time of day, so the row inserted by SQL and the one saved by the editor
    // are compared by date alone.
    EXPECT_EQ(vBanco.Linhas("SELECT NOME, CAST(DATA AS DATE) FROM FERIADOS ORDER BY DATA"),
              (QStringList{"Natal|2026-12-25", "Ano Novo|2027-01-01"}));
    // No destination was chosen in the editor, yet the plan must be linked to exactly one, of type
    // 3, the cloud.
    EXPECT_EQ(vBanco.Linhas(QStringLiteral("SELECT D.TIPO FROM BACKUPS_DESTINOS L JOIN DESTINOS D ON D.ID = L.ID_DESTINO "
                                           "WHERE L.ID_BACKUP = %1")
                                .arg(id)),
              QStringList{"3"});
    // The log has to be complete before its file is read. A line still on its way would let this
    // check for absent passwords pass without proving anything.
    Log().Aguarda();
    const QString log = LeArquivo(Log().NomeLog());
    EXPECT_FALSE(log.contains(cSenhaBanco) || log.contains(cSenhaCofre));

    // the retry values last shown are those of the next new plan
    Preenche("Outro");
    EXPECT_EQ(Controle<QSpinBox>("spnTentativas")->value(), 3);

    // The plan opened in between had another name and no schedule, so the name and entries checked
    // below must come from the database and not from what the widgets still held.
    vEditor->EditarBackup(id);
    EXPECT_EQ(Controle<QComboBox>("cbbEmpresa")->currentData().toInt(), vEmpresa.ID);
    EXPECT_EQ(Campo("edtDescricao")->text(), "Financeiro");
    EXPECT_EQ(Campo("edtIdentificador")->text(), unico);
    EXPECT_FALSE(Controle("edtIdentificador")->isEnabled());
    EXPECT_TRUE(Controle("chkIdentificadorExistente")->isHidden());
    // The stored text is scrambled, so equality here shows that the editor restores the password
    // on loading and doesn't show the column as it is.
    EXPECT_EQ(Campo("edtSenhaBD")->text(), cSenhaBanco);
    EXPECT_EQ(Campo("edtSenhaCriptografia")->text(), cSenhaCofre);
    EXPECT_EQ(Controle<QComboBox>("cbbBackupsAntigos")->currentIndex(), 3);
    EXPECT_TRUE(Controle<QCheckBox>("chkAlertaInicio")->isChecked());
    EXPECT_EQ(Controle<QSpinBox>("spnTempoTentativas")->value(), 2);
    EXPECT_TRUE(Controle<QRadioButton>("rbSemanal")->isChecked());
    EXPECT_EQ(Grade("grdAgendamentos"), (QStringList{"08:00|Segunda", "08:00|Quarta", "20:30|Sexta"}));
    EXPECT_EQ(Grade("grdFeriados"), (QStringList{"Natal|25/12/2026", "Ano Novo|01/01/2027"}));
    EXPECT_FALSE(Controle("btnExcluir")->isHidden());
    EXPECT_TRUE(Controle<QRadioButton>("rbCopiaLogica")->isChecked());
    EXPECT_FALSE(Controle("cbbNivel0")->isEnabled());
}

// A physical plan is stored with its schedule in the schedule's own words and reopens with it; a
// level follows only a level with a period, and the explanation says what the choice does.
// Turned logical again, the plan keeps the schedule it had.
TEST_F(EditorPlanoTest, APhysicalPlanIsStoredWithItsLevelsAndReopensWithThem)
{
    Preenche("Estoque físico");
    Agenda({1}, QTime(8, 0));
    EXPECT_TRUE(Controle<QRadioButton>("rbCopiaLogica")->isChecked());
    EXPECT_EQ(Explicacao(), "Cópia completa do banco a cada execução.");
    // Choosing the physical copy on a plan that never had levels brings up the default schedule:
    // level 0 weekly, level 1 at each execution and no level 2.
    Controle<QRadioButton>("rbCopiaFisica")->click();
    EXPECT_EQ(Niveis(), (QStringList{"Semana", "Cada execução", "Nenhum"}));
    EXPECT_EQ(Explicacao(), "Nível 0 na primeira execução de cada semana; nível 1 nas demais.");
    // Escolha may name fewer than three levels, while Niveis gives what all three lists must show
    // afterwards. Terceiro tells whether the list of level 2 can be used.
    const struct {
        QStringList Escolha, Niveis;
        bool Terceiro;
        const char* Explicacao;
    } passos[] = {
        {{"Mês", "Dia", "Cada execução"}, {"Mês", "Dia", "Cada execução"}, true,
         "Nível 0 na primeira execução de cada mês; nível 1 na primeira de cada um dos outros dias; nível 2 nas demais."},
        // without level 1 there is no level 2
        {{"Mês", "Nenhum"}, {"Mês", "Nenhum", "Nenhum"}, false, "Nível 0 em todas as execuções."},
        {{"Mês", "Dia"}, {"Mês", "Dia", "Nenhum"}, true, "Nível 0 na primeira execução de cada mês; nível 1 nas demais."},
    };
    // The steps run on one editor and build on each other. The first leaves level 2 at "Cada
    // execução", so the second proves that removing level 1 also resets and disables level 2, and
    // the third that level 2 returns enabled but still at "Nenhum". The last step is also the
    // schedule that is saved.
    for (const auto& passo : passos) {
        SCOPED_TRACE(passo.Escolha.join(",").toStdString());
        EscolheNiveis(passo.Escolha);
        EXPECT_EQ(Niveis(), passo.Niveis);
        EXPECT_EQ(Controle("cbbNivel2")->isEnabled(), passo.Terceiro);
        EXPECT_EQ(Explicacao(), passo.Explicacao);
    }
    ASSERT_TRUE(Salva()) << vMensagens.Alertas.join(" / ").toStdString();
    const int id = IdDe("Estoque físico");
    const QString tipoENiveis = QStringLiteral("SELECT TIPOCOPIA, NIVEIS FROM BACKUPS WHERE ID = %1").arg(id);
    // Type 1 is the physical copy. The periods are stored as unaccented lower-case words from
    // level 0 on, and a level at "Nenhum" is left out: "Mês", "Dia", "Nenhum" becomes "mes,dia".
    EXPECT_EQ(vBanco.Linhas(tipoENiveis), QStringList{"1|mes,dia"});

    vEditor->EditarBackup(id);
    EXPECT_TRUE(Controle<QRadioButton>("rbCopiaFisica")->isChecked());
    EXPECT_EQ(Niveis(), (QStringList{"Mês", "Dia", "Nenhum"}));
    EXPECT_TRUE(Controle("cbbNivel0")->isEnabled());
    EXPECT_EQ(Explicacao(), "Nível 0 na primeira execução de cada mês; nível 1 nas demais.");

    Controle<QRadioButton>("rbCopiaLogica")->click();
    // The plan is saved again with its own source path, so the check for a source used by two
    // plans must not count the plan being edited.
    ASSERT_TRUE(Salva()) << vMensagens.Alertas.join(" / ").toStdString();
    // Only the type goes back to 0. A plan that was never physical has null in NIVEIS instead, as
    // the first test checks.
    EXPECT_EQ(vBanco.Linhas(tipoENiveis), QStringList{"0|mes,dia"});
    vEditor->EditarBackup(id);
    EXPECT_TRUE(Controle<QRadioButton>("rbCopiaLogica")->isChecked());
    EXPECT_EQ(Niveis(), (QStringList{"Mês", "Dia", "Nenhum"}));
    EXPECT_FALSE(Controle("cbbNivel0")->isEnabled());
}

// A monthly day stands for twelve entries and one row; switching kinds replaces the weekly entries;
// an identifier typed for a new plan is kept; the cloud destination is attached only once.
TEST_F(EditorPlanoTest, AnEditedPlanIsStoredAgainWithItsNewScheduleAndOneCloudDestination)
{
    Preenche("Estoque");
    // Ticked before typing, in the operator's order, since the identifier field of a new plan
    // starts out disabled.
    Controle<QCheckBox>("chkIdentificadorExistente")->setChecked(true);
    Campo("edtIdentificador")->setText("0b6d2c8e-1f1a-4c3e-9a77-5d4e3c2b1a00");
    Agenda({2}, QTime(22, 0));
    ASSERT_TRUE(Salva()) << vMensagens.Alertas.join(" / ").toStdString();
    const int id = IdDe("Estoque");
    EXPECT_EQ(vBanco.Valor(QStringLiteral("SELECT UNIQUEID FROM BACKUPS WHERE ID = %1").arg(id)).toString(),
              "0b6d2c8e-1f1a-4c3e-9a77-5d4e3c2b1a00");

    vEditor->EditarBackup(id);
    Campo("edtDescricao")->setText("Estoque e compras");
    // The question about replacing the weekly entries is answered Yes by default, so Tuesday at
    // 22:00 leaves the grid before the two month days are added.
    Agenda({1, 15}, QTime(2, 0), true);
    EXPECT_EQ(vMensagens.Perguntas.size(), 1); // the weekly entries go
    EXPECT_EQ(Grade("grdAgendamentos"), (QStringList{"02:00|1", "02:00|15"}));
    ASSERT_TRUE(Salva()) << vMensagens.Alertas.join(" / ").toStdString();

    EXPECT_EQ(IdDe("Estoque e compras"), id);
    QStringList mensais;
    // Days 1 and 15 are stored as 0 and 14, each for months 0 to 11, which makes 24 rows from
    // "1|0|0|02:00" to "1|11|14|02:00". The nesting follows the sort order of Agendamentos.
    for (const int dia : {0, 14})
        for (int mes = 0; mes < 12; ++mes)
            mensais << QStringLiteral("1|%1|%2|02:00").arg(mes).arg(dia);
    EXPECT_EQ(Agendamentos(id), mensais);
    // Two saves have run by now. The second must find the destination made by the first and not
    // add another, in the table or among the plan's links.
    EXPECT_EQ(vBanco.Valor("SELECT COUNT(*) FROM DESTINOS WHERE TIPO = 3").toInt(), 1);
    EXPECT_EQ(Ligacoes(id), 1);

    // On loading, the 24 stored rows must fold back into one grid row per day of the month.
    vEditor->EditarBackup(id);
    EXPECT_TRUE(Controle<QRadioButton>("rbMensal")->isChecked());
    EXPECT_EQ(Grade("grdAgendamentos"), (QStringList{"02:00|1", "02:00|15"}));
}

// Deleting asks first and takes the plan's rows with it; the user's permission is asked again at
// the click; nothing is asked of the cloud, whose backups of the plan stay.
TEST_F(EditorPlanoTest, DeletingAPlanRemovesItsRowsAndLeavesTheCloudAlone)
{
    const int id = CriaPlano("Vendas");
    const QString unico = vBanco.Valor(QStringLiteral("SELECT UNIQUEID FROM BACKUPS WHERE ID = %1").arg(id)).toString();
    // Puts a backup carrying the plan's identifier into the cloud, so that there is something a
    // deletion could wrongly take along.
    vSimulador.SemeiaBackup({{"cnpj", vEmpresa.CNPJ.toStdString()},
                             {"nomeArquivo", "vendas.zarv"},
                             {"uniqueID", unico.toStdString()},
                             {"bytes", 10}});
    // CriaPlano returns only after its own cloud update has finished, so this count can't grow
    // because of the creation. Any request beyond it would come from the deletion.
    const size_t pedidos = vSimulador.Estado()["diario"].size();
    // Made after CriaPlano, whose save also emits Concluido, so the single signal expected later
    // belongs to the deletion.
    QSignalSpy concluido(vEditor.get(), &TfrmEditorPlano::Concluido);
    vEditor->EditarBackup(id);

    EntraComPermissoes(vBanco.Conexao(), {puEDITAPLANO}); // another user while the editor is open
    Clica("btnExcluir");
    EXPECT_EQ(vMensagens.Alertas, QStringList{"Você não possui permissão para excluir um backup."});
    EntraComPermissoes(vBanco.Conexao(), {puEXCLUIPLANO});
    vMensagens.Resposta = false;
    Clica("btnExcluir");
    // A single question after two clicks shows that the missing permission stopped the first click
    // before anything was asked.
    EXPECT_EQ(vMensagens.Perguntas, QStringList{"Confirma exclusão do backup?"});
    EXPECT_EQ(IdDe("Vendas"), id);
    vMensagens.Resposta = true;
    Clica("btnExcluir");
    EXPECT_EQ(concluido.size(), 1);

    EXPECT_EQ(IdDe("Vendas"), 0);
    EXPECT_EQ(Agendamentos(id), QStringList());
    EXPECT_EQ(Ligacoes(id), 0);
    const nlohmann::json estado = vSimulador.Estado();
    EXPECT_EQ(estado["diario"].size(), pedidos);
    EXPECT_EQ(estado["backups"][vEmpresa.CNPJ.toStdString()].size(), 1u);
}

// A plan with executions keeps its history: it is offered deactivation instead, which is a save
// with every check; No leaves everything as it was.
TEST_F(EditorPlanoTest, APlanWithExecutionsIsOfferedDeactivationInstead)
{
    const int id = CriaPlano("Folha");
    PlanosTeste::Execucao(vBanco.Conexao(), id, seConcluido, stConcluido, QDateTime(QDate(2026, 12, 10), QTime(10, 30)));
    // No has to come before Yes: the No round expects the plan to be still active, and the Yes
    // round deactivates it.
    for (const bool desativa : {false, true}) {
        SCOPED_TRACE(desativa);
        vMensagens.Limpa();
        vMensagens.Resposta = desativa;
        QSignalSpy concluido(vEditor.get(), &TfrmEditorPlano::Concluido);
        vEditor->EditarBackup(id);
        Clica("btnExcluir");
        EXPECT_EQ(vMensagens.Perguntas,
                  QStringList{"Este backup já possui execuções realizadas e não pode ser excluído. Deseja desativá-lo?"});
        // Yes starts a normal save, so the source is opened on a worker and the result is there
        // only once the page is enabled again. After No this returns at once.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Ocupado(); }, 30000));
        EXPECT_EQ(concluido.size(), desativa ? 1 : 0);
        EXPECT_EQ(vBanco.Linhas(QStringLiteral("SELECT ATIVO FROM BACKUPS WHERE ID = %1").arg(id)),
                  QStringList{desativa ? "0" : "1"});
        EXPECT_EQ(vBanco.Valor(QStringLiteral("SELECT COUNT(*) FROM BACKUPS_EXECUCAO WHERE ID_BACKUP = %1").arg(id)).toInt(), 1);
        EXPECT_EQ(Agendamentos(id), QStringList{"0|0|1|08:00"});
    }

    // the deactivation is refused like any save when the source cannot be opened
    vBanco.Executa(QStringLiteral("UPDATE BACKUPS SET ATIVO = 1, ORIGEM = '/nao/existe.fdb' WHERE ID = %1").arg(id));
    vMensagens.Limpa();
    vEditor->EditarBackup(id);
    Clica("btnExcluir");
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Ocupado(); }, 30000));
    ASSERT_EQ(vMensagens.Alertas.size(), 1);
    EXPECT_TRUE(vMensagens.Alertas[0].startsWith(cSemConexao));
    EXPECT_EQ(vBanco.Linhas(QStringLiteral("SELECT ATIVO FROM BACKUPS WHERE ID = %1").arg(id)), QStringList{"1"});
}

struct TCasoValidacao {
    const char* Nome;
    // Turns the valid new plan into the case.
    std::function<void(EditorPlanoTest&)> Prepara;
    // The first warning; empty: stored.
    QString Aviso;
    // Object name of the widget that must hold the focus after the refusal; null where the focus
    // is not checked.
    const char* Campo;
};

class EditorPlanoValidacaoTest : public EditorPlanoTest, public ::testing::WithParamInterface<TCasoValidacao> {};

// Each check refuses with its text, stores nothing and takes the operator to the field.
TEST_P(EditorPlanoValidacaoTest, EachCheckRefusesWithItsTextAndStoresNothing)
{
    const TCasoValidacao& caso = GetParam();
    Preenche("Compras");
    Agenda({4}, QTime(9, 0));
    caso.Prepara(*this);
    // Taken after Prepara, because some cases change the tables themselves, such as deleting the
    // companies or activating the sample plan. Taken earlier, it would blame the save for those
    // changes.
    const QStringList antes = Retrato();
    const bool salvo = Salva();
    if (caso.Aviso.isEmpty()) {
        EXPECT_TRUE(salvo) << vMensagens.Alertas.join(" / ").toStdString();
        EXPECT_EQ(vMensagens.Alertas, QStringList());
        return;
    }
    EXPECT_FALSE(salvo);
    // Exactly one warning: the checks stop at the first one that fails and don't pile up boxes.
    ASSERT_EQ(vMensagens.Alertas.size(), 1);
    EXPECT_TRUE(vMensagens.Alertas[0].startsWith(caso.Aviso)) << vMensagens.Alertas[0].toStdString();
    EXPECT_EQ(Retrato(), antes);
    if (caso.Campo) {
        EXPECT_EQ(vEditor->focusWidget(), Controle(caso.Campo));
    }
}

// The last argument turns Nome into part of the test's name, so names must be unique and keep to
// characters GoogleTest accepts there, which rules out spaces and accents.
INSTANTIATE_TEST_SUITE_P(
    EditorPlano, EditorPlanoValidacaoTest,
    ::testing::Values(
        TCasoValidacao{"Valido", [](EditorPlanoTest&) {}, "", nullptr},
        TCasoValidacao{"SemEmpresaEscolhida",
                       [](EditorPlanoTest& t) { t.Controle<QComboBox>("cbbEmpresa")->setCurrentIndex(-1); },
                       "Selecione a empresa ao qual o backup pertence.", "cbbEmpresa"},
        TCasoValidacao{"NenhumaEmpresaCadastrada",
                       [](EditorPlanoTest& t) {
                           // Deleting the rows doesn't change the list already loaded. The plan is
                           // opened again for the editor to read the empty table, and its schedule
                           // is entered again because the new plan starts without one.
                           t.vBanco.Executa("DELETE FROM EMPRESA");
                           const QString nome = t.Campo("edtDescricao")->text();
                           t.Preenche(nome);
                           t.Agenda({4}, QTime(9, 0));
                       },
                       "Nenhuma empresa carregada. Favor entrar em contato com o suporte técnico.", "cbbEmpresa"},
        TCasoValidacao{"NomeEmBranco",
                       [](EditorPlanoTest& t) { t.Campo("edtDescricao")->setText("   "); },
                       "Nome do backup não pode ficar em branco.", "edtDescricao"},
        TCasoValidacao{"NomeEmDuasLinhas",
                       [](EditorPlanoTest& t) { t.Campo("edtDescricao")->setText("Compras\nLoja"); },
                       "O nome do backup deve ter uma só linha, sem quebras de linha nem tabulações.", "edtDescricao"},
        TCasoValidacao{"CaminhoEmBranco",
                       [](EditorPlanoTest& t) { t.Campo("edtCaminhoBD")->setText(" "); },
                       "Caminho do arquivo do banco não pode ficar em branco.", "edtCaminhoBD"},
        TCasoValidacao{"CaminhoDeOutroPlanoAtivo",
                       [](EditorPlanoTest& t) { t.vBanco.Executa("UPDATE BACKUPS SET ATIVO = 1"); },
                       "O arquivo do banco informado já está cadastrado em outro backup. Não é possível cadastrar dois backups "
                       "para o mesmo banco de dados.",
                       "edtCaminhoBD"},
        TCasoValidacao{"BancoQueNaoAbre",
                       [](EditorPlanoTest& t) {
                           t.Campo("edtCaminhoBD")->setText("/nao/existe.fdb");
                       },
                       cSemConexao, "edtCaminhoBD"},
        TCasoValidacao{"UsuarioEmBranco",
                       [](EditorPlanoTest& t) { t.Campo("edtUsuarioBD")->clear(); },
                       "Usuário não pode ficar em branco.", "edtUsuarioBD"},
        TCasoValidacao{"SenhaDoBancoEmBranco",
                       [](EditorPlanoTest& t) { t.Campo("edtSenhaBD")->setText("  "); },
                       "Senha do banco não pode ficar em branco.", "edtSenhaBD"},
        TCasoValidacao{"SenhaDoBancoEmDuasLinhas",
                       [](EditorPlanoTest& t) { t.Campo("edtSenhaBD")->setText("ban\nco"); },
                       "A senha do banco de dados deve ter uma só linha", "edtSenhaBD"},
        TCasoValidacao{"SenhaDeCriptografiaEmBranco",
                       [](EditorPlanoTest& t) { t.Campo("edtSenhaCriptografia")->clear(); },
                       "Senha de criptografia não pode ficar em branco.", "edtSenhaCriptografia"},
        TCasoValidacao{"SenhaDeCriptografiaForaDoLatin1",
                       [](EditorPlanoTest& t) {
                           // The euro sign has no place in Latin-1, while the accented letters of
                           // Portuguese do.
                           t.Campo("edtSenhaCriptografia")->setText("cofre€");
                       },
                       "A senha de criptografia aceita somente letras", "edtSenhaCriptografia"},
        TCasoValidacao{"IdentificadorEmDuasLinhas",
                       [](EditorPlanoTest& t) {
                           t.Controle<QCheckBox>("chkIdentificadorExistente")->setChecked(true);
                           // A tab is refused just like a line break, although the text would
                           // still fit on one line.
                           t.Campo("edtIdentificador")->setText("abc\tdef");
                       },
                       "O identificador deve ter uma só linha", nullptr},
        TCasoValidacao{"AtivoSemAgendamento",
                       [](EditorPlanoTest& t) {
                           // The button works on the current row, so one has to be selected first.
                           // The question is answered Yes, which leaves an active plan without
                           // entries.
                           t.Controle<QTableWidget>("grdAgendamentos")->setCurrentCell(0, 0);
                           t.Controle<QAbstractButton>("btnExcluirHorario")->click();
                       },
                       "Nenhum agendamento de backup informado. Informe pelo menos um agendamento.", nullptr},
        TCasoValidacao{"FisicoComOsNiveisPadrao",
                       [](EditorPlanoTest& t) { t.Controle<QRadioButton>("rbCopiaFisica")->click(); }, "", nullptr},
        TCasoValidacao{"NiveisForaDeOrdem",
                       [](EditorPlanoTest& t) {
                           t.Controle<QRadioButton>("rbCopiaFisica")->click();
                           // A week is longer than a day, so level 1 is at fault and receives the
                           // focus. The message shows the stored words, "dia,semana", not the
                           // texts of the lists.
                           t.EscolheNiveis({"Dia", "Semana"});
                       },
                       "A programação de níveis \"dia,semana\" é inválida: cada nível deve ter um período menor que o do "
                       "nível anterior.",
                       "cbbNivel1"},
        TCasoValidacao{"TerceiroNivelMaiorQueOSegundo",
                       [](EditorPlanoTest& t) {
                           t.Controle<QRadioButton>("rbCopiaFisica")->click();
                           // Week then day is in order, but a month after a day is not, so this
                           // time the focus goes to level 2.
                           t.EscolheNiveis({"Semana", "Dia", "Mês"});
                       },
                       "A programação de níveis \"semana,dia,mes\" é inválida: cada nível deve ter um período menor que o "
                       "do nível anterior.",
                       "cbbNivel2"},
        TCasoValidacao{"NivelDepoisDeCadaExecucao",
                       [](EditorPlanoTest& t) {
                           t.Controle<QRadioButton>("rbCopiaFisica")->click();
                           // "Cada execução" counts as the shortest period, so no level with a
                           // period of its own can follow it.
                           t.EscolheNiveis({"Cada execução", "Dia"});
                       },
                       "A programação de níveis \"execucao,dia\" é inválida", "cbbNivel1"},
        TCasoValidacao{"InativoSemAgendamento",
                       [](EditorPlanoTest& t) {
                           t.Controle<QAbstractButton>("btnLimparHorarios")->click();
                           // The schedule is required of active plans only. The same empty grid
                           // that is refused while the box is ticked is stored here without a
                           // warning.
                           t.Controle<QCheckBox>("chkAtivo")->setChecked(false);
                       },
                       "", nullptr}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

// The checks also run as their field is left with Enter (only then); Enter on the company list
// with nothing chosen opens it.
TEST_F(EditorPlanoTest, EnterChecksTheFieldItLeaves)
{
    Preenche("Contábil");
    auto* nome = Campo("edtDescricao");
    nome->setText("  ");
    nome->setFocus();
    // The key goes straight to the given widget wherever the focus is. That is why Return can be
    // sent to the same field below, after Tab has moved on.
    QTest::keyClick(nome, Qt::Key_Tab);
    EXPECT_EQ(vMensagens.Alertas, QStringList());
    QTest::keyClick(nome, Qt::Key_Return);
    EXPECT_EQ(vMensagens.Alertas, QStringList{"Nome do backup não pode ficar em branco."});
    // The check also trims the field, so the two blanks typed are gone after the refusal.
    EXPECT_EQ(nome->text(), "");

    auto* empresa = Controle<QComboBox>("cbbEmpresa");
    empresa->setCurrentIndex(-1);
    QTest::keyClick(empresa, Qt::Key_Return);
    EXPECT_TRUE(empresa->view()->isVisible());
    // Closed again so that the Down key below changes the list's current item: with nothing
    // chosen, it moves to the first company.
    empresa->hidePopup();
    QSignalSpy nuvem(vEditor.get(), &TfrmEditorPlano::SolicitaAtualizacaoNuvem);
    QTest::keyClick(empresa, Qt::Key_Down); // choosing a company asks for its cloud figures
    EXPECT_EQ(nuvem.value(0).value(0).toInt(), vEmpresa.ID);
    // Still the warning about the name alone; opening the empty company list raised none.
    EXPECT_EQ(vMensagens.Alertas.size(), 1);

    // the source is opened on a worker thread, the page waiting meanwhile
    auto* caminho = Campo("edtCaminhoBD");
    caminho->setText(" /nao/existe.fdb ");
    QTest::keyClick(caminho, Qt::Key_Return);
    // The blanks around the path are removed while the key is handled, before the worker has an
    // answer, so this needs no wait.
    EXPECT_EQ(caminho->text(), "/nao/existe.fdb");
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Ocupado(); }, 30000));
    ASSERT_EQ(vMensagens.Alertas.size(), 2);
    EXPECT_TRUE(vMensagens.Alertas[1].startsWith(cSemConexao));
    caminho->setText(vPlano.Origem);
    QTest::keyClick(caminho, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Ocupado(); }, 30000));
    // The count stays at two: a source that opens is accepted without a box.
    EXPECT_EQ(vMensagens.Alertas.size(), 2);
}

struct TInsercao {
    QList<int> Dias;
    QTime Hora;
    // Weekly unless stated, so the weekly cases in the table can leave it out.
    bool Mensal = false;
};

// Entries of one day keep two hours apart (times of day, not wrapping at midnight); an entry
// already listed is skipped; a refused insertion adds nothing, not even its other days.
TEST_F(EditorPlanoTest, ScheduleEntriesKeepTwoHoursApartAndARefusalAddsNothing)
{
    // The two texts are not the same: the monthly one has two spaces before "entre". They are
    // compared in full, so the difference has to be kept.
    const QString semanal = "O horário dos agendamentos devem ter no mínimo 2 horas de diferença entre eles.";
    const QString mensal = "O horário dos agendamentos devem ter no mínimo 2 horas de diferença  entre eles.";
    // Each case gives the insertions in order, then the grid and warnings expected at the end. The
    // limit is 120 minutes within one day: 21:00 and 19:01 are 119 apart and refused, 21:00 and
    // 23:00 are exactly 120 and accepted. 23:30 and 00:30 pass because they count as 23 hours
    // apart, not as one hour across midnight.
    const struct {
        const char* Nome;
        QList<TInsercao> Insercoes;
        QStringList Grade;
        QStringList Alertas;
    } casos[] = {
        {"same time skipped", {{{1}, QTime(21, 0)}, {{1}, QTime(21, 0)}}, {"21:00|Segunda"}, {}},
        {"an hour later", {{{1}, QTime(21, 0)}, {{1}, QTime(22, 0)}}, {"21:00|Segunda"}, {semanal}},
        {"all days or none", {{{2}, QTime(21, 0)}, {{1, 2}, QTime(22, 0)}}, {"21:00|Terça"}, {semanal}},
        {"skipped day, other days added", {{{1}, QTime(21, 0)}, {{1, 2}, QTime(21, 0)}}, {"21:00|Segunda", "21:00|Terça"}, {}},
        {"just under two hours before", {{{1}, QTime(21, 0)}, {{1}, QTime(19, 1)}}, {"21:00|Segunda"}, {semanal}},
        {"exactly two hours", {{{1}, QTime(21, 0)}, {{1}, QTime(23, 0)}}, {"21:00|Segunda", "23:00|Segunda"}, {}},
        {"no wrap at midnight", {{{1}, QTime(23, 30)}, {{1}, QTime(0, 30)}}, {"00:30|Segunda", "23:30|Segunda"}, {}},
        {"another weekday", {{{1}, QTime(21, 0)}, {{3}, QTime(22, 0)}}, {"21:00|Segunda", "22:00|Quarta"}, {}},
        {"two month days", {{{1, 15}, QTime(2, 0), true}}, {"02:00|1", "02:00|15"}, {}},
        {"the 2nd before the 10th", {{{10, 2}, QTime(2, 0), true}}, {"02:00|2", "02:00|10"}, {}},
        {"monthly, all days or none", {{{5}, QTime(2, 0), true}, {{1, 5}, QTime(3, 0), true}}, {"02:00|5"}, {mensal}},
        {"no day", {{{}, QTime(2, 0)}}, {}, {"Nenhum dia foi selecionado."}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        // The recorder and the plan are both started afresh, so neither warnings nor entries of
        // one case reach the next.
        vMensagens.Limpa();
        Preenche("Agenda");
        for (const TInsercao& insercao : caso.Insercoes)
            Agenda(insercao.Dias, insercao.Hora, insercao.Mensal);
        EXPECT_EQ(Grade("grdAgendamentos"), caso.Grade);
        EXPECT_EQ(vMensagens.Alertas, caso.Alertas);
    }
}

// Changing between weekly and monthly while the grid holds the other kind asks first: No keeps
// the kind and its entries, Yes clears them. Rows go whole (a monthly row takes its twelve
// months) and only on Yes.
TEST_F(EditorPlanoTest, TheScheduleKindChangesAndRowsGoOnlyOnYes)
{
    // The placeholder takes the kind that would be lost, not the one being chosen: "mensais" when
    // leaving monthly, "diários" when leaving weekly.
    const QString pergunta = "Não é permitida a utilização de agendamentos diários e mensais simultaneamente.\rPara "
                             "prosseguir, todos os agendamentos %1 serão excluídos.\rDeseja continuar?";
    for (const bool mensal : {false, true}) {
        for (const bool sim : {false, true}) {
            SCOPED_TRACE(testing::Message() << mensal << sim);
            Preenche("Tipos");
            Agenda({3}, QTime(6, 0), mensal);
            const QStringList grade = Grade("grdAgendamentos");
            vMensagens.Limpa();
            vMensagens.Resposta = sim;
            Controle<QRadioButton>(mensal ? "rbSemanal" : "rbMensal")->click();
            EXPECT_EQ(vMensagens.Perguntas, QStringList{pergunta.arg(mensal ? "mensais" : "diários")});
            // The monthly kind is on when a monthly plan got No or a weekly plan got Yes, which is
            // the same as the two flags being different.
            EXPECT_EQ(Controle<QRadioButton>("rbMensal")->isChecked(), mensal != sim);
            EXPECT_EQ(Grade("grdAgendamentos"), sim ? QStringList() : grade);
            EXPECT_EQ(Controle("grpDiasMes")->isEnabled(), mensal != sim);
        }
    }

    Preenche("Linhas");
    Clica("btnExcluirHorario");
    EXPECT_EQ(vMensagens.Informacoes.last(), "Não há agendamentos para excluir.");
    Agenda({1}, QTime(2, 0), true);
    Agenda({15}, QTime(2, 0), true);
    vMensagens.Limpa();
    for (const bool sim : {false, true}) {
        vMensagens.Resposta = sim;
        // The row is selected again in each round, as the button works on the current one. Row 0
        // is day 1, so after Yes only day 15 is left.
        Controle<QTableWidget>("grdAgendamentos")->setCurrentCell(0, 0);
        Clica("btnExcluirHorario");
        EXPECT_EQ(Grade("grdAgendamentos"), sim ? QStringList{"02:00|15"} : (QStringList{"02:00|1", "02:00|15"}));
    }
    EXPECT_EQ(vMensagens.Perguntas, QStringList(2, "Confirma exclusão do agendamento selecionado?"));
    ASSERT_TRUE(Salva()) << vMensagens.Alertas.join(" / ").toStdString();
    // One month day is left, and it stands for twelve stored rows. Any more would mean that the
    // months of the deleted day had stayed.
    EXPECT_EQ(Agendamentos(IdDe("Linhas")).size(), 12);

    Preenche("Limpar");
    Agenda({1}, QTime(2, 0));
    vMensagens.Limpa();
    for (const bool sim : {false, true}) {
        vMensagens.Resposta = sim;
        Clica("btnLimparHorarios");
        EXPECT_EQ(Grade("grdAgendamentos").size(), sim ? 0 : 1);
    }
    EXPECT_EQ(vMensagens.Perguntas, QStringList(2, "Deseja realmente excluir todos os agendamentos definidos?"));
}

// The holiday list: a name is required, one holiday per date, one line; deletions ask first.
TEST_F(EditorPlanoTest, HolidaysNeedANameAndADateOfTheirOwn)
{
    Preenche("Feriados");
    // With an empty list the editor only informs; no question is asked.
    Clica("btnExcluirFeriado");
    EXPECT_EQ(vMensagens.Informacoes, QStringList{"Não existem feriados para excluir!"});
    // Of these five insertions two go in. The blank name, the second holiday on 2 November and the
    // name with a line break are refused, each with its own warning, and "Tiradentes" comes first
    // in the grid for its earlier date.
    InsereFeriado("  ", QDate(2026, 11, 2));
    InsereFeriado("Finados", QDate(2026, 11, 2));
    InsereFeriado("Outro", QDate(2026, 11, 2));
    InsereFeriado("Proclamação\nda República", QDate(2026, 11, 15));
    InsereFeriado("Tiradentes", QDate(2026, 4, 21));
    EXPECT_EQ(vMensagens.Alertas,
              (QStringList{"Preencha o nome do feriado!", "Já existe um feriado nesta data!",
                           "O nome do feriado deve ter uma só linha, sem quebras de linha nem tabulações."}));
    EXPECT_EQ(Grade("grdFeriados"), (QStringList{"Tiradentes|21/04/2026", "Finados|02/11/2026"}));
    EXPECT_TRUE(Controle("btnInserirFeriado")->isEnabled());

    vMensagens.Limpa();
    for (const bool sim : {false, true}) {
        vMensagens.Resposta = sim;
        // Row 1 is "Finados", the later of the two dates, so one holiday is left for the clearing
        // loop below.
        Controle<QTableWidget>("grdFeriados")->setCurrentCell(1, 0);
        Clica("btnExcluirFeriado");
        EXPECT_EQ(Grade("grdFeriados").size(), sim ? 1 : 2);
    }
    for (const bool sim : {false, true}) {
        vMensagens.Resposta = sim;
        Clica("btnLimparFeriados");
        EXPECT_EQ(Grade("grdFeriados").size(), sim ? 0 : 1);
    }
    EXPECT_EQ(vMensagens.Perguntas,
              (QStringList{"Confirma exclusão do feriado selecionado?", "Confirma exclusão do feriado selecionado?",
                           "Deseja realmente excluir todos os feriados?", "Deseja realmente excluir todos os feriados?"}));
}

// A save is one transaction: when any of its writes fails, no table changes and the editor keeps
// the plan as it was (a new plan is inserted once the fault is gone, not updated under an ID
// the failed save gave it).
TEST_F(EditorPlanoTest, AFailingSaveLeavesNothingHalfWritten)
{
    const int existente = CriaPlano("Existente");
    // The triggers created below raise this exception, which makes the database refuse an insert
    // at a chosen table in the middle of the save.
    vBanco.Executa("CREATE EXCEPTION E_FALHA_TESTE 'falha de teste'");
    for (const bool novo : {true, false}) {
        // Each table fails in turn, for a new plan and for a stored one. The trigger acts on
        // inserts, so the rounds with the stored plan depend on its save inserting rows into every
        // one of these tables.
        for (const char* tabela : {"BACKUPS_DESTINOS", "AGENDAMENTOS", "FERIADOS"}) {
            SCOPED_TRACE(testing::Message() << tabela << (novo ? " novo" : " existente"));
            const QString nome = QStringLiteral("%1 %2").arg(novo ? "Novo" : "Alterado", tabela);
            if (novo) {
                Preenche(nome, NovaOrigem());
                Agenda({1}, QTime(8, 0));
            } else {
                vEditor->EditarBackup(existente);
                Campo("edtDescricao")->setText(nome);
            }
            // In the later rounds with the stored plan this entry is already listed and is
            // skipped, so the schedule expected at the end is the same in all rounds.
            Agenda({6}, QTime(12, 0));
            // The holiday of the previous round has the same date, and the new one would be
            // refused while it is still in the list.
            Clica("btnLimparFeriados");
            InsereFeriado(nome, QDate(2026, 9, 7));
            const QStringList antes = Retrato();
            vMensagens.Limpa();
            vBanco.Executa(
                QStringLiteral("CREATE TRIGGER FALHA_TESTE FOR %1 BEFORE INSERT AS BEGIN EXCEPTION E_FALHA_TESTE; END").arg(tabela));
            EXPECT_FALSE(Salva());
            ASSERT_EQ(vMensagens.Alertas.size(), 1);
            EXPECT_TRUE(vMensagens.Alertas[0].startsWith("Falha ao gravar backup.\r")) << vMensagens.Alertas[0].toStdString();
            EXPECT_EQ(Retrato(), antes);

            vBanco.Executa("DROP TRIGGER FALHA_TESTE");
            // Nothing is typed again between the two saves, so success here also shows that the
            // editor still held the whole plan after the failure.
            ASSERT_TRUE(Salva()) << vMensagens.Alertas.join(" / ").toStdString();
            const int id = IdDe(nome);
            // A plan that was edited keeps its ID and a new one gets an ID of its own.
            EXPECT_EQ(id == existente, !novo);
            EXPECT_EQ(Agendamentos(id), (QStringList{"0|0|1|08:00", "0|0|6|12:00"}));
            EXPECT_EQ(Ligacoes(id), 1);
            // The holiday list is saved as a whole, so the one from the round before is gone from
            // the table too.
            EXPECT_EQ(vBanco.Linhas("SELECT NOME FROM FERIADOS"), QStringList{nome});
        }
    }
}

// The cloud hears of a saved plan from a worker thread: the editor is left and usable while the
// cloud still holds the request; a cloud that fails leaves the plan stored and a line in the log.
TEST_F(EditorPlanoTest, TheCloudIsToldOfASavedPlanWithoutHoldingTheEditor)
{
    // The simulator holds the answer back for three seconds, which leaves time to see the editor
    // finish first.
    vSimulador.Falha({{"rota", "/api/atualizarBackupCadastrado"}, {"acao", "atrasar"}, {"atrasoMs", 3000}});
    QSignalSpy trabalhos(vEditor.get(), &TfrmEditorPlano::TrabalhoConcluido);
    QSignalSpy concluido(vEditor.get(), &TfrmEditorPlano::Concluido);
    Preenche("Nuvem");
    Agenda({1}, QTime(8, 0));
    // Salva isn't used here because it waits for the cloud update, the very thing that has to be
    // still pending at the next checks.
    Clica("btnSalvar");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !concluido.isEmpty(); }, 30000)) << vMensagens.Alertas.join(" / ").toStdString();
    EXPECT_TRUE(vSimulador.Estado()["backupsCadastrados"].empty());
    Preenche("Seguinte"); // the editor answers meanwhile
    // Two jobs end for one save: the connection test of the source and the update of the cloud.
    // The plan "Seguinte" is never saved and adds none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return trabalhos.size() == 2; }, 30000));
    const nlohmann::json cadastrados = vSimulador.Estado()["backupsCadastrados"];
    ASSERT_EQ(cadastrados.size(), 1u);
    EXPECT_EQ(QString::fromStdString(cadastrados[0]["uniqueID"].get<std::string>()),
              vBanco.Valor("SELECT UNIQUEID FROM BACKUPS WHERE DESCRICAO = 'Nuvem'").toString());

    vSimulador.Falha({{"rota", "/api/atualizarBackupCadastrado"}, {"acao", "status"}, {"status", 500}, {"vezes", -1}});
    // "Nuvem" is now active on the sample source, so this plan needs another one to get past the
    // duplicate check.
    Preenche("Nuvem fora", NovaOrigem());
    Agenda({2}, QTime(8, 0));
    // Salva also waits for the update job, which must therefore report its end even when the cloud
    // answers with an error.
    ASSERT_TRUE(Salva()) << vMensagens.Alertas.join(" / ").toStdString();
    EXPECT_GT(IdDe("Nuvem fora"), 0);
    Log().Aguarda();
    EXPECT_TRUE(LeArquivo(Log().NomeLog()).contains("Não foi possível atualizar o Backup Cadastrado, Motivo: "));
}

// A message box runs an event loop in which the editor may be opened on another plan (a timer,
// a refresh): the handler that showed the box then does nothing to that plan.
TEST_F(EditorPlanoTest, AHandlerDoesNothingToAPlanOpenedWhileItsBoxWasUp)
{
    const int primeiro = CriaPlano("Primeiro");
    const int outro = PlanosTeste::NovoPlano(vBanco.Conexao(), vEmpresa.ID, "Outro");
    // the row the first plan's handler took is in the other plan too
    PlanosTeste::Agenda(vBanco.Conexao(), outro, 1, "08:00");
    PlanosTeste::Agenda(vBanco.Conexao(), outro, 4, "10:00");
    // Holidays belong to the installation, not to a plan, so both plans show this one. Without it
    // the two holiday buttons would have nothing to ask about.
    vBanco.Executa("INSERT INTO FERIADOS (NOME, DATA) VALUES ('Carnaval', '2027-02-09 00:00:00')");
    const struct {
        // The beginning of the box's text at which the other plan is opened. Other boxes shown by
        // the same action go by without effect.
        const char* Caixa;
        std::function<void(EditorPlanoTest&)> Acao;
    } casos[] = {
        {"Confirma exclusão do agendamento selecionado?", [](EditorPlanoTest& t) { t.Clica("btnExcluirHorario"); }},
        {"Deseja realmente excluir todos os agendamentos definidos?", [](EditorPlanoTest& t) { t.Clica("btnLimparHorarios"); }},
        {"Confirma exclusão do feriado selecionado?", [](EditorPlanoTest& t) { t.Clica("btnExcluirFeriado"); }},
        {"Deseja realmente excluir todos os feriados?", [](EditorPlanoTest& t) { t.Clica("btnLimparFeriados"); }},
        {"Não é permitida a utilização", [](EditorPlanoTest& t) { t.Controle<QRadioButton>("rbMensal")->click(); }},
        {"Deseja cancelar a operação?", [](EditorPlanoTest& t) { t.Clica("btnCancelar"); }},
        {"A programação de níveis",
         [](EditorPlanoTest& t) {
             t.Controle<QRadioButton>("rbCopiaFisica")->click();
             // This case ends in a warning, not a question. After it the editor would normally
             // take the operator to cbbNivel1, which must not happen on the other plan.
             t.EscolheNiveis({"Dia", "Semana"});
             t.Clica("btnSalvar");
         }},
        {"Confirma exclusão do backup?", [](EditorPlanoTest& t) { t.Clica("btnExcluir"); }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Caixa);
        // Every case starts from the first plan as stored, which the checks at the end of the loop
        // confirm is still unchanged.
        vEditor->EditarBackup(primeiro);
        QSignalSpy concluido(vEditor.get(), &TfrmEditorPlano::Concluido);
        // Called while the box is up, it opens the other plan from inside the running handler. The
        // question is then answered Yes, so a handler that simply went on would change or leave
        // the wrong plan.
        vMensagens.DuranteCaixa = [&](const QString& pTexto) {
            if (pTexto.startsWith(caso.Caixa))
                vEditor->EditarBackup(outro);
        };
        caso.Acao(*this);
        // The callback refers to variables of this round, so it is removed before they go out of
        // scope.
        vMensagens.DuranteCaixa = nullptr;
        // No signal at all: neither the cancelling nor the deletion may close the editor now that
        // it shows another plan.
        EXPECT_EQ(concluido.size(), 0);
        EXPECT_EQ(Campo("edtDescricao")->text(), "Outro");
        EXPECT_TRUE(Controle<QRadioButton>("rbSemanal")->isChecked());
        EXPECT_TRUE(Controle<QRadioButton>("rbCopiaLogica")->isChecked());
        EXPECT_NE(vEditor->focusWidget(), Controle("cbbNivel1"));
        EXPECT_EQ(Grade("grdAgendamentos"), (QStringList{"08:00|Segunda", "10:00|Quinta"}));
        EXPECT_EQ(Grade("grdFeriados"), QStringList{"Carnaval|09/02/2027"});
        // The first plan must not be touched either: its entry is still there even after the
        // confirmed deletion, and its type is still logical after the refused save.
        EXPECT_EQ(Agendamentos(primeiro), QStringList{"0|0|1|08:00"});
        EXPECT_EQ(vBanco.Linhas(QStringLiteral("SELECT TIPOCOPIA FROM BACKUPS WHERE ID = %1").arg(primeiro)), QStringList{"0"});
    }
}
