#pragma once

#include "backup/Util.NiveisFisicos.h"
#include "store/Model.PlanoBackup.h"
#include "store/Store.TabelaMemoria.h"

#include <QPointer>
#include <QThreadPool>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TfrmEditorPlano;
}
class QCheckBox;
class QComboBox;

// The plan editor page: creates a plan or edits a stored one, checks every field and stores the
// plan with its schedule entries and the installation's holiday list. Schedule entries and
// holidays change the plan's lists at once; its fields are read when it is saved. The page is
// left only through its buttons (save, cancel, delete), each ending with Concluido.
// The connection test of the source database and the cloud's update after a save run on worker
// threads. A handler that waited in a message box or on a worker goes on only while the editor
// still holds the plan it started with.
class TfrmEditorPlano : public QWidget {
    Q_OBJECT
public:
    explicit TfrmEditorPlano(QWidget* pPai = nullptr);
    ~TfrmEditorPlano() override;

    // A new plan: the stored holidays loaded, the fields cleared, the companies listed with none
    // chosen (the cloud figures of the first one asked for).
    void NovoPlano();
    // The stored plan pID with its destinations, schedule entries and the stored holidays; back
    // to the plan list, after a warning, when it is no longer stored.
    void EditarBackup(int pID);
    // Forgets the plan being edited and empties every field, its passwords too (the main window
    // does it whenever it goes back to the plan list or to the login view).
    void Limpa();

signals:
    // The editor was left (saved, cancelled, deleted, deactivated): back to the plan list.
    void Concluido();
    // The cloud figures of the company are wanted (a new plan, a company chosen).
    void SolicitaAtualizacaoNuvem(int pEmpresaID);
    // A worker's result was applied (tests wait for it).
    void TrabalhoConcluido(const QString& pTrabalho);

protected:
    bool eventFilter(QObject* pObjeto, QEvent* pEvento) override;

private:
    // Empties the fields for another plan (the retry settings stay as they are).
    void LimpaCampos();
    void CarregaEmpresas();
    void MostraPlano();
    // Refills the schedule grid from the plan's entries.
    void MostraAgendamentos();
    // Selects the schedule kind of the plan's first entry.
    void SelecionaTipoDoPlano();
    void MostraFeriados();
    int EmpresaEscolhida() const;

    void TrocaTipo();
    void AplicaTipo();
    void DesmarcaDias();
    // The numbers of the checked boxes, the first box standing for pPrimeiroDia.
    QList<int> DiasMarcados(const QList<QCheckBox*>& pCaixas, int pPrimeiroDia) const;
    // The kind of copy and the level schedule (blank: the default) in their controls.
    void MostraTipoCopia(TTipoCopia pTipo, const QString& pNiveis);
    // The level lists follow the kind and one another; the explanation says what the choice does.
    void AplicaTipoCopia();
    // The periods of the levels chosen, up to the first level without one.
    QList<TNiveisFisicos::TPeriodo> PeriodosEscolhidos() const;
    void InsereHorario();
    void ExcluiHorario();
    void LimpaHorarios();
    void InsereFeriado();
    void ExcluiFeriado();
    void LimpaFeriados();
    void SelecionaArquivo();

    // Runs a rule: false after its warning (Recusa).
    bool Checa(QWidget* pCampo, const std::function<void()>& pRegra);
    // Shows the warning and takes the operator to the field (none: stays where it is).
    void Recusa(QWidget* pCampo, const QString& pAviso);
    // Field checks, as the field is left with Enter and before saving: false after the warning.
    bool ValidaEmpresa();
    bool ValidaDescricao();
    bool ValidaCaminho();
    bool ValidaUsuario();
    bool ValidaSenhaBD();
    bool ValidaSenhaCriptografia();
    // A physical plan's schedule; the operator is taken to the first level it cannot have.
    bool ValidaNiveis();

    void Salvar();
    void Cancelar();
    void Excluir();
    // The plan with the fields copied in (passwords scrambled); none after a warning.
    std::optional<TPlanoBackup> PlanoDosCampos();
    // Opens the source database on a worker thread, the page disabled meanwhile; a failure is
    // shown, a success goes on with pAposSucesso (when given).
    void TestaConexao(const QString& pCaminho, const QString& pUsuario, const QString& pSenha,
                      std::function<void()> pAposSucesso);
    void Grava(TPlanoBackup pPlano);
    // Back to the plan list.
    void Sai();
    void Ocupado(bool pOcupado);

    // Runs pTrabalho on a worker thread and pEntrega with its result on this page's thread; an
    // exception of the work is logged and delivered as no result.
    template <typename R>
    void EmSegundoPlano(const QString& pNome, std::function<std::optional<R>()> pTrabalho,
                        std::function<void(const std::optional<R>&)> pEntrega);

    std::unique_ptr<Ui::TfrmEditorPlano> ui;
    QList<QCheckBox*> vDiasSemana;
    QList<QCheckBox*> vDiasMes;
    // One list per level of a physical plan, from level 0.
    QList<QComboBox*> vNiveis;
    TPlanoBackup vPlano;
    TTabelaMemoria vCdsEmpresas;
    TTabelaMemoria vCdsAgendaHorarios;
    // The program, not the operator, is setting the fields: a change of schedule kind asks nothing.
    bool vLimpandoCampos = false;
    // Raised each time the editor takes another plan (or none).
    quint64 vEdicao = 0;
    QPointer<QWidget> vFocoAntes;
    bool vEncerrando = false;
    QThreadPool vTarefas;
};
