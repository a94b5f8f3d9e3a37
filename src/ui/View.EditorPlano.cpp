/*
 * Edits one backup plan, new or stored, from filling the page to storing or deleting it. vPlano
 * holds the plan as loaded, and the schedule and holiday lists are changed directly in it; the
 * other inputs stay in the widgets until PlanoDosCampos lays them over a copy. Salvar runs the
 * field checks, builds that copy, tests the database connection on a worker and only then lets
 * Grava store it. Message boxes and workers let the page be reopened meanwhile, so vEdicao, raised
 * by LimpaCampos, is noted beforehand and compared afterwards. Leaving goes through Sai, which
 * resets the page and emits Concluido.
 */
#include "ui/View.EditorPlano.h"

#include "platform/Platform.Mensagens.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"
#include "store/BO.PlanoBackup.h"
#include "store/Store.Conexao.h"
#include "store/Util.CamposTexto.h"
#include "ui/Controller.FrmBackup.h"
#include "ui/Controller.Principal.h"
#include "ui/UI.ExibicaoPlano.h"
#include "ui/UI.SegundoPlano.h"
#include "ui_View.EditorPlano.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QStyle>
#include <algorithm>

namespace {
constexpr int cColunasDiasMes = 16;

const QString cInfoIdentificador = QStringLiteral(
    "O identificador único representa o seu backup na nuvem Zarv. \rCaso necessite reconfigurar um backup antigo, "
    "informe o seu identificador para associá-lo ao registro na nuvem. Caso contrario, ele será gerado automaticamente "
    "ao salvar o backup.");
// The periods a level may take, as its list shows them; a level after the first may have none.
const std::pair<TNiveisFisicos::TPeriodo, const char*> cPeriodos[] = {{TNiveisFisicos::TPeriodo::Mes, "Mês"},
                                                                      {TNiveisFisicos::TPeriodo::Semana, "Semana"},
                                                                      {TNiveisFisicos::TPeriodo::Dia, "Dia"},
                                                                      {TNiveisFisicos::TPeriodo::Execucao, "Cada execução"}};
// Shares the item data of the level lists with the periods cast to int, so it must differ from all
// of their values.
constexpr int cSemNivel = -1;
static_assert(TNiveisFisicos::cMaximoNiveis == 3, "the page has one list per level");
const QString cExplicacaoLogica = QStringLiteral("Cópia completa do banco a cada execução.");
const QString cDicaLogica = QStringLiteral(
    "O gbak copia os dados do banco a cada execução. A restauração recria o banco e pode ser feita em outra versão do "
    "Firebird.");
const QString cDicaFisica = QStringLiteral(
    "O nbackup copia as páginas do banco em níveis: o nível 0 copia o banco inteiro e cada nível seguinte somente as "
    "páginas alteradas desde o nível anterior. A restauração é mais rápida, mas somente na mesma versão principal do "
    "Firebird que fez a cópia.");
constexpr QRgb cTextoRecusa = 0xFFFF0000;

const QString cTiposMisturados = QStringLiteral(
    "Não é permitida a utilização de agendamentos diários e mensais simultaneamente.\rPara prosseguir, todos os "
    "agendamentos %1 serão excluídos.\rDeseja continuar?");

TPlanoBackupBO Regras()
{
    return TPlanoBackupBO(TConexao::get().getConn());
}

// The field's text trimmed, written back into the field.
QString Aparado(QLineEdit* pCampo)
{
    pCampo->setText(pCampo->text().trimmed());
    return pCampo->text();
}

// Keeps the current row where it can: with row 4 current and only 3 rows left, row 2 becomes
// current; with none current (-1), row 0 does. The delete handlers rely on this when they take a
// negative current row to mean an empty grid. The table owns the items and deletes the ones they
// replace.
void PreencheGrade(QTableWidget* pGrade, const QList<QStringList>& pLinhas)
{
    const int atual = pGrade->currentRow();
    pGrade->setRowCount(static_cast<int>(pLinhas.size()));
    for (int linha = 0; linha < pGrade->rowCount(); ++linha)
        for (int coluna = 0; coluna < pLinhas[linha].size(); ++coluna)
            pGrade->setItem(linha, coluna, new QTableWidgetItem(pLinhas[linha][coluna]));
    // a filled grid always has a current row, as the last one shown
    if (pGrade->rowCount() > 0)
        pGrade->setCurrentCell(std::clamp(atual, 0, pGrade->rowCount() - 1), 0);
}
} // namespace

// Wraps the free function of the same name for this page's pool. The result is dropped once the
// destructor has begun; otherwise pEntrega runs first and TrabalhoConcluido follows, even when
// pEntrega ignored a result of an earlier edition. Comparing editions is left to the caller's
// pEntrega.
template <typename R>
void TfrmEditorPlano::EmSegundoPlano(const QString& pNome, std::function<std::optional<R>()> pTrabalho,
                                     std::function<void(const std::optional<R>&)> pEntrega)
{
    ::EmSegundoPlano<R>(vTarefas, this, pNome, std::move(pTrabalho),
                        [this, pNome, pEntrega](const std::optional<R>& pResultado) {
                            if (vEncerrando)
                                return;
                            pEntrega(pResultado);
                            emit TrabalhoConcluido(pNome);
                        });
}

