/*
 * Loads an activity log into a grid and lets the user filter, sort and read it. Abre fills the
 * filter boxes and then calls Atualiza, which turns the filters into arguments, has the controller
 * load vCdsAtividade and passes that table to vGrade. Ordena rearranges the same table in memory
 * and fills the grid again, without another load. MostraObservacao uses the grid's row number as
 * an index into the table, so the two must stay in the same order.
 */
#include "ui/View.Atividades.h"

#include "platform/Platform.Mensagens.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"
#include "store/Util.EnumBackup.h"
#include "ui/Controller.Principal.h"
#include "ui/UI.GradeTabela.h"
#include "ui_View.Atividades.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

namespace {
// Ordena uses the clicked column's position as an index into this list, so the order here must
// match the grid's columns. Campo must name a column of the loaded table, or a click on that title
// does nothing.
const QList<TColunaGrade> cColunas = {{QStringLiteral("DESCRICAO"), QStringLiteral("Backup"), 200},
                                      {QStringLiteral("DATA"), QStringLiteral("Data"), 120},
                                      {QStringLiteral("TIPO"), QStringLiteral("Tipo"), 120},
                                      {QStringLiteral("ACAO"), QStringLiteral("Ação"), 100},
                                      {QStringLiteral("OBSERVACAO"), QStringLiteral("Observação")}};
// what the grid keeps for the columns before "Observação"
constexpr int cReservadoObservacao = 550;
// an empty period date: the field's lowest date, shown blank
const QDate cSemData(1899, 12, 30);

const QString cEstilo = QStringLiteral(R"(
#pnlFiltros { background-color: white; border: 1px solid #dddddd; border-radius: 10px; }
)");

// Ascending order of a field's values: texts as people read them, the rest by their own order.
bool Menor(const QVariant& pA, const QVariant& pB)
{
    // Values that cannot be compared give Unordered, which is not Less, so Menor is false both
    // ways and the sort treats them as equal.
    if (pA.typeId() == QMetaType::QString && pB.typeId() == QMetaType::QString)
        return QString::localeAwareCompare(pA.toString(), pB.toString()) < 0;
    return QVariant::compare(pA, pB) == QPartialOrdering::Less;
}
} // namespace

TfrmAtividades::TfrmAtividades(QWidget* pPai) : QWidget(pPai), ui(std::make_unique<Ui::TfrmAtividades>())
{
    ui->setupUi(this);
    setStyleSheet(cEstilo);
    // The four fixed widths add up to 200 + 120 + 120 + 100 = 540, within the 550 reserved; a
    // change to a width must keep that in step.
    vGrade = new TGradeTabela(ui->grdAtividades, cColunas, cReservadoObservacao);
    for (QDateEdit* campo : {ui->edtDataIni, ui->edtDataFim}) {
        // Qt shows the special text while a field holds its minimum date. The text is a blank
        // because an empty one would switch this off and show the date itself.
        campo->setMinimumDate(cSemData);
        campo->setSpecialValueText(QStringLiteral(" "));
        campo->installEventFilter(this);
    }
    connect(ui->btnAtualizar, &QPushButton::clicked, this, &TfrmAtividades::Atualiza);
    connect(ui->grdAtividades->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfrmAtividades::Ordena);
    connect(ui->grdAtividades, &QTableWidget::cellDoubleClicked, this,
            [this](int pLinha, int) { MostraObservacao(pLinha); });
}

TfrmAtividades::~TfrmAtividades() = default;

void TfrmAtividades::Abre()
{
    if (!vAberta) {
        vAberta = true;
        ui->edtDataIni->setDate(TRelogio::Hoje());
        ui->edtDataFim->setDate(TRelogio::Hoje());
    }
    // filled again at each opening, with nothing chosen: the refresh takes all types and actions
    ui->cmbTipo->clear();
    // Atualiza passes the item's index on as the type, so items must be added in enum order and
    // the index must equal the enum value. The same holds for the actions below.
    for (int tipo = seNull; tipo <= seFilaTransferencia; ++tipo)
        ui->cmbTipo->addItem(TextoExibicao(static_cast<TStatusExecucao>(tipo)));
    ui->cmbTipo->setCurrentIndex(-1);
    ui->cmbAcao->clear();
    for (int acao = taInicio; acao <= taNull; ++acao)
        ui->cmbAcao->addItem(TextoExibicao(static_cast<TTipoAcao>(acao)));
    ui->cmbAcao->setCurrentIndex(-1);
    CarregaBackups();
    Atualiza();
    ui->cmbTipo->setFocus();
}

