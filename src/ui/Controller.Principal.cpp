/*
 * Fills in-memory tables with plans, schedule entries, runs and activities, and stores plans,
 * settings and e-mail addresses. A plan is edited in memory: the Carrega methods fill its lists,
 * the InsereAgendamento methods extend the schedule, and GravaPlanoBackup writes it in one
 * transaction. Most database work uses the shared connection, while the API checks, the e-mail
 * check, the holiday update and AtualizaBackupCadastrado open their own. The state of the first
 * start lives in an INI file: PrimeiraInicializacao looks for the file,
 * VerificaConfiguracaoInicial writes its first values and ConcluiPrimeiroAcesso ends the first
 * access.
 */
#include "ui/Controller.Principal.h"

#include "backup/BO.Backup.h"
#include "backup/BO.Feriado.h"
#include "cloud/BO.ZarvCloud.h"
#include "notify/BO.EnvioEmail.h"
#include "platform/Platform.ApplicationFolder.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"
#include "runtime/Util.Versao.h"
#include "store/BO.Atividade.h"
#include "store/BO.Configuracoes.h"
#include "store/BO.PlanoBackup.h"
#include "store/DAO.Configuracoes.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "store/Store.Conexao.h"
#include "store/Store.Transacao.h"
#include "store/Util.SessaoBkp.h"
#include "ui/UI.ExibicaoPlano.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <cmath>

namespace {
// QSettings takes the part before the slash as the group, so the keys end up in the SISTEMA
// section of the INI file.
const QString cSecao = QStringLiteral("SISTEMA/");

QString LeIni(const QString& pChave, const QString& pPadrao)
{
    return QSettings(TPrincipalController::ArquivoIni(), QSettings::IniFormat).value(cSecao + pChave, pPadrao).toString();
}

// Adds the same section prefix as LeIni, so that what is written here is found there, and hands
// over all the values in one call.
void GravaIni(const QList<std::pair<QString, QString>>& pValores)
{
    QList<QPair<QString, QString>> valores;
    for (const auto& [chave, valor] : pValores)
        valores.append({cSecao + chave, valor});
    TFilesUtil::GravaValoresIni(TPrincipalController::ArquivoIni(), valores);
}

// Rounds by way of whole hundredths: 0.126 becomes 12.6, then 13, then 0.13. Halves go away from
// zero.
double DuasCasas(double pValor)
{
    return std::round(pValor * 100) / 100;
}

TSQLConnection& Compartilhada()
{
    return TConexao::Exige(TConexao::get().getConn());
}

// The entries pInsere makes for each of the days, added to the plan all together or not at all.
QString InsereAgendamentos(TPlanoBackup& pPlano, const QList<int>& pDias, const QString& pHorario,
                           void (*pInsere)(TPlanoBackup&, int, const QString&), const QString& pSemHorario)
{
    // A time made of blanks counts as missing. The text returned is the message for the user; an
    // empty one means the entries were added.
    const QString horario = pHorario.trimmed();
    if (horario.isEmpty())
        return pSemHorario;
    // The entries are built in a scratch plan, so an exception halfway through the days leaves
    // pPlano as it was.
    TPlanoBackup novas;
    for (const int dia : pDias)
        pInsere(novas, dia, horario);
    try {
        TPlanoBackupBO::AcrescentaAgendamentos(pPlano, novas.Agendamentos);
    } catch (const std::exception& e) {
        return MensagemExcecao(e);
    }
    return {};
}
} // namespace

TPrincipalController::TPrincipalController() = default;

bool TPrincipalController::CarregaCdsBackups(TTabelaMemoria& pCDSBackup, bool pSomenteAtivos)
{
    pCDSBackup.Colunas = {QStringLiteral("ID"), QStringLiteral("DESCRICAO"), QStringLiteral("ATIVO")};
    pCDSBackup.Linhas.clear();
    const auto planos = TPlanoBackupDAO().RetornaLista(pSomenteAtivos ? TCondicao(QStringLiteral(" ATIVO = 1"))
                                                                      : TCondicao());
    if (!planos)
        return false;
    for (const auto& plano : *planos)
        pCDSBackup.Linhas.append({plano.ID, plano.Descricao, plano.Ativo});
    return true;
}

