/*
 * Drives the main window: the login view, the pages behind it and the background checks of the
 * service, the version and the cloud. Slow work goes to the vTarefas pool through EmSegundoPlano
 * or NaSessao, and NaSessao drops the delivery of a result whose session has ended. A login runs
 * from RealizaLogin through AposLogin and the service check to ConcluiLogin, and LiberaTempos then
 * starts the timers of the session. Logout raises vSessao and goes back to Ativacao, which shows
 * the login view again. Once vEncerrando is set, the checks of service, version and cloud status
 * are no longer started.
 */
#include "ui/View.Principal.h"

#include "platform/Platform.Mensagens.h"
#include "platform/Platform.ServiceControl.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Versao.h"
#include "store/Store.Conexao.h"
#include "store/Util.ExecucoesInterrompidas.h"
#include "store/Util.SessaoBkp.h"
#include "ui/UI.CampoMaiusculas.h"
#include "ui/UI.JanelasSessao.h"
#include "ui/UI.SegundoPlano.h"
#include "ui/View.AlertaFalhasBackup.h"
#include "ui/View.Atividades.h"
#include "ui/View.AtualizacaoBaseDados.h"
#include "ui/View.Configuracoes.h"
#include "ui/View.Dashboard.h"
#include "ui/View.EditorPlano.h"
#include "ui/View.ListaBackups.h"
#include "ui/View.NovaSenha.h"
#include "ui/View.Usuarios.h"
#include "ui_View.Principal.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPropertyAnimation>

namespace {
const QColor cVerde(0x00, 0x80, 0x00);
const QColor cVermelho(0xFF, 0x00, 0x00);
const QColor cCinza(0x80, 0x80, 0x80);

const QString cSemPermissao = QStringLiteral("Usuário sem permissão para esta operação.");

// The selectors are object names, so they must match the names set in the form. A widget renamed
// there loses its style without an error.
const QString cEstilo = QStringLiteral(R"(
#tabGeralLogin { background-color: #1f3b57; }
#frmLogin { background-color: white; border-radius: 10px; }
#frmLogin QLabel { color: #1f3b57; }
#lblLoginTitulo { font-size: 26px; font-weight: bold; }
#lblLoginSubtitulo { color: #6b7b8c; font-size: 13px; margin-bottom: 8px; }
#frmLogin QLineEdit { min-height: 28px; font-size: 14px; }
#frmLogin QPushButton { min-height: 30px; min-width: 120px; }
#lblLoginVersao { color: #8a96a3; }
#frmMenu { background-color: #1f3b57; }
#frmMenu QLabel { color: white; }
#lblMenuTitulo { font-size: 20px; font-weight: bold; margin: 10px 0 16px 0; }
#frmMenu QPushButton { color: white; background: transparent; border: none; text-align: left;
                       padding: 10px 16px; font-size: 15px; }
#frmMenu QPushButton:hover { background-color: #2c5075; }
#frmMenu QPushButton:disabled { color: #7d8fa3; }
#recSelecao { background-color: #4fb3ff; }
#lblAlerta { color: #ffb3b3; font-weight: bold; }
#lblVersao { color: #9fb3c8; }
#lblUsuarioLogado, #lblVersao, #lblAlerta, #lblMenuTitulo { padding-left: 16px; padding-right: 8px; }
#tabGeralPrincipal { background-color: #eef1f4; }
)");
} // namespace

// Hands pTrabalho to the pool and passes its result to pEntrega, an empty optional included. The
// leading :: reaches the free function; without it the name would mean this member.
// TrabalhoConcluido comes after pEntrega, so a listener finds the window already updated.
template <typename R>
void TfrmPrincipal::EmSegundoPlano(const QString& pNome, std::function<std::optional<R>()> pTrabalho,
                                   std::function<void(const std::optional<R>&)> pEntrega)
{
    ::EmSegundoPlano<R>(vTarefas, this, pNome, std::move(pTrabalho), [this, pNome, pEntrega](const std::optional<R>& pResultado) {
        pEntrega(pResultado);
        emit TrabalhoConcluido(pNome);
    });
}

// Like EmSegundoPlano, but tied to the session in which it was started: the init capture takes
// Vigencia() now, not when the work ends. If the work starts in session 3 and Logout makes it 4,
// pEntrega is skipped, yet the signal still goes out. Work that must reset a busy flag therefore
// uses EmSegundoPlano, whose delivery does not depend on the session.
template <typename R>
void TfrmPrincipal::NaSessao(const QString& pNome, std::function<std::optional<R>()> pTrabalho,
                             std::function<void(const TResultadoTrabalho<R>&, const TVigencia&)> pEntrega)
{
    ::EmSegundoPlanoComFalha<R>(vTarefas, this, pNome, std::move(pTrabalho),
                                [this, pNome, pEntrega, vigencia = Vigencia()](const TResultadoTrabalho<R>& pResultado) {
                                    if (SessaoVigente(vigencia))
                                        pEntrega(pResultado, vigencia);
                                    emit TrabalhoConcluido(pNome);
                                });
}

// Records the session number and the page in view, to be compared after a message box or a worker
// has let other events run.
TfrmPrincipal::TVigencia TfrmPrincipal::Vigencia() const
{
    return {vSessao, ui->tabControl->currentWidget()};
}

// Stricter than SessaoVigente: it is also false when the same session now shows another page. Code
// about to open a page asks this, so that it does not pull the operator away from where he went
// meanwhile.
bool TfrmPrincipal::PaginaVigente(const TVigencia& pVigencia) const
{
    return SessaoVigente(pVigencia) && ui->tabControl->currentWidget() == pVigencia.Pagina;
}

