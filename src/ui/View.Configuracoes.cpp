/*
 * Fills the settings form from the session, checks what was typed and stores it. Saving is a chain
 * in which each step starts the next only on success: the cloud API answers, a test e-mail goes
 * out, the fields pass, a changed proxy reaches the cloud, and then Grava writes. The slow steps
 * run in the background and deliver to this window. vAbertura counts the openings, so that a
 * result meant for an earlier one is dropped. vCarregadas keeps the settings as loaded, vEmails
 * the address list being edited, and vEmailTestado whether the e-mail test still holds.
 */
#include "ui/View.Configuracoes.h"

#include "platform/Platform.Mensagens.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Validador.h"
#include "store/DAO.Configuracoes.h"
#include "store/Store.Conexao.h"
#include "ui/UI.SegundoPlano.h"
#include "ui/View.AtualizacaoBaseDados.h"
#include "ui/View.CadastroEmail.h"
#include "ui/View.TesteUpload.h"
#include "ui_View.Configuracoes.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIntValidator>
#include <QStyle>
#include <QUrl>

namespace {
const QString cSmtpPadroes = QStringLiteral(
    "  Configurações padrão para os principais servidores  \r\r"
    "Hotmail / Live / Outlook (Microsoft)\r  Servidor SMTP: smtp.office365.com\r  Porta: 587\r  "
    "\"Usar criptografia SSL\" desmarcado\r\r"
    "Gmail\r  Servidor SMTP: smtp.gmail.com\r  Porta: 465\r  \"Usar criptografia SSL\" marcado\r  A conta deve permitir "
    "o acesso de aplicativos menos seguros (ou usar uma senha de app)\r\r"
    "Yahoo\r  Servidor SMTP: smtp.mail.yahoo.com\r  Porta: 465\r  \"Usar criptografia SSL\" marcado\r  A conta deve "
    "permitir o acesso de aplicativos menos seguros");

// Two spellings of a yes or no are stored: "1"/"0" for most flags, "S"/"N" for the two proxy ones.
// Grava has to pick the right one for each name.
QString Flag(bool pValor) { return pValor ? QStringLiteral("1") : QStringLiteral("0"); }
QString SimNao(bool pValor) { return pValor ? QStringLiteral("S") : QStringLiteral("N"); }

// Used here from clicks, from the opening and from deliveries, not from inside the background
// work.
TSQLConnection& Compartilhada() { return TConexao::Exige(TConexao::get().getConn()); }
} // namespace

// Runs pTrabalho in the background and hands its result to pEntrega, unless the form is closing or
// has moved to another opening by then. pTrabalho must not touch the widgets: what it needs is
// copied into it beforehand. An empty optional reaches pEntrega when the work gave no result, so
// each delivery has to handle that case.
template <typename R>
void TfrmConfiguracoes::EmSegundoPlano(const QString& pNome, std::function<std::optional<R>()> pTrabalho,
                                       std::function<void(const std::optional<R>&)> pEntrega)
{
    const quint64 abertura = vAbertura;
    ::EmSegundoPlano<R>(vTarefas, this, pNome, std::move(pTrabalho),
                        [this, abertura, pNome, pEntrega](const std::optional<R>& pResultado) {
                            // Work begun with vAbertura at 3 and finished after a reopening made
                            // it 4 is dropped whole: neither the delivery nor the signal happens.
                            // Whatever the delivery would have undone, such as the busy state, is
                            // left to Abre.
                            if (vEncerrando || abertura != vAbertura)
                                return;
                            pEntrega(pResultado);
                            // The opening is compared once, before the delivery. A delivery that
                            // ends in Grava may raise the counter itself, and the signal still
                            // goes out.
                            emit TrabalhoConcluido(pNome);
                        });
}

