#pragma once

#include "notify/Util.Email.h"
#include "runtime/Util.HttpCliente.h"
#include "store/Model.PlanoBackup.h"
#include "store/Util.SessaoBkp.h"
#include "store/Util.EnumBackup.h"
#include "store/Store.SQLConnection.h"
#include "store/Store.TabelaMemoria.h"

#include <optional>

#include <QDateTime>
#include <QString>

// The cloud account's figures shown by the settings page and the dashboard.
struct TZarvCloudInfo {
    static QString SemPlano() { return QStringLiteral("Plano não definido no servidor."); }

    QString Plano = QStringLiteral("Não carregado");
    double EspacoPlano = 0;      // MB
    double EspacoUtilizado = 0;  // MB
    double EspacoDisponivel = 0; // MB, 2 decimals; 0 when the used space exceeds the plan
    int QuantidadeBkps = 0;
    QDateTime DataUltimoBkp;
    QString InfoAdicional;
};

// What the login's e-mail check found.
enum class TVerificacaoEmail { evNaoVerificar, evConfirmado, evTrocadoPara587, evFalhou };

// Data loading of the main window's pages and the checks the window runs at start and after a
// login. Every call that goes to the network or a database of its own may run on a worker thread.
class TPrincipalController {
public:
    TPrincipalController();

    TZarvCloudInfo vDadosZarvCloud;

    // Empties the table and fills it with one row per stored plan (ID, DESCRICAO, ATIVO), in the
    // store's order; only active plans with pSomenteAtivos. False when there is no such plan;
    // raises when the plans could not be read.
    bool CarregaCdsBackups(TTabelaMemoria& pCDSBackup, bool pSomenteAtivos);

    // The company's cloud figures, starting from pAnterior (the figures the cloud does not send
    // keep their values); none when the company is unknown or the cloud did not answer.
    static std::optional<TZarvCloudInfo> SincronizarZarvCloud(int pEmpresaID, TSQLConnection& pConexao,
                                                              const TZarvCloudInfo& pAnterior);
    // The state of the cloud API; saNull when it could not be learnt.
    static TStatusZarvCloudAPI VerificaStatusZarvCloudAPI();
    // Whether the cloud API answers; the cloud rules warn about unreachable links themselves.
    static bool TestaConexaoZarvCloudAPI();
    // Fetches this year's national holidays when they are due.
    static void VerificaAtualizacaoFeriadoNacional();

    // True when the settings file "VelmorSalvex.ini" is missing from the program's folder.
    static bool PrimeiraInicializacao();
    // Writes the settings file of a first start (version, first access).
    static void VerificaConfiguracaoInicial();
    // First access pending ("PRIMEIROACESSO" = "S").
    static bool PrimeiroAcesso();
    // The login's e-mail check: the stored settings, then port 587 without SSL (stored when it is
    // the one that works). Records a confirmed check in the settings file.
    static TVerificacaoEmail VerificaConfiguracaoEmail();

    // The settings file of the program's folder.
    static QString ArquivoIni();
    // Records that the settings were saved: no first access nor e-mail check pending.
    static void ConcluiPrimeiroAcesso();

    // The settings page's data, on the shared connection.

    // Stores the session's settings and the proxy row in one transaction.
    static void GravarConfiguracoes();
    // The stored notification addresses; replaced all together by GravaEmails.
    static TEmailList CarregaCdsEmails();
    static void GravaEmails(const TEmailList& pEmails);
    // Writes the export file from the session's settings; its full path.
    static QString ExportaConfiguracoes();
    // The session's settings with those the file carries; raises, changing nothing, for a file
    // that is not an export.
    static TConfiguracoesRecord ImportaConfiguracoes(const QString& pArquivo);
    // Sends the settings page's test e-mail to pDestinatario; raises with the reason.
    static void EnviaEmailTeste(TDadosEnvio pDados, const QString& pDestinatario);
    // Whether the cloud API answers through the proxy given (none when pProxy.Endereco is empty);
    // the reason it does not, or empty.
    static QString TestaProxyZarvCloudAPI(const TProxyHttp& pProxy);