// Works in stages: update of the database, first access, then the connection, the pages and the
// timers. The two early returns leave the pages uncreated. That holds because Encerra has set
// vEncerrando by then, which keeps showEvent from calling Ativacao and reaching them.
TfrmPrincipal::TfrmPrincipal(TAmbientePrincipal* pAmbiente, QWidget* pPai)
    : QMainWindow(pPai), ui(std::make_unique<Ui::TfrmPrincipal>()), vAmbiente(pAmbiente ? pAmbiente : &vAmbientePadrao)
{
    Log().Debug(this, QStringLiteral("Criando tela principal"));
    ui->setupUi(this);
    setStyleSheet(cEstilo);
    setMinimumSize(1178, 603);
    ui->lblVersao->setText(VersaoSistema());
    ui->lblLoginVersao->setText(VersaoSistema());
    ConfiguraCampoMaiusculas(ui->edtLoginUsuario, 30);
    ConfiguraCampoMaiusculas(ui->edtLoginSenha, 30);
    ui->tabControl->setCurrentWidget(ui->tabPrincipal);

    Log().Info(this, QStringLiteral("Verificando atualização da base de dados."));
    {
        // This connection serves the update check alone and goes away with the block, before
        // vConexao is created for the window.
        auto conexao = TConexao::get().CreateConnection();
        if (!TfrmAtualizacaoBaseDados::VerificaAtualizacaoBaseDados(TConexao::Exige(conexao.get()))) {
            Encerra(0);
            return;
        }
    }

    Log().Info(this, QStringLiteral("Verificando primeiro acesso."));
    // On a first start the initial configuration is made and the program is started again with the
    // argument REINICIAR, so the rest of the constructor is left to the new run.
    if (TPrincipalController::PrimeiraInicializacao()) {
        TPrincipalController::VerificaConfiguracaoInicial();
        vAmbiente->Reinicia(QStringLiteral("REINICIAR"));
        Encerra(0);
        return;
    }
    // The login controller and the users page receive this connection as a raw pointer, so it has
    // to exist before them and stay alive as long as they use it.
    vConexao = TConexao::get().CreateConnection();
    TExecucoesInterrompidas::Encerra(TConexao::Exige(vConexao.get()));
    vLoginController = std::make_unique<TLoginController>(vConexao.get());

    // every kind of work at once: local work never waits behind a peer that does not answer
    vTarefas.setMaxThreadCount(8);
    vListaBackups = new TfrmListaBackups(ui->tabPrincipal);
    ui->tabPrincipal->layout()->addWidget(vListaBackups);
    vUsuarios = new TfrmUsuarios(vConexao.get(), ui->tabUsuarios);
    ui->tabUsuarios->layout()->addWidget(vUsuarios);
    vEditorPlano = new TfrmEditorPlano(ui->tabConfigBackup);
    ui->tabConfigBackup->layout()->addWidget(vEditorPlano);
    connect(vEditorPlano, &TfrmEditorPlano::Concluido, this, &TfrmPrincipal::VoltaListaBackups);
    connect(vEditorPlano, &TfrmEditorPlano::SolicitaAtualizacaoNuvem, this, &TfrmPrincipal::AtualizaDadosZarvCloud);
    vConfiguracoes = new TfrmConfiguracoes(ui->tabConfiguracoes);
    ui->tabConfiguracoes->layout()->addWidget(vConfiguracoes);
    connect(vConfiguracoes, &TfrmConfiguracoes::Concluido, this, &TfrmPrincipal::VoltaListaBackups);
    connect(vConfiguracoes, &TfrmConfiguracoes::SolicitaAtualizacaoNuvem, this, &TfrmPrincipal::AtualizaDadosZarvCloud);
    connect(vListaBackups, &TfrmListaBackups::SolicitaNovoBackup, this, &TfrmPrincipal::NovoBackup);
    connect(vListaBackups, &TfrmListaBackups::SolicitaDashboard, this, &TfrmPrincipal::ExibeDashboard);
    connect(vListaBackups, &TfrmListaBackups::SolicitaEdicao, this, &TfrmPrincipal::EditarBackup);
    vDashboard = new TfrmDashboard(vController.vDadosZarvCloud, ui->tabDashboard);
    ui->tabDashboard->layout()->addWidget(vDashboard);
    connect(vDashboard, &TfrmDashboard::SolicitaDadosZarvCloud, this, &TfrmPrincipal::AtualizaDadosZarvCloud);
    connect(vDashboard, &TfrmDashboard::SolicitaEdicao, this, &TfrmPrincipal::EditarBackup);
    connect(vDashboard, &TfrmDashboard::SolicitaVoltar, this, &TfrmPrincipal::VoltaListaBackups);
    vAtividades = new TfrmAtividades(ui->tabAtividades);
    ui->tabAtividades->layout()->addWidget(vAtividades);

    // The periods are set here, but the list timer is not started with the two status timers
    // below. LiberaTempos starts it once a login is through, because the login view has no list to
    // refresh.
    tmrListaBackups.setInterval(cPeriodoListaBackups);
    tmrStatusServico.setInterval(cPeriodoStatusServico);
    tmrStatusAPI.setInterval(cPeriodoStatusAPI);
    connect(&tmrListaBackups, &QTimer::timeout, this, &TfrmPrincipal::AtualizaPagina);
    connect(&tmrStatusServico, &QTimer::timeout, this, [this] { VerificaStatusServico(false); });
    connect(&tmrStatusAPI, &QTimer::timeout, this, &TfrmPrincipal::VerificaStatusAPI);
    vIdleTimer.setIdleTime(cTempoOcioso);
    connect(&vIdleTimer, &TIdleTimer::OnIdle, this, [this] {
        Log().Info(this, QStringLiteral("Sessão encerrada por inatividade."));
        Logout();
    });

    connect(ui->btnLoginOK, &QPushButton::clicked, this, &TfrmPrincipal::RealizaLogin);
    connect(ui->btnLoginSair, &QPushButton::clicked, this, [this] { Encerra(0); });
    connect(ui->btnIniciarServico, &QPushButton::clicked, this, &TfrmPrincipal::ExecutaServicoVelmorSalvex);
    connect(ui->btnBackups, &QPushButton::clicked, this, &TfrmPrincipal::VoltaListaBackups);
    connect(ui->btnUsuarios, &QPushButton::clicked, this, &TfrmPrincipal::AbreUsuarios);
    connect(ui->btnLog, &QPushButton::clicked, this, &TfrmPrincipal::AbreAtividades);
    connect(ui->btnConfiguracoes, &QPushButton::clicked, this, [this] {
        if (Permitido(puCONFIGURACOES))
            AbreConfiguracoes(true);
    });
    connect(ui->btnSair, &QPushButton::clicked, this, &TfrmPrincipal::Logout);
    // Installed on the application, the filter sees the keys before the focused widget does. It
    // comes after the pages are built because eventFilter uses them.
    qApp->installEventFilter(this);

    tmrStatusServico.start();
    tmrStatusAPI.start();
}