// Gives none for a company identifier of 0 or less, without calling the cloud, and also when the
// cloud sends no answer; the caller then still has pAnterior.
std::optional<TZarvCloudInfo> TPrincipalController::SincronizarZarvCloud(int pEmpresaID, TSQLConnection& pConexao,
                                                                         const TZarvCloudInfo& pAnterior)
{
    if (pEmpresaID <= 0)
        return std::nullopt;
    const auto resposta = TZarvCloudBO(&pConexao).SincronizarZarvCloud(pEmpresaID);
    if (!resposta)
        return std::nullopt;
    // Starts from the former values, so that whatever the answer does not supply is kept.
    TZarvCloudInfo info = pAnterior;
    info.EspacoUtilizado = resposta->espacoUtilizado;
    info.QuantidadeBkps = static_cast<int>(resposta->quantidadeBackups);
    info.DataUltimoBkp = resposta->getDataUltimoBackup();
    // A plan with an identifier of 0 or less counts as no plan, the same as an absent one.
    if (resposta->plano && resposta->plano->id > 0) {
        info.Plano = resposta->plano->descricao;
        info.EspacoPlano = resposta->plano->tamanho;
        // Usage above the plan's size gives 0 and not a negative number: size 100 with 120 used
        // gives 0. The rounding removes the residue of binary subtraction: 10 less 9.9 gives
        // slightly under 0.1 and is stored as 0.1.
        info.EspacoDisponivel =
            info.EspacoPlano >= info.EspacoUtilizado ? DuasCasas(info.EspacoPlano - info.EspacoUtilizado) : 0;
    } else {
        info.Plano = TZarvCloudInfo::SemPlano();
    }
    return info;
}

TStatusZarvCloudAPI TPrincipalController::VerificaStatusZarvCloudAPI()
{
    try {
        // Opened inside the try, so that a failure to connect also ends in the log and in saNull
        // instead of reaching the caller.
        auto conexao = TConexao::get().CreateConnection();
        return TZarvCloudBO(conexao.get()).RetornaStatusAPI();
    } catch (const std::exception& e) {
        Log().Erro(nullptr, QStringLiteral("Ocorreu um erro ao tentar verificar o status da API do Salvex. Motivo: ")
                                + QString::fromUtf8(e.what()));
        return saNull;
    }
}

// False covers two cases: the answer of TestaConexao itself, and an exception on the way, which is
// logged here as well.
bool TPrincipalController::TestaConexaoZarvCloudAPI()
{
    try {
        auto conexao = TConexao::get().CreateConnection();
        return TZarvCloudBO(conexao.get()).TestaConexao();
    } catch (const std::exception& e) {
        Log().Erro(nullptr, QStringLiteral("Ocorreu um erro ao tentar verificar a conectividade com a API do Salvex. "
                                           "Motivo: ")
                                + QString::fromUtf8(e.what()));
        return false;
    }
}

// Unlike the two API checks above, this catches nothing: the caller has to deal with an exception.
void TPrincipalController::VerificaAtualizacaoFeriadoNacional()
{
    auto conexao = TConexao::get().CreateConnection();
    TFeriadoBO(TConexao::Exige(conexao.get())).AtualizaFeriadosNacionais();
}

// The single source of the path, so that the existence test, the reads and the writes all work on
// the same file.
QString TPrincipalController::ArquivoIni()
{
    return QDir(TApplicationFolder::Pasta()).filePath(QStringLiteral("VelmorSalvex.ini"));
}

// Also turns the e-mail check off: with its key at N, VerificaConfiguracaoEmail answers
// evNaoVerificar without trying to send.
void TPrincipalController::ConcluiPrimeiroAcesso()
{
    GravaIni({{QStringLiteral("PRIMEIROACESSO"), QStringLiteral("N")},
              {QStringLiteral("VERIFICACONFIGURACAOEMAIL"), QStringLiteral("N")}});
}

// Stores what the session holds, so changed settings must be put in the session before this call.
void TPrincipalController::GravarConfiguracoes()
{
    TSQLConnection& conexao = Compartilhada();
    TConfiguracoesBO(&conexao).Grava(TSessaoBkp::get().getConfiguracoes(conexao));
}

