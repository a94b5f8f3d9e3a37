/*
 * Drives the page through three modes kept in vModoCadastroUsuario, with AplicaModo opening and
 * closing the controls for each. The permissions live in vCdsPermissoes and the grid is a picture
 * of it: a change goes to the table first and MostraPermissoes repaints. Edita loads a stored user
 * into vUsuarioTMP, while a new one is made there by Salvar, which checks the fields, copies them
 * in and stores user and permissions together. Cancelar empties the page and returns to browsing,
 * also after a successful save.
 */
#include "ui/View.Usuarios.h"

#include "platform/Platform.Mensagens.h"
#include "store/Store.Conexao.h"
#include "store/Util.SessaoBkp.h"
#include "ui/UI.CampoMaiusculas.h"
#include "ui/View.PesquisaUsuarios.h"
#include "ui_View.Usuarios.h"

#include <QKeyEvent>

namespace {
const QString cModoNavegacao;
const QString cModoInclusao = QStringLiteral("I");
const QString cModoAlteracao = QStringLiteral("A");
const QString cPermissao = QStringLiteral("PERMISSAO");
constexpr int cTamanhoCampo = 30;
} // namespace

// vConexao has to stay declared before vUsuarioBO: members are initialised in declaration order,
// and vUsuarioBO is built from the connection chosen here.
TfrmUsuarios::TfrmUsuarios(TSQLConnection* pConexao, QWidget* pPai)
    : QWidget(pPai), ui(std::make_unique<Ui::TfrmUsuarios>()),
      vConexao(pConexao ? pConexao : TConexao::get().getConn()), vUsuarioBO(vConexao)
{
    ui->setupUi(this);
    ConfiguraCampoMaiusculas(ui->edtUsuario, cTamanhoCampo);
    ConfiguraCampoMaiusculas(ui->edtSenha, cTamanhoCampo);
    ui->grdPermissoes->setColumnWidth(0, 30);
    ui->grdPermissoes->setColumnWidth(1, 300);

    connect(ui->btnNovo, &QPushButton::clicked, this, &TfrmUsuarios::Novo);
    connect(ui->btnPesquisar, &QPushButton::clicked, this, &TfrmUsuarios::Pesquisar);
    connect(ui->btnSalvar, &QPushButton::clicked, this, &TfrmUsuarios::Salvar);
    connect(ui->btnCancelar, &QPushButton::clicked, this, &TfrmUsuarios::Cancelar);
    connect(ui->grdPermissoes, &QTableWidget::cellDoubleClicked, this, [this](int pLinha, int) { AlternaPermissao(pLinha); });
    // and by keyboard: Space on the current row
    ui->grdPermissoes->installEventFilter(this);
    // the name is checked when the field is left with Enter
    connect(ui->edtUsuario, &QLineEdit::returnPressed, this, [this] {
        // The focus moves on only for an accepted name; ChecaNome has otherwise put it back on the
        // emptied field.
        if (vModoCadastroUsuario == cModoInclusao && ChecaNome())
            focusNextChild();
    });
    // only the operator's click acts; the program's own changes of the box do not
    connect(ui->chkMarcarTodos, &QCheckBox::clicked, this, &TfrmUsuarios::MarcaTodos);

    Limpa();
    AplicaModo(cModoNavegacao);
}

TfrmUsuarios::~TfrmUsuarios() = default;

void TfrmUsuarios::Abre()
{
    Limpa();
    AplicaModo(cModoNavegacao);
    ui->btnNovo->setFocus();
}

bool TfrmUsuarios::Permitido()
{
    // Novo, Pesquisar and Salvar ask this first, so a refusal leaves mode, fields and vUsuarioTMP
    // as they were.
    if (TSessaoBkp::get().UsuarioPossuiPermissao(puUsuarios, *vConexao))
        return true;
    TMensagemUtilFMX::Alerta(QStringLiteral("Usuário sem permissão para esta operação."));
    return false;
}