// Waits for the pool in steps of 50 ms and handles events between them, so that a worker needing
// this thread can go on. When cEsperaTrabalhosMs has passed, abandonados makes the log entry and
// the call to AbandonaTrabalhos happen once. The loop has no exit of its own at that point: it
// goes on until the pool is empty. Removing the filter is harmless after an early return of the
// constructor, as Qt ignores a filter that was not installed.
TfrmPrincipal::~TfrmPrincipal()
{
    qApp->removeEventFilter(this);
    // ended by a stop request the window was never closed: no timer or late result may start
    // work on it while it waits for its workers below
    ParaTrabalhos();
    // a worker may be waiting for a message box of this thread; one still waiting on a peer
    // after the bound is left behind with the process
    QDeadlineTimer prazo(cEsperaTrabalhosMs);
    bool abandonados = false;
    while (!vTarefas.waitForDone(50)) {
        if (prazo.hasExpired() && !abandonados) {
            abandonados = true;
            Log().Alerta(this, QStringLiteral("O programa foi encerrado com %1 trabalho(s) em segundo plano sem resposta.")
                                   .arg(vTarefas.activeThreadCount()));
            vAmbiente->AbandonaTrabalhos(vCodigoSaida);
        }
        QCoreApplication::processEvents();
    }
}

// Keeps the exit code for the destructor, which may need it for AbandonaTrabalhos, and stops the
// timers before the environment is told to end.
void TfrmPrincipal::Encerra(int pCodigo)
{
    vCodigoSaida = pCodigo;
    ParaTrabalhos();
    vAmbiente->Encerra(pCodigo);
}

// Stops what would start new work; jobs already in the pool run on, and their deliveries test
// vEncerrando where it matters. Encerra and the destructor both call it, and a second call changes
// nothing.
void TfrmPrincipal::ParaTrabalhos()
{
    vEncerrando = true;
    tmrStatusServico.stop();
    tmrStatusAPI.stop();
    tmrListaBackups.stop();
    vIdleTimer.setEnabled(false);
}

// Ativacao runs at the first showing, when the pages exist; vAtivado keeps later showings, such as
// a restored window, from throwing the user back to the login. vEncerrando covers a constructor
// that returned early.
void TfrmPrincipal::showEvent(QShowEvent* pEvento)
{
    QMainWindow::showEvent(pEvento);
    if (!vAtivado && !vEncerrando) {
        vAtivado = true;
        Ativacao();
    }
}

// Brings up the login view, both at the first showing and after Logout. The fields are emptied so
// that the last user's name and password do not stay in them.
void TfrmPrincipal::Ativacao()
{
    // nothing of the last session's plan stays behind the login view
    vEditorPlano->Limpa();
    ui->tabGeral->setCurrentWidget(ui->tabGeralLogin);
    ui->edtLoginUsuario->clear();
    ui->edtLoginSenha->clear();
    // the login waits for the service's answer: without the service the program ends first
    ui->frmLogin->setEnabled(false);
    // AplicaStatusServico enables the form again when the answer arrives. If a check is already
    // running this call does nothing, and the answer of that check opens the form instead.
    VerificaStatusServico(false);
    VerificaNovaVersao();
    ui->edtLoginUsuario->setFocus();
    vLogado = true;
    Log().Debug(this, QStringLiteral("Tela de login exibida."));
}

// Asks for the service's status on a worker, one check at a time: a call made while another is
// pending is dropped, not queued. pComInicio is true when a login waits for the answer and false
// for the timer and the login view. A worker that brings no result counts as ssIndefinido.
void TfrmPrincipal::VerificaStatusServico(bool pComInicio)
{
    if (vVerificandoServico || vEncerrando)
        return;
    vVerificandoServico = true;
    EmSegundoPlano<TStatusServico>(
        QStringLiteral("StatusServico"), [this] { return vAmbiente->VerificaServico(); },
        [this, pComInicio, vigencia = Vigencia()](const std::optional<TStatusServico>& pStatus) {
            // Released whatever became of the session, or a logout during the check would block
            // the later ones. It also comes before the status is applied, as that may wait in a
            // message box.
            vVerificandoServico = false;
            // the rest of a login whose session has ended is not carried on
            AplicaStatusServico(pStatus.value_or(ssIndefinido), pComInicio && SessaoVigente(vigencia));
        });
}

// Asks whether a newer version is published; no answer counts as no. If there is one, the user is
// told and the service is given the update.
void TfrmPrincipal::VerificaNovaVersao()
{
    if (vVerificandoVersao || vEncerrando)
        return;
    vVerificandoVersao = true;
    EmSegundoPlano<bool>(
        QStringLiteral("VerificaVersao"), [this] { return vAmbiente->TemNovaVersaoPublicada(); },
        [this](const std::optional<bool>& pNova) {
            vVerificandoVersao = false;
            if (!pNova.value_or(false) || vEncerrando)
                return;
            Log().Debug(this, QStringLiteral("Foi identificada uma nova versão disponível para atualização automática."));
            TMensagemUtilFMX::Informacao(QStringLiteral(
                "Foi identificada uma nova versão disponível para atualização.\rO Serviço Velmor Salvex será inicializado "
                "automaticamente para realizar o processo de atualização automática.\rO sistema será finalizado."));
            // The box runs its own event loop, in which the program may have been ended, so the
            // flag is tested a second time.
            if (!vEncerrando)
                EntregaAtualizacaoAoServico();
        });
}