TfrmEditorPlano::TfrmEditorPlano(QWidget* pPai) : QWidget(pPai), ui(std::make_unique<Ui::TfrmEditorPlano>())
{
    ui->setupUi(this);
    vDiasSemana = {ui->chkDiaSemana0, ui->chkDiaSemana1, ui->chkDiaSemana2, ui->chkDiaSemana3,
                   ui->chkDiaSemana4, ui->chkDiaSemana5, ui->chkDiaSemana6};
    for (int dia = 1; dia <= 31; ++dia) {
        auto* caixa = new QCheckBox(QStringLiteral("%1").arg(dia, 2, 10, QChar('0')), ui->grpDiasMes);
        caixa->setObjectName(QStringLiteral("chkDiaMes%1").arg(dia, 2, 10, QChar('0')));
        // Days 1 to 16 fill the first row and 17 to 31 the second: day 17 gives row 16 / 16 = 1
        // and column 16 % 16 = 0. The boxes are appended in day order, which DiasMarcados needs to
        // turn an index back into a day.
        ui->layDiasMes->addWidget(caixa, (dia - 1) / cColunasDiasMes, (dia - 1) % cColunasDiasMes);
        vDiasMes << caixa;
    }
    // every n hours: only a plan made elsewhere has it
    for (QWidget* cadaHora : std::initializer_list<QWidget*>{ui->rbCadaHora, ui->spnHoras, ui->lblHoras})
        cadaHora->hide();
    ui->rbCopiaLogica->setText(TextoExibicao(tcLogica));
    ui->rbCopiaLogica->setToolTip(cDicaLogica);
    ui->rbCopiaFisica->setText(TextoExibicao(tcFisica));
    ui->rbCopiaFisica->setToolTip(cDicaFisica);
    vNiveis = {ui->cbbNivel0, ui->cbbNivel1, ui->cbbNivel2};
    for (int nivel = 0; nivel < vNiveis.size(); ++nivel) {
        QComboBox* lista = vNiveis[nivel];
        lista->setAccessibleName(QStringLiteral("Nível %1").arg(nivel));
        lista->setToolTip(cDicaFisica);
        if (nivel > 0)
            lista->addItem(QStringLiteral("Nenhum"), cSemNivel);
        for (const auto& [periodo, nome] : cPeriodos)
            lista->addItem(QString::fromUtf8(nome), static_cast<int>(periodo));
        // Connected only after the list is filled: the first item added to an empty list becomes
        // current and would already run AplicaTipoCopia, with the lists of the later levels still
        // empty.
        connect(lista, &QComboBox::currentIndexChanged, this, &TfrmEditorPlano::AplicaTipoCopia);
        lista->installEventFilter(this);
    }
    connect(ui->rbCopiaFisica, &QRadioButton::toggled, this, &TfrmEditorPlano::AplicaTipoCopia);
    const QPixmap info = style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16);
    ui->btnInfoIdentificador->setIcon(QIcon(info));
    ui->lblInfoTentativas->setPixmap(info);
    ui->lblInfoTempoTentativas->setPixmap(info);
    ui->grdAgendamentos->setColumnWidth(0, 200);
    ui->grdAgendamentos->horizontalHeader()->setStretchLastSection(true);
    // the holiday's name takes what the date leaves
    ui->grdFeriados->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ui->grdFeriados->setColumnWidth(1, 100);
    for (QTableWidget* grade : {ui->grdAgendamentos, ui->grdFeriados})
        grade->verticalHeader()->hide();

    // The group makes the three buttons exclude one another wherever the form places them. A
    // change of kind toggles two buttons, one off and one on; reacting only to the one switched on
    // runs TrocaTipo once per change.
    auto* tipos = new QButtonGroup(this);
    for (QRadioButton* tipo : {ui->rbSemanal, ui->rbMensal, ui->rbCadaHora})
        tipos->addButton(tipo);
    connect(tipos, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool pMarcado) {
        if (pMarcado)
            TrocaTipo();
    });

    connect(ui->btnSalvar, &QPushButton::clicked, this, &TfrmEditorPlano::Salvar);
    connect(ui->btnCancelar, &QPushButton::clicked, this, &TfrmEditorPlano::Cancelar);
    connect(ui->btnExcluir, &QPushButton::clicked, this, &TfrmEditorPlano::Excluir);
    connect(ui->btnInserirHorario, &QPushButton::clicked, this, &TfrmEditorPlano::InsereHorario);
    connect(ui->btnExcluirHorario, &QPushButton::clicked, this, &TfrmEditorPlano::ExcluiHorario);
    connect(ui->btnLimparHorarios, &QPushButton::clicked, this, &TfrmEditorPlano::LimpaHorarios);
    connect(ui->btnInserirFeriado, &QPushButton::clicked, this, &TfrmEditorPlano::InsereFeriado);
    connect(ui->btnExcluirFeriado, &QPushButton::clicked, this, &TfrmEditorPlano::ExcluiFeriado);
    connect(ui->btnLimparFeriados, &QPushButton::clicked, this, &TfrmEditorPlano::LimpaFeriados);
    connect(ui->btnSelecionaArquivo, &QToolButton::clicked, this, &TfrmEditorPlano::SelecionaArquivo);
    connect(ui->btnInfoIdentificador, &QToolButton::clicked, this,
            [] { TMensagemUtilFMX::Informacao(cInfoIdentificador); });
    // an identifier typed and then given up is not kept: a new one is made
    connect(ui->chkIdentificadorExistente, &QCheckBox::toggled, this, [this](bool pMarcado) {
        ui->edtIdentificador->setEnabled(pMarcado);
        if (!pMarcado)
            ui->edtIdentificador->clear();
    });
    connect(ui->chkNovaTentativa, &QCheckBox::toggled, this, [this](bool pMarcado) {
        ui->grpTentativas->setEnabled(pMarcado);
        if (!pMarcado)
            for (QSpinBox* valor : {ui->spnTentativas, ui->spnTempoTentativas})
                valor->setValue(valor->minimum());
    });
    // a chosen company's cloud figures
    connect(ui->cbbEmpresa, &QComboBox::activated, this, [this] { emit SolicitaAtualizacaoNuvem(EmpresaEscolhida()); });

    // the field checks run when the field is left with Enter
    connect(ui->edtDescricao, &QLineEdit::returnPressed, this, &TfrmEditorPlano::ValidaDescricao);
    connect(ui->edtUsuarioBD, &QLineEdit::returnPressed, this, &TfrmEditorPlano::ValidaUsuario);
    connect(ui->edtSenhaBD, &QLineEdit::returnPressed, this, &TfrmEditorPlano::ValidaSenhaBD);
    connect(ui->edtSenhaCriptografia, &QLineEdit::returnPressed, this, &TfrmEditorPlano::ValidaSenhaCriptografia);
    // Enter on the path also tries the connection, but only when user and password are both
    // filled. The null follow-up means that a success only frees the page, while a failure warns.
    connect(ui->edtCaminhoBD, &QLineEdit::returnPressed, this, [this] {
        if (!ValidaCaminho())
            return;
        const QString usuario = ui->edtUsuarioBD->text().trimmed();
        const QString senha = ui->edtSenhaBD->text().trimmed();
        if (!usuario.isEmpty() && !senha.isEmpty())
            TestaConexao(ui->edtCaminhoBD->text(), usuario, senha, nullptr);
    });
    ui->cbbEmpresa->installEventFilter(this);
    ui->cbbBackupsAntigos->installEventFilter(this);

    LimpaCampos();
}