void TfrmUsuarios::AplicaModo(const QString& pModo)
{
    vModoCadastroUsuario = pModo;
    const bool navegando = pModo == cModoNavegacao;
    ui->edtUsuario->setEnabled(pModo == cModoInclusao);
    ui->edtSenha->setEnabled(!navegando);
    ui->grdPermissoes->setEnabled(!navegando);
    ui->chkAtivo->setEnabled(!navegando);
    ui->chkMarcarTodos->setEnabled(!navegando);
    ui->btnNovo->setEnabled(navegando);
    ui->btnPesquisar->setEnabled(navegando);
    ui->btnSalvar->setEnabled(!navegando);
    ui->btnCancelar->setEnabled(!navegando);
    // Done after the enabling above, since a disabled widget does not take the focus.
    if (pModo == cModoInclusao)
        ui->edtUsuario->setFocus();
    else if (pModo == cModoAlteracao)
        ui->edtSenha->setFocus();
}

void TfrmUsuarios::Limpa()
{
    ui->edtUsuario->clear();
    ui->edtSenha->clear();
    ui->chkMarcarTodos->setChecked(false);
    ui->chkAtivo->setChecked(true);
    vUsuarioBO.PreencheCDSPermissoes(vCdsPermissoes, 0);
    MostraPermissoes();
    // Dropping the user makes the next inclusion start from a new TUsuario in Salvar instead of
    // writing over the one edited before.
    vUsuarioTMP.reset();
}

void TfrmUsuarios::Novo()
{
    if (!Permitido())
        return;
    AplicaModo(cModoInclusao);
    Limpa();
}

void TfrmUsuarios::Pesquisar()
{
    if (!Permitido())
        return;
    const int id = TfrmPesquisaUsuarios::PesquisaUsuario(this, vConexao);
    if (id > 0)
        Edita(id);
}

void TfrmUsuarios::Edita(int pID)
{
    vUsuarioTMP = vUsuarioBO.RetornaUsuario(pID);
    // A user that cannot be loaded leaves the fields and the mode unchanged.
    if (!vUsuarioTMP)
        return;
    ui->edtUsuario->setText(vUsuarioTMP->Nome);
    ui->edtSenha->clear(); // the stored password is never shown; empty keeps it
    ui->chkAtivo->setChecked(vUsuarioTMP->Ativo);
    vUsuarioBO.PreencheCDSPermissoes(vCdsPermissoes, pID);
    MostraPermissoes();
    ui->chkMarcarTodos->setChecked(TodasMarcadas());
    AplicaModo(cModoAlteracao);
}

void TfrmUsuarios::Salvar()
{
    if (!Permitido())
        return;
    if (vModoCadastroUsuario == cModoInclusao) {
        if (!ChecaNome())
            return;
        // After a refused save the object is still here and is used again at the next press of the
        // button.
        if (!vUsuarioTMP)
            vUsuarioTMP = TUsuario{};
    }
    if (!vUsuarioTMP)
        return;
    // on editing an empty password keeps the stored one
    const QString senha = ui->edtSenha->text();
    // A new user's password is checked even when blank; on editing, a field holding only spaces
    // skips the check.
    if (vModoCadastroUsuario == cModoInclusao || !senha.trimmed().isEmpty()) {
        if (const QString aviso = TUsuarioBO::ChecaSenhaNova(senha); !aviso.isEmpty()) {
            TMensagemUtilFMX::Alerta(aviso);
            ui->edtSenha->setFocus();
            return;
        }
    }
    bool algumaPermissao = false;
    for (qsizetype linha = 0; linha < vCdsPermissoes.Linhas.size(); ++linha)
        algumaPermissao = algumaPermissao || vCdsPermissoes.Valor(linha, cPermissao).toInt() == 1;
    if (!algumaPermissao) {
        TMensagemUtilFMX::Alerta(QStringLiteral("Selecione ao menos uma permissão para o usuário."));
        ui->grdPermissoes->setFocus();
        return;
    }
    // The user object is changed only from here on, after name, password and permissions have
    // passed.
    vUsuarioTMP->Nome = ui->edtUsuario->text().trimmed();
    TUsuarioBO::DefineSenha(*vUsuarioTMP, senha);
    vUsuarioTMP->Ativo = ui->chkAtivo->isChecked();
    // When storing fails the page keeps its mode and what was typed, so the operator can try
    // again.
    if (vUsuarioBO.GravaUsuario(*vUsuarioTMP, vCdsPermissoes)) {
        TMensagemUtilFMX::Informacao(QStringLiteral("Usuário gravado com sucesso!"));
        Cancelar();
    }
}