// Starts the service when it is stopped, and ends the program only if the start was accepted. The
// worker both asks and starts, so the window does not wait for either. A refusal is explained and
// the program stays open; a missing result is treated like cNaoParado and nothing more is done.
void TfrmPrincipal::EntregaAtualizacaoAoServico()
{
    enum { cNaoParado, cRecusado, cIniciado };
    EmSegundoPlano<int>(
        QStringLiteral("IniciaServicoAtualizacao"),
        [this]() -> std::optional<int> {
            // a service that runs, or is on its way, carries out the update by itself
            if (vAmbiente->VerificaServico() != ssParado)
                return cNaoParado;
            return vAmbiente->IniciarServico() ? cIniciado : cRecusado;
        },
        [this](const std::optional<int>& pResultado) {
            if (vEncerrando || pResultado.value_or(cNaoParado) == cNaoParado)
                return;
            if (*pResultado == cIniciado) {
                Encerra(0);
                return;
            }
            TMensagemUtilFMX::Informacao(QStringLiteral(
                "O sistema não conseguiu inicializar o Serviço Velmor Salvex automaticamente para realizar o processo de "
                "atualização automática.\rPortando, o sistema não será finalizado agora, mas assim que o Serviço Velmor "
                "Salvex for inicializado, a atualização automática será executada e o sistema finalizado."));
        });
}

// Turns a status into what the current view needs. On the login view it opens the form and sets
// the indicators; past the login it starts a stopped service and, when pComInicio is set, carries
// the login on. For example, a login that finds ssParado goes to IniciaServicoParado(true), which
// calls ConcluiLogin itself after a successful start; hence the return there.
void TfrmPrincipal::AplicaStatusServico(TStatusServico pStatus, bool pComInicio)
{
    if (vEncerrando)
        return;
    const bool telaLogin = ui->tabGeral->currentWidget() == ui->tabGeralLogin;
    // Only an answer that comes before the service was confirmed ends the program. After one other
    // answer on this login view vServicoConfirmado is true, and a later ssNaoInstalado is passed
    // over until Logout clears it.
    if (pStatus == ssNaoInstalado && telaLogin && !vServicoConfirmado) {
        // Stopped before the box opens, since a tick during its event loop could bring the same
        // answer and a second box.
        tmrStatusServico.stop();
        TMensagemUtilFMX::Alerta(QStringLiteral("Foi verificado que o Serviço Velmor Salvex não está instalado, o "
                                                "sistema será finalizado.\rEntre em contato com o suporte técnico."));
        Encerra(0);
        return;
    }
    if (telaLogin) {
        // The form opens for ssIndefinido too, so a status that could not be read does not lock
        // the users out. The indicator and the start button then stay as they were.
        vServicoConfirmado = true;
        ui->frmLogin->setEnabled(true);
        ui->edtLoginUsuario->setFocus();
        if (pStatus == ssEmExecucao) {
            MostraServico(TStatusVisual::Executando);
            ui->btnIniciarServico->setEnabled(false);
        } else if (pStatus == ssParado) {
            MostraServico(TStatusVisual::Parado);
            ui->btnIniciarServico->setEnabled(true);
        }
        return;
    }
    if (pStatus == ssEmExecucao) {
        MostraServico(TStatusVisual::Executando);
    } else if (pStatus == ssParado) {
        if (pComInicio)
            TMensagemUtilFMX::Alerta(QStringLiteral("Foi identificado que o Serviço Velmor Salvex está parado.\rO "
                                                    "sistema irá inicializá-lo automaticamente."));
        IniciaServicoParado(pComInicio);
        return;
    }
    // Reached with a running service, but also with a status that is neither running nor stopped;
    // the login goes on in both cases.
    if (pComInicio)
        ConcluiLogin();
}

// Serves the login and the periodic check alike. With pComInicio false, a service that stopped
// during a session is started again without a box, and a refusal shows just in the indicator. For
// a login a refusal ends the program, because the user may not go on without the service.
void TfrmPrincipal::IniciaServicoParado(bool pComInicio)
{
    EmSegundoPlano<bool>(
        QStringLiteral("IniciaServico"), [this] { return vAmbiente->IniciarServico(); },
        [this, pComInicio, vigencia = Vigencia()](const std::optional<bool>& pAceito) {
            // The indicators follow the answer in any case, but the login goes on, or ends the
            // program, only if its own session still stands.
            const bool doLogin = pComInicio && SessaoVigente(vigencia);
            if (pAceito.value_or(false)) {
                MostraServico(TStatusVisual::Executando);
                if (doLogin)
                    ConcluiLogin();
                return;
            }
            MostraServico(TStatusVisual::Parado);
            if (!doLogin)
                return;
            TMensagemUtilFMX::Alerta(
                QStringLiteral("Não foi possível iniciar o Serviço Velmor Salvex automaticamente.\rEle precisa estar em "
                               "execução para acessar o sistema, por favor, tente inicializá-lo manualmente com o "
                               "comando \"systemctl start %1\" (como administrador). O sistema será finalizado.\rCaso o "
                               "problema persista, entre em contato com o suporte técnico.")
                    .arg(TServiceControl::NomeServicoVelmor()));
            Encerra(0);
        });
}

// Sets the indicators of both views together, so the one not in view is right when the user
// changes from login to main view or back.
void TfrmPrincipal::MostraServico(TStatusVisual pStatus)
{
    const bool executando = pStatus == TStatusVisual::Executando;
    const QString texto = executando ? QStringLiteral("Em execução") : QStringLiteral("Parado");
    const QColor cor = executando ? cVerde : cVermelho;
    MostraIndicador(ui->lblLoginServico, ui->shpLoginServico, texto, cor);
    MostraIndicador(ui->lblServico, ui->shpServico, texto, cor);
}

// The colour goes into the label's own style sheet as text: name() gives cVerde as "#008000". The
// label style replaces the one set by the previous call.
void TfrmPrincipal::MostraIndicador(QLabel* pTexto, QLabel* pCirculo, const QString& pRotulo, const QColor& pCor)
{
    pTexto->setText(pRotulo);
    pTexto->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(pCor.name()));
    pCirculo->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 7px;").arg(pCor.name()));
}