TEmailList TPrincipalController::CarregaCdsEmails()
{
    return TConfiguracoesBO(&Compartilhada()).RetornaEmails();
}

void TPrincipalController::GravaEmails(const TEmailList& pEmails)
{
    TConfiguracoesBO(&Compartilhada()).GravaEmails(pEmails);
}

QString TPrincipalController::ExportaConfiguracoes()
{
    const QString arquivo = TConfiguracoesBO::ArquivoExportacao();
    TConfiguracoesBO::Exporta(TSessaoBkp::get().getConfiguracoes(Compartilhada()), arquivo);
    return arquivo;
}

// The record is only handed back: nothing here stores it or puts it in the session, so the caller
// must do that for the import to take effect.
TConfiguracoesRecord TPrincipalController::ImportaConfiguracoes(const QString& pArquivo)
{
    return TConfiguracoesBO::Importa(pArquivo, TSessaoBkp::get().getConfiguracoes(Compartilhada()));
}

// The data is taken by value, so the recipient, subject and text set here do not reach the
// caller's copy. A normal return means the send was confirmed; otherwise an exception is raised.
void TPrincipalController::EnviaEmailTeste(TDadosEnvio pDados, const QString& pDestinatario)
{
    pDados.Destinatario = pDestinatario;
    pDados.Assunto = QStringLiteral("Teste de configuração - Salvex");
    pDados.TextoEmail = QStringLiteral("Email de teste do módulo Salvex. Não responder.\r\nZarv Informática - "
                                       "https://www.zarv.com.br");
    if (!TEmailUtil::Enviar(pDados, nullptr))
        throw Exception(QStringLiteral("o servidor não confirmou o envio."));
}

// An empty text means the API was reached through the proxy; otherwise the text is the message to
// show. The proxy is tested as passed in, so it can be tried before it is saved.
QString TPrincipalController::TestaProxyZarvCloudAPI(const TProxyHttp& pProxy)
{
    auto conexao = TConexao::get().CreateConnection();
    const QString url = TZarvCloudBO(conexao.get()).getURL() + QStringLiteral("/api/upload/verifica_conexao");
    if (TFuncoes::get().VerificaConectividade(url, pProxy))
        return QString();
    return QStringLiteral("Não foi possível acessar a API do Salvex através do proxy %1:%2.\rVerifique o endereço, a "
                          "porta e a autenticação do proxy.")
        .arg(pProxy.Endereco)
        .arg(pProxy.Porta);
}

// Looks only for the file, not at the PRIMEIROACESSO value that PrimeiroAcesso reads. It has to be
// asked before VerificaConfiguracaoInicial, which writes the file and so ends the condition tested
// here.
bool TPrincipalController::PrimeiraInicializacao()
{
    Log().Info(nullptr, QStringLiteral("Verificando arquivo INI 'VelmorSalvex.ini'"));
    if (QFileInfo::exists(ArquivoIni()))
        return false;
    Log().Info(nullptr, QStringLiteral("Arquivo INI 'VelmorSalvex.ini' não localizado. O sistema entrará em modo de "
                                       "primeira inicialização."));
    return true;
}

// Writes rather than checks: it records the running version and marks the first access as pending.
// Calling it again after ConcluiPrimeiroAcesso would make PrimeiroAcesso answer true once more.
void TPrincipalController::VerificaConfiguracaoInicial()
{
    GravaIni({{QStringLiteral("VERSAO"), VersaoSistema()}, {QStringLiteral("PRIMEIROACESSO"), QStringLiteral("S")}});
}

// A missing file or key reads as S, so the first access stays pending until another value is
// written.
bool TPrincipalController::PrimeiroAcesso()
{
    return LeIni(QStringLiteral("PRIMEIROACESSO"), QStringLiteral("S")) == QStringLiteral("S");
}

