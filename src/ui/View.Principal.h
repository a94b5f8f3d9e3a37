#pragma once

#include "store/Controller.Login.h"
#include "store/Model.PlanoBackup.h"
#include "store/Store.SQLConnection.h"
#include "ui/Controller.Principal.h"
#include "ui/UI.AmbientePrincipal.h"
#include "ui/UI.IdleTimer.h"

#include <QMainWindow>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TfrmPrincipal;
}
class QLabel;
class QPushButton;
class TfrmConfiguracoes;
class TfrmEditorPlano;
class TfrmAtividades;
class TfrmDashboard;
class TfrmListaBackups;
class TfrmUsuarios;
template <typename R>
struct TResultadoTrabalho;

// The main window: the login view and the main view with its menu column and six pages, the
// service and cloud-API indicators, the alert line, and the timers that refresh them. Service,
// cloud and holiday work runs on worker threads; its results come back by queued calls.
class TfrmPrincipal : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int cPeriodoListaBackups = 30000;
    static constexpr int cPeriodoStatusServico = 30000;
    static constexpr int cPeriodoStatusAPI = 60000;
    static constexpr qint64 cTempoOcioso = 300;
    // How long the end of the program waits for workers still talking to a peer.
    static constexpr int cEsperaTrabalhosMs = 3000;

    // pAmbiente: the machine and process as the window sees them (not owned; none: the real ones).
    explicit TfrmPrincipal(TAmbientePrincipal* pAmbiente = nullptr, QWidget* pPai = nullptr);
    ~TfrmPrincipal() override;

    // Rebuilds the plan list.
    void CarregaBackups();
    // "Novo Backup": the plan editor on a new plan, once a user besides ADMIN exists.
    void NovoBackup();
    // The settings page; without pCancelar it is left only by saving.
    void AbreConfiguracoes(bool pCancelar);
    // The plan editor on the stored plan.
    void EditarBackup(int pID_Backup);
    // Makes the plan's dashboard the page shown, with the menu locked until "Voltar".
    void ExibeDashboard(int pID_Backup);
    // "F8 - Iniciar Serviço" on the login view.
    void ExecutaServicoVelmorSalvex();
    // Refreshes the cloud figures of the company on a worker thread; dropped while one runs.
    void AtualizaDadosZarvCloud(int pEmpresaID);
    // Back to the login view.
    void Logout();

    bool Logado() const { return vLogado; }
    bool ConsultandoStatus() const { return vConsultandoStatus; }
    const TZarvCloudInfo& DadosZarvCloud() const { return vController.vDadosZarvCloud; }
    TIdleTimer& TempoOcioso() { return vIdleTimer; }
    // The 30 s refresh of the page shown.
    QTimer& TemporizadorLista() { return tmrListaBackups; }

signals:
    // A worker's result was applied (tests wait for it).
    void TrabalhoConcluido(const QString& pTrabalho);

protected:
    void showEvent(QShowEvent* pEvento) override;
    bool eventFilter(QObject* pObjeto, QEvent* pEvento) override;