// F8 gets here without passing through the button, so the button's state and the view are tested
// again. The button stays disabled while the start runs, which keeps a second press from asking
// twice, and a refusal enables it for another try.
void TfrmPrincipal::ExecutaServicoVelmorSalvex()
{
    if (!ui->btnIniciarServico->isEnabled() || ui->tabGeral->currentWidget() != ui->tabGeralLogin)
        return;
    ui->btnIniciarServico->setEnabled(false);
    EmSegundoPlano<bool>(
        QStringLiteral("IniciaServico"), [this] { return vAmbiente->IniciarServico(); },
        [this](const std::optional<bool>& pAceito) {
            if (pAceito.value_or(false)) {
                MostraIndicador(ui->lblLoginServico, ui->shpLoginServico, QStringLiteral("Em execução"), cVerde);
                return;
            }
            ui->btnIniciarServico->setEnabled(true);
            TMensagemUtilFMX::Alerta(
                QStringLiteral("Não foi possível iniciar o Serviço Velmor Salvex, verifique se ele está instalado."));
        });
}

// Asks for the cloud's status only while the main view is shown; on the login view the timer's
// ticks pass without a request.
void TfrmPrincipal::VerificaStatusAPI()
{
    if (vVerificandoAPI || vEncerrando || ui->tabGeral->currentWidget() != ui->tabGeralPrincipal)
        return;
    vVerificandoAPI = true;
    EmSegundoPlano<TStatusZarvCloudAPI>(
        QStringLiteral("StatusAPI"), [] { return TPrincipalController::VerificaStatusZarvCloudAPI(); },
        [this](const std::optional<TStatusZarvCloudAPI>& pStatus) {
            // Cleared before the view is tested: if a logout came during the check, returning
            // first would leave the flag set and stop the later checks.
            vVerificandoAPI = false;
            if (ui->tabGeral->currentWidget() != ui->tabGeralPrincipal)
                return;
            switch (pStatus.value_or(saNull)) {
            case saOnline:
                MostraIndicador(ui->lblAPI, ui->shpAPI, QStringLiteral("Online"), cVerde);
                break;
            case saOffline:
                MostraIndicador(ui->lblAPI, ui->shpAPI, QStringLiteral("Offline"), cVermelho);
                break;
            case saSemConexao:
                MostraIndicador(ui->lblAPI, ui->shpAPI, QStringLiteral("Sem conexão"), cCinza);
                break;
            // saNull, used when the worker brings no result, ends here and leaves the last
            // indicator in place.
            default:
                break;
            }
        });
}

// Synchronizes the cloud data on a worker and stores them for the pages. Requests made while one
// is running are dropped. The worker opens a connection of its own and leaves vConexao to the
// window.
void TfrmPrincipal::AtualizaDadosZarvCloud(int pEmpresaID)
{
    if (vConsultandoStatus)
        return;
    vConsultandoStatus = true;
    ui->lblAlerta->clear();
    // A copy made on this thread, so the worker does not read vController's data while the window
    // may be changing them.
    const TZarvCloudInfo anterior = vController.vDadosZarvCloud;
    EmSegundoPlano<TZarvCloudInfo>(
        QStringLiteral("DadosZarvCloud"),
        [pEmpresaID, anterior] {
            auto conexao = TConexao::get().CreateConnection();
            return TPrincipalController::SincronizarZarvCloud(pEmpresaID, TConexao::Exige(conexao.get()), anterior);
        },
        [this](const std::optional<TZarvCloudInfo>& pInfo) {
            vConsultandoStatus = false;
            // Without a result the data of the last good answer stay in vController; only the
            // alert text tells the user.
            if (!pInfo) {
                ui->lblAlerta->setText(QStringLiteral("Sem comunicação com os servidores do Salvex."));
                return;
            }
            vController.vDadosZarvCloud = *pInfo;
            if (ui->tabControl->currentWidget() == ui->tabConfiguracoes && vConfiguracoes->MostrandoNuvem())
                vConfiguracoes->MostraDadosNuvem(*pInfo);
            if (pInfo->Plano == TZarvCloudInfo::SemPlano())
                ui->lblAlerta->setText(QStringLiteral("Plano não definido no servidor. Backups não serão realizados."));
            if (ui->tabControl->currentWidget() == ui->tabDashboard)
                vDashboard->MostraConsumo();
        });
}

// Checks the user, then the password on a worker, and concludes the login back on this thread. The
// button, Enter and F4 all lead here, so the view and the form are tested first; a disabled form
// also turns away a second attempt while the first is being checked.
void TfrmPrincipal::RealizaLogin()
{
    if (ui->tabGeral->currentWidget() != ui->tabGeralLogin || !ui->frmLogin->isEnabled())
        return;
    try {
        if (!ChecaUsuario())
            return;
        const QString senha = ui->edtLoginSenha->text();
        // A password of blanks alone, such as three spaces, trims to nothing and is refused
        // without starting a worker.
        if (senha.trimmed().isEmpty()) {
            RecusaSenha(TLoginController::AvisoSenha(senha, false));
            return;
        }
        // the password is checked once, on a worker: the view waits, the window does not
        ui->frmLogin->setEnabled(false);
        NaSessao<bool>(QStringLiteral("VerificaSenha"), vLoginController->ConferenciaSenha(senha),
                       [this, senha](const TResultadoTrabalho<bool>& pConfere, const TVigencia&) {
                           ui->frmLogin->setEnabled(true);
                           // An empty Valor means the check itself could not be made, and Falha
                           // says why. A check that was made but found the password wrong has a
                           // Valor of false and goes on to AvisoSenha.
                           if (!pConfere.Valor) {
                               FalhaLogin(pConfere.Falha);
                               return;
                           }
                           if (const QString aviso = TLoginController::AvisoSenha(senha, *pConfere.Valor);
                               !aviso.isEmpty()) {
                               RecusaSenha(aviso);
                               return;
                           }
                           // This runs later, from the event loop, where the outer try no longer
                           // covers it; exceptions have to be caught here.
                           try {
                               QString senhaSessao = senha;
                               // a factory password opens no session: the user sets one of his own first
                               if (TLoginController::ExigeNovaSenha(senha)) {
                                   const auto nova = TfrmNovaSenha::DefineNovaSenha(*vLoginController, senha, this);
                                   // Left without a new password, the window stays on the login
                                   // view with the password field emptied, and no session is
                                   // opened.
                                   if (!nova) {
                                       ui->edtLoginSenha->clear();
                                       ui->edtLoginSenha->setFocus();
                                       return;
                                   }
                                   senhaSessao = *nova;
                               }
                               // Receives the new password when one was set, as the typed one is
                               // no longer the stored one.
                               vLoginController->Conclui(senhaSessao);
                               AposLogin();
                           } catch (const std::exception& e) {
                               FalhaLogin(MensagemExcecao(e));
                           }
                       });
    } catch (const std::exception& e) {
        FalhaLogin(MensagemExcecao(e));
    }
}

