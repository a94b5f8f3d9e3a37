#include "ui/View.ListaBackups.h"

#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
#include "store/Store.Conexao.h"
#include "store/Store.Transacao.h"
#include "ui/Controller.FrmBackup.h"
#include "ui/Controller.Principal.h"
#include "ui/Frame.Backup.h"
#include "ui_View.ListaBackups.h"

#include <QScrollBar>

TfrmListaBackups::TfrmListaBackups(QWidget* pPai) : QWidget(pPai), ui(std::make_unique<Ui::TfrmListaBackups>())
{
    ui->setupUi(this);
    ui->lblFalha->hide();
    // two cards side by side and the scroll bar
    ui->lbxLista->setMinimumWidth(2 * TfrmBackup::cLarguraMinima + ui->lbxLista->verticalScrollBar()->sizeHint().width()
                                  + 2 * ui->lbxLista->frameWidth() + 4);
    ui->lytCartoes->setColumnStretch(0, 1);
    ui->lytCartoes->setColumnStretch(1, 1);
    connect(ui->chkSomenteAtivos, &QCheckBox::toggled, this, &TfrmListaBackups::CarregaBackups);
    connect(ui->btnNovoBackup, &QPushButton::clicked, this, &TfrmListaBackups::NovoBackup);
    AplicaPermissoes();
}

TfrmListaBackups::~TfrmListaBackups() = default;

void TfrmListaBackups::AplicaPermissoes()
{
    ui->btnNovoBackup->setEnabled(TFrmBackupController::PossuiPermissao(puNOVOPLANO));
    for (TfrmBackup* cartao : std::as_const(vCartoes))
        cartao->AplicaPermissoes();
}

// vPlanos decides, not vCartoes: a busy card can still be in the hash after its plan has left the
// list.
TfrmBackup* TfrmListaBackups::Cartao(int pID) const
{
    return vPlanos.contains(pID) ? vCartoes.value(pID) : nullptr;
}

int TfrmListaBackups::PrimeiroPlanoEmFalha() const
{
    for (const int id : vPlanos)
        if (const TfrmBackup* cartao = vCartoes.value(id); cartao && cartao->EmFalha())
            return id;
    return 0;
}

TfrmBackup* TfrmListaBackups::NovoCartao()
{
    auto* cartao = new TfrmBackup(ui->pnlCartoes);
    connect(cartao, &TfrmBackup::SolicitaDashboard, this, &TfrmListaBackups::SolicitaDashboard);
    connect(cartao, &TfrmBackup::SolicitaEdicao, this, &TfrmListaBackups::SolicitaEdicao);
    // what changed while its handler ran is shown once the handler has returned
    connect(cartao, &TfrmBackup::Livre, this, &TfrmListaBackups::CarregaBackups, Qt::QueuedConnection);
    return cartao;
}

void TfrmListaBackups::CarregaBackups()
{
    TTabelaMemoria planos;
    try {
        // one read transaction for all the cards: each query on its own would start and end one
        TTransacao leitura(TConexao::Exige(TConexao::get().getConn()));
        // false only says that no plan is stored (or active): the table is empty, and so is the
        // page; a failure to read raises
        TPrincipalController().CarregaCdsBackups(planos, ui->chkSomenteAtivos->isChecked());
        QList<int> listados;
        for (qsizetype i = 0; i < planos.Linhas.size(); ++i)
            listados << planos.Valor(i, QStringLiteral("ID")).toInt();
        for (auto cartao = vCartoes.begin(); cartao != vCartoes.end();) {
            if (listados.contains(cartao.key()) || cartao.value()->Ocupado()) {
                ++cartao;
                continue;
            }
            delete cartao.value();
            cartao = vCartoes.erase(cartao);
        }
        for (const int id : listados) {
            TfrmBackup*& cartao = vCartoes[id];
            if (!cartao)
                cartao = NovoCartao();
            if (!cartao->Ocupado())
                cartao->ExibeDados(id);
        }
        vPlanos = listados;
        leitura.Confirma();
        ui->lblFalha->hide();
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
        ui->lblFalha->setText(QStringLiteral("Não foi possível carregar a lista de backups.\nMotivo: ") + MensagemExcecao(e));
        ui->lblFalha->show();
    }
    Posiciona();
}

void TfrmListaBackups::Posiciona()
{
    QList<TfrmBackup*> ordem;
    for (const int id : std::as_const(vPlanos))
        ordem << vCartoes.value(id);
    // a card whose plan left the list while its handler ran stays, last, until the handler returns
    for (auto cartao = vCartoes.cbegin(); cartao != vCartoes.cend(); ++cartao)
        if (!vPlanos.contains(cartao.key()))
            ordem << cartao.value();
    // Deleting a layout item does not delete its widget: the cards remain children of pnlCartoes
    // and are added again below.
    while (ui->lytCartoes->count() > 0)
        delete ui->lytCartoes->takeAt(0);
    // Two columns: the fifth card, i = 4, goes to row 2, column 0. The object name follows the
    // position and not the plan, so it changes when the order does.
    for (qsizetype i = 0; i < ordem.size(); ++i) {
        ordem[i]->setObjectName(QStringLiteral("backup_") + QString::number(i));
        ui->lytCartoes->addWidget(ordem[i], static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
}

void TfrmListaBackups::NovoBackup()
{
    if (TFrmBackupController::ConfirmaPermissao({puNOVOPLANO}))
        emit SolicitaNovoBackup();
}
