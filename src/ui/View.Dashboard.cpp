/*
 * Shows one backup plan and reloads it in place. Carrega forgets the plan shown before and calls
 * Atualiza, which reads the plan through the controller into vPlano, fills labels, grid and pie
 * from it, and only then reveals the content panel. The cloud figures belong to the main window
 * and are held by reference, so MostraConsumo draws whatever is there when it is called. The
 * buttons act on vPlano and do nothing while it is empty; editing and going back leave the page as
 * signals.
 */
#include "ui/View.Dashboard.h"

#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Log.h"
#include "ui/UI.ExibicaoPlano.h"
#include "ui/UI.GradeTabela.h"
#include "ui_View.Dashboard.h"

#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QPieSeries>
#include <QPieSlice>
#include <algorithm>

namespace {
const QList<TColunaGrade> cColunas = {{QStringLiteral("DATA"), QStringLiteral("Data Execução"), 120},
                                      {QStringLiteral("STATUS"), QStringLiteral("Status"), 100},
                                      {QStringLiteral("OBSERVACAO"), QStringLiteral("Observação")}};
// what the grid keeps for the columns before "Observação"
constexpr int cReservadoObservacao = 250;
constexpr int cTamanhoOrigem = 30;

// These values carry alpha in the top byte (0xAARRGGBB), which is why the slices are coloured
// through QColor::fromRgba.
constexpr QRgb cSemExecucoes = 0xFFFFFF00;
constexpr QRgb cSucesso = 0xFF32CD32;
constexpr QRgb cFalha = 0xFFFF0000;

// The selectors go by object name: a widget renamed in the form silently loses its style.
const QString cEstilo = QStringLiteral(R"(
#pnlIdentificacao, #pnlExecucoes, #pnlGrafico, #pnlConsumo {
    background-color: white; border: 1px solid #dddddd; border-radius: 10px; }
#chtExecucoes { background-color: white; }
#btnBackupManual, #btnRestaurar, #btnConfigurar, #btnVoltar { min-width: 120px; min-height: 26px; }
)");

QString Tamanho(double pMegabytes)
{
    return TFuncoes::get().TamanhoArquivoFromMegabytesToString(true, pMegabytes);
}
} // namespace

TfrmDashboard::TfrmDashboard(const TZarvCloudInfo& pDadosZarvCloud, QWidget* pPai)
    : QWidget(pPai), ui(std::make_unique<Ui::TfrmDashboard>()), vDadosZarvCloud(pDadosZarvCloud)
{
    ui->setupUi(this);
    setStyleSheet(cEstilo);
    vGrade = new TGradeTabela(ui->grdExecucoes, cColunas, cReservadoObservacao);

    // flat, without marks, the legend below
    auto* grafico = new QChart();
    grafico->setAnimationOptions(QChart::NoAnimation);
    grafico->setBackgroundVisible(false);
    grafico->setMargins(QMargins(0, 0, 0, 0));
    grafico->legend()->setAlignment(Qt::AlignBottom);
    // The series is created once and the chart takes ownership of it; vSerie stays a plain pointer
    // through which MostraGrafico swaps the slices at each load.
    vSerie = new QPieSeries();
    grafico->addSeries(vSerie);
    ui->chtExecucoes->setChart(grafico);
    ui->chtExecucoes->setRenderHint(QPainter::Antialiasing);

    connect(ui->btnBackupManual, &QPushButton::clicked, this, &TfrmDashboard::BackupManual);
    connect(ui->btnRestaurar, &QPushButton::clicked, this, &TfrmDashboard::Restaurar);
    connect(ui->btnConfigurar, &QPushButton::clicked, this, &TfrmDashboard::Configurar);
    connect(ui->btnVoltar, &QPushButton::clicked, this, &TfrmDashboard::SolicitaVoltar);
    // The content stays hidden until an Atualiza has run to its end, so the form's placeholder
    // texts are not seen.
    ui->pnlConteudo->hide();
}

// Defined here because the header only declares Ui::TfrmDashboard, and unique_ptr needs the
// complete type to delete it.
TfrmDashboard::~TfrmDashboard() = default;

void TfrmDashboard::AplicaPermissoes()
{
    AplicaPermissoesPlano(ui->btnBackupManual, ui->btnRestaurar, ui->btnConfigurar);
}

// vPlano is emptied before the reading: if Atualiza finds no plan or raises, the panel stays
// hidden and the buttons have nothing to act on.
void TfrmDashboard::Carrega(int pID_Backup)
{
    vID = pID_Backup;
    vPlano.reset();
    ui->pnlConteudo->hide();
    AplicaPermissoes();
    Atualiza();
}