// Used when a login could not be completed. Unlike RecusaSenha it leaves the password typed, so
// the user can try again without entering it once more.
void TfrmPrincipal::FalhaLogin(const QString& pMotivo)
{
    TMensagemUtilFMX::Alerta(QStringLiteral("Falha ao realizar login. Motivo\r") + pMotivo);
}

void TfrmPrincipal::RecusaSenha(const QString& pAviso)
{
    TMensagemUtilFMX::Alerta(pAviso);
    ui->edtLoginSenha->clear();
    ui->edtLoginSenha->setFocus();
}

// Looks the typed user up in vLoginController; an empty answer means accepted. Enter in the user
// field calls it early, and RealizaLogin calls it again, so a name changed in between is not
// logged in under the earlier lookup.
bool TfrmPrincipal::ChecaUsuario()
{
    const QString aviso = vLoginController->ChecaUsuario(ui->edtLoginUsuario->text());
    if (aviso.isEmpty())
        return true;
    TMensagemUtilFMX::Alerta(aviso);
    ui->edtLoginUsuario->clear();
    ui->edtLoginUsuario->setFocus();
    return false;
}

// Opens the main view and starts the checks that follow a login. The view has to change first:
// VerificaStatusAPI returns at once on the login view, and AplicaStatusServico chooses its branch
// by the view in sight.
void TfrmPrincipal::AposLogin()
{
    Log().Info(this, QStringLiteral("Login realizado: ") + ui->edtLoginUsuario->text().toUpper());
    ui->tabGeral->setCurrentWidget(ui->tabGeralPrincipal);
    MostraUsuarioLogado();
    // the service is started when it stopped; the rest of the login follows its answer
    vVerificandoServico = false;
    // The flag was cleared just above because a check still pending from the login view would make
    // this call return, and the login would then not be carried on. Two checks may overlap for a
    // moment.
    VerificaStatusServico(true);
    // each kind of network work runs one at a time, on a thread of its own
    if (!vTestandoConexao) {
        vTestandoConexao = true;
        // The result is not used; the delivery just clears the flag. As the flag outlives the
        // session, a quick logout and login does not start a second test beside a slow one.
        EmSegundoPlano<bool>(QStringLiteral("ConexaoAPI"), [] { return TPrincipalController::TestaConexaoZarvCloudAPI(); },
                             [this](const std::optional<bool>&) { vTestandoConexao = false; });
    }
    VerificaStatusAPI();
    if (!vAtualizandoFeriados && TSessaoBkp::get().getConfiguracoes(*vConexao).AtualizaFeriadoNacional) {
        vAtualizandoFeriados = true;
        EmSegundoPlano<bool>(
            QStringLiteral("FeriadosNacionais"),
            [] {
                TPrincipalController::VerificaAtualizacaoFeriadoNacional();
                // The template needs a value to deliver; this one carries no meaning.
                return true;
            },
            [this](const std::optional<bool>&) { vAtualizandoFeriados = false; });
    }
}

// Chooses the first page of the session. A first access leads to the settings; otherwise the
// e-mail settings are checked on a worker and ConcluiVerificacaoEmail decides. Each way out,
// failures included, passes through LiberaTempos, without which the session would have no idle
// limit and no refresh of the list.
void TfrmPrincipal::ConcluiLogin()
{
    // an exception on the way is the login's failure; the timers start all the same
    const TVigencia vigencia = Vigencia();
    try {
        if (TPrincipalController::PrimeiroAcesso()) {
            TMensagemUtilFMX::Informacao(QStringLiteral("Este é o primeiro acesso ao sistema. Primeiramente, vamos acessar "
                                                        "as configurações para definirmos alguns parâmetros."));
            // The session may have ended while the message was open; the settings must not open
            // over the login view then.
            if (PaginaVigente(vigencia))
                AbreConfiguracoes(false);
            LiberaTempos(vigencia);
            return;
        }
    } catch (const std::exception& e) {
        FalhaLogin(MensagemExcecao(e));
        LiberaTempos(vigencia);
        return;
    }
    NaSessao<TVerificacaoEmail>(
        QStringLiteral("VerificacaoEmail"), [] { return TPrincipalController::VerificaConfiguracaoEmail(); },
        [this](const TResultadoTrabalho<TVerificacaoEmail>& pResultado, const TVigencia& pVigencia) {
            try {
                // Thrown so that a failure on the worker takes the same path as one raised while
                // the result is being handled.
                if (!pResultado.Valor)
                    throw Exception(pResultado.Falha);
                // the operator went on to another page meanwhile: it stays as he left it
                if (PaginaVigente(pVigencia))
                    ConcluiVerificacaoEmail(*pResultado.Valor, pVigencia);
            } catch (const std::exception& e) {
                FalhaLogin(MensagemExcecao(e));
            }
            LiberaTempos(pVigencia);
        });
}