// Sets up the controls and wires them; no setting is read here. The values come with Abre, which
// can run many times on the same form.
TfrmConfiguracoes::TfrmConfiguracoes(QWidget* pPai) : QWidget(pPai), ui(std::make_unique<Ui::TfrmConfiguracoes>())
{
    ui->setupUi(this);
    // Hidden but still in use: Carrega fills it and Grava writes it, so the stored value survives
    // a save.
    ui->chkTls->hide();
    // The validator limits typing only; it lets an empty field and 0 through, which is why
    // RecusaEmail checks the port again.
    ui->edtPortaEmail->setValidator(new QIntValidator(0, 65535, ui->edtPortaEmail));
    ui->grdEmails->setColumnCount(2);
    ui->grdEmails->setHorizontalHeaderLabels({QStringLiteral("Nome"), QStringLiteral("Email")});
    ui->grdEmails->setColumnWidth(0, 180);
    ui->grdEmails->horizontalHeader()->setStretchLastSection(true);
    ui->grdEmails->verticalHeader()->hide();
    ui->grpProxy->setTitle(QString());

    const QIcon info(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    // Found by the start of their object names, so a new button named this way gets the icon by
    // itself, but its text needs its own InformacaoAo call.
    for (QToolButton* botao : findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^btnInfo"))))
        botao->setIcon(info);
    InformacaoAo("btnInfoSmtp", cSmtpPadroes);
    InformacaoAo("btnInfoUpload",
                 QStringLiteral("Por padrão, o sistema realiza o upload do arquivo completo (ideal para conexões rápidas e "
                                "estáveis). Caso a conexão de internet apresente instabilidade (time out), selecione esta "
                                "opção. Com ela, o arquivo do backup será dividido em várias partes menores para upload."));
    InformacaoAo("btnInfoNotificacao",
                 QStringLiteral("Emails de notificação são enviados quando:\r - O espaço disponível na Zarv Cloud não é "
                                "suficiente e um backup será excluído;\r - Um backup mais antigo foi excluído para subir um "
                                "novo backup;\r - O último backup levou muito tempo para completar seu Upload devido à "
                                "conexão;\r - Quando um backup não foi efetuado por que está desativado."));
    InformacaoAo("btnInfoGbak",
                 QStringLiteral("A biblioteca GBAK é instalada junto ao Firebird (Sistema de banco de dados).Ela "
                                "normalmente está localizada no diretório de instalação do Firebird, dentro da pasta "
                                "\"bin\".Ex: /opt/firebird/bin/gbak"));
    InformacaoAo("btnInfoArquivo",
                 QStringLiteral("Utilize os botões abaixo para importar ou exportar as configurações do sistema."));
    InformacaoAo("btnInfoBkpFeriado",
                 QStringLiteral("Por padrão o sistema não irá realizar backup nos feriados cadastrados."));
    InformacaoAo("btnInfoParalisado",
                 QStringLiteral("Este alerta é enviado quando há backups desativados e, conforme ciclo de agendamento "
                                "definido, não foram executados."));
    InformacaoAo("btnInfoEspaco", QStringLiteral("Este alerta será disparado sempre que o percentual mínimo definido for "
                                                 "atingido ao realizar um novo backup."));
    InformacaoAo("btnInfoTmp",
                 QStringLiteral("Diretório utilizado pelo sistema para armazenar temporáriamente os arquivos de backup. "
                                "Selecione um diretório onde haja espaço suficiente para atender a demanda. Caso queira "
                                "manter o padrão (Pasta de instalação './TMP'), deixe o campo em branco."));
    InformacaoAo("btnInfoTempoUpload",
                 QStringLiteral("Este alerta será disparado ao enviar um novo backup para o Zarv Cloud, caso o tempo de "
                                "upload ultrapasse o valor informado."));
    InformacaoAo("btnInfoFeriadosNacionais",
                 QStringLiteral("Caso marcado, os feriados nacionais serão cadastrados automaticamente anualmente. Caso "
                                "algum feriado já tenha sido cadastrado na mesma data, a descrição do feriado será "
                                "alterada."));

    // a change typed into what the test e-mail used calls for another test
    for (QLineEdit* campo : {ui->edtEmailRemetente, ui->edtNomeRemetente, ui->edtUsuarioEmail, ui->edtServidorSmtp,
                             ui->edtSenhaEmail, ui->edtPortaEmail, ui->edtEnderecoProxy, ui->edtUsuarioProxy,
                             ui->edtSenhaProxy})
        connect(campo, &QLineEdit::textEdited, this, [this] { vEmailTestado = false; });
    // These boxes also emit toggled when Carrega changes them, so the dependent controls follow
    // loaded values as well as clicks.
    connect(ui->chkEmailNotificacao, &QCheckBox::toggled, this, &TfrmConfiguracoes::AplicaNotificacoes);
    connect(ui->chkUsaProxy, &QCheckBox::toggled, this, &TfrmConfiguracoes::AplicaProxy);
    connect(ui->chkAutenticacaoProxy, &QCheckBox::toggled, this, &TfrmConfiguracoes::AplicaProxy);
    // Asking for a test by hand always sends a new message, even when the last one succeeded. The
    // null continuation means that nothing follows a success.
    connect(ui->btnTestarEmail, &QPushButton::clicked, this, [this] {
        vEmailTestado = false;
        TestaEmail(nullptr);
    });
    connect(ui->btnInserirEmail, &QPushButton::clicked, this, &TfrmConfiguracoes::InsereEmail);
    connect(ui->btnExcluirEmail, &QPushButton::clicked, this, &TfrmConfiguracoes::ExcluiEmail);
    connect(ui->btnSelecionaGbak, &QToolButton::clicked, this, &TfrmConfiguracoes::SelecionaGbak);
    connect(ui->btnSelecionaTmp, &QToolButton::clicked, this, &TfrmConfiguracoes::SelecionaDiretorioTmp);
    connect(ui->btnAtualizarBase, &QPushButton::clicked, this,
            [] { TfrmAtualizacaoBaseDados::AtualizabaseDadosManual(Compartilhada()); });
    connect(ui->btnExportar, &QPushButton::clicked, this, &TfrmConfiguracoes::Exporta);
    connect(ui->btnImportar, &QPushButton::clicked, this, &TfrmConfiguracoes::Importa);
    // The companies are read only when the cloud tab is shown, and again each time the operator
    // comes back to it.
    connect(ui->tabControl, &QTabWidget::currentChanged, this, [this] {
        if (MostrandoNuvem())
            AbreNuvem();
    });
    // activated fires only for a choice by the operator, so clearing and filling the list in
    // AbreNuvem does not ask for the cloud data once per item.
    connect(ui->cbbEmpresa, &QComboBox::activated, this, [this] { emit SolicitaAtualizacaoNuvem(EmpresaEscolhida()); });
    connect(ui->btnAtualizarNuvem, &QPushButton::clicked, this,
            [this] { emit SolicitaAtualizacaoNuvem(EmpresaEscolhida()); });
    connect(ui->btnTestarVelocidade, &QPushButton::clicked, this,
            [this] { TfrmTesteUpload::RealizaTesteVelocidade(this); });
    connect(ui->btnSalvar, &QPushButton::clicked, this, &TfrmConfiguracoes::Salvar);
    // Raised before the signal, so work still running for this opening delivers nothing to a form
    // already left.
    connect(ui->btnCancelar, &QPushButton::clicked, this, [this] {
        ++vAbertura;
        emit Concluido();
    });
}

TfrmConfiguracoes::~TfrmConfiguracoes()
{
    // a worker may be waiting for a message box of this thread; what workers deliver now is dropped
    vEncerrando = true;
    // The wait comes in slices of 50 ms with events handled in between. It must end before the
    // members go, because deliveries still refer to this object.
    while (!vTarefas.waitForDone(50))
        QCoreApplication::processEvents();
}

// Binds a help text to the button with this object name, which must match one in the form. The
// text is copied into the handler and outlives the call.
void TfrmConfiguracoes::InformacaoAo(const char* pBotao, const QString& pTexto)
{
    connect(findChild<QToolButton*>(QLatin1String(pBotao)), &QToolButton::clicked, this,
            [pTexto] { TMensagemUtilFMX::Informacao(pTexto); });
}

// Starts a new opening with freshly read settings and addresses; unsaved edits of the previous one
// are lost. vCarregadas and vEmails have to be set before Carrega, which reads both. pCancelar
// false leaves the operator without the "Cancelar" button.
void TfrmConfiguracoes::Abre(bool pCancelar)
{
    ++vAbertura;
    // A result dropped by the new count can no longer release the form, so it is released here.
    Ocupado(false);
    ui->tabControl->setCurrentWidget(ui->tabGeral);
    ui->btnCancelar->setEnabled(pCancelar);
    const auto usuario = TSessaoBkp::get().Usuario();
    // Only the user named exactly ADMIN may change the recovery e-mail and update the database;
    // without a user in the session both stay disabled.
    const bool admin = usuario && usuario->Nome == QLatin1String("ADMIN");
    ui->edtEmailRecuperacao->setEnabled(admin);
    ui->btnAtualizarBase->setEnabled(admin);
    vCarregadas = TSessaoBkp::get().getConfiguracoes(Compartilhada());
    vEmails = TPrincipalController::CarregaCdsEmails();
    Carrega(vCarregadas, false);
}

// Puts a settings record on the controls, whether loaded or imported, without storing anything.
// The proxy password, the e-mail password and the recovery address come encrypted in the record
// and are shown decrypted; Grava encrypts the same three again.
void TfrmConfiguracoes::Carrega(const TConfiguracoesRecord& pConfiguracoes, bool pImportado)
{
    const TCriptografia& cripto = TCriptografia::get();
    ui->chkUploadParticionado->setChecked(pConfiguracoes.UploadHTTP);
    ui->chkFeriadosNacionais->setChecked(pConfiguracoes.AtualizaFeriadoNacional);
    ui->chkBkpFeriado->setChecked(pConfiguracoes.PermiteBkpFeriado);
    ui->chkUsaProxy->setChecked(pConfiguracoes.UsaProxy);
    ui->chkAutenticacaoProxy->setChecked(pConfiguracoes.AutenticacaoProxy);
    ui->edtEnderecoProxy->setText(pConfiguracoes.EnderecoProxy);
    ui->spnPortaProxy->setValue(pConfiguracoes.PortaProxy);
    ui->edtUsuarioProxy->setText(pConfiguracoes.UsuarioProxy);
    ui->edtSenhaProxy->setText(cripto.decriptaString(pConfiguracoes.SenhaProxy));
    // Called outright because toggled stays silent when a box already had the loaded value, and
    // the groups would then keep the state they had.
    AplicaProxy();
    // Shows vEmails, not anything from the record: an import leaves the address list as it is.
    MostraEmails();
    ui->chkSsl->setChecked(pConfiguracoes.Email_UsaSSL);
    ui->chkTls->setChecked(pConfiguracoes.Email_UsaTLS);
    ui->edtSenhaEmail->setText(cripto.decriptaString(pConfiguracoes.Email_Senha));
    ui->edtUsuarioEmail->setText(pConfiguracoes.Email_Usuario);
    ui->edtServidorSmtp->setText(pConfiguracoes.Email_ServidorSMTP);
    // Port 0 counts as not set and is shown as 587; a stored 465 is shown as 465.
    ui->edtPortaEmail->setText(pConfiguracoes.Email_Porta == 0 ? QStringLiteral("587")
                                                               : QString::number(pConfiguracoes.Email_Porta));
    ui->edtEmailRemetente->setText(pConfiguracoes.Email_EmailRemetente);
    ui->edtNomeRemetente->setText(pConfiguracoes.Email_NomeRemetente);
    // the GBAK path belongs to this machine: an imported file does not bring it
    ui->edtCaminhoGbak->setText(pImportado ? vCarregadas.CaminhoGBAK : pConfiguracoes.CaminhoGBAK);
    ui->edtEmailRecuperacao->setText(cripto.decriptaString(pConfiguracoes.Email_Recuperacao));
    ui->edtDiretorioTmp->setText(pConfiguracoes.DiretorioTMP);
    ui->chkEmailSucesso->setChecked(pConfiguracoes.EnviaEmailSucesso);
    ui->chkAlertaTempo->setChecked(pConfiguracoes.AlertaTempoUpZarv);
    ui->chkAlertaEspaco->setChecked(pConfiguracoes.AlertaEspaco);
    ui->chkAlertaParalisado->setChecked(pConfiguracoes.AlertaBkpParalisadoCiclo);
    ui->spnTempoUpload->setValue(pConfiguracoes.TempoUpZarv);
    ui->spnPercentualEspaco->setValue(pConfiguracoes.PercentualEspaco);
    // set last: turned off, it clears the alerts
    ui->chkEmailNotificacao->setChecked(pConfiguracoes.EnviaEmailNotificacao);
    // As with the proxy, a box that did not change emits nothing, so the rule is applied by hand.
    // It also unticks alerts that a record carries while its notifications are off.
    AplicaNotificacoes();
}

// Rebuilds the grid from vEmails. Row n is always vEmails[n], which ExcluiEmail relies on, so
// every change to the list has to be followed by this call.
void TfrmConfiguracoes::MostraEmails()
{
    ui->grdEmails->setRowCount(static_cast<int>(vEmails.size()));
    for (int linha = 0; linha < ui->grdEmails->rowCount(); ++linha) {
        ui->grdEmails->setItem(linha, 0, new QTableWidgetItem(vEmails[linha].Nome));
        ui->grdEmails->setItem(linha, 1, new QTableWidgetItem(vEmails[linha].Email));
    }
    // With no current row the first one is taken, so that "Excluir" has a target as soon as there
    // is an address.
    if (ui->grdEmails->rowCount() > 0 && ui->grdEmails->currentRow() < 0)
        ui->grdEmails->setCurrentCell(0, 0);
}

// Keeps the alerts subordinate to the notifications. Turning these off unticks the three alerts,
// and turning them on again does not bring the ticks back; the two numbers are only disabled and
// keep their values.
void TfrmConfiguracoes::AplicaNotificacoes()
{
    const bool notifica = ui->chkEmailNotificacao->isChecked();
    for (QWidget* alerta : std::initializer_list<QWidget*>{ui->chkAlertaTempo, ui->chkAlertaEspaco,
                                                           ui->chkAlertaParalisado, ui->spnTempoUpload,
                                                           ui->spnPercentualEspaco})
        alerta->setEnabled(notifica);
    if (!notifica)
        for (QCheckBox* alerta : {ui->chkAlertaTempo, ui->chkAlertaEspaco, ui->chkAlertaParalisado})
            alerta->setChecked(false);
}

// Only enables or disables the groups. The fields keep their text, and Grava stores it even when
// the proxy is not used.
void TfrmConfiguracoes::AplicaProxy()
{
    ui->grpProxy->setEnabled(ui->chkUsaProxy->isChecked());
    ui->grpAutenticacaoProxy->setEnabled(ui->chkAutenticacaoProxy->isChecked());
}

// Adds an address to the list in memory; it reaches the store only with Grava, so leaving the form
// without saving discards it.
void TfrmConfiguracoes::InsereEmail()
{
    QString nome, email;
    if (!TfrmCadastroEmail::CadastrarEmail(nome, email, window()))
        return;
    // The addresses are compared exactly as typed, so two that differ only in upper and lower case
    // count as different.
    if (std::any_of(vEmails.cbegin(), vEmails.cend(), [&](const TEmailNotificacao& pEmail) { return pEmail.Email == email; })) {
        TMensagemUtilFMX::Alerta(QStringLiteral("O e-mail informado já está cadastrado."));
        return;
    }
    TEmailNotificacao novo;
    novo.Nome = nome;
    novo.Email = email;
    vEmails.push_back(novo);
    MostraEmails();
}

void TfrmConfiguracoes::ExcluiEmail()
{
    const int linha = ui->grdEmails->currentRow();
    // Covers an empty list as well as a grid without a current row, where the index would be -1.
    if (vEmails.empty() || linha < 0) {
        TMensagemUtilFMX::Alerta(QStringLiteral("Não foi incluído nenhum e-mail."));
        return;
    }
    // A copy, because the question below keeps handling events and the list may be replaced before
    // the answer comes.
    const QString email = vEmails[linha].Email;
    const quint64 abertura = vAbertura;
    // A "yes" given after the form was reopened is ignored: it was about the list of the earlier
    // opening.
    if (!TMensagemUtilFMX::Pergunta(QStringLiteral("Confirma exclusão do e-mail: %1?").arg(email)) || abertura != vAbertura)
        return;
    // Removed by address and not by row, so entries repeated in the loaded list go together.
    std::erase_if(vEmails, [&](const TEmailNotificacao& pEmail) { return pEmail.Email == email; });
    MostraEmails();
}

void TfrmConfiguracoes::SelecionaGbak()
{
    const QString arquivo = QFileDialog::getOpenFileName(this, QString(), ui->edtCaminhoGbak->text(),
                                                         QStringLiteral("Biblioteca GBAK (gbak)"));
    // a cancelled choice keeps what was there
    if (!arquivo.isEmpty())
        ui->edtCaminhoGbak->setText(arquivo);
}

// The chooser starts at the root of the file system, not at the current folder. Cancelling it
// returns an empty path, and the field stays as it was.
void TfrmConfiguracoes::SelecionaDiretorioTmp()
{
    const QString pasta = QFileDialog::getExistingDirectory(this, QStringLiteral("Selecione o diretório."),
                                                            QDir::rootPath());
    if (!pasta.isEmpty())
        ui->edtDiretorioTmp->setText(pasta);
}

void TfrmConfiguracoes::Exporta()
{
    // Stays empty when the export throws, so a logged failure and a file that did not appear end
    // in the same warning.
    QString arquivo;
    try {
        arquivo = TPrincipalController::ExportaConfiguracoes();
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
    }
    if (arquivo.isEmpty() || !QFileInfo::exists(arquivo)) {
        TMensagemUtilFMX::Alerta(QStringLiteral("Não foi possível exportar as configurações."));
        return;
    }
    TMensagemUtilFMX::Informacao(QStringLiteral("Configurações exportadas com sucesso.\rArquivo: ") + arquivo);
    // the file manager shows the folder that holds the file
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(arquivo).absolutePath()));
}