TfrmEditorPlano::~TfrmEditorPlano()
{
    // a worker may be waiting for a message box of this thread; what workers deliver now is dropped
    vEncerrando = true;
    // Waiting in slices of 50 ms keeps this thread serving events, without which a worker waiting
    // for it would never finish. The flag has to be up before the first processEvents, since that
    // call may deliver results to a page being destroyed.
    while (!vTarefas.waitForDone(50))
        QCoreApplication::processEvents();
}

// The holiday grid is filled separately because LimpaCampos leaves it alone. CarregaEmpresas must
// precede the signal, which takes its company from vCdsEmpresas.
void TfrmEditorPlano::NovoPlano()
{
    vPlano = TPlanoBackupBO::NovoPlano();
    TPrincipalController::CarregaFeriados(vPlano);
    LimpaCampos();
    MostraFeriados();
    ui->btnExcluir->hide();
    ui->edtIdentificador->setEnabled(false);
    ui->chkIdentificadorExistente->show();
    CarregaEmpresas();
    // No company is chosen in the list yet, so the figures asked for are those of the first one
    // loaded, or 0 when there is none.
    emit SolicitaAtualizacaoNuvem(vCdsEmpresas.Linhas.isEmpty() ? 0 : vCdsEmpresas.Valor(0, QStringLiteral("ID")).toInt());
    ui->cbbEmpresa->setFocus();
}

void TfrmEditorPlano::EditarBackup(int pID)
{
    std::optional<TPlanoBackup> plano = TFrmBackupController().BuscaPlanoBackup(pID);
    if (!plano) {
        // The box runs its own event loop, in which the page may be opened for another plan.
        // Leaving then would wipe that plan, so Sai runs only if the edition is still the same.
        const quint64 edicao = vEdicao;
        TMensagemUtilFMX::Alerta(QStringLiteral("O backup %1 não está mais cadastrado.").arg(pID));
        if (edicao == vEdicao)
            Sai();
        return;
    }
    // The order from here on matters: the lists are loaded into vPlano before anything is shown,
    // LimpaCampos removes what the last plan left in the fields, and CarregaEmpresas fills the
    // list in which MostraPlano looks up the plan's company.
    vPlano = std::move(*plano);
    TPrincipalController::CarregaDestinos(vPlano);
    TPrincipalController::CarregaAgendamentos(vPlano);
    TPrincipalController::CarregaFeriados(vPlano);
    LimpaCampos();
    ui->btnExcluir->show();
    ui->btnExcluir->setEnabled(TFrmBackupController::PossuiPermissao(puEXCLUIPLANO));
    CarregaEmpresas();
    MostraPlano();
    ui->edtIdentificador->setEnabled(false);
    ui->chkIdentificadorExistente->hide();
}

// Starts a new edition: whatever was waiting on a box or a worker sees a different vEdicao and
// gives up. vLimpandoCampos keeps TrocaTipo from asking about schedule entries while the code
// itself moves the radio buttons, and the guard lowers it again even if something raises.
void TfrmEditorPlano::LimpaCampos()
{
    ++vEdicao;
    vLimpandoCampos = true;
    const auto fim = qScopeGuard([this] { vLimpandoCampos = false; });
    // A connection test still running will find another edition and return before freeing the
    // page, so the page has to be enabled here.
    Ocupado(false);
    for (QLineEdit* campo : {ui->edtIdentificador, ui->edtNomeFeriado, ui->edtDescricao, ui->edtCaminhoBD,
                             ui->edtUsuarioBD, ui->edtSenhaBD, ui->edtSenhaCriptografia})
        campo->clear();
    ui->cbbEmpresa->setCurrentIndex(-1);
    ui->cbbBackupsAntigos->setCurrentIndex(0);
    ui->chkIdentificadorExistente->setChecked(false);
    ui->rbSemanal->setChecked(true);
    // Checking a radio button that is already checked emits nothing, so TrocaTipo cannot be relied
    // on to unmark the days and set the enabled groups.
    DesmarcaDias();
    AplicaTipo();
    vCdsAgendaHorarios.Linhas.clear();
    ui->grdAgendamentos->setRowCount(0);
    ui->tmeHorario->setTime(TRelogio::Agora().time());
    ui->calFeriado->setSelectedDate(TRelogio::Hoje());
    ui->chkAtivo->setChecked(true);
    ui->chkVerificaDados->setChecked(true);
    ui->chkAlertaInicio->setChecked(false);
    ui->chkAlertaExclusaoAntigos->setChecked(false);
    MostraTipoCopia(tcLogica, QString());
    ui->tabControl->setCurrentWidget(ui->tabPrincipal);
}

void TfrmEditorPlano::CarregaEmpresas()
{
    TPrincipalController::CarregaEmpresas(vCdsEmpresas);
    ui->cbbEmpresa->clear();
    for (qsizetype linha = 0; linha < vCdsEmpresas.Linhas.size(); ++linha)
        ui->cbbEmpresa->addItem(vCdsEmpresas.Valor(linha, QStringLiteral("NOME")).toString(),
                                vCdsEmpresas.Valor(linha, QStringLiteral("ID")));
    // The first item added to an empty list becomes current by itself. It is deselected so that
    // the user has to choose, and EmpresaEscolhida returns 0 until then.
    ui->cbbEmpresa->setCurrentIndex(-1);
}

int TfrmEditorPlano::EmpresaEscolhida() const
{
    return ui->cbbEmpresa->currentIndex() < 0 ? 0 : ui->cbbEmpresa->currentData().toInt();
}

