/*
 * Lets the operator choose one user in a modal window and hands back the identifier.
 * PesquisaUsuario runs the window, showing it fills the grid, and Confirma stores the choice
 * before accepting, so that it can be read once exec returns. The identifier of a row travels in
 * its item's Qt::UserRole data.
 */
#include "ui/View.PesquisaUsuarios.h"

#include "store/BO.Usuario.h"
#include "store/Store.Conexao.h"
#include "ui_View.PesquisaUsuarios.h"

#include <QShowEvent>

int TfrmPesquisaUsuarios::PesquisaUsuario(QWidget* pPai, TSQLConnection* pConexao)
{
    TfrmPesquisaUsuarios janela(pConexao, pPai);
    return janela.exec() == QDialog::Accepted ? janela.UsuarioSelecionado() : 0;
}

TfrmPesquisaUsuarios::TfrmPesquisaUsuarios(TSQLConnection* pConexao, QWidget* pPai)
    : QDialog(pPai), ui(std::make_unique<Ui::TfrmPesquisaUsuarios>()),
      vConexao(pConexao ? pConexao : TConexao::get().getConn())
{
    ui->setupUi(this);
    setFixedSize(469, 292);
    ui->grdUsuarios->setColumnWidth(0, 300);
    connect(ui->btnOK, &QPushButton::clicked, this, &TfrmPesquisaUsuarios::Confirma);
    connect(ui->btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->grdUsuarios, &QTableWidget::cellDoubleClicked, this, &TfrmPesquisaUsuarios::Confirma);
}

TfrmPesquisaUsuarios::~TfrmPesquisaUsuarios() = default;

void TfrmPesquisaUsuarios::showEvent(QShowEvent* pEvento)
{
    QDialog::showEvent(pEvento);
    // A spontaneous show comes from the window system, as when a minimised window is restored;
    // loading then would throw away the current row.
    if (!pEvento->spontaneous())
        Carrega();
}

void TfrmPesquisaUsuarios::Carrega()
{
    const auto usuarios = TUsuarioBO(vConexao).RetornaListaPesquisa();
    ui->grdUsuarios->setRowCount(0);
    ui->grdUsuarios->setRowCount(static_cast<int>(usuarios.size()));
    for (int linha = 0; linha < static_cast<int>(usuarios.size()); ++linha) {
        auto item = new QTableWidgetItem(usuarios[static_cast<size_t>(linha)].Nome);
        item->setData(Qt::UserRole, usuarios[static_cast<size_t>(linha)].ID);
        ui->grdUsuarios->setItem(linha, 0, item);
    }
    if (!usuarios.empty())
        ui->grdUsuarios->setCurrentCell(0, 0);
}

void TfrmPesquisaUsuarios::Confirma()
{
    // With an empty list the current row is -1 and item returns null, so OK and the double click
    // do nothing and the window stays open.
    const auto item = ui->grdUsuarios->item(ui->grdUsuarios->currentRow(), 0);
    if (!item)
        return;
    vUsuarioSelecionado = item->data(Qt::UserRole).toInt();
    accept();
}