// Brings the settings of a file into the form for the operator to look over; they are stored only
// by "Salvar". vCarregadas stays as it was, so an imported proxy still counts as changed and is
// tested before it is written.
void TfrmConfiguracoes::Importa()
{
    const QString arquivo = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                         QStringLiteral("Arquivo de configuração (*.INI *.ini)"));
    if (arquivo.isEmpty())
        return;
    TConfiguracoesRecord importadas;
    try {
        // Read into a local record first: a file that fails leaves the form untouched.
        importadas = TPrincipalController::ImportaConfiguracoes(arquivo);
    } catch (const std::exception& e) {
        TMensagemUtilFMX::Alerta(QStringLiteral("Não foi possível importar as configurações.\r") + MensagemExcecao(e));
        return;
    }
    // Cleared by hand because textEdited does not fire for texts set by the program, and the
    // imported account has not been tested.
    vEmailTestado = false;
    Carrega(importadas, true);
    TMensagemUtilFMX::Informacao(QStringLiteral("Configurações importadas com sucesso!"));
}

bool TfrmConfiguracoes::MostrandoNuvem() const
{
    return ui->tabControl->currentWidget() == ui->tabZarvCloud;
}

// Fills the company list, with the name as the text and the id as the item's data, then asks for
// the cloud data of the first one, which a combo box selects by itself when it gets its first
// item.
void TfrmConfiguracoes::AbreNuvem()
{
    TPrincipalController::CarregaEmpresas(vCdsEmpresas);
    ui->cbbEmpresa->clear();
    for (qsizetype linha = 0; linha < vCdsEmpresas.Linhas.size(); ++linha)
        ui->cbbEmpresa->addItem(vCdsEmpresas.Valor(linha, QStringLiteral("NOME")).toString(),
                                vCdsEmpresas.Valor(linha, QStringLiteral("ID")));
    emit SolicitaAtualizacaoNuvem(EmpresaEscolhida());
}