// Expects vPlano loaded and the company list filled. MostraAgendamentos must run before
// SelecionaTipoDoPlano, which reads the hours from the table it fills.
void TfrmEditorPlano::MostraPlano()
{
    vLimpandoCampos = true;
    const auto fim = qScopeGuard([this] { vLimpandoCampos = false; });
    MostraFeriados();
    MostraAgendamentos();
    SelecionaTipoDoPlano();
    ui->edtIdentificador->setText(vPlano.UniqueID);
    if (vPlano.EmpresaID > 0)
        ui->cbbEmpresa->setCurrentIndex(ui->cbbEmpresa->findData(vPlano.EmpresaID));
    ui->edtDescricao->setText(vPlano.Descricao);
    ui->edtCaminhoBD->setText(vPlano.Origem);
    ui->edtUsuarioBD->setText(vPlano.UsuarioBD);
    // vPlano holds both passwords in their stored form and the fields hold them decrypted;
    // PlanoDosCampos converts them back when saving.
    ui->edtSenhaBD->setText(TCriptografia::get().decriptaString(vPlano.SenhaBD));
    ui->edtSenhaCriptografia->setText(TCriptografia::get().decriptaString(vPlano.SenhaCriptografia));
    ui->chkAtivo->setChecked(vPlano.Ativo);
    ui->chkAlertaInicio->setChecked(vPlano.AlertaInicio);
    ui->chkAlertaExclusaoAntigos->setChecked(vPlano.AlertaExclusaoAntigos);
    // The list position is the enum value, and PlanoDosCampos casts it straight back, so the items
    // must stay in the order of TQuantidadeBackups. A stored value past the end shows the last
    // item.
    ui->cbbBackupsAntigos->setCurrentIndex(
        std::clamp(static_cast<int>(vPlano.QtdBackupsAntigos), 0, ui->cbbBackupsAntigos->count() - 1));
    // The box goes before its two values: unchecking it runs the handler that sets both to their
    // minimum, which would overwrite them if they were already filled.
    ui->chkNovaTentativa->setChecked(vPlano.NovaTentativa);
    ui->spnTentativas->setValue(vPlano.Tentativas);
    ui->spnTempoTentativas->setValue(vPlano.TempoTentativas);
    MostraTipoCopia(vPlano.TipoCopia, vPlano.Niveis);
}

// Shows a stored copy type and its level schedule; LimpaCampos passes an empty schedule to get the
// default one. The lists are filled for a logical plan too, only disabled, so switching to the
// physical copy finds a schedule ready.
void TfrmEditorPlano::MostraTipoCopia(TTipoCopia pTipo, const QString& pNiveis)
{
    (pTipo == tcFisica ? ui->rbCopiaFisica : ui->rbCopiaLogica)->setChecked(true);
    QList<TNiveisFisicos::TPeriodo> periodos;
    try {
        periodos = TNiveisFisicos::Le(pNiveis).Periodos();
    } catch (const std::exception& e) {
        // a schedule written elsewhere that cannot be read: the default is shown
        Log().Erro(this,
                   QStringLiteral("Programação de níveis do backup %1 ignorada: ").arg(vPlano.ID) + MensagemExcecao(e));
        periodos = TNiveisFisicos::Le(QString()).Periodos();
    }
    // Must go from level 0 upwards. Each change of a list runs AplicaTipoCopia, which resets a
    // level whose predecessor has no period, so a level set before its predecessor could be lost.
    // With two periods, levels 0 and 1 take them and level 2 gets cSemNivel.
    for (int nivel = 0; nivel < vNiveis.size(); ++nivel) {
        QComboBox* lista = vNiveis[nivel];
        lista->setCurrentIndex(lista->findData(nivel < periodos.size() ? static_cast<int>(periodos[nivel]) : cSemNivel));
    }
    // Called once more because setting a button or list to the value it already has emits no
    // signal.
    AplicaTipoCopia();
}

// Brings the level lists and the explanation in line with the choices; runs at each change of a
// list or of the copy type. With Mês, Nenhum, Dia chosen, level 2 follows a level without a
// period, so it falls back to Nenhum and is disabled. In a logical copy the lists are disabled but
// keep their periods.
void TfrmEditorPlano::AplicaTipoCopia()
{
    const bool fisica = ui->rbCopiaFisica->isChecked();
    ui->lblNiveis->setEnabled(fisica);
    // a level follows only a level with a period
    bool anteriorEscolhido = true;
    for (QComboBox* lista : vNiveis) {
        if (!anteriorEscolhido && lista->currentData().toInt() != cSemNivel) {
            // Without the blocker this change would call the method again from inside its own
            // loop.
            const QSignalBlocker silencio(lista);
            lista->setCurrentIndex(lista->findData(cSemNivel));
        }
        lista->setEnabled(fisica && anteriorEscolhido);
        anteriorEscolhido = anteriorEscolhido && lista->currentData().toInt() != cSemNivel;
    }
    QString explicacao = cExplicacaoLogica;
    bool recusada = false;
    if (fisica) {
        // De refuses a schedule by raising; its message then takes the place of the description
        // and is shown in red. ValidaNiveis repeats the check when saving, so here it only
        // informs.
        try {
            explicacao = TNiveisFisicos::De(PeriodosEscolhidos()).Descricao();
        } catch (const std::exception& e) {
            explicacao = MensagemExcecao(e);
            recusada = true;
        }
    }
    ui->lblExplicacaoNiveis->setText(explicacao);
    // Giving the label a default palette drops the red and lets it inherit its colours again.
    if (recusada)
        Colore(ui->lblExplicacaoNiveis, QPalette::WindowText, cTextoRecusa);
    else
        ui->lblExplicacaoNiveis->setPalette(QPalette());
}

// Stops at the first level without a period, so the result has no gaps and position n is the
// period of level n.
QList<TNiveisFisicos::TPeriodo> TfrmEditorPlano::PeriodosEscolhidos() const
{
    QList<TNiveisFisicos::TPeriodo> periodos;
    for (const QComboBox* lista : vNiveis) {
        const int periodo = lista->currentData().toInt();
        if (periodo == cSemNivel)
            break;
        periodos << static_cast<TNiveisFisicos::TPeriodo>(periodo);
    }
    return periodos;
}

// Grid row n is row n of vCdsAgendaHorarios, and ExcluiHorario depends on that. Sorting the grid
// by itself would make it delete another entry, and a change to vPlano.Agendamentos needs this
// call to be seen.
void TfrmEditorPlano::MostraAgendamentos()
{
    TPrincipalController::CarregaDataSetsAgendamento(vCdsAgendaHorarios, vPlano);
    QList<QStringList> linhas;
    for (qsizetype linha = 0; linha < vCdsAgendaHorarios.Linhas.size(); ++linha)
        linhas << QStringList{vCdsAgendaHorarios.Valor(linha, QStringLiteral("HORARIO")).toString(),
                              vCdsAgendaHorarios.Valor(linha, QStringLiteral("DIADESCRICAO")).toString()};
    PreencheGrade(ui->grdAgendamentos, linhas);
}

