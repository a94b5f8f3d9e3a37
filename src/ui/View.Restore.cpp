#include "ui/View.Restore.h"

#include "platform/Platform.Mensagens.h"
#include "restore/Controller.Restore.h"
#include "ui/UI.JanelaUnica.h"
#include "ui/UI.SegundoPlano.h"
#include "ui/View.SenhaRestore.h"
#include "ui_View.Restore.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <iterator>

namespace {
const QString cTituloSelecao = QStringLiteral("Selecione o backup a ser restaurado");

// The list's columns and their widths, by the controller's column names; the description is the
// restore point's (with the level of a physical backup).
const std::pair<const char*, int> cColunas[] = {{"PONTO", 200}, {"DATA", 200}, {"TAMANHOARQUIVO", 100}, {"MD5", 260}};
} // namespace

TfrmRestore* TfrmRestore::vInstancia = nullptr;

bool TfrmRestore::RealizaRestore(const TPlanoBackup& pBackup, QWidget* pPai)
{
    return ExecutaJanelaUnica<TfrmRestore>(vInstancia, pBackup, pPai);
}

TfrmRestore::TfrmRestore(const TPlanoBackup& pBackup, QWidget* pPai)
    : QDialog(pPai, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ui(std::make_unique<Ui::TfrmRestore>()),
      vBackup(pBackup)
{
    ui->setupUi(this);
    vVisao = std::make_unique<TVisaoExecucao>(
        ui->lblTituloProgresso,
        TTitulosExecucao{QStringLiteral("Realizando Restauração"), QStringLiteral("Restauração Concluída"),
                         QStringLiteral("Falha na Restauração")},
        ui->scrMensagem, ui->aniAnimator, ui->pgbProgresso, ui->meOutput, ui->imgResult);
    setFixedSize(826, 383);
    for (int coluna = 0; coluna < static_cast<int>(std::size(cColunas)); ++coluna)
        ui->grdBackups->setColumnWidth(coluna, cColunas[coluna].second);
    ui->tabPaginas->setCurrentWidget(ui->tabSelecao);
    connect(ui->btnIniciar, &QPushButton::clicked, this, &TfrmRestore::IniciaRestauracao);
    connect(ui->btnSairSelecao, &QPushButton::clicked, this, &TfrmRestore::reject);
    // the success page's way out: the window ends accepted
    connect(ui->btnSair, &QPushButton::clicked, this, &TfrmRestore::accept);
    connect(ui->btnVoltar, &QPushButton::clicked, this, &TfrmRestore::Voltar);
    connect(ui->btnAbrirLocal, &QPushButton::clicked, this, &TfrmRestore::AbreLocalArquivo);
    TObservadorJanela& observador = vRotina.Observador();
    connect(&observador, &TObservadorJanela::MensagemRecebida, this,
            [this](const QString& pTexto, bool pOcupado) { vVisao->Mensagem(pTexto, pOcupado); }, Qt::QueuedConnection);
    connect(&observador, &TObservadorJanela::ProgressoRecebido, this,
            [this](double pPercentual) { vVisao->Progresso(pPercentual); }, Qt::QueuedConnection);
    connect(&observador, &TObservadorJanela::SaidaRecebida, this, [this](const QString& pTexto) { vVisao->Saida(pTexto); },
            Qt::QueuedConnection);
    connect(&observador, &TObservadorJanela::FinalRecebido, this,
            [this](bool pSucesso, const QString& pMensagem, bool) { Finaliza(pSucesso, pMensagem); }, Qt::QueuedConnection);
    if (!vInstancia)
        vInstancia = this;
}

TfrmRestore::~TfrmRestore()
{
    vParadaLista.Solicita();
    if (vInstancia == this)
        vInstancia = nullptr;
}

void TfrmRestore::EncerraSessao()
{
    vRotina.Abandona();
    QDialog::done(QDialog::Rejected);
}

void TfrmRestore::showEvent(QShowEvent* pEvento)
{
    QDialog::showEvent(pEvento);
    if (vIniciada)
        return;
    // A dialog can be shown more than once; the flag keeps a later show from fetching again and
    // replacing the list.
    vIniciada = true;
    CarregaLista();
}

void TfrmRestore::CarregaLista()
{
    vCarregando = true;
    ui->lblTituloSelecao->setText(QStringLiteral("Carregando backups. Aguarde..."));
    ui->aniCarregando->show();
    ui->btnIniciar->setEnabled(false);
    ::EmSegundoPlano<TTabelaMemoria>(
        *QThreadPool::globalInstance(), this, QStringLiteral("ListaRestauracao"),
        [empresa = vBackup.EmpresaID, uniqueID = vBackup.UniqueID, parada = vParadaLista]() -> std::optional<TTabelaMemoria> {
            // a window that goes meanwhile stops the request; a failure is logged by the controller
            const TEscopoParada escopo(parada);
            TTabelaMemoria lista;
            if (!TRestoreController().CarregaCDSBackups(lista, empresa, uniqueID))
                return std::nullopt;
            return lista;
        },
        [this](const std::optional<TTabelaMemoria>& pLista) { MostraLista(pLista); });
}

void TfrmRestore::MostraLista(const std::optional<TTabelaMemoria>& pLista)
{
    vCarregando = false;
    // A failed fetch arrives as nullopt and becomes an empty table, so the grid ends with no rows
    // and "Iniciar" answers with the no-backup alert.
    vLista = pLista.value_or(TTabelaMemoria{});
    auto* grade = ui->grdBackups;
    // The rows must exist before setItem, which does not place items outside the grid's current
    // size.
    grade->setRowCount(static_cast<int>(vLista.Linhas.size()));
    for (int linha = 0; linha < grade->rowCount(); ++linha)
        for (int coluna = 0; coluna < static_cast<int>(std::size(cColunas)); ++coluna)
            grade->setItem(linha, coluna,
                           new QTableWidgetItem(vLista.Valor(linha, QLatin1String(cColunas[coluna].first)).toString()));
    // Selecting row 0 also makes it the current row, which is what IniciaRestauracao reads, so the
    // first backup can be restored without a click.
    if (grade->rowCount() > 0)
        grade->selectRow(0);
    grade->scrollToTop();
    ui->aniCarregando->hide();
    ui->lblTituloSelecao->setText(cTituloSelecao);
    ui->btnIniciar->setEnabled(true);
}

void TfrmRestore::IniciaRestauracao()
{
    const int linha = ui->grdBackups->currentRow();
    if (vLista.Linhas.isEmpty() || linha < 0) {
        TMensagemUtilFMX::Alerta(QStringLiteral("Nenhum backup disponível para restauração."));
        return;
    }
    const auto valor = [&](const char* pColuna) { return vLista.Valor(linha, QLatin1String(pColuna)).toString(); };
    if (!TfrmSenhaRestore::SolicitaSenha(valor("UNIQUEID"), valor("DESCRICAO"), valor("DATA"), valor("SENHA_CRIPTO"), this))
        return;

    vArquivoBanco.clear();
    vSucesso = false;
    vVisao->Limpa();
    ui->btnAbrirLocal->setEnabled(false);
    ui->btnVoltar->setEnabled(false);
    ui->btnSair->setEnabled(false);
    ui->pnlFim->hide();
    ui->tabPaginas->setCurrentWidget(ui->tabProgresso);

    QString erro;
    auto execucao = TRestoreController().PreparaExecucao(vLista, linha, vBackup.ID, erro);
    if (!execucao) {
        Finaliza(false, erro);
        return;
    }
    // the previous run, if any, has already made its final update
    TRestoreThread& rotina = vRotina.Nova(std::move(*execucao));
    rotina.setMD5(valor("MD5"));
    rotina.Inicia();
}

void TfrmRestore::Finaliza(bool pSucesso, const QString& pMensagem)
{
    if (vRotina)
        vArquivoBanco = vRotina->ArquivoBanco();
    vSucesso = pSucesso;
    // the operator is told where the restored database is; a long path may break after its
    // separators
    QString caminho = vArquivoBanco;
    caminho.replace(QLatin1Char('/'), QStringLiteral("/\u200B")).replace(QLatin1Char('_'), QStringLiteral("_\u200B"));
    vVisao->Final(pSucesso, pSucesso && !vArquivoBanco.isEmpty() ? pMensagem + QStringLiteral("\nBanco restaurado: ") + caminho
                                                                 : pMensagem);
    ui->btnAbrirLocal->setEnabled(pSucesso && QFileInfo::exists(vArquivoBanco));
    ui->btnVoltar->setEnabled(true);
    ui->btnSair->setEnabled(true);
    ui->pnlFim->setCurrentWidget(pSucesso ? ui->pgSucesso : ui->pgFalha);
    ui->pnlFim->show();
}

void TfrmRestore::Voltar()
{
    ui->tabPaginas->setCurrentWidget(ui->tabSelecao);
}

void TfrmRestore::AbreLocalArquivo()
{
    // the file manager opens the folder that holds the restored database; without one the
    // operator is told where it is
    if (!vArquivoBanco.isEmpty() && QFileInfo::exists(vArquivoBanco)
        && !QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(vArquivoBanco).absolutePath())))
        TMensagemUtilFMX::Informacao(QStringLiteral("O banco restaurado está em:\r") + vArquivoBanco);
}

bool TfrmRestore::PodeSair()
{
    // Closing is refused only on the progress tab with the end panel hidden. isHidden reads the
    // panel's own flag, so a panel merely covered by an inactive tab does not count as hidden.
    if (ui->tabPaginas->currentWidget() != ui->tabProgresso || !ui->pnlFim->isHidden())
        return true;
    TMensagemUtilFMX::Alerta(QStringLiteral("Aguarde a conclusão da restauração para sair."));
    return false;
}

void TfrmRestore::reject()
{
    // Escape arrives here as well as the selection tab's exit button, so the check covers the
    // keyboard too.
    if (PodeSair())
        QDialog::reject();
}

void TfrmRestore::closeEvent(QCloseEvent* pEvento)
{
    if (!PodeSair()) {
        pEvento->ignore();
        return;
    }
    QDialog::closeEvent(pEvento);
}