// The id of the chosen company, or 0 when the list is empty or nothing is selected.
int TfrmConfiguracoes::EmpresaEscolhida() const
{
    return ui->cbbEmpresa->currentIndex() < 0 ? 0 : ui->cbbEmpresa->currentData().toInt();
}

void TfrmConfiguracoes::MostraDadosNuvem(const TZarvCloudInfo& pInfo)
{
    const TFuncoes& funcoes = TFuncoes::get();
    ui->lblPlano->setText(pInfo.Plano);
    ui->lblUtilizado->setText(funcoes.TamanhoArquivoFromMegabytesToString(true, pInfo.EspacoUtilizado));
    ui->lblDisponivel->setText(funcoes.TamanhoArquivoFromMegabytesToString(true, pInfo.EspacoDisponivel));
    ui->lblContratado->setText(funcoes.TamanhoArquivoFromMegabytesToString(true, pInfo.EspacoPlano));
    ui->lblQtdBackups->setText(QString::number(pInfo.QuantidadeBkps));
    // Dates up to the end of 2017 count as no backup: 31/12/2017 gives "Não identificado", while
    // 01/01/2018 is shown.
    ui->lblUltimoBackup->setText(pInfo.DataUltimoBkp.isValid() && pInfo.DataUltimoBkp.date().year() > 2017
                                     ? pInfo.DataUltimoBkp.toString(QStringLiteral("dd/MM/yyyy HH:mm"))
                                     : QStringLiteral("Não identificado"));
    const bool comPlano = pInfo.EspacoPlano > 0;
    // The bar runs from zero to the plan's size and stops there: 130 used of 100 shows as 100.
    // Without a plan it is an empty bar out of 100, which avoids a maximum of zero.
    ui->barConsumo->setMaximum(comPlano ? static_cast<int>(pInfo.EspacoPlano) : 100);
    ui->barConsumo->setValue(comPlano ? static_cast<int>(std::min(pInfo.EspacoUtilizado, pInfo.EspacoPlano)) : 0);
}

