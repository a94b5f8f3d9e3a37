/*
 * Updates the local database behind a modal dialog, or without one when there is no screen, and
 * restarts the program afterwards. The dialog's first showEvent queues Processa, which gives the
 * updater two callbacks that feed vAcompanhamento and the widgets. Conclui then reads the outcome:
 * success starts a new process and ends this one, while failures leave the dialog open until the
 * operator leaves it. Sair also starts a new process, but it only sets vSaiu and lets the start-up
 * caller end this one.
 */
#include "ui/View.AtualizacaoBaseDados.h"

#include "platform/Platform.Mensagens.h"
#include "store/updater/Service.AtualizadorBD.h"
#include "ui/UI.Aplicacao.h"
#include "ui/UI.AmbientePrincipal.h"
#include "runtime/Util.Log.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

bool TfrmAtualizacaoBaseDados::VerificaAtualizacaoBaseDados(TSQLConnection& pConexao)
{
    if (!TAtualizadorBDService::get().VerificaVersaoBD(pConexao))
        return true;
    // AtualizaSemJanela returns the failures, so an empty result means success. Conclui ends the
    // process on success, which means the return below is reached only after failures, and
    // start-up goes on.
    if (!TAplicacao::TemTela()) {
        Conclui(true, TAcompanhamentoAtualizacao::AtualizaSemJanela(pConexao).isEmpty());
        return true;
    }
    TfrmAtualizacaoBaseDados janela(pConexao, true);
    janela.exec();
    // Only Sair sets vSaiu; after failures with no "Sair" the answer is true and the caller
    // carries on.
    return !janela.vSaiu;
}

void TfrmAtualizacaoBaseDados::AtualizabaseDadosManual(TSQLConnection& pConexao)
{
    if (!TMensagemUtilFMX::Pergunta(QStringLiteral("Antes de atualizar a base de dados, garanta que nenhum backup esteja "
                                                   "em execução por segurança. \rDeseja iniciar a atualização agora?")))
        return;
    if (!TAplicacao::TemTela()) {
        Conclui(false, TAcompanhamentoAtualizacao::AtualizaSemJanela(pConexao).isEmpty());
        return;
    }
    // False marks the update as manual, which makes Conclui announce the restart before doing it.
    TfrmAtualizacaoBaseDados janela(pConexao, false);
    janela.exec();
}

TfrmAtualizacaoBaseDados::TfrmAtualizacaoBaseDados(TSQLConnection& pConexao, bool pAutomatica, QWidget* pPai)
    : QDialog(pPai), vConexao(pConexao), vAutomatica(pAutomatica)
{
    setWindowTitle(QStringLiteral("Atualização de Base de Dados"));
    setModal(true);
    auto layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("O sistema está atualizando a sua base de dados. \nAguarde até que o "
                                                "processo seja concluído."),
                                 this));
    memProgresso = new QPlainTextEdit(this);
    memProgresso->setObjectName(QStringLiteral("memProgresso"));
    memProgresso->setReadOnly(true);
    layout->addWidget(memProgresso);
    grdFalhas = new QTableWidget(0, 2, this);
    grdFalhas->setObjectName(QStringLiteral("grdFalhas"));
    grdFalhas->setHorizontalHeaderLabels({QStringLiteral("Rotina"), QStringLiteral("Descrição da falha")});
    grdFalhas->horizontalHeader()->setStretchLastSection(true);
    grdFalhas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdFalhas->hide();
    layout->addWidget(grdFalhas);
    btnSair = new QPushButton(QStringLiteral("Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    layout->addWidget(btnSair, 0, Qt::AlignRight);
    connect(btnSair, &QPushButton::clicked, this, &TfrmAtualizacaoBaseDados::Sair);
    setFixedSize(900, 500);
}

void TfrmAtualizacaoBaseDados::showEvent(QShowEvent* pEvento)
{
    QDialog::showEvent(pEvento);
    // A window can receive several show events, and the flag keeps the update to one run. The zero
    // timer lets this event finish, so the work starts from the dialog's event loop.
    if (!vIniciada) {
        vIniciada = true;
        QTimer::singleShot(0, this, &TfrmAtualizacaoBaseDados::Processa);
    }
}

void TfrmAtualizacaoBaseDados::Processa()
{
    // The update runs in the window's thread and the callbacks process events, so a click on
    // "Sair" could otherwise arrive halfway through. The guard enables the button on each way out
    // of Processa, an exception included.
    btnSair->setEnabled(false);
    const auto reabilita = qScopeGuard([this] { btnSair->setEnabled(true); });
    TAtualizadorBDService::get().ProcessaAtualizacao(
        vConexao,
        [this](const QString& pMensagem, int pPainel) {
            memProgresso->appendPlainText(vAcompanhamento.Progresso(pMensagem, pPainel));
            memProgresso->verticalScrollBar()->setValue(memProgresso->verticalScrollBar()->maximum());
            // Without this the window would not repaint until the whole update had ended.
            QCoreApplication::processEvents();
        },
        [this](const QString& pFuncao, const QString& pErro) {
            vAcompanhamento.Falha(pFuncao, pErro);
            // Falha must run first: last() needs a list that is not empty, and the row shows the
            // entry as it was recorded.
            const auto& falha = vAcompanhamento.Falhas().last();
            const int linha = grdFalhas->rowCount();
            grdFalhas->insertRow(linha);
            grdFalhas->setItem(linha, 0, new QTableWidgetItem(falha.FUNCAO));
            grdFalhas->setItem(linha, 1, new QTableWidgetItem(falha.DESCRICAO));
            QCoreApplication::processEvents();
        });
    // The failure table takes the place of the progress text, as both share the same layout.
    if (!vAcompanhamento.Falhas().isEmpty()) {
        memProgresso->hide();
        grdFalhas->show();
    }
    Conclui(vAutomatica, vAcompanhamento.Falhas().isEmpty());
}

void TfrmAtualizacaoBaseDados::Conclui(bool pAutomatica, bool pSucesso)
{
    if (!pSucesso) {
        TMensagemUtilFMX::Informacao(QStringLiteral("Ocorreram falhas durante a atualização. Em caso de dúvidas, entre "
                                                    "em contato com o suporte técnico."));
        // Returning here leaves the program running: no restart is made after a failed update.
        return;
    }
    if (!pAutomatica)
        TMensagemUtilFMX::Informacao(QStringLiteral("Atualização concluída com sucesso. \rO sistema será reiniciado."));
    Log().Info(nullptr, QStringLiteral("Base de dados atualizada. Reiniciando o sistema."));
    // The new process has to be started first, because exit ends this one at once: neither exec()
    // nor Processa gets to return, and their local objects are not destroyed.
    TAmbientePrincipal::ReiniciaPrograma(QStringLiteral("REINICIAR"));
    std::exit(0);
}

void TfrmAtualizacaoBaseDados::Sair()
{
    if (!TMensagemUtilFMX::Pergunta(QStringLiteral("Ao sair o sistema será reiniciado.\rDeseja continuar?")))
        return;
    TAmbientePrincipal::ReiniciaPrograma(QStringLiteral("Update"));
    // the caller ends this program once the window is closed: no event loop of its own runs yet
    vSaiu = true;
    // Ends exec(), so control returns to the static method that opened the dialog.
    accept();
}