// The first entry decides the kind for the whole plan. A plan without entries keeps the weekly
// choice LimpaCampos made.
void TfrmEditorPlano::SelecionaTipoDoPlano()
{
    if (vPlano.Agendamentos.empty())
        return;
    switch (vPlano.Agendamentos.front().Tipo) {
    case taDiario:
        ui->rbSemanal->setChecked(true);
        break;
    case taMensal:
        ui->rbMensal->setChecked(true);
        break;
    case taCadaHora: {
        ui->rbCadaHora->setChecked(true);
        // the whole hours between the first two rows, when both hold a time past midnight
        const auto hora = [this](int pLinha) {
            return QTime::fromString(vCdsAgendaHorarios.Valor(pLinha, QStringLiteral("HORARIO")).toString(),
                                     QStringLiteral("H:mm"));
        };
        const QTime primeira = hora(0), segunda = hora(1);
        const bool lidas = primeira.isValid() && segunda.isValid() && primeira != QTime(0, 0) && segunda != QTime(0, 0);
        // Rows at 6:00 and 12:00 are 21600 seconds apart, which gives 6 hours; abs() covers rows
        // in descending order. If either time is unreadable or midnight, 1 is shown.
        ui->spnHoras->setValue(lidas ? std::abs(primeira.secsTo(segunda)) / 3600 : 1);
        break;
    }
    }
}

void TfrmEditorPlano::MostraFeriados()
{
    QList<QStringList> linhas;
    for (const TFeriado& feriado : vPlano.Feriados)
        linhas << QStringList{feriado.Nome, feriado.Data.toString(QStringLiteral("dd/MM/yyyy"))};
    PreencheGrade(ui->grdFeriados, linhas);
}

void TfrmEditorPlano::DesmarcaDias()
{
    for (QCheckBox* caixa : vDiasSemana + vDiasMes)
        caixa->setChecked(false);
}

// The first day sets the numbering: the second weekday box has index 1 and gives 0 + 1 = 1, while
// the second day-of-month box gives 1 + 1 = 2.
QList<int> TfrmEditorPlano::DiasMarcados(const QList<QCheckBox*>& pCaixas, int pPrimeiroDia) const
{
    QList<int> dias;
    for (int indice = 0; indice < pCaixas.size(); ++indice)
        if (pCaixas[indice]->isChecked())
            dias << pPrimeiroDia + indice;
    return dias;
}

// Runs after the radio button has already changed, so a refused change has to be undone. Going to
// monthly with daily entries, or to weekly with entries that are not daily, asks first and then
// empties the whole schedule. While the page fills itself nothing is asked.
void TfrmEditorPlano::TrocaTipo()
{
    DesmarcaDias();
    const bool semanal = ui->rbSemanal->isChecked();
    const bool mensal = ui->rbMensal->isChecked();
    const auto possui = [this](bool pSemanais) {
        return std::any_of(vPlano.Agendamentos.cbegin(), vPlano.Agendamentos.cend(),
                           [pSemanais](const TAgendamento& pEntrada) { return (pEntrada.Tipo == taDiario) == pSemanais; });
    };
    if (!vLimpandoCampos && ((mensal && possui(true)) || (semanal && possui(false)))) {
        const quint64 edicao = vEdicao;
        const bool continua = TMensagemUtilFMX::Pergunta(
            cTiposMisturados.arg(mensal ? QStringLiteral("diários") : QStringLiteral("mensais")));
        if (edicao != vEdicao)
            return;
        if (!continua) {
            // the kind before, and what it holds, stays
            (mensal ? ui->rbSemanal : ui->rbMensal)->setChecked(true);
            // Checking the other button has already run this method again through the group's
            // signal, and that inner call set the enabled groups. Going on would delete the
            // entries the user chose to keep.
            return;
        }
        vPlano.LimpaListaAgendamentos();
        MostraAgendamentos();
    }
    AplicaTipo();
}

void TfrmEditorPlano::AplicaTipo()
{
    const bool semanal = ui->rbSemanal->isChecked();
    const bool mensal = ui->rbMensal->isChecked();
    const bool cadaHora = ui->rbCadaHora->isChecked();
    ui->grpHorarios->setEnabled(semanal || mensal);
    ui->grpDiasSemana->setEnabled(semanal);
    ui->grpDiasMes->setEnabled(mensal);
    ui->spnHoras->setEnabled(cadaHora);
    ui->lblHoras->setEnabled(cadaHora);
}

void TfrmEditorPlano::InsereHorario()
{
    // weekdays from 0 (Sunday), days of the month from the 1st
    const bool semanal = ui->rbSemanal->isChecked();
    const QList<int> dias = semanal ? DiasMarcados(vDiasSemana, 0) : DiasMarcados(vDiasMes, 1);
    if (dias.isEmpty()) {
        TMensagemUtilFMX::Alerta(QStringLiteral("Nenhum dia foi selecionado."));
        return;
    }
    const QString horario = ui->tmeHorario->time().toString(QStringLiteral("HH:mm"));
    const QString recusa = semanal ? TPrincipalController::InsereAgendamentoDia(vPlano, dias, horario)
                                   : TPrincipalController::InsereAgendamentoMes(vPlano, dias, horario);
    // The grid is redrawn before a refusal is shown, so behind the warning it already matches
    // vPlano. An empty text from the controller means the insertion was accepted.
    MostraAgendamentos();
    if (!recusa.isEmpty())
        TMensagemUtilFMX::Alerta(recusa);
}

void TfrmEditorPlano::ExcluiHorario()
{
    const int linha = ui->grdAgendamentos->currentRow();
    if (linha < 0) {
        TMensagemUtilFMX::Informacao(QStringLiteral("Não há agendamentos para excluir."));
        return;
    }
    // The hour and day are copied before the question, since the table may be refilled while the
    // box is open. They are also the key of the deletion: a monthly row of 08:00 on day 15 removes
    // all entries with that hour and day.
    const QString horario = vCdsAgendaHorarios.Valor(linha, QStringLiteral("HORARIO")).toString();
    const int dia = vCdsAgendaHorarios.Valor(linha, QStringLiteral("DIA")).toInt();
    const quint64 edicao = vEdicao;
    // The edition has to be compared after the question, as the || does here: compared first, it
    // would miss a page reopened while the box waited.
    if (!TMensagemUtilFMX::Pergunta(QStringLiteral("Confirma exclusão do agendamento selecionado?")) || edicao != vEdicao)
        return;
    // a monthly row stands for the entries of every month
    std::erase_if(vPlano.Agendamentos,
                  [&](const TAgendamento& pEntrada) { return pEntrada.Horario == horario && pEntrada.Dia == dia; });
    MostraAgendamentos();
}