// The first reason why the test e-mail cannot be sent, or an empty text when it can. The address
// list is checked first, since the test goes to its first entry. Blanks alone count as an empty
// field.
QString TfrmConfiguracoes::RecusaEmail() const
{
    if (vEmails.empty())
        return QStringLiteral("Informe pele menos um e-mail na lista de \"Emails que receberão as notificações\".");
    const struct {
        QLineEdit* Campo;
        const char* Aviso;
    } obrigatorios[] = {
        {ui->edtNomeRemetente, "Nome do remetente de envio de e-mail não pode ficar em branco."},
        {ui->edtEmailRemetente, "E-mail do remetente de envio de e-mail não pode ficar em branco."},
        {ui->edtServidorSmtp, "Servidor SMPT de envio de e-mail não pode ficar em branco."},
        {ui->edtUsuarioEmail, "Usuário de envio de e-mail não pode ficar em branco."},
        {ui->edtSenhaEmail, "Senha de envio de e-mail não pode ficar em branco."},
        {ui->edtPortaEmail, "Porta de envio de e-mail não pode ficar em branco."},
    };
    for (const auto& obrigatorio : obrigatorios)
        if (obrigatorio.Campo->text().trimmed().isEmpty())
            return QString::fromUtf8(obrigatorio.Aviso);
    if (!TValidador::get().ValidaEmail(ui->edtEmailRemetente->text().trimmed()))
        return QStringLiteral("E-mail do remetente informado não é um e-mail válido.");
    // A text that is not a number converts to 0 and falls under the same refusal as a typed 0.
    const int porta = ui->edtPortaEmail->text().trimmed().toInt();
    if (porta < 1 || porta > 65535)
        return QStringLiteral("Porta de envio de e-mail deve ser um número de 1 a 65535.");
    return QString();
}

