#pragma once

#include "store/DAO.PlanoBackup.h"
#include "store/Model.Verificacao.h"
#include "store/Store.TabelaMemoria.h"
#include "store/Util.EnumBackup.h"

#include <QDateTime>
#include <functional>
#include <initializer_list>
#include <optional>

class QWidget;

// "Configurar" of a card and of the dashboard: either permission is enough.
inline constexpr std::initializer_list<TPermissoesUsuario> cPermissoesConfigurar = {puEDITAPLANO, puEXCLUIPLANO};

// What a plan card shows of its plan.
struct TDadosCartaoBackup {
    TPlanoBackup Plano;
    int Status = 0; // summary status, 0 (no execution) to 6 (running)
    QDateTime ProximoBackup; // invalid: none
    bool ProximoFeriado = false; // the next run falls on a registered holiday and runs all the same
    QDateTime UltimoBackup; // invalid: none
    int UltimoNivel = -1; // the level of that backup when a physical run made it, else -1
};

// What a plan card and the dashboard need besides their own widgets: the plan, the manual
// backup and restore windows, and the plan's recent activities. The data-access objects use the
// program's shared connection.
class TFrmBackupController {
public:
    TFrmBackupController();

    // The plan with that identifier; none for an identifier of 0 or less or a plan not stored.
    std::optional<TPlanoBackup> BuscaPlanoBackup(int pID);
    // The plan with its summary status and its next and last runs; none as BuscaPlanoBackup.
    // Raises when they cannot be read.
    std::optional<TDadosCartaoBackup> DadosCartao(int pID);
    // The plan's newest verification of a backup kept in the cloud, running or ended; none when
    // it was never verified. Raises when it cannot be read.
    std::optional<TVerificacaoBackup> UltimaVerificacao(int pID);
    // Opens the manual backup window for the plan (modal); true when its run concluded.
    bool RealizaBackupManual(const TPlanoBackup& pBackup, QWidget* pPai = nullptr);
    // Opens the restore window for the plan.
    void RealizaRestore(const TPlanoBackup& pBackup, QWidget* pPai = nullptr);

    // The "Backup Manual" button of a card or of the dashboard: the permission is asked again, a
    // run in progress anywhere refuses, and the operator confirms; then pAoConfirmar runs, the
    // manual backup window opens for the plan and pAoFechar runs once it has closed. A failure is
    // logged and shown. The plan is taken by value: it stays the same whatever the caller's
    // page does while the boxes and the window wait.
    void SolicitaBackupManual(TPlanoBackup pBackup, QWidget* pPai, const std::function<void()>& pAoConfirmar,
                              const std::function<void()>& pAoFechar);
    // The "Restaurar Backup" button: the permission is asked again; the restore window opens for
    // the plan unless a run is in progress anywhere. A failure is logged and shown.
    void SolicitaRestore(TPlanoBackup pBackup, QWidget* pPai);
    // Empties the table and fills it with at most 20 activities of the plan (ID, TIPO, OBSERVACAO,
    // DATA), on a connection of its own; false when they could not be read.
    static bool CarregaCDSAtividades(TTabelaMemoria* pCDS, int pId_Backup);

    // The logged user holds the permission; false (logged) when it cannot be read.
    static bool PossuiPermissao(TPermissoesUsuario pFuncao);
    // The logged user holds one of the permissions.
    static bool PossuiPermissao(std::initializer_list<TPermissoesUsuario> pFuncoes);
    // The same; otherwise the refusal is shown.
    static bool ConfirmaPermissao(std::initializer_list<TPermissoesUsuario> pFuncoes);
    // Runs in progress, of any process, after the shared session is read again.
    static int BackupsEmExecucao();
    // A date that stands for a moment: invalid and zero dates (30/12/1899 and before) mean none.
    static bool DataInformada(const QDateTime& pData);

private:
    TPlanoBackupDAO vPlanoDAO;
    TAgendamentoDAO vAgendamentoDAO;
};