// Repeats on later calls until a test message has gone out. When both attempts fail it returns
// before the INI is written, so the key stays as it was and the next call tries again; after
// either success the key becomes N and later calls return evNaoVerificar at once.
TVerificacaoEmail TPrincipalController::VerificaConfiguracaoEmail()
{
    if (LeIni(QStringLiteral("VERIFICACONFIGURACAOEMAIL"), QStringLiteral("S")) != QStringLiteral("S"))
        return TVerificacaoEmail::evNaoVerificar;
    auto conexao = TConexao::get().CreateConnection();
    TEnvioEmailBO envio(conexao.get());
    QString erro;
    TVerificacaoEmail resultado = TVerificacaoEmail::evConfirmado;
    if (!envio.EnvioEmailTeste(0, false, erro)) {
        if (!envio.EnvioEmailTeste(587, false, erro))
            return TVerificacaoEmail::evFalhou;
        // Reached only when the first attempt failed and port 587 worked, so settings that already
        // send mail are left alone.
        TConfiguracoesDAO configuracoes(conexao.get());
        for (const auto& [nome, valor] : {std::pair{QStringLiteral("EMAIL_PORTA"), QStringLiteral("587")},
                                          std::pair{QStringLiteral("EMAIL_CRIPTOGRAFIASSL"), QStringLiteral("0")},
                                          std::pair{QStringLiteral("EMAIL_CRIPTOGRAFIATLS"), QStringLiteral("0")}}) {
            // The database comes before the session: if storing a value raises, the session does
            // not take that value.
            configuracoes.Atualiza(TConfiguracoes{nome, valor});
            TSessaoBkp::get().setConfiguracoes(nome, valor);
        }
        resultado = TVerificacaoEmail::evTrocadoPara587;
    }
    GravaIni({{QStringLiteral("VERIFICACONFIGURACAOEMAIL"), QStringLiteral("N")},
              {QStringLiteral("DATAVERIFICACAOEMAIL"), TRelogio::Hoje().toString(QStringLiteral("dd/MM/yyyy"))}});
    return resultado;
}

void TPrincipalController::CarregaEmpresas(TTabelaMemoria& pCdsEmpresas)
{
    pCdsEmpresas.Colunas = {QStringLiteral("ID"), QStringLiteral("NOME"), QStringLiteral("CNPJ")};
    pCdsEmpresas.Linhas.clear();
    for (const auto& empresa : TEmpresaBO(&Compartilhada()).RetornaLista())
        pCdsEmpresas.Linhas.append({empresa.ID, empresa.Nome, empresa.CNPJ});
}

// Replaces the list in the plan with the stored one, so destinations changed in memory and not yet
// saved are lost.
void TPrincipalController::CarregaDestinos(TPlanoBackup& pPlanoBackup)
{
    pPlanoBackup.Destinos = TPlanoBackupDAO(&Compartilhada()).BuscaDestinos(pPlanoBackup.ID);
}

// Entries added in memory and not yet saved are dropped here too, so this belongs before the
// InsereAgendamento calls, not after them.
void TPrincipalController::CarregaAgendamentos(TPlanoBackup& pPlanoBackup)
{
    pPlanoBackup.Agendamentos = TAgendamentoDAO(&Compartilhada()).DoPlano(pPlanoBackup.ID);
}

// The holidays are not tied to a plan: the query has no condition, and the plan merely carries the
// whole list until GravaPlanoBackup writes it back.
void TPrincipalController::CarregaFeriados(TPlanoBackup& pPlanoBackup)
{
    pPlanoBackup.Feriados = TFeriadoDAO(&Compartilhada()).RetornaLista().value_or(std::vector<TFeriado>{});
    // A stable sort, so holidays on the same date keep the order in which they were read.
    std::stable_sort(pPlanoBackup.Feriados.begin(), pPlanoBackup.Feriados.end(),
                     [](const TFeriado& pA, const TFeriado& pB) { return pA.Data < pB.Data; });
}