void TfrmEditorPlano::LimpaHorarios()
{
    const quint64 edicao = vEdicao;
    const bool limpa = TMensagemUtilFMX::Pergunta(QStringLiteral("Deseja realmente excluir todos os agendamentos definidos?"));
    if (edicao != vEdicao)
        return;
    if (limpa)
        vPlano.LimpaListaAgendamentos();
    MostraAgendamentos();
}

// Refuses an empty name, a date already in the list and a name ExigeTexto rejects, in that order.
// The single holiday per date matters to ExcluiFeriado, which deletes by date.
void TfrmEditorPlano::InsereFeriado()
{
    const QList<QPushButton*> botoes = {ui->btnInserirFeriado, ui->btnExcluirFeriado, ui->btnLimparFeriados};
    for (QPushButton* botao : botoes)
        botao->setEnabled(false);
    // The buttons are disabled while a warning may be open, and the guard enables them again on
    // each of the early returns.
    const auto libera = qScopeGuard([&] {
        for (QPushButton* botao : botoes)
            botao->setEnabled(true);
    });
    const QString nome = ui->edtNomeFeriado->text().trimmed();
    const QDate data = ui->calFeriado->selectedDate();
    if (nome.isEmpty()) {
        TMensagemUtilFMX::Alerta(QStringLiteral("Preencha o nome do feriado!"));
        return;
    }
    if (std::any_of(vPlano.Feriados.cbegin(), vPlano.Feriados.cend(),
                    [&](const TFeriado& pFeriado) { return pFeriado.Data == data; })) {
        TMensagemUtilFMX::Alerta(QStringLiteral("Já existe um feriado nesta data!"));
        return;
    }
    if (!Checa(ui->edtNomeFeriado, [&] { TCamposTexto::ExigeTexto(QStringLiteral("O nome do feriado"), nome, 100); }))
        return;
    // Inserting before the first later date keeps a list sorted by date sorted: 07/09 added to
    // 01/01 and 25/12 of the same year lands between them. With no later date it goes to the end.
    const auto depois = std::find_if(vPlano.Feriados.cbegin(), vPlano.Feriados.cend(),
                                     [&](const TFeriado& pFeriado) { return pFeriado.Data > data; });
    vPlano.Feriados.insert(depois, TFeriado(nome, data));
    MostraFeriados();
    ui->edtNomeFeriado->clear();
}

void TfrmEditorPlano::ExcluiFeriado()
{
    const int linha = ui->grdFeriados->currentRow();
    if (linha < 0) {
        TMensagemUtilFMX::Informacao(QStringLiteral("Não existem feriados para excluir!"));
        return;
    }
    // The grid row indexes vPlano.Feriados directly, so each change of that list must be followed
    // by MostraFeriados. The date, not the row, is kept across the question.
    const QDate data = vPlano.Feriados[linha].Data;
    const quint64 edicao = vEdicao;
    if (!TMensagemUtilFMX::Pergunta(QStringLiteral("Confirma exclusão do feriado selecionado?")) || edicao != vEdicao)
        return;
    std::erase_if(vPlano.Feriados, [&](const TFeriado& pFeriado) { return pFeriado.Data == data; });
    MostraFeriados();
}

void TfrmEditorPlano::LimpaFeriados()
{
    const quint64 edicao = vEdicao;
    const bool limpa = TMensagemUtilFMX::Pergunta(QStringLiteral("Deseja realmente excluir todos os feriados?"));
    if (edicao != vEdicao)
        return;
    if (limpa)
        vPlano.LimpaListaFeriados();
    MostraFeriados();
}

void TfrmEditorPlano::SelecionaArquivo()
{
    const quint64 edicao = vEdicao;
    const QString arquivo = QFileDialog::getOpenFileName(
        this, QString(), ui->edtCaminhoBD->text(),
        QStringLiteral("Bancos de Dados Firebird (*.FB *.FDB *.GDB *.fb *.fdb *.gdb)"));
    // A cancelled dialog returns an empty name and leaves the path as it was. The chosen path is
    // not checked here; that waits for Enter or Salvar.
    if (edicao == vEdicao && !arquivo.isEmpty())
        ui->edtCaminhoBD->setText(arquivo);
}

// Turns a rule that refuses by raising into a warning and a false result, the form in which the
// Valida methods can be chained. A null pCampo shows the warning without moving the focus.
bool TfrmEditorPlano::Checa(QWidget* pCampo, const std::function<void()>& pRegra)
{
    try {
        pRegra();
        return true;
    } catch (const std::exception& e) {
        Recusa(pCampo, MensagemExcecao(e));
        return false;
    }
}

// Climbs from the field through its parents until it meets a page of the tab control, so a field
// nested in group boxes still finds its tab. That tab is shown before the focus is set, so the
// user sees the field the warning is about. If the page was reopened during the warning, the focus
// is left alone.
void TfrmEditorPlano::Recusa(QWidget* pCampo, const QString& pAviso)
{
    const quint64 edicao = vEdicao;
    TMensagemUtilFMX::Alerta(pAviso);
    if (!pCampo || edicao != vEdicao)
        return;
    QWidget* pagina = pCampo;
    while (pagina && ui->tabControl->indexOf(pagina) < 0)
        pagina = pagina->parentWidget();
    if (pagina)
        ui->tabControl->setCurrentWidget(pagina);
    pCampo->setFocus();
}

// An empty company table gets its own message, since the user could not fix that by choosing.
// Otherwise an unchosen company reaches the rule as 0.
bool TfrmEditorPlano::ValidaEmpresa()
{
    return Checa(ui->cbbEmpresa, [this] {
        if (vCdsEmpresas.Linhas.isEmpty())
            throw Exception(QStringLiteral("Nenhuma empresa carregada. Favor entrar em contato com o suporte técnico."));
        Regras().ValidaEmpresa(EmpresaEscolhida());
    });
}