// evFalhou shows the advice and opens the settings. evNaoVerificar leads to the list, or to the
// users page when the administrator is logged in and no user is registered yet. For other results
// the page stays as it is.
void TfrmPrincipal::ConcluiVerificacaoEmail(TVerificacaoEmail pResultado, const TVigencia& pVigencia)
{
    if (pResultado == TVerificacaoEmail::evFalhou) {
        TMensagemUtilFMX::Informacao(QStringLiteral(
            "A rotina de envio de emails foi atualizada. \rFique atento quando for utilizar serviços de email "
            "provenientes da Microsoft,\rNesses casos, use as seguintes configurações:\r - Utilize a porta "
            "587,\r - A opção \"Usar criptofrafia SSL\" deve estar desmarcada"));
        if (PaginaVigente(pVigencia))
            AbreConfiguracoes(false);
    } else if (pResultado == TVerificacaoEmail::evNaoVerificar) {
        // The administrator is the one sent to register a user; whoever else is logged in goes to
        // the list without that question.
        if (!vLoginController->UsuarioAdmin() || vLoginController->VerificaUsuarioCadastrado()) {
            VoltaListaBackups();
        } else {
            TMensagemUtilFMX::Alerta(QStringLiteral("Identificamos que não foram cadastrados novos usuários. É "
                                                    "obrigatório o cadastro de no mínimo um usuário no sistema."));
            if (PaginaVigente(pVigencia))
                AbreUsuarios();
        }
    }
}

// Does nothing for a session already ended; the list timer and the idle logout would otherwise run
// on the login view.
void TfrmPrincipal::LiberaTempos(const TVigencia& pVigencia)
{
    if (!SessaoVigente(pVigencia))
        return;
    vIdleTimer.setEnabled(true);
    tmrListaBackups.start();
}

// Ends the session, on request or when idle. vSessao is raised before the boxes and windows are
// closed, so code waiting behind one of them finds its vigencia expired when it resumes and does
// not carry on the old login.
void TfrmPrincipal::Logout()
{
    // whatever was opened or started for the session ends with it
    ++vSessao;
    TMensagemUtilFMX::FechaAbertas();
    FechaJanelasSessao();
    vIdleTimer.setEnabled(false);
    tmrListaBackups.stop();
    vLogado = false;
    // Makes the next login view test again whether the service is installed.
    vServicoConfirmado = false;
    Ativacao();
}

// The common way back from the editor, the settings, the dashboard and the users page. It enables
// the menu that some of them turned off. The list is loaded before AlertaFalhas, which looks for
// failures in its cards.
void TfrmPrincipal::VoltaListaBackups()
{
    vEditorPlano->Limpa();
    HabilitaMenu(true);
    MoveSelecao(ui->btnBackups);
    ui->tabControl->setCurrentWidget(ui->tabPrincipal);
    CarregaBackups();
    AlertaFalhas();
}

// Alerts to one failed plan, the first in list order, unless CienciaFalha is set in the settings.
// PrimeiroPlanoEmFalha gives 0 when no listed plan has failed, hence the test for a number above
// 0.
void TfrmPrincipal::AlertaFalhas()
{
    if (TSessaoBkp::get().getConfiguracoes(*vConexao).CienciaFalha)
        return;
    // only the plan's identifier crosses the alert's event loop, where the list may be rebuilt
    if (const int plano = vListaBackups->PrimeiroPlanoEmFalha(); plano > 0) {
        TfrmAlertaFalhasBackup::ExibeAlertaFalhas(plano, this, &vTarefas);
        // an acknowledgement signs its user in, as a login does: the menu follows, unless the
        // login view came back meanwhile
        if (!vEncerrando && ui->tabGeral->currentWidget() == ui->tabGeralPrincipal)
            MostraUsuarioLogado();
    }
}

// Shows the session's user and sets the menu to his permissions. Without a user in the session the
// default TUsuario stands in, so the call does not fail.
void TfrmPrincipal::MostraUsuarioLogado()
{
    ui->lblUsuarioLogado->setText(QStringLiteral("Usuário: ") + TSessaoBkp::get().Usuario().value_or(TUsuario{}).Nome);
    AplicaPermissoes();
}

// Turned off while the editor, the settings or the dashboard is open, so that the user leaves them
// through their own buttons; VoltaListaBackups turns it on again.
void TfrmPrincipal::HabilitaMenu(bool pHabilitado)
{
    // the buttons keep their own state (permissions) underneath the frame's
    ui->frmMenu->setEnabled(pHabilitado);
    if (pHabilitado)
        ui->frmMenu->unsetCursor();
    else
        ui->frmMenu->setCursor(Qt::ForbiddenCursor);
}

// The page and the menu button are given separately because the editor and the dashboard have no
// button of their own and mark the one of the backups.
void TfrmPrincipal::AbrePagina(QWidget* pPagina, QPushButton* pBotaoMenu)
{
    MoveSelecao(pBotaoMenu);
    ui->tabControl->setCurrentWidget(pPagina);
}

void TfrmPrincipal::AbreAtividades()
{
    if (!Permitido(puLOG))
        return;
    AbrePagina(ui->tabAtividades, ui->btnLog);
    vAtividades->Abre();
}

// Asks for the permission itself, since NovoBackup and the end of the login come here without
// passing through the menu button.
void TfrmPrincipal::AbreUsuarios()
{
    if (!Permitido(puUsuarios))
        return;
    AbrePagina(ui->tabUsuarios, ui->btnUsuarios);
    vUsuarios->Abre();
}

// Shows an alert when the answer is no, so it belongs to an action the user asked for.
// AplicaPermissoes asks the session directly and opens no box.
bool TfrmPrincipal::Permitido(TPermissoesUsuario pPermissao)
{
    if (TSessaoBkp::get().UsuarioPossuiPermissao(pPermissao, *vConexao))
        return true;
    TMensagemUtilFMX::Alerta(cSemPermissao);
    return false;
}

// Sets the buttons from the session's current user, and has the list and the dashboard do the same
// for theirs. It must run again when the user changes, as MostraUsuarioLogado does.
void TfrmPrincipal::AplicaPermissoes()
{
    auto& sessao = TSessaoBkp::get();
    ui->btnUsuarios->setEnabled(sessao.UsuarioPossuiPermissao(puUsuarios, *vConexao));
    ui->btnLog->setEnabled(sessao.UsuarioPossuiPermissao(puLOG, *vConexao));
    ui->btnConfiguracoes->setEnabled(sessao.UsuarioPossuiPermissao(puCONFIGURACOES, *vConexao));
    vListaBackups->AplicaPermissoes();
    vDashboard->AplicaPermissoes();
}