// Builds the rows of the schedule grid without changing the plan. ID_LISTA carries the entry's
// position in Agendamentos, taken before sorting, and leads from a row back to its entry; it holds
// only until that list changes, after which the table must be filled again.
void TPrincipalController::CarregaDataSetsAgendamento(TTabelaMemoria& pCdsAgendaHorarios, const TPlanoBackup& pPlanoBackup)
{
    struct TLinha {
        int Indice;
        // Points into the plan's own list, which is const here and so does not move while the rows
        // are built.
        const TAgendamento* Entrada;
    };
    std::vector<TLinha> linhas;
    for (int indice = 0; indice < static_cast<int>(pPlanoBackup.Agendamentos.size()); ++indice) {
        const TAgendamento& entrada = pPlanoBackup.Agendamentos[indice];
        // Entries with the same day and time are shown once, and the first one stands for them: if
        // positions 0 and 3 both hold day 2 at 08:00, a single row appears, with ID_LISTA 0.
        if (std::none_of(linhas.cbegin(), linhas.cend(), [&](const TLinha& pLinha) {
                return pLinha.Entrada->Dia == entrada.Dia && pLinha.Entrada->Horario == entrada.Horario;
            }))
            linhas.push_back({indice, &entrada});
    }
    // by the day's number, so that the 2nd comes before the 10th
    std::stable_sort(linhas.begin(), linhas.end(), [](const TLinha& pA, const TLinha& pB) {
        // Within a day the order is that of Hora(), not of the text in Horario.
        return std::pair(pA.Entrada->Dia, pA.Entrada->Hora()) < std::pair(pB.Entrada->Dia, pB.Entrada->Hora());
    });
    pCdsAgendaHorarios.Colunas = {QStringLiteral("ID"), QStringLiteral("DIA"), QStringLiteral("HORARIO"),
                                  QStringLiteral("ID_LISTA"), QStringLiteral("DIADESCRICAO")};
    pCdsAgendaHorarios.Linhas.clear();
    for (const auto& [indice, entrada] : linhas) {
        // For entries that are not daily, Dia up to 30 is one less than the day shown: 0 gives 1,
        // 14 gives 15, 30 gives 31. A value above 30 is shown unchanged, so 31 also gives 31. For
        // daily entries Dia is a weekday number and this result is not used.
        const int diaDoMes = entrada->Dia > 30 ? entrada->Dia : entrada->Dia + 1;
        const QString descricao = entrada->Tipo == taDiario ? TFuncoes::get().retornaDescricaoDiaSemana(entrada->Dia)
                                                            : QString::number(diaDoMes);
        pCdsAgendaHorarios.Linhas.append(
            {entrada->ID, QString::number(entrada->Dia), entrada->Horario, indice, descricao});
    }
}

// Differs from InsereAgendamentoMes only in the function that builds each entry and in the message
// for a missing time; the steps and the meaning of the returned text are those of
// InsereAgendamentos.
QString TPrincipalController::InsereAgendamentoDia(TPlanoBackup& pPlanoBackup, const QList<int>& pDias,
                                                   const QString& pHorario)
{
    return InsereAgendamentos(pPlanoBackup, pDias, pHorario, TPlanoBackupBO::InsereAgendamentoDia,
                              QStringLiteral("Horário para execução do backup diário não informado."));
}

QString TPrincipalController::InsereAgendamentoMes(TPlanoBackup& pPlanoBackup, const QList<int>& pDias,
                                                   const QString& pHorario)
{
    return InsereAgendamentos(pPlanoBackup, pDias, pHorario, TPlanoBackupBO::InsereAgendamentoMes,
                              QStringLiteral("Horário para execução do backup mensal não informado."));
}

void TPrincipalController::GravaPlanoBackup(TPlanoBackup& pPlanoBackup)
{
    TSQLConnection& conexao = Compartilhada();
    // The work is done on a copy that goes back to the caller only after the commit, so an
    // exception on the way leaves pPlanoBackup as it was.
    TPlanoBackup plano = pPlanoBackup;
    TTransacao transacao(conexao);
    TPlanoBackupBO(&conexao).GravaPlanoBackup(plano);
    TFeriadoDAO feriados(&conexao);
    // Empties the holiday table for all plans and refills it from this plan's list. The plan must
    // therefore carry the complete list, as CarregaFeriados gives it: saved with an empty list, it
    // leaves no holiday stored.
    feriados.Deleta(TCondicao());
    for (auto& feriado : plano.Feriados)
        feriados.Insere(feriado);
    transacao.Confirma();
    pPlanoBackup = std::move(plano);
}

// True means that the plan has runs, the condition under which ExcluiBackup refuses; it says
// nothing about whether those runs are valid.
bool TPrincipalController::ValidaExecucoesBackup(const TPlanoBackup& pPlanoBackup)
{
    return TExecucaoBackupDAO(&Compartilhada()).PossuiExecucoes(pPlanoBackup.ID);
}