// Aparado writes the trimmed text back into the field. PlanoDosCampos reads the fields without
// trimming, so this and the similar checks have to run before it.
bool TfrmEditorPlano::ValidaDescricao()
{
    return Checa(ui->edtDescricao, [this] {
        QString descricao = Aparado(ui->edtDescricao);
        TPlanoBackupBO::ValidaDescricao(descricao);
    });
}

bool TfrmEditorPlano::ValidaCaminho()
{
    return Checa(ui->edtCaminhoBD, [this] {
        QString caminho = Aparado(ui->edtCaminhoBD);
        Regras().ValidaOrigem(caminho, vPlano.ID);
    });
}

bool TfrmEditorPlano::ValidaUsuario()
{
    return Checa(ui->edtUsuarioBD, [this] {
        QString usuario = Aparado(ui->edtUsuarioBD);
        TPlanoBackupBO::ValidaUsuario(usuario);
    });
}

bool TfrmEditorPlano::ValidaSenhaBD()
{
    return Checa(ui->edtSenhaBD, [this] {
        const QString senha = Aparado(ui->edtSenhaBD);
        if (senha.isEmpty())
            throw Exception(QStringLiteral("Senha do banco não pode ficar em branco."));
        // Called only for its refusal; the returned text is discarded here and produced again in
        // PlanoDosCampos.
        TCamposTexto::SenhaGuardada(QStringLiteral("A senha do banco de dados"), senha);
    });
}

bool TfrmEditorPlano::ValidaSenhaCriptografia()
{
    return Checa(ui->edtSenhaCriptografia,
                 [this] { TPlanoBackupBO::SenhaCriptografiaGuardada(Aparado(ui->edtSenhaCriptografia)); });
}