private:
    enum class TStatusVisual { Executando, Parado };
    // What a piece of work was started for: the operator's session and the page shown then.
    struct TVigencia {
        quint64 Sessao;
        const QWidget* Pagina;
    };

    void Ativacao();
    void RealizaLogin();
    // The user check of the login; false after its warning.
    bool ChecaUsuario();
    void RecusaSenha(const QString& pAviso);
    void AposLogin();
    void ConcluiLogin();
    // The e-mail check's outcome, on the page the login left.
    void ConcluiVerificacaoEmail(TVerificacaoEmail pResultado, const TVigencia& pVigencia);
    void VoltaListaBackups();
    // Unless the failures were acknowledged, the alert for the first listed active plan whose last
    // runs failed (one alert at a time).
    void AlertaFalhas();
    void AbrePagina(QWidget* pPagina, QPushButton* pBotaoMenu);
    // The editor, the settings and the dashboard lock the menu; going back to the list frees it.
    void HabilitaMenu(bool pHabilitado);
    void AbreUsuarios();
    void AbreAtividades();
    void AtualizaPagina();
    // The one place the buttons follow the logged user: the menu, the plan list with every card,
    // and the dashboard; at every change of user.
    void AplicaPermissoes();
    // The session's user in the menu, and the permissions' buttons.
    void MostraUsuarioLogado();
    bool Permitido(TPermissoesUsuario pPermissao);
    void MoveSelecao(QPushButton* pBotao);

    void VerificaStatusServico(bool pComInicio);
    // Asks for a newer version; when one is published the companion service, started when it
    // is stopped, carries out the update and the program ends.
    void VerificaNovaVersao();
    void EntregaAtualizacaoAoServico();
    void AplicaStatusServico(TStatusServico pStatus, bool pComInicio);
    // Starts the stopped service; after a login a refusal ends the program.
    void IniciaServicoParado(bool pComInicio);
    void VerificaStatusAPI();
    void MostraIndicador(QLabel* pTexto, QLabel* pCirculo, const QString& pRotulo, const QColor& pCor);
    void MostraServico(TStatusVisual pStatus);
    void Encerra(int pCodigo);
    // Stops the timers and marks the window as ending: nothing new starts on it.
    void ParaTrabalhos();

    // Runs pTrabalho on a worker thread and pEntrega with its result on this window's thread;
    // an exception of the work is logged and delivered as no result.
    template <typename R>
    void EmSegundoPlano(const QString& pNome, std::function<std::optional<R>()> pTrabalho,
                        std::function<void(const std::optional<R>&)> pEntrega);

    TVigencia Vigencia() const;
    // No logout came since.
    bool SessaoVigente(const TVigencia& pVigencia) const { return pVigencia.Sessao == vSessao; }
    // Nor has the operator gone to another page.
    bool PaginaVigente(const TVigencia& pVigencia) const;
    // As EmSegundoPlano, for work of the session: its result is dropped when the session has
    // ended by then, and reaches pEntrega with the reason of a failure otherwise.
    template <typename R>
    void NaSessao(const QString& pNome, std::function<std::optional<R>()> pTrabalho,
                  std::function<void(const TResultadoTrabalho<R>&, const TVigencia&)> pEntrega);
    void FalhaLogin(const QString& pMotivo);
    // The last step of a login: the idle logout and the list refresh run, unless the session
    // has ended meanwhile.
    void LiberaTempos(const TVigencia& pVigencia);

    std::unique_ptr<Ui::TfrmPrincipal> ui;
    TAmbientePrincipal vAmbientePadrao;
    TAmbientePrincipal* vAmbiente;
    TPrincipalController vController;
    std::unique_ptr<TSQLConnection> vConexao;
    std::unique_ptr<TLoginController> vLoginController;
    TfrmListaBackups* vListaBackups = nullptr;
    TfrmUsuarios* vUsuarios = nullptr;
    TfrmEditorPlano* vEditorPlano = nullptr;
    TfrmDashboard* vDashboard = nullptr;
    TfrmAtividades* vAtividades = nullptr;
    TfrmConfiguracoes* vConfiguracoes = nullptr;
    QTimer tmrListaBackups;
    QTimer tmrStatusServico;
    QTimer tmrStatusAPI;
    TIdleTimer vIdleTimer;
    QThreadPool vTarefas;

    bool vLogado = false;
    // Counts the logouts: the mark of the session under way.
    quint64 vSessao = 0;
    bool vEncerrando = false;
    bool vAtivado = false;
    bool vConsultandoStatus = false;
    bool vVerificandoServico = false;
    bool vVerificandoVersao = false;
    bool vVerificandoAPI = false;
    bool vTestandoConexao = false;
    bool vAtualizandoFeriados = false;
    bool vServicoConfirmado = false;
    int vCodigoSaida = 0;
};