void TfrmAtividades::CarregaBackups()
{
    // the plan chosen before stays chosen while it is listed
    const QVariant escolhido = ui->cmbBackup->currentData();
    ui->cmbBackup->clear();
    try {
        TPrincipalController::CarregaCdsBackupsAtividade(vCdsBackups);
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
    }
    for (qsizetype linha = 0; linha < vCdsBackups.Linhas.size(); ++linha)
        ui->cmbBackup->addItem(vCdsBackups.Valor(linha, QStringLiteral("DESCRICAO")).toString(),
                               vCdsBackups.Valor(linha, QStringLiteral("ID")));
    // findData gives -1 when the earlier plan is gone, and max turns that into 0, the first plan.
    ui->cmbBackup->setCurrentIndex(std::max(0, ui->cmbBackup->findData(escolhido)));
}

void TfrmAtividades::Atualiza()
{
    ui->btnAtualizar->setEnabled(false);
    ui->btnAtualizar->setText(QStringLiteral("Atualizando"));
    QString falha;
    try {
        if (ui->cmbTipo->currentIndex() < 0)
            ui->cmbTipo->setCurrentIndex(seNull);
        if (ui->cmbAcao->currentIndex() < 0)
            ui->cmbAcao->setCurrentIndex(taNull);
        // With no plan listed, currentData is an invalid value and toInt makes it 0.
        TPrincipalController::CarregacdsAtividade(vCdsAtividade, ui->cmbBackup->currentData().toInt(),
                                                  DataFiltro(ui->edtDataIni), DataFiltro(ui->edtDataFim),
                                                  ui->cmbTipo->currentIndex(), ui->cmbAcao->currentIndex());
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
        falha = MensagemExcecao(e);
    }
    vGrade->Preenche(vCdsAtividade);
    // A fresh load comes in the controller's order, so an arrow left by an earlier sort would be
    // wrong.
    ui->grdAtividades->horizontalHeader()->setSortIndicatorShown(false);
    ui->grdAtividades->scrollToTop();
    ui->btnAtualizar->setText(QStringLiteral("&Atualizar"));
    ui->btnAtualizar->setEnabled(true);
    // The warning waits until the button is restored, so the box does not hold the window in its
    // "Atualizando" state.
    if (!falha.isEmpty())
        TMensagemUtilFMX::Alerta(QStringLiteral("Não foi possível carregar as atividades. Motivo: \r") + falha);
}

void TfrmAtividades::Ordena(int pColuna)
{
    const qsizetype campo = vCdsAtividade.Coluna(cColunas.value(pColuna).Campo);
    if (campo < 0)
        return;
    // A stable sort keeps the former order among equal values: a click on "Data" and then on
    // "Tipo" gives the types in order, each with its dates ascending.
    std::stable_sort(vCdsAtividade.Linhas.begin(), vCdsAtividade.Linhas.end(),
                     [campo](const QVariantList& pA, const QVariantList& pB) { return Menor(pA.value(campo), pB.value(campo)); });
    vGrade->Preenche(vCdsAtividade);
    auto* titulos = ui->grdAtividades->horizontalHeader();
    // Ordena sorts ascending on every click, so the arrow is set to match instead of following the
    // header's own toggling.
    titulos->setSortIndicator(pColuna, Qt::AscendingOrder);
    titulos->setSortIndicatorShown(true);
    if (ui->grdAtividades->rowCount() > 0)
        ui->grdAtividades->selectRow(0);
    ui->grdAtividades->scrollToTop();
}

void TfrmAtividades::MostraObservacao(int pLinha)
{
    const QString observacao = vCdsAtividade.Valor(pLinha, QStringLiteral("OBSERVACAO")).toString();
    if (!observacao.isEmpty())
        TMensagemUtilFMX::Informacao(observacao);
}

bool TfrmAtividades::eventFilter(QObject* pObjeto, QEvent* pEvento)
{
    auto* campo = qobject_cast<QDateEdit*>(pObjeto);
    // Delete stores the lowest date, which the field shows as blank and DataFiltro turns into an
    // invalid date. Returning true keeps the key from the field's own editing.
    if (campo && pEvento->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(pEvento)->key() == Qt::Key_Delete) {
        campo->setDate(cSemData);
        return true;
    }
    return QWidget::eventFilter(pObjeto, pEvento);
}

QDate TfrmAtividades::DataFiltro(const QDateEdit* pCampo)
{
    return pCampo->date() == cSemData ? QDate() : pCampo->date();
}