// A logical copy passes without looking at the lists. For a refused schedule, growing prefixes are
// tried to find the list to focus. If one level is accepted and two are not, the loop stops at 2
// and vNiveis[1] gets the focus. If two are accepted as well, it ends at 3 without testing the
// whole again, and vNiveis[2] gets it.
bool TfrmEditorPlano::ValidaNiveis()
{
    if (!ui->rbCopiaFisica->isChecked())
        return true;
    const QList<TNiveisFisicos::TPeriodo> periodos = PeriodosEscolhidos();
    const auto aceita = [&periodos](qsizetype pNiveis) {
        try {
            TNiveisFisicos::De(periodos.first(pNiveis));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    try {
        TNiveisFisicos::De(periodos);
        return true;
    } catch (const std::exception& e) {
        // the whole schedule's reason, at the first level it cannot have
        qsizetype niveis = 1;
        while (niveis < periodos.size() && aceita(niveis))
            ++niveis;
        Recusa(vNiveis[niveis - 1], MensagemExcecao(e));
        return false;
    }
}

// Starts from a copy of vPlano so that what has no field of its own, such as the ID, the schedule
// entries and the holidays, is carried along. vPlano itself is not touched: a refused or failed
// save leaves it as it was. Returns nothing after a refusal, which has already been shown.
std::optional<TPlanoBackup> TfrmEditorPlano::PlanoDosCampos()
{
    TPlanoBackup plano = vPlano;
    plano.UniqueID = ui->edtIdentificador->text();
    plano.Descricao = ui->edtDescricao->text();
    plano.Origem = ui->edtCaminhoBD->text();
    plano.UsuarioBD = ui->edtUsuarioBD->text();
    plano.EmpresaID = EmpresaEscolhida();
    plano.QtdBackupsAntigos = static_cast<TQuantidadeBackups>(ui->cbbBackupsAntigos->currentIndex());
    plano.AlertaExclusaoAntigos = ui->chkAlertaExclusaoAntigos->isChecked();
    plano.Ativo = ui->chkAtivo->isChecked();
    plano.VerificaDados = ui->chkVerificaDados->isChecked();
    plano.AlertaInicio = ui->chkAlertaInicio->isChecked();
    plano.RealizaRestore = ui->chkRealizaRestore->isChecked();
    plano.Criptografar = true;
    plano.NovaTentativa = ui->chkNovaTentativa->isChecked();
    plano.Tentativas = ui->spnTentativas->value();
    plano.TempoTentativas = ui->spnTempoTentativas->value();
    plano.TipoCopia = ui->rbCopiaFisica->isChecked() ? tcFisica : tcLogica;
    // The rules in here concern the plan as a whole, so the null field leaves the focus where it
    // is. An exception from any of these steps ends the build with one warning.
    const bool valido = Checa(nullptr, [&] {
        // a logical plan keeps the schedule it had
        if (plano.TipoCopia == tcFisica)
            plano.Niveis = TNiveisFisicos::De(PeriodosEscolhidos()).Texto();
        plano.SenhaBD = TCamposTexto::SenhaGuardada(QStringLiteral("A senha do banco de dados"), ui->edtSenhaBD->text());
        plano.SenhaCriptografia = TPlanoBackupBO::SenhaCriptografiaGuardada(ui->edtSenhaCriptografia->text());
        // the plan's own checks (identifier, schedule entries) before the source is opened
        Regras().Valida(plano);
    });
    if (!valido)
        return std::nullopt;
    return plano;
}

// The || chain stops at the first check that fails, so only one warning appears. Nothing is stored
// when this returns: the storing waits for the connection test, and the lambda carries its own
// copy of the plan for Grava.
void TfrmEditorPlano::Salvar()
{
    if (!ValidaEmpresa() || !ValidaDescricao() || !ValidaCaminho() || !ValidaUsuario() || !ValidaSenhaBD()
        || !ValidaSenhaCriptografia() || !ValidaNiveis())
        return;
    std::optional<TPlanoBackup> plano = PlanoDosCampos();
    if (!plano)
        return;
    // The password comes from the field because the plan already holds it in its stored form.
    TestaConexao(plano->Origem, plano->UsuarioBD, ui->edtSenhaBD->text(), [this, plano = *plano] { Grava(plano); });
}

// Opens the database on a worker with the page disabled. The worker uses copies of its inputs and
// touches no widget. It returns an empty text for success and the reason for a failure; no result
// at all is treated as a failure with a general message.
void TfrmEditorPlano::TestaConexao(const QString& pCaminho, const QString& pUsuario, const QString& pSenha,
                                   std::function<void()> pAposSucesso)
{
    const quint64 edicao = vEdicao;
    Ocupado(true);
    EmSegundoPlano<QString>(
        QStringLiteral("TesteConexaoBD"),
        [pCaminho, pUsuario, pSenha] {
            try {
                TPlanoBackupBO::TesteConexaoBD(pCaminho, pUsuario, pSenha);
                return QString();
            } catch (const std::exception& e) {
                return MensagemExcecao(e);
            }
        },
        [this, edicao, pAposSucesso](const std::optional<QString>& pFalha) {
            // A result of an earlier edition must return before Ocupado(false): LimpaCampos has
            // already freed the page, and a newer test may have disabled it again.
            if (edicao != vEdicao)
                return;
            // Has to come before Recusa: a disabled field takes no focus, and restoring the old
            // focus later would undo the move to the path.
            Ocupado(false);
            if (!pFalha || !pFalha->isEmpty()) {
                Recusa(ui->edtCaminhoBD,
                       pFalha.value_or(QStringLiteral("Não foi possível testar a conexão com o banco de dados.")));
                return;
            }
            if (pAposSucesso)
                pAposSucesso();
        });
}

// Takes the plan by value: the worker copies it after GravaPlanoBackup has run and stays
// independent of the page, which Sai may reset while the cloud is still being updated. A failure
// to store leaves the page open with its fields, so the user can try again.
void TfrmEditorPlano::Grava(TPlanoBackup pPlano)
{
    try {
        TPrincipalController::GravaPlanoBackup(pPlano);
    } catch (const std::exception& e) {
        TMensagemUtilFMX::Alerta(QStringLiteral("Falha ao gravar backup.\r") + MensagemExcecao(e));
        return;
    }
    // the cloud learns of the plan on a worker: a slow or failing cloud never holds the window
    EmSegundoPlano<bool>(
        QStringLiteral("AtualizaBackupCadastrado"),
        [pPlano] {
            TPrincipalController::AtualizaBackupCadastrado(pPlano);
            return true;
        },
        [](const std::optional<bool>&) {});
    // The edition is noted only now because just the box below can let the page be reopened before
    // Sai. The cloud worker's result changes nothing on the page.
    const quint64 edicao = vEdicao;
    TMensagemUtilFMX::Informacao(QStringLiteral("Backup gravado com sucesso!"));
    if (edicao == vEdicao)
        Sai();
}

void TfrmEditorPlano::Cancelar()
{
    const quint64 edicao = vEdicao;
    if (TMensagemUtilFMX::Pergunta(QStringLiteral("Deseja cancelar a operação?")) && edicao == vEdicao)
        Sai();
}

// A plan that has run is not deleted but unchecked as active and sent through Salvar, so the field
// checks and the connection test must pass before the deactivation is stored. For a plan without
// runs the permission is asked again at the click, whatever state the button was given on opening.
void TfrmEditorPlano::Excluir()
{
    const quint64 edicao = vEdicao;
    if (TPrincipalController::ValidaExecucoesBackup(vPlano)) {
        // its history stays: it can only be deactivated
        if (!TMensagemUtilFMX::Pergunta(QStringLiteral("Este backup já possui execuções realizadas e não pode ser "
                                                       "excluído. Deseja desativá-lo?"))
            || edicao != vEdicao)
            return;
        ui->chkAtivo->setChecked(false);
        Salvar();
        return;
    }
    if (!TFrmBackupController::PossuiPermissao(puEXCLUIPLANO)) {
        TMensagemUtilFMX::Alerta(QStringLiteral("Você não possui permissão para excluir um backup."));
        return;
    }
    if (!TMensagemUtilFMX::Pergunta(QStringLiteral("Confirma exclusão do backup?")) || edicao != vEdicao)
        return;
    try {
        TPrincipalController::ExcluiBackup(vPlano);
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Não foi possível excluir o backup %1: ").arg(vPlano.ID) + MensagemExcecao(e));
        TMensagemUtilFMX::Alerta(
            QStringLiteral("Não foi possível excluir o backup. Verifique o arquivo de Log para mais detalhes"));
        return;
    }
    Sai();
}

// Puts a fresh plan in place of the edited one and clears the fields, the decrypted passwords
// among them. LimpaCampos also raises the edition here, so work still pending finds itself
// outdated.
void TfrmEditorPlano::Limpa()
{
    vPlano = TPlanoBackupBO::NovoPlano();
    LimpaCampos();
    MostraFeriados();
}

// The page is reset before the signal: a receiver may open it again at once, and a reset
// afterwards would wipe the newly loaded plan.
void TfrmEditorPlano::Sai()
{
    Limpa();
    emit Concluido();
}

// Disabling the page takes the focus from its field, so that widget is remembered first and gets
// the focus back only after the page is enabled. Calling it with false without a true before, as
// LimpaCampos does, finds no remembered widget and just enables the page.
void TfrmEditorPlano::Ocupado(bool pOcupado)
{
    if (pOcupado)
        vFocoAntes = focusWidget();
    ui->frmBarra->setEnabled(!pOcupado);
    ui->tabControl->setEnabled(!pOcupado);
    if (pOcupado) {
        setCursor(Qt::BusyCursor);
        return;
    }
    unsetCursor();
    if (vFocoAntes)
        vFocoAntes->setFocus();
    vFocoAntes.clear();
}

bool TfrmEditorPlano::eventFilter(QObject* pObjeto, QEvent* pEvento)
{
    // the longest choice of the retention and of a level is read whole, in the looks of the window
    // that shows it
    if (pEvento->type() == QEvent::Show
        && (pObjeto == ui->cbbBackupsAntigos || std::find(vNiveis.cbegin(), vNiveis.cend(), pObjeto) != vNiveis.cend())) {
        // The cast holds because the condition above lets through only the retention list and the
        // level lists, which are combo boxes.
        auto* lista = static_cast<QComboBox*>(pObjeto);
        lista->setMinimumWidth(lista->sizeHint().width());
    }
    if (pObjeto == ui->cbbEmpresa && pEvento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(pEvento)->key();
        // Enter with a company chosen validates it and moves on to the next field; after a refusal
        // the focus stays with the list. Returning true keeps the key from the list's own
        // handling.
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            // Enter on the closed list with nothing chosen opens it
            if (ui->cbbEmpresa->count() > 0 && ui->cbbEmpresa->currentIndex() < 0)
                ui->cbbEmpresa->showPopup();
            else if (ValidaEmpresa())
                focusNextChild();
            return true;
        }
    }
    return QWidget::eventFilter(pObjeto, pEvento);
}