bool TfrmUsuarios::ChecaNome()
{
    // The trimmed text is written back, so the name checked is the one on screen.
    ui->edtUsuario->setText(ui->edtUsuario->text().trimmed());
    const QString aviso = vUsuarioBO.ChecaNomeNovo(ui->edtUsuario->text());
    if (aviso.isEmpty())
        return true;
    TMensagemUtilFMX::Alerta(aviso);
    ui->edtUsuario->clear();
    ui->edtUsuario->setFocus();
    return false;
}

void TfrmUsuarios::Cancelar()
{
    Limpa();
    AplicaModo(cModoNavegacao);
}

void TfrmUsuarios::MostraPermissoes()
{
    auto grade = ui->grdPermissoes;
    const int atual = grade->currentRow();
    grade->setRowCount(static_cast<int>(vCdsPermissoes.Linhas.size()));
    for (int linha = 0; linha < grade->rowCount(); ++linha) {
        const bool marcada = vCdsPermissoes.Valor(linha, cPermissao).toInt() == 1;
        // The grid owns its items: setItem deletes the one it replaces, so repainting leaks
        // nothing.
        auto marca = new QTableWidgetItem(marcada ? QStringLiteral("✔") : QString());
        marca->setTextAlignment(Qt::AlignCenter);
        grade->setItem(linha, 0, marca);
        grade->setItem(linha, 1, new QTableWidgetItem(vCdsPermissoes.Valor(linha, QStringLiteral("FUNCIONALIDADE")).toString()));
    }
    // The current row is restored only while it still exists in the refilled grid.
    if (atual >= 0 && atual < grade->rowCount())
        grade->setCurrentCell(atual, 0);
}

bool TfrmUsuarios::eventFilter(QObject* pObjeto, QEvent* pEvento)
{
    if (pObjeto == ui->grdPermissoes && pEvento->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(pEvento)->key() == Qt::Key_Space) {
        // currentRow is -1 when no row is current, which AlternaPermissao ignores. Returning true
        // keeps Space from also reaching the grid's own handling.
        AlternaPermissao(ui->grdPermissoes->currentRow());
        return true;
    }
    return QWidget::eventFilter(pObjeto, pEvento);
}

void TfrmUsuarios::AlternaPermissao(int pLinha)
{
    if (pLinha < 0 || pLinha >= vCdsPermissoes.Linhas.size())
        return;
    auto& valor = vCdsPermissoes.Linhas[pLinha][vCdsPermissoes.Coluna(cPermissao)];
    // Whatever is not 1, a null included, counts as unmarked and becomes 1.
    valor = valor.toInt() == 1 ? 0 : 1;
    MostraPermissoes();
    ui->grdPermissoes->setCurrentCell(pLinha, 0);
    ui->chkMarcarTodos->setChecked(TodasMarcadas());
}

void TfrmUsuarios::MarcaTodos(bool pMarcar)
{
    ui->chkMarcarTodos->setEnabled(false);
    for (auto& linha : vCdsPermissoes.Linhas)
        linha[vCdsPermissoes.Coluna(cPermissao)] = pMarcar ? 1 : 0;
    MostraPermissoes();
    ui->chkMarcarTodos->setEnabled(true);
}

bool TfrmUsuarios::TodasMarcadas() const
{
    for (qsizetype linha = 0; linha < vCdsPermissoes.Linhas.size(); ++linha)
        if (vCdsPermissoes.Valor(linha, cPermissao).toInt() != 1)
            return false;
    // An empty list answers false, so "mark all" is not shown checked with nothing to mark.
    return !vCdsPermissoes.Linhas.isEmpty();
}