void TPrincipalController::ExcluiBackup(const TPlanoBackup& pPlanoBackup)
{
    TSQLConnection& conexao = Compartilhada();
    TTransacao transacao(conexao);
    // Asked here again, inside the transaction, because a run may have been recorded since the
    // caller used ValidaExecucoesBackup.
    if (TExecucaoBackupDAO(&conexao).PossuiExecucoes(pPlanoBackup.ID))
        throw Exception(QStringLiteral("Este backup já possui execuções realizadas e não pode ser excluído."));
    // What refers to the plan goes before the plan itself: first its schedule, then its links to
    // destinations, last its own row.
    TAgendamentoDAO(&conexao).Deleta(TCondicao(QStringLiteral(" ID_BACKUP = ?"), {pPlanoBackup.ID}));
    TPlanoBackupDAO planos(&conexao);
    // The links are removed by storing a copy of the plan that has no destinations; the caller's
    // plan keeps its list.
    TPlanoBackup semDestinos = pPlanoBackup;
    semDestinos.Destinos.clear();
    planos.GravaRelacaoDestinos(semDestinos);
    planos.Deleta(TCondicao(QStringLiteral(" ID = ?"), {pPlanoBackup.ID}));
    transacao.Confirma();
}

// Tells the cloud about the plan's company, its active state and its next and last backup. A
// failure ends in the log and the caller is not told, so nothing may depend on the update having
// arrived.
void TPrincipalController::AtualizaBackupCadastrado(const TPlanoBackup& pPlanoBackup)
{
    try {
        auto propria = TConexao::get().CreateConnection();
        TSQLConnection& conexao = TConexao::Exige(propria.get());
        const std::optional<TEmpresa> empresa = TEmpresaBO(&conexao).RetornaEmpresa(pPlanoBackup.EmpresaID);
        // This exception does not leave the method: the catch below logs it as the reason, as it
        // does when the cloud refuses.
        if (!empresa)
            throw Exception(QStringLiteral("a empresa %1 não está cadastrada.").arg(pPlanoBackup.EmpresaID));
        const bool permiteFeriado = TSessaoBkp::get().getConfiguracoes(conexao).PermiteBkpFeriado;
        TBackupBO backups(&conexao);
        // Follows the same holiday rule as DadosCartao: the next date may be a holiday only when
        // the settings allow backups on holidays.
        const QDateTime proximo = backups.RetornaDataProximoBackup(pPlanoBackup, !permiteFeriado);
        const QDateTime ultimo = backups.RetornaDataUltimoBackup(pPlanoBackup);
        TZarvCloudBO nuvem(&conexao);
        // The reason given by the cloud object is preferred; the fixed text serves only when it
        // has none, so the log line is not left without a reason.
        if (!nuvem.AtualizaBackupCadastrado(pPlanoBackup.UniqueID, pPlanoBackup.Ativo, *empresa, proximo, ultimo))
            throw Exception(nuvem.UltimoErro().isEmpty() ? QStringLiteral("a Zarv Cloud não confirmou a atualização.")
                                                         : nuvem.UltimoErro());
    } catch (const std::exception& e) {
        Log().Erro(nullptr, QStringLiteral("Não foi possível atualizar o Backup Cadastrado, Motivo: ") + MensagemExcecao(e));
    }
}