// Sends a test message with what is typed now and calls pAposSucesso only if it went out. A test
// that still holds skips the sending and continues at once, within the call; otherwise the
// continuation runs later, from the delivery. After a refusal or a failure it is not called at
// all.
void TfrmConfiguracoes::TestaEmail(std::function<void()> pAposSucesso)
{
    if (vEmailTestado) {
        if (pAposSucesso)
            pAposSucesso();
        return;
    }
    if (const QString aviso = RecusaEmail(); !aviso.isEmpty()) {
        Recusa(aviso);
        return;
    }
    // Only a warning: the test goes on afterwards.
    if (ui->edtServidorSmtp->text().contains(QLatin1String("yahoo")))
        TMensagemUtilFMX::Alerta(QStringLiteral(
            "O Yahoo não oferece mais a opção de gerar senhas de aplicativo, que são necessárias para configurar o "
            "acesso à sua conta de e-mail.\r\nIsso pode resultar em problemas de funcionamento."));
    // The values are copied out of the controls here, on the window's side, since the sending runs
    // in the background.
    TDadosEnvio dados;
    dados.Username = ui->edtUsuarioEmail->text();
    dados.Remetente = ui->edtEmailRemetente->text().trimmed();
    dados.Senha = ui->edtSenhaEmail->text();
    dados.SMTP = ui->edtServidorSmtp->text().trimmed();
    dados.PortaSMTP = ui->edtPortaEmail->text().trimmed().toInt();
    dados.UtilizaSSL = ui->chkSsl->isChecked();
    // The list has at least one entry at this point, because RecusaEmail refuses an empty one.
    const QString destinatario = vEmails.front().Email;
    Ocupado(true);
    EmSegundoPlano<QString>(
        QStringLiteral("EmailTeste"),
        [dados, destinatario] {
            // The outcome travels as text: empty for success, otherwise the reason. The exception
            // is turned into that text inside the work, so it does not have to cross over to the
            // window.
            try {
                TPrincipalController::EnviaEmailTeste(dados, destinatario);
                return QString();
            } catch (const std::exception& e) {
                return MensagemExcecao(e);
            }
        },
        [this, pAposSucesso](const std::optional<QString>& pFalha) {
            Ocupado(false);
            // There are three outcomes: no result at all, a result with a reason, and an empty
            // text. Only the last is a success; the first gets a reason of its own.
            if (!pFalha || !pFalha->isEmpty()) {
                TMensagemUtilFMX::Erro(QStringLiteral("Erro ao enviar a mensagem: ")
                                       + pFalha.value_or(QStringLiteral("o envio não terminou.")));
                return;
            }
            TMensagemUtilFMX::Informacao(QStringLiteral("Mensagem enviada com sucesso!"));
            // Marked before the continuation runs, so a save refused later by a field does not
            // send another message when it is tried again.
            vEmailTestado = true;
            TConfiguracoesDAO(&Compartilhada()).ZeraEmailsNaoEnviados();
            if (pAposSucesso)
                pAposSucesso();
        });
}

