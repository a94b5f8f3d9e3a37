#include "ui/View.ListaBackups.h"

#include "platform/Platform.Mensagens.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
#include "store/Store.Conexao.h"
#include "store/Store.Transacao.h"
#include "ui/Controller.FrmBackup.h"
#include "ui/Controller.Principal.h"
#include "ui/Frame.Backup.h"
#include "ui_View.ListaBackups.h"

#include <QEvent>
#include <QScrollBar>

namespace {
constexpr int cLarguraCartao = 451;
constexpr int cAlturaCartao = 214;
} // namespace

TfrmListaBackups::TfrmListaBackups(QWidget* pPai) : QWidget(pPai), ui(std::make_unique<Ui::TfrmListaBackups>())
{
    ui->setupUi(this);
    // two cards side by side and the scroll bar
    ui->lbxLista->setMinimumWidth(2 * cLarguraCartao + ui->lbxLista->verticalScrollBar()->sizeHint().width()
                                  + 2 * ui->lbxLista->frameWidth() + 4);
    connect(ui->chkSomenteAtivos, &QCheckBox::toggled, this, &TfrmListaBackups::CarregaBackups);
    connect(ui->btnNovoBackup, &QPushButton::clicked, this, &TfrmListaBackups::NovoBackup);
    ui->lbxLista->viewport()->installEventFilter(this);
    AplicaPermissoes();
    AjustaColunas();
}

TfrmListaBackups::~TfrmListaBackups() = default;

void TfrmListaBackups::AplicaPermissoes()
{
    ui->btnNovoBackup->setEnabled(TFrmBackupController::PossuiPermissao(puNOVOPLANO));
}

void TfrmListaBackups::CarregaBackups()
{
    ui->lbxLista->clear();
    vPlanos.clear();
    TTabelaMemoria planos;
    try {
        // one read transaction for all the cards: each query on its own would start and end one
        TTransacao leitura(TConexao::Exige(TConexao::get().getConn()));
        if (!TPrincipalController().CarregaCdsBackups(planos, ui->chkSomenteAtivos->isChecked()))
            return;
        ui->lbxLista->setUpdatesEnabled(false);
        for (qsizetype i = 0; i < planos.Linhas.size(); ++i) {
            const int id = planos.Valor(i, QStringLiteral("ID")).toInt();
            auto* item = new QListWidgetItem(ui->lbxLista);
            item->setFlags(Qt::ItemIsEnabled);
            item->setSizeHint(QSize(cLarguraCartao, cAlturaCartao));
            auto* cartao = new TfrmBackup();
            cartao->setObjectName(QStringLiteral("backup_") + QString::number(i));
            connect(cartao, &TfrmBackup::SolicitaDashboard, this, &TfrmListaBackups::SolicitaDashboard);
            connect(cartao, &TfrmBackup::SolicitaEdicao, this, &TfrmListaBackups::SolicitaEdicao);
            ui->lbxLista->setItemWidget(item, cartao);
            vPlanos.append(id);
            cartao->ExibeDados(id);
        }
        leitura.Confirma();
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
        TMensagemUtilFMX::Erro(QStringLiteral("Não foi possível carregar a lista de backups.\rMotivo: ") + MensagemExcecao(e));
    }
    ui->lbxLista->setUpdatesEnabled(true);
}

void TfrmListaBackups::NovoBackup()
{
    if (!TFrmBackupController::PossuiPermissao(puNOVOPLANO)) {
        TMensagemUtilFMX::Alerta(TfrmBackup::TextoSemPermissao());
        return;
    }
    emit SolicitaNovoBackup();
}

bool TfrmListaBackups::eventFilter(QObject* pObjeto, QEvent* pEvento)
{
    if (pObjeto == ui->lbxLista->viewport() && pEvento->type() == QEvent::Resize)
        AjustaColunas();
    return QWidget::eventFilter(pObjeto, pEvento);
}

void TfrmListaBackups::AjustaColunas()
{
    // each card gets half of the visible width (a row ends one pixel short of it)
    const int largura = std::max(cLarguraCartao, (ui->lbxLista->viewport()->width() - 2) / 2);
    ui->lbxLista->setGridSize(QSize(largura, cAlturaCartao));
}