bool TPrincipalController::CarregaCDSExecucoes(TTabelaMemoria& pcds, const TPlanoBackup& pPlanoBackup)
{
    // the sizes of the grid's fields
    constexpr int cTamanhoObservacao = 500;
    pcds.Colunas = {QStringLiteral("ID"),         QStringLiteral("DATA"), QStringLiteral("STATUS"),
                    QStringLiteral("OBSERVACAO"), QStringLiteral("ACAO"), QStringLiteral("LINK_DIRETO")};
    pcds.Linhas.clear();
    // The ordering travels inside the condition, so that the limit of 5 keeps the newest runs by
    // start date and not just any five.
    const auto execucoes = TExecucaoBackupDAO(&Compartilhada())
                               .RetornaListaFirst(TCondicao(QStringLiteral(" ID_BACKUP = ? ORDER BY DATA_INICIO DESC "),
                                                            {pPlanoBackup.ID}),
                                                  5);
    if (!execucoes)
        return false;
    for (const auto& execucao : *execucoes) {
        // a physical run's status tells its level
        QString status = TextoExibicao(execucao.Status);
        if (execucao.Nivel >= 0)
            status += QStringLiteral(" — ") + TextoNivel(execucao.Nivel);
        // ACAO is 0 for a concluded run and 1 for every other status, so a run still in progress
        // also gets 1.
        pcds.Linhas.append({execucao.ID, execucao.Inicio, status, execucao.Observacao.left(cTamanhoObservacao),
                            execucao.Status == seConcluido ? 0 : 1, execucao.Link_Direto});
    }
    return true;
}

QStringList TPrincipalController::RetornaDadosGrafico(const TPlanoBackup* pPlanoBackup)
{
    // No plan gives an empty list without touching the connection.
    if (!pPlanoBackup)
        return {};
    return TExecucaoBackupDAO(&Compartilhada()).RetornaNumerosExecucoes(pPlanoBackup->ID);
}

bool TPrincipalController::CarregaCdsBackupsAtividade(TTabelaMemoria& pCDSBackup)
{
    pCDSBackup.Colunas = {QStringLiteral("ID"), QStringLiteral("DESCRICAO")};
    // The entry for all plans is set before the read, so it comes first and is the only row left
    // when the plans cannot be read.
    pCDSBackup.Linhas = {{0, QStringLiteral("Todos")}};
    const auto planos = TPlanoBackupDAO(&Compartilhada()).RetornaLista();
    if (!planos)
        return false;
    for (const auto& plano : *planos)
        pCDSBackup.Linhas.append({plano.ID, plano.Descricao});
    return true;
}

bool TPrincipalController::CarregacdsAtividade(TTabelaMemoria& pCds, int pIdBackup, const QDate& pDataIni,
                                               const QDate& pDataFim, int pTipoLog, int pAcao)
{
    // the size of the grid's plan field
    constexpr int cTamanhoDescricao = 20;
    // Both numbers are cast to enums further down, so a value out of range is refused before the
    // table is touched. The limits rest on the order of the enums: a member added beyond
    // seFilaTransferencia or taNull would be refused until they are moved.
    if (pTipoLog < seNull || pTipoLog > seFilaTransferencia)
        throw Exception(QStringLiteral("Tipo de atividade inválido: %1.").arg(pTipoLog));
    if (pAcao < taInicio || pAcao > taNull)
        throw Exception(QStringLiteral("Ação de atividade inválida: %1.").arg(pAcao));
    pCds.Colunas = {QStringLiteral("ID"),   QStringLiteral("ID_BACKUP"),  QStringLiteral("DESCRICAO"), QStringLiteral("TIPO"),
                    QStringLiteral("ACAO"), QStringLiteral("OBSERVACAO"), QStringLiteral("DATA")};
    pCds.Linhas.clear();
    TSQLConnection& conexao = Compartilhada();
    const auto atividades = TAtividadeBO(&conexao).RetornaAtividades(
        pIdBackup, pDataIni, pDataFim, static_cast<TStatusExecucao>(pTipoLog), static_cast<TTipoAcao>(pAcao));
    if (!atividades)
        return false;
    // The plans are read once into a map instead of once per activity. An activity whose plan is
    // not in it gets an empty description, and so do all of them when the plans cannot be read;
    // the activities are still listed.
    QHash<int, QString> descricoes;
    for (const auto& plano : TPlanoBackupDAO(&conexao).RetornaLista().value_or(std::vector<TPlanoBackup>{}))
        descricoes.insert(plano.ID, plano.Descricao.left(cTamanhoDescricao));
    for (const auto& atividade : *atividades)
        pCds.Linhas.append({atividade.Id, atividade.Id_Backup, descricoes.value(atividade.Id_Backup),
                            TextoExibicao(static_cast<TStatusExecucao>(atividade.Tipo)), atividade.Acao,
                            atividade.Observacao, atividade.Data_Hora});
    return true;
}