// The first reason why the remaining fields cannot be saved, or an empty text. It looks at the
// disk too: the GBAK path must be an existing file, and the temporary folder, when given, an
// existing folder.
QString TfrmConfiguracoes::RecusaCampos() const
{
    const QString gbak = ui->edtCaminhoGbak->text().trimmed();
    if (gbak.isEmpty())
        return QStringLiteral("Caminho da biblioteca GBAK não pode ficar em branco.");
    if (!QFileInfo(gbak).isFile())
        return QStringLiteral("Caminho da biblioteca GBAK inválido.");
    const QString recuperacao = ui->edtEmailRecuperacao->text().trimmed();
    if (recuperacao.isEmpty())
        return QStringLiteral("E-mail de restauração não pode ficar em branco.");
    if (!TValidador::get().ValidaEmail(recuperacao))
        return QStringLiteral("E-mail de restauração informado não é um e-mail válido.");
    const QString temporario = ui->edtDiretorioTmp->text().trimmed();
    // Blank is accepted here, as it stands for the default folder; only a path that was typed has
    // to exist.
    if (!temporario.isEmpty() && !QFileInfo(temporario).isDir())
        return QStringLiteral("Diretório de armazenamento temporário informado não existe ou não está acessível.");
    // The proxy fields count only while the proxy is used, and its user only while authentication
    // is ticked.
    if (ui->chkUsaProxy->isChecked()) {
        if (ui->edtEnderecoProxy->text().trimmed().isEmpty())
            return QStringLiteral("Endereço do proxy não pode ficar em branco quando o proxy é utilizado.");
        if (ui->spnPortaProxy->value() < 1)
            return QStringLiteral("Porta do proxy deve ser um número de 1 a 65535.");
        if (ui->chkAutenticacaoProxy->isChecked() && ui->edtUsuarioProxy->text().trimmed().isEmpty())
            return QStringLiteral("Usuário do proxy não pode ficar em branco quando o proxy necessita autenticação.");
    }
    return QString();
}

// The proxy to be tested before saving, or nothing when no test is needed: the proxy is off, or it
// equals the one loaded. With port 8080 loaded and 3128 typed, for example, the typed proxy comes
// back.
std::optional<TProxyHttp> TfrmConfiguracoes::ProxyAlterado() const
{
    if (!ui->chkUsaProxy->isChecked())
        return std::nullopt;
    TProxyHttp proxy;
    proxy.Endereco = ui->edtEnderecoProxy->text().trimmed();
    proxy.Porta = ui->spnPortaProxy->value();
    // Without authentication the user and password are left out of the test, even if their fields
    // still hold text.
    if (ui->chkAutenticacaoProxy->isChecked()) {
        proxy.Usuario = ui->edtUsuarioProxy->text();
        proxy.Senha = ui->edtSenhaProxy->text();
    }
    const TConfiguracoesRecord& antes = vCarregadas;
    // User and password are compared only when the loaded proxy used them. The loaded password is
    // encrypted, so it is decrypted before being compared with the typed one.
    const bool igual = antes.UsaProxy && antes.EnderecoProxy == proxy.Endereco && antes.PortaProxy == proxy.Porta
        && antes.AutenticacaoProxy == ui->chkAutenticacaoProxy->isChecked()
        && (!antes.AutenticacaoProxy
            || (antes.UsuarioProxy == proxy.Usuario && TCriptografia::get().decriptaString(antes.SenhaProxy) == proxy.Senha));
    if (igual)
        return std::nullopt;
    return proxy;
}

// Starts the chain that ends in Grava. Each background step blocks the form with Ocupado(true),
// and its delivery releases it before anything else, so a refusal leaves the form ready for
// correction with the typed values kept.
void TfrmConfiguracoes::Salvar()
{
    Ocupado(true);
    EmSegundoPlano<bool>(
        QStringLiteral("ConexaoAPI"), [] { return TPrincipalController::TestaConexaoZarvCloudAPI(); },
        [this](const std::optional<bool>& pResponde) {
            Ocupado(false);
            // No result counts as no answer from the API.
            if (!pResponde.value_or(false)) {
                Recusa(QStringLiteral("Não foi possível verificar a conectividade com a API do Salvex.\rFavor verificar "
                                      "a conexão com a internet."));
                return;
            }
            // The fields are checked after the e-mail test and not before, so a wrong GBAK path is
            // reported only once the message has gone out.
            TestaEmail([this] {
                if (const QString aviso = RecusaCampos(); !aviso.isEmpty()) {
                    Recusa(aviso);
                    return;
                }
                // Taken by value here: the background test works on this copy and not on the
                // controls.
                const std::optional<TProxyHttp> proxy = ProxyAlterado();
                if (!proxy) {
                    Grava();
                    return;
                }
                // a proxy that would cut the program off the cloud is refused before it is stored
                Ocupado(true);
                // An empty text means that the cloud was reached through the proxy. A reason, or
                // no result at all, stops the save before anything is written.
                EmSegundoPlano<QString>(
                    QStringLiteral("ProxyAPI"), [proxy] { return TPrincipalController::TestaProxyZarvCloudAPI(*proxy); },
                    [this](const std::optional<QString>& pFalha) {
                        Ocupado(false);
                        if (!pFalha || !pFalha->isEmpty()) {
                            Recusa(pFalha.value_or(QStringLiteral("Não foi possível testar o proxy informado.")));
                            return;
                        }
                        Grava();
                    });
            });
        });
}