void TfrmDashboard::Atualiza()
{
    Log().Debug(this, QStringLiteral("Iniciando carregamento do dashboard"));
    const auto dados = vController.DadosCartao(vID);
    if (!dados) {
        Log().Erro(this, QStringLiteral("Backup atual não carregado"));
        return;
    }
    vPlano = dados->Plano;

    Log().Debug(this, QStringLiteral("Carregando dados ZarvCloud"));
    // What a receiver writes into the held figures before returning is already seen by the check
    // of Plano further down; figures that arrive later need a call of MostraConsumo.
    emit SolicitaDadosZarvCloud(vPlano->EmpresaID);

    ui->lblIdentificador->setText(vPlano->UniqueID);
    ui->lblNomeBackup->setText(vPlano->Descricao);
    ui->lblOrigem->setText(TFuncoes::get().ReduzTamanhoPatchFile(vPlano->Origem, cTamanhoOrigem));
    ui->lblOrigem->setToolTip(vPlano->Origem);

    Log().Debug(this, QStringLiteral("Carregando dados de execuções realizadas"));
    MostraExecucoes();
    MostraDatasPlano(*dados, ui->lblTituloProximo, ui->lblProximoBackup, ui->lblUltimoBackup);

    Log().Debug(this, QStringLiteral("Carregando dados de gráficos"));
    MostraGrafico();

    if (!vDadosZarvCloud.Plano.isEmpty()) {
        Log().Debug(this, QStringLiteral("Obtendo informações ZarvCloud"));
        MostraConsumo();
    }
    ui->pnlConteudo->show();
}

void TfrmDashboard::MostraExecucoes()
{
    TPrincipalController::CarregaCDSExecucoes(vCdsExecucoes, *vPlano);
    vGrade->Preenche(vCdsExecucoes);
    ui->grdExecucoes->scrollToTop();
}

void TfrmDashboard::MostraGrafico()
{
    // executions, successful, failed, manual, still going; a plan without executions has none of
    // them. A run still going is in neither slice of the chart.
    const QStringList numeros = TPrincipalController::RetornaDadosGrafico(&*vPlano);
    // value() with a default makes a short or empty list read as "0" instead of going out of
    // range.
    const auto numero = [&numeros](int pIndice) { return numeros.value(pIndice, QStringLiteral("0")); };
    ui->lblRealizados->setText(numero(0));
    ui->lblSucesso->setText(numero(1));
    ui->lblFalhas->setText(numero(2));
    ui->lblManuais->setText(numero(3));
    ui->lblEmAndamento->setText(numero(4));

    const auto fatia = [this](const QString& pRotulo, QRgb pCor, double pValor) {
        QPieSlice* nova = vSerie->append(pRotulo, pValor);
        nova->setColor(QColor::fromRgba(pCor));
    };
    // The slices of the load before must go first, or the new ones would be added beside them.
    vSerie->clear();
    if (numero(0).toInt() <= 0) {
        // no runs: the disc drawn whole in the colour that says so (a slice of 0 draws nothing)
        fatia(QStringLiteral("Sem execuções"), cSemExecucoes, 1);
    } else {
        fatia(QStringLiteral("Backup(s) com sucesso"), cSucesso, numero(1).toDouble());
        fatia(QStringLiteral("Backup(s) com falha(s)"), cFalha, numero(2).toDouble());
    }
    // the white edge parts two slices; a slice that fills the disc, or is empty, draws none (it
    // would be a seam from the centre)
    const auto fatias = vSerie->slices();
    // With 4 successes and 0 failures one slice is above 0, so no edge is drawn; with 4 and 1 both
    // are, and the white pen parts them.
    const bool partido = std::count_if(fatias.cbegin(), fatias.cend(), [](const QPieSlice* pFatia) { return pFatia->value() > 0; }) > 1;
    for (QPieSlice* fatiaMostrada : fatias)
        fatiaMostrada->setPen(partido ? QPen(Qt::white) : QPen(Qt::NoPen));
}

void TfrmDashboard::MostraConsumo()
{
    const TZarvCloudInfo& info = vDadosZarvCloud;
    ui->lblPlanoZarv->setText(info.Plano);
    ui->lblEspacoZarv->setText(QStringLiteral("Tamanho: ") + Tamanho(info.EspacoPlano) + QStringLiteral(" / ")
                               + QStringLiteral("Utilizados: ") + Tamanho(info.EspacoUtilizado) + QStringLiteral(" / ")
                               + QStringLiteral("Disponíveis: ") + Tamanho(info.EspacoDisponivel));
    // Without a plan size the bar gets a fixed empty range, since Qt draws a 0 to 0 range as a
    // busy indicator.
    if (info.EspacoPlano <= 0) {
        ui->pbConsumo->setRange(0, 100);
        ui->pbConsumo->setValue(0);
        return;
    }
    const int maximo = qRound(info.EspacoPlano);
    ui->pbConsumo->setRange(0, maximo);
    // QProgressBar ignores a value outside its range and would keep the old one, so use beyond the
    // plan is held at the end: 1200 used of 1000 shows a full bar.
    ui->pbConsumo->setValue(std::clamp(qRound(info.EspacoUtilizado), 0, maximo));
}

void TfrmDashboard::BackupManual()
{
    // the controller keeps its own copy of the plan while its boxes and window wait
    if (vPlano)
        vController.SolicitaBackupManual(*vPlano, window(), {}, [this] { Atualiza(); });
}

void TfrmDashboard::Restaurar()
{
    if (vPlano)
        vController.SolicitaRestore(*vPlano, window());
}

// The permission is asked about only when a plan is loaded. Only the ID leaves with the signal, so
// the receiver has to read the plan itself.
void TfrmDashboard::Configurar()
{
    if (vPlano && TFrmBackupController::ConfirmaPermissao(cPermissoesConfigurar))
        emit SolicitaEdicao(vPlano->ID);
}