    // The plan editor's data, on the shared connection unless said otherwise.

    // Empties the table and fills it with the stored companies (ID, NOME, CNPJ), in the store's order.
    static void CarregaEmpresas(TTabelaMemoria& pCdsEmpresas);
    // Replace the plan's list by what is stored: its destinations with their positions, its
    // schedule entries, the installation's holidays (by date).
    static void CarregaDestinos(TPlanoBackup& pPlanoBackup);
    static void CarregaAgendamentos(TPlanoBackup& pPlanoBackup);
    static void CarregaFeriados(TPlanoBackup& pPlanoBackup);
    // The schedule grid's table: one row per distinct time and day of the plan's entries (ID and
    // ID_LISTA of the first such entry, DIA, HORARIO, DIADESCRICAO: the weekday's name for weekly
    // entries, the day of the month for the others), by day and time.
    static void CarregaDataSetsAgendamento(TTabelaMemoria& pCdsAgendaHorarios, const TPlanoBackup& pPlanoBackup);
    // Add at pHorario the weekly entries of the weekdays pDias (0 = Sunday), or the monthly ones
    // of the days of the month pDias (1 to 31), all of them or none
    // (TPlanoBackupBO::AcrescentaAgendamentos); the warning that refused them, or empty.
    static QString InsereAgendamentoDia(TPlanoBackup& pPlanoBackup, const QList<int>& pDias, const QString& pHorario);
    static QString InsereAgendamentoMes(TPlanoBackup& pPlanoBackup, const QList<int>& pDias, const QString& pHorario);
    // Stores the plan (checked, with its destination links and schedule entries) and its holiday
    // list as the installation's, in one transaction. The plan takes its stored form (ID, unique
    // identifier, destinations) only once that is committed; a failure raises with nothing stored.
    static void GravaPlanoBackup(TPlanoBackup& pPlanoBackup);
    // Execution records exist for the plan.
    static bool ValidaExecucoesBackup(const TPlanoBackup& pPlanoBackup);
    // Deletes the plan with its schedule entries and destination links in one transaction. A plan
    // with execution records is refused (raises): its history stays. The cloud is not asked.
    static void ExcluiBackup(const TPlanoBackup& pPlanoBackup);
    // Tells the cloud about the stored plan (active flag, last and next run, company) on a
    // connection of its own, for a worker thread; a failure is only logged.
    static void AtualizaBackupCadastrado(const TPlanoBackup& pPlanoBackup);

    // The dashboard and the activity log, on the shared connection.

    // Empties the table and fills it with the plan's last five executions, newest first: ID, DATA
    // (the start), STATUS (display text; a physical run's "… — nível N"), OBSERVACAO, ACAO (0 when
    // concluded, 1 otherwise) and LINK_DIRETO. False when none was read.
    static bool CarregaCDSExecucoes(TTabelaMemoria& pcds, const TPlanoBackup& pPlanoBackup);
    // The plan's numbers of executions, successful, failed, manual and still going, as decimal
    // texts in this order; empty without a plan and for a plan without executions.
    static QStringList RetornaDadosGrafico(const TPlanoBackup* pPlanoBackup);
    // Empties the table and fills it with "Todos" (ID 0) followed by every stored plan (ID,
    // DESCRICAO) in the store's order. False when no plan was read.
    static bool CarregaCdsBackupsAtividade(TTabelaMemoria& pCDSBackup);
    // Empties the table and fills it with the activities that pass the filters, newest first: ID,
    // ID_BACKUP, DESCRICAO (the plan's), TIPO (display text of the type), ACAO, OBSERVACAO, DATA.
    // A plan of 0 stands for all plans, an invalid start date for all dates (a start after the end
    // reads everything from the start on), the type seNull for all types and the action taNull for
    // all actions. False when none was read; raises on a type or action out of range.
    static bool CarregacdsAtividade(TTabelaMemoria& pCds, int pIdBackup, const QDate& pDataIni, const QDate& pDataFim,
                                    int pTipoLog, int pAcao);
};