// Writes the form to the session and from there to the store. It checks nothing itself: Salvar's
// chain has to come first. On failure the form stays open with the typed values and Concluido is
// not emitted.
void TfrmConfiguracoes::Grava()
{
    const TCriptografia& cripto = TCriptografia::get();
    // For the three values that Carrega decrypts; writing one of them without it would make the
    // next load decrypt plain text.
    const auto guardada = [&](const QString& pTexto) { return cripto.encriptaString(pTexto, pTexto.size()); };
    const QList<std::pair<const char*, QString>> valores = {
        {"UPLOADHTTP", Flag(ui->chkUploadParticionado->isChecked())},
        {"ATUALIZA_FERIADO_NACIONAL", Flag(ui->chkFeriadosNacionais->isChecked())},
        {"PERMITE_BKP_FERIADO", Flag(ui->chkBkpFeriado->isChecked())},
        {"EMAIL_PORTA", ui->edtPortaEmail->text().trimmed()},
        {"EMAIL_CRIPTOGRAFIASSL", Flag(ui->chkSsl->isChecked())},
        {"EMAIL_CRIPTOGRAFIATLS", Flag(ui->chkTls->isChecked())},
        {"EMAIL_SENHA", guardada(ui->edtSenhaEmail->text())},
        {"EMAIL_USUARIO", ui->edtUsuarioEmail->text()},
        {"EMAIL_SERVIDORSMTP", ui->edtServidorSmtp->text().trimmed()},
        {"EMAIL_EMAILREMENTE", ui->edtEmailRemetente->text().trimmed()},
        {"EMAIL_NOMEREMETENTE", ui->edtNomeRemetente->text()},
        {"CAMINHOGBAK", ui->edtCaminhoGbak->text().trimmed()},
        {"EMAIL_RESTAURACAO", guardada(ui->edtEmailRecuperacao->text().trimmed())},
        {"UTILIZAPROXY", SimNao(ui->chkUsaProxy->isChecked())},
        {"AUTENTICACAOPROXY", SimNao(ui->chkAutenticacaoProxy->isChecked())},
        {"ENDERECOPROXY", ui->edtEnderecoProxy->text().trimmed()},
        {"USUARIOPROXY", ui->edtUsuarioProxy->text()},
        {"SENHAPROXY", guardada(ui->edtSenhaProxy->text())},
        {"DIRETORIOTMP", ui->edtDiretorioTmp->text().trimmed()},
        {"ALERTABKPPARALISADOCICLO", Flag(ui->chkAlertaParalisado->isChecked())},
        {"ALERTAESPACO", Flag(ui->chkAlertaEspaco->isChecked())},
        {"ALERTATEMPOUPZARV", Flag(ui->chkAlertaTempo->isChecked())},
        {"TEMPOUPZARV", QString::number(ui->spnTempoUpload->value())},
        {"PERCENTUALESPACO", QString::number(ui->spnPercentualEspaco->value())},
        {"ENVIAEMAILSUCESSO", Flag(ui->chkEmailSucesso->isChecked())},
        {"ENVIAEMAILNOTIFICACAO", Flag(ui->chkEmailNotificacao->isChecked())},
    };
    TSessaoBkp& sessao = TSessaoBkp::get();
    try {
        // The values go to the session first, because GravarConfiguracoes receives none and is
        // called once, after the last of them.
        for (const auto& [nome, valor] : valores)
            sessao.setConfiguracoes(QLatin1String(nome), valor);
        sessao.setConfiguracoes(QStringLiteral("PORTAPROXY"), QString::number(ui->spnPortaProxy->value()));
        TPrincipalController::GravarConfiguracoes();
        TPrincipalController::GravaEmails(vEmails);
        // Last on purpose: if storing the settings or the addresses throws, this step is not
        // reached.
        TPrincipalController::ConcluiPrimeiroAcesso();
    } catch (const std::exception& e) {
        // the session goes back to what the store holds
        sessao.RecarregaDados();
        // The session is reloaded before the alert, which keeps handling events while it is open,
        // so the rest of the program does not meanwhile see values that were not stored.
        Log().ErroExcecao(this, e);
        TMensagemUtilFMX::Alerta(QStringLiteral("Não foi possível gravar as configurações.\r") + MensagemExcecao(e));
        return;
    }
    // Started only after the store accepted the settings. Nothing waits for its result: the
    // delivery is empty, and leaving the form drops it without stopping the work.
    if (ui->chkFeriadosNacionais->isChecked())
        // the holiday service is a peer: it never holds the save
        EmSegundoPlano<bool>(
            QStringLiteral("FeriadosNacionais"),
            [] {
                TPrincipalController::VerificaAtualizacaoFeriadoNacional();
                return true;
            },
            [](const std::optional<bool>&) {});
    // The message box lets other events through, so the form may be reopened while it is up.
    // Concluido is then not emitted, as it would close the new opening.
    const quint64 abertura = vAbertura;
    TMensagemUtilFMX::Informacao(QStringLiteral("Configurações gravadas com sucesso."));
    if (abertura == vAbertura) {
        // Ends this opening as "Cancelar" does: results still to come find another count and are
        // dropped.
        ++vAbertura;
        emit Concluido();
    }
}

// Shows why a test or a save stopped. It does not stop anything itself, so each caller returns
// right after it.
void TfrmConfiguracoes::Recusa(const QString& pAviso)
{
    TMensagemUtilFMX::Alerta(pAviso);
}

// Blocks the tabs and the button bar while a background step runs, so that what was checked is
// still what Grava reads. The calls are not counted: a single false releases the form however many
// times true was given.
void TfrmConfiguracoes::Ocupado(bool pOcupado)
{
    ui->tabControl->setEnabled(!pOcupado);
    ui->frmBarra->setEnabled(!pOcupado);
    if (pOcupado)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}
