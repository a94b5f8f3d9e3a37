#include "ui/Frame.Backup.h"

#include "platform/Platform.Mensagens.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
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
constexpr int cStatusEmExecucao = 6;

constexpr QRgb cTituloFeriado = 0xFFFF8C00;

QString Data(const QDateTime& pData)
{
    return pData.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

void Colore(QWidget* pWidget, QPalette::ColorRole pPapel, QRgb pCor)
{
    QPalette paleta = pWidget->palette();
    paleta.setColor(pPapel, QColor::fromRgba(pCor));
    pWidget->setPalette(paleta);
}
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

TfrmBackup::~TfrmBackup() = default;

const QString& TfrmBackup::TextoSemPermissao()
{
    static const QString texto = QStringLiteral("Usuário sem permissão para esta operação.");
    return texto;
}

void TfrmBackup::AplicaPermissoes()
{
    ui->btnBackupManual->setEnabled(TFrmBackupController::PossuiPermissao(puBACKUPMANUAL));
    ui->btnRestaurar->setEnabled(TFrmBackupController::PossuiPermissao(puRESTORE));
    ui->btnConfigurar->setEnabled(TFrmBackupController::PossuiPermissao(puEDITAPLANO)
                                  || TFrmBackupController::PossuiPermissao(puEXCLUIPLANO));
}

void TfrmBackup::ExibeDados(int pID)
{
    vID = pID;
    const auto dados = vController.DadosCartao(pID);
    vPlano.reset();
    if (!dados)
        return;
    vPlano = dados->Plano;
    vStatus = dados->Status;
    ui->lblDescricao->setText(dados->Plano.Descricao);
    MostraStatus(dados->Status, dados->Plano.Ativo);

    ui->lblTituloProximo->setText(dados->ProximoFeriado ? QStringLiteral("Próximo Backup (Feriado)")
                                                        : QStringLiteral("Próximo Backup"));
    Colore(ui->lblTituloProximo, QPalette::WindowText, dados->ProximoFeriado ? cTituloFeriado : 0xFF000000);
    ui->lblProximoBackup->setText(dados->ProximoBackup.isValid() ? Data(dados->ProximoBackup) : QStringLiteral("-"));
    ui->lblUltimoBackup->setText(dados->UltimoBackup.isValid() ? Data(dados->UltimoBackup)
                                                               : QStringLiteral("Nenhuma execução"));
}

bool TfrmBackup::EmFalha() const
{
    return vPlano && vPlano->Ativo && vStatus == cStatusFalha;
}

void TfrmBackup::MostraStatus(int pStatus, bool pAtivo)
{
    const TAparenciaStatus& aparencia = !pAtivo ? cDesativado : cStatus[std::clamp(pStatus, 0, cStatusEmExecucao)];
    Colore(ui->recStatus, QPalette::Window, aparencia.Fundo);
    Colore(ui->lblStatus, QPalette::WindowText, aparencia.Texto);
    ui->lblStatus->setText(QString::fromUtf8(aparencia.Rotulo));
}

void TfrmBackup::paintEvent(QPaintEvent*)
{
    // the white rounded panel
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 1));
    pintor.setBrush(Qt::white);
    pintor.drawRoundedRect(QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5), 10, 10);
}

bool TfrmBackup::Permitido(bool pPermitido)
{
    if (!pPermitido)
        TMensagemUtilFMX::Alerta(TextoSemPermissao());
    return pPermitido;
}

void TfrmBackup::BackupManual()
{
    const TEmUso emUso(*this);
    if (!vPlano || !Permitido(TFrmBackupController::PossuiPermissao(puBACKUPMANUAL)))
        return;
    try {
        if (TFrmBackupController::BackupsEmExecucao() > 0) {
            TMensagemUtilFMX::Alerta(QStringLiteral("Existe um backup em execução no momento.\rAguarde a finalização do "
                                                    "mesmo para realizar um backup manual."));
            return;
        }
        if (!TMensagemUtilFMX::Pergunta(QStringLiteral("Deseja iniciar um backup manual?")))
            return;
        MostraStatus(cStatusEmExecucao);
        vController.RealizaBackupManual(*vPlano, window());
        ExibeDados(vID);
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
        TMensagemUtilFMX::Erro(MensagemExcecao(e));
    }
}

void TfrmBackup::Restaurar()
{
    const TEmUso emUso(*this);
    if (!vPlano || !Permitido(TFrmBackupController::PossuiPermissao(puRESTORE)))
        return;
    try {
        if (TFrmBackupController::BackupsEmExecucao() < 1)
            vController.RealizaRestore(*vPlano, window());
        else
            TMensagemUtilFMX::Alerta(QStringLiteral("Existe um backup em execução no momento.\rAguarde a finalização do "
                                                    "mesmo para realizar uma restauração."));
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
        TMensagemUtilFMX::Erro(MensagemExcecao(e));
    }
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
    if (vPlano
        && Permitido(TFrmBackupController::PossuiPermissao(puEDITAPLANO) || TFrmBackupController::PossuiPermissao(puEXCLUIPLANO)))
        emit SolicitaEdicao(vID);
}
