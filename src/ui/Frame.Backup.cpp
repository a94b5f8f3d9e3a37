/*
 * Shows one plan as a card and turns its button clicks into controller requests or signals.
 * ExibeDados loads the plan through the controller and keeps a copy with its status; the button
 * handlers and EmFalha work from that copy and do nothing, or answer false, while there is none.
 * Each handler holds a TEmUso for its whole run, so a box opened inside it leaves the card marked
 * busy until the handler returns.
 */
#include "ui/Frame.Backup.h"

#include "ui/UI.ExibicaoPlano.h"
#include "ui_Frame.Backup.h"

#include <QPainter>
#include <algorithm>

namespace {
struct TAparenciaStatus {
    QRgb Fundo;
    QRgb Texto;
    const char* Rotulo;
};

// By summary status: 0 no execution, 1 concluded, 2 failure, 3 waiting for transfer,
// 4 in transfer, 5 waiting to run, 6 running.
constexpr TAparenciaStatus cStatus[] = {
    {0xFFFFFF00, 0xFF000000, "Status: Sem execuções"},
    {0xFF008000, 0xFFFFFFFF, "Status: Concluído"},
    {0xFFFF0000, 0xFFFFFFFF, "Status: Falha"},
    {0xFFDDA0DD, 0xFFFFFFFF, "Status: Aguardando transferência"},
    {0xFF800080, 0xFFFFFFFF, "Status: Em transferência"},
    {0xFF00BFFF, 0xFFFFFFFF, "Status: Aguardando execução"},
    {0xFF0000FF, 0xFFFFFFFF, "Status: Em execução"},
};
constexpr TAparenciaStatus cDesativado{0xFF808080, 0xFFFFFFFF, "Status: Desativado"};
constexpr int cStatusFalha = 2;
// Also the upper bound of the clamp in MostraStatus, so it must stay the last index of cStatus: a
// row added after it would never be shown.
constexpr int cStatusEmExecucao = 6;
} // namespace

TfrmBackup::TfrmBackup(QWidget* pPai) : QFrame(pPai), ui(std::make_unique<Ui::TfrmBackup>())
{
    ui->setupUi(this);
    // the two columns of the list share its width
    setMinimumWidth(cLarguraMinima);
    setFixedHeight(cAltura);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // inside a list's viewport the roles would be the list's (Base and Text): the status box and
    // the titles paint with these
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    connect(ui->btnBackupManual, &QPushButton::clicked, this, &TfrmBackup::BackupManual);
    connect(ui->btnRestaurar, &QPushButton::clicked, this, &TfrmBackup::Restaurar);
    connect(ui->btnDashboard, &QPushButton::clicked, this, &TfrmBackup::Dashboard);
    connect(ui->btnConfigurar, &QPushButton::clicked, this, &TfrmBackup::Configurar);
    AplicaPermissoes();
}

// Defined here because unique_ptr needs the complete Ui::TfrmBackup to delete it, and the header
// only declares that class.
TfrmBackup::~TfrmBackup() = default;

void TfrmBackup::AplicaPermissoes()
{
    AplicaPermissoesPlano(ui->btnBackupManual, ui->btnRestaurar, ui->btnConfigurar);
}

void TfrmBackup::ExibeDados(int pID)
{
    vID = pID;
    const auto dados = vController.DadosCartao(pID);
    // Emptied before the test, so that after an unknown ID the buttons cannot act on the plan
    // shown earlier.
    vPlano.reset();
    if (!dados)
        return;
    vPlano = dados->Plano;
    vStatus = dados->Status;
    ui->lblDescricao->setText(dados->Plano.Descricao);
    MostraStatus(dados->Status, dados->Plano.Ativo);
    MostraDatasPlano(*dados, ui->lblTituloProximo, ui->lblProximoBackup, ui->lblUltimoBackup);
    MostraVerificacao(vController.UltimaVerificacao(pID));
}

bool TfrmBackup::EmFalha() const
{
    // vStatus keeps its old value when a load finds no plan, so vPlano has to be tested first.
    return vPlano && vPlano->Ativo && vStatus == cStatusFalha;
}

void TfrmBackup::MostraStatus(int pStatus, bool pAtivo)
{
    // Inactive wins over any status. Otherwise the index is forced into the table: -1 shows "Sem
    // execuções" and 9 shows "Em execução".
    const TAparenciaStatus& aparencia = !pAtivo ? cDesativado : cStatus[std::clamp(pStatus, 0, cStatusEmExecucao)];
    Colore(ui->recStatus, QPalette::Window, aparencia.Fundo);
    Colore(ui->lblStatus, QPalette::WindowText, aparencia.Texto);
    ui->lblStatus->setText(QString::fromUtf8(aparencia.Rotulo));
}

void TfrmBackup::MostraVerificacao(const std::optional<TVerificacaoBackup>& pVerificacao)
{
    QLabel* rotulo = ui->lblUltimaVerificacao;
    if (!pVerificacao) {
        rotulo->setText(QStringLiteral("Nenhuma"));
        rotulo->setToolTip(QString());
    } else {
        rotulo->setText(pVerificacao->Resumo());
        rotulo->setToolTip(pVerificacao->Motivo);
    }
    // a failed one in the red of a failed run; otherwise the card's own text colour
    const bool falhou = pVerificacao && pVerificacao->Conclusao.isValid() && !pVerificacao->Sucesso;
    // A verification without a valid Conclusao is not painted red, whatever Sucesso says. The else
    // branch is needed because the label is reused: the empty palette removes the red left by an
    // earlier failure.
    if (falhou)
        Colore(rotulo, QPalette::WindowText, cStatus[cStatusFalha].Fundo);
    else
        rotulo->setPalette(QPalette());
}

void TfrmBackup::paintEvent(QPaintEvent*)
{
    // the white rounded panel
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 1));
    pintor.setBrush(Qt::white);
    // The half pixel centres the 1-pixel border on whole pixels, which keeps it sharp under
    // antialiasing. A 440 x 214 card gets a 431 x 205 panel.
    pintor.drawRoundedRect(QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5), 10, 10);
}

void TfrmBackup::BackupManual()
{
    // Declared first so that it is released last. The first callback only repaints the status box;
    // vStatus changes when the second one reloads the card.
    const TEmUso emUso(*this);
    if (vPlano)
        vController.SolicitaBackupManual(
            *vPlano, window(), [this] { MostraStatus(cStatusEmExecucao); }, [this] { ExibeDados(vID); });
}

void TfrmBackup::Restaurar()
{
    const TEmUso emUso(*this);
    if (vPlano)
        vController.SolicitaRestore(*vPlano, window());
}

void TfrmBackup::Dashboard()
{
    const TEmUso emUso(*this);
    if (vPlano)
        emit SolicitaDashboard(vID);
}

void TfrmBackup::Configurar()
{
    const TEmUso emUso(*this);
    // The plan is tested first, so an empty card never asks for permission.
    if (vPlano && TFrmBackupController::ConfirmaPermissao(cPermissoesConfigurar))
        emit SolicitaEdicao(vID);
}