// Slides the selection bar to the height of the button. No start value is given, so Qt begins at
// the bar's present geometry. A button at y 120 and 40 high, with a bar 5 wide, gives the target
// (0, 120, 5, 40). The animation deletes itself when it stops.
void TfrmPrincipal::MoveSelecao(QPushButton* pBotao)
{
    auto animacao = new QPropertyAnimation(ui->recSelecao, "geometry", ui->recSelecao);
    animacao->setDuration(500);
    animacao->setEasingCurve(QEasingCurve::InOutCubic);
    const QRect destino(0, pBotao->y(), ui->recSelecao->width(), pBotao->height());
    animacao->setEndValue(destino);
    animacao->start(QAbstractAnimation::DeleteWhenStopped);
}

// Refreshes the list or the dashboard at the list timer's ticks; the other pages are left alone,
// so nothing being typed there is disturbed. An exception must not leave a slot called by Qt's
// event loop, and it is logged without a box, which would come back at each tick.
void TfrmPrincipal::AtualizaPagina()
{
    try {
        if (ui->tabControl->currentWidget() == ui->tabPrincipal)
            CarregaBackups();
        else if (ui->tabControl->currentWidget() == ui->tabDashboard)
            vDashboard->Atualiza();
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Exception: ") + QString::fromUtf8(e.what()));
    }
}

void TfrmPrincipal::CarregaBackups()
{
    vListaBackups->CarregaBackups();
}

// Requires a registered user before a plan can be made and otherwise leads to the users page. The
// menu stays off until the editor is finished and VoltaListaBackups runs.
void TfrmPrincipal::NovoBackup()
{
    if (!vLoginController->VerificaUsuarioCadastrado()) {
        TMensagemUtilFMX::Alerta(QStringLiteral("Identificamos que não foram cadastrados novos usuários. É obrigatório o "
                                                "cadastro de no mínimo um usuário no sistema antes de registrar um novo "
                                                "backup."));
        AbreUsuarios();
        return;
    }
    HabilitaMenu(false);
    AbrePagina(ui->tabConfigBackup, ui->btnBackups);
    vEditorPlano->NovoPlano();
}

// Has no permission check of its own: the menu button makes it, while the login opens the settings
// without one. pCancelar is true from the menu and false when the login sends the user here.
void TfrmPrincipal::AbreConfiguracoes(bool pCancelar)
{
    HabilitaMenu(false);
    AbrePagina(ui->tabConfiguracoes, ui->btnConfiguracoes);
    vConfiguracoes->Abre(pCancelar);
}

void TfrmPrincipal::EditarBackup(int pID_Backup)
{
    HabilitaMenu(false);
    AbrePagina(ui->tabConfigBackup, ui->btnBackups);
    vEditorPlano->EditarBackup(pID_Backup);
}

// The page is opened before its data are read. If reading fails, the dashboard stays in view with
// the menu off, and its SolicitaVoltar is the way back to the list.
void TfrmPrincipal::ExibeDashboard(int pID_Backup)
{
    AbrePagina(ui->tabDashboard, ui->btnBackups);
    HabilitaMenu(false);
    try {
        vDashboard->Carrega(pID_Backup);
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
        TMensagemUtilFMX::Alerta(QStringLiteral("Não foi possível carregar os dados do dashboard. Motivo: \r")
                                 + MensagemExcecao(e));
    }
}

// Handles the keys of this window before its widgets do; true consumes the key, and the base call
// lets it through. Being installed on the application, it also sees events of dialogs, which the
// window() test leaves to themselves.
bool TfrmPrincipal::eventFilter(QObject* pObjeto, QEvent* pEvento)
{
    const auto alvo = qobject_cast<QWidget*>(pObjeto);
    if (pEvento->type() != QEvent::KeyPress || !alvo || alvo->window() != this || vEncerrando)
        return QMainWindow::eventFilter(pObjeto, pEvento);
    const auto tecla = static_cast<QKeyEvent*>(pEvento)->key();
    const bool login = ui->tabGeral->currentWidget() == ui->tabGeralLogin;
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
        // the editor's company list decides itself what Enter does
        if (qobject_cast<QComboBox*>(alvo) && vEditorPlano->isAncestorOf(alvo))
            return QMainWindow::eventFilter(pObjeto, pEvento);
        if (login && alvo == ui->edtLoginSenha) {
            RealizaLogin();
            return true;
        }
        if (login && alvo == ui->edtLoginUsuario) {
            // The focus moves on to the password only for an accepted user; a refused one keeps
            // the user field, emptied by ChecaUsuario.
            if (ChecaUsuario())
                ui->edtLoginSenha->setFocus();
            return true;
        }
        // Enter works like Tab here. As the key is consumed, the field would not emit
        // returnPressed by itself, so it is emitted below, on alvo, which is still the field just
        // left and not the one now in focus.
        focusNextChild();
        // the field's own check runs as it is left with Enter
        if (auto campo = qobject_cast<QLineEdit*>(alvo))
            emit campo->returnPressed();
        return true;
    }
    if (login) {
        switch (tecla) {
        case Qt::Key_F4:
            RealizaLogin();
            return true;
        case Qt::Key_F5:
            Encerra(0);
            return true;
        case Qt::Key_F8:
            ExecutaServicoVelmorSalvex();
            return true;
        default:
            break;
        }
    } else if (tecla == Qt::Key_Escape && ui->tabControl->currentWidget() == ui->tabUsuarios && !vUsuarios->EmEdicao()) {
        // Escape leaves the users page only while no user is being edited; during an edit the key
        // goes on to the page, so the changes are not dropped from here.
        VoltaListaBackups();
        return true;
    }
    return QMainWindow::eventFilter(pObjeto, pEvento);
}
