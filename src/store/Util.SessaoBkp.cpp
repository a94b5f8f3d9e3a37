/*
 * Holds one shared copy of the settings, the logged user with the permissions, and the backup
 * executions in progress, and fills each of them from the database. Settings rows pass through a
 * map from key to converter into a fresh record, which then replaces the shared one. Database
 * reads run outside the lock, and a method that calls another locking method first releases its
 * own hold, because the mutex is not recursive. Settings load on first use and again after
 * RecarregaDados; the execution list changes only when SincronizaDadosSessaoCompartilhada runs.
 */
#include "store/Util.SessaoBkp.h"

#include "store/BO.Usuario.h"
#include "store/DAO.Cadastros.h"
#include "store/DAO.Configuracoes.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "platform/Platform.ApplicationFolder.h"
#include "store/Store.Conexao.h"
#include "store/Util.ExecucoesInterrompidas.h"
#include "runtime/Util.Log.h"

#include <QLocale>
#include <functional>
#include <map>

namespace {
// The match is exact: "1" alone is true, while "S", "true" or " 1" read as false.
bool Flag(const QString& pValor) { return pValor == QLatin1String("1"); }

// Spaces around the number are accepted, and the range is not checked: with a default of 587, " 25
// " gives 25, "-1" gives -1, and "" or "abc" gives 587.
int Numero(const QString& pValor, int pPadrao)
{
    bool ok = false;
    const int valor = pValor.trimmed().toInt(&ok);
    return ok ? valor : pPadrao;
}

using TAplicador = std::function<void(TConfiguracoesRecord&, const QString&)>;

// Ties a field to its converter. TCampo is deduced from both arguments, so a converter that
// returns another type than the field's does not compile.
template <class TCampo>
TAplicador Em(TCampo TConfiguracoesRecord::*pCampo, TCampo (*pConverte)(const QString&))
{
    return [pCampo, pConverte](TConfiguracoesRecord& r, const QString& v) { r.*pCampo = pConverte(v); };
}

QString Texto(const QString& pValor) { return pValor; }
// Proxy switches are stored as "S", unlike the other switches, which use "1".
bool ProxyS(const QString& pValor) { return pValor == QLatin1String("S"); }
int Inteiro(const QString& pValor) { return Numero(pValor, 0); }
// The 587 applies to a row whose text is not a number; with no row at all the field keeps the
// record's default of 0. Percentual works the same way with 10.
int Porta(const QString& pValor) { return Numero(pValor, 587); }
int Percentual(const QString& pValor) { return Numero(pValor, 10); }
// Reads the system's short date format, so the same text may give another date, or an invalid one,
// under another locale.
QDate Data(const QString& pValor) { return QLocale::system().toDate(pValor.trimmed(), QLocale::ShortFormat); }

// Every key the record holds, with its conversion. The proxy keys only reach it through
// setConfiguracoes; the load takes the proxy from PARALOGIN.
const std::map<QString, TAplicador>& Aplicadores()
{
    using R = TConfiguracoesRecord;
    // Keys match exactly, case included, and some are spelled unlike their field:
    // EMAIL_RESTAURACAO fills Email_Recuperacao and EMAIL_EMAILREMENTE fills Email_EmailRemetente.
    static const std::map<QString, TAplicador> aplicadores = {
        {"UPLOADHTTP", Em(&R::UploadHTTP, Flag)},
        {"ALERTAESPACO", Em(&R::AlertaEspaco, Flag)},
        {"CIENCIAFALHA", Em(&R::CienciaFalha, Flag)},
        {"EMAIL_CRIPTOGRAFIATLS", Em(&R::Email_UsaTLS, Flag)},
        {"EMAIL_CRIPTOGRAFIASSL", Em(&R::Email_UsaSSL, Flag)},
        {"ALERTATEMPOUPZARV", Em(&R::AlertaTempoUpZarv, Flag)},
        {"ENVIAEMAILSUCESSO", Em(&R::EnviaEmailSucesso, Flag)},
        {"INICIARCOMWINDOWS", Em(&R::IniciarComWindows, Flag)},
        {"ENVIAEMAILNOTIFICACAO", Em(&R::EnviaEmailNotificacao, Flag)},
        {"EXCLUIBKPANTIGOESPACO", Em(&R::ExcluiBksAntigoEspaco, Flag)},
        {"ALERTAELIMINARBKPANTIGO", Em(&R::AlertaEliminarBkpAntigo, Flag)},
        {"ALERTABKPPARALISADOCICLO", Em(&R::AlertaBkpParalisadoCiclo, Flag)},
        {"BACKUPUSUARIOSDESCONECTADOS", Em(&R::BackupUsuariosDesconectados, Flag)},
        {"ATUALIZA_FERIADO_NACIONAL", Em(&R::AtualizaFeriadoNacional, Flag)},
        {"PERMITE_BKP_FERIADO", Em(&R::PermiteBkpFeriado, Flag)},
        {"URLZARVCLOUD", Em(&R::URLZARVCLOUD, Texto)},
        {"ENDERECOFTP", Em(&R::EnderecoFTP, Texto)},
        {"EMAIL_SENHA", Em(&R::Email_Senha, Texto)},
        {"CAMINHOGBAK", Em(&R::CaminhoGBAK, Texto)},
        {"DIRETORIOTMP", Em(&R::DiretorioTMP, Texto)},
        {"EMAIL_USUARIO", Em(&R::Email_Usuario, Texto)},
        {"EMAIL_RESTAURACAO", Em(&R::Email_Recuperacao, Texto)},
        {"EMAIL_SERVIDORSMTP", Em(&R::Email_ServidorSMTP, Texto)},
        {"URLHISTORICOVERSAO", Em(&R::UrlHistoricoVersao, Texto)},
        {"EMAIL_NOMEREMETENTE", Em(&R::Email_NomeRemetente, Texto)},
        {"EMAIL_EMAILREMENTE", Em(&R::Email_EmailRemetente, Texto)},
        {"PORTAFTP", Em(&R::PortaFTP, Inteiro)},
        {"TEMPOUPZARV", Em(&R::TempoUpZarv, Inteiro)},
        {"EMAIL_PORTA", Em(&R::Email_Porta, Porta)},
        {"PERCENTUALESPACO", Em(&R::PercentualEspaco, Percentual)},
        {"DATASINCVERSAO", Em(&R::DataSincVersao, Data)},
    };
    return aplicadores;
}

// Kept apart from Aplicadores so that a CONFIGURACOES row named like a proxy key is ignored by a
// load.
const std::map<QString, TAplicador>& AplicadoresProxy()
{
    using R = TConfiguracoesRecord;
    static const std::map<QString, TAplicador> aplicadores = {
        {"UTILIZAPROXY", Em(&R::UsaProxy, ProxyS)},
        {"AUTENTICACAOPROXY", Em(&R::AutenticacaoProxy, ProxyS)},
        {"ENDERECOPROXY", Em(&R::EnderecoProxy, Texto)},
        {"USUARIOPROXY", Em(&R::UsuarioProxy, Texto)},
        {"SENHAPROXY", Em(&R::SenhaProxy, Texto)},
        {"PORTAPROXY", Em(&R::PortaProxy, Inteiro)},
    };
    return aplicadores;
}
} // namespace

// True means that the key is known, not that its value could be read: unreadable text still stores
// the converter's fallback. When a key comes twice, the last value stays.
bool TConfiguracoesRecord::Aplica(const QString& pNome, const QString& pValor)
{
    const auto it = Aplicadores().find(pNome);
    if (it == Aplicadores().end())
        return false;
    it->second(*this, pValor);
    return true;
}

// Can be less than the size of the list, which also holds queued uploads and transfers waiting for
// another try: seTransferencia with stEmTransferencia counts, seTransferencia with stErro does
// not.
int TInfoExecucaoBackupList::CountOfBackupsEmExecucao() const
{
    return static_cast<int>(
        std::count_if(begin(), end(), [](const TInfoExecucaoBackup& pInfo) { return EmExecucao(pInfo.Status, pInfo.Status_Transf); }));
}

TSessaoBkp& TSessaoBkp::get()
{
    static TSessaoBkp instancia;
    return instancia;
}

// With no rows it returns false and leaves the shared record as it was, Loaded included, so a
// first load that finds nothing is tried again at the next getConfiguracoes.
bool TSessaoBkp::CarregaConfiguracoes(TSQLConnection& pConexao)
{
    TConfiguracoesDAO dao(&pConexao);
    const auto linhas = dao.RetornaConfiguracoes();
    if (linhas.empty())
        return false;
    const auto paralogin = TParaLoginDAO(&pConexao).Retorna();

    QMutexLocker trava(&vTrava);
    // Built aside and swapped whole: readers see the old load or the new one, never a mix. A load
    // starts from the defaults, so that a key missing here keeps nothing of an earlier database.
    TConfiguracoesRecord novo;
    novo.Loaded = true;
    for (const auto& linha : linhas)
        novo.Aplica(linha.Nome, linha.Valor);
    // Without a PARALOGIN row the proxy fields keep their defaults, which means no proxy.
    if (paralogin) {
        novo.UsaProxy = paralogin->UTILIZAPROXY == QLatin1String("S");
        novo.EnderecoProxy = paralogin->PROXY;
        novo.PortaProxy = paralogin->PORTA;
        novo.AutenticacaoProxy = paralogin->AUTENTICACAOPROXY == QLatin1String("S");
        novo.UsuarioProxy = paralogin->USUARIOPROXY;
        novo.SenhaProxy = paralogin->SENHAPROXY;
    }
    vConfiguracoes = novo;
    return true;
}

// Returns a copy, so callers can use it without the lock. The first lock ends before the load
// because CarregaConfiguracoes takes it too and would otherwise wait forever. Two threads may both
// load at first use; each one stores a complete record.
TConfiguracoesRecord TSessaoBkp::getConfiguracoes(TSQLConnection& pConexao)
{
    {
        QMutexLocker trava(&vTrava);
        if (vConfiguracoes.Loaded)
            return vConfiguracoes;
    }
    CarregaConfiguracoes(pConexao);
    QMutexLocker trava(&vTrava);
    return vConfiguracoes;
}

// Changes memory only: the next load replaces the value with the stored one. Unknown keys are
// ignored, and Loaded is not set, so a value given before the first load does not prevent it.
void TSessaoBkp::setConfiguracoes(const QString& pNome, const QString& pValor)
{
    QMutexLocker trava(&vTrava);
    if (pNome == QLatin1String("DATASINCVERSAO"))
        return;
    if (const auto it = AplicadoresProxy().find(pNome); it != AplicadoresProxy().end())
        it->second(vConfiguracoes, pValor);
    else
        vConfiguracoes.Aplica(pNome, pValor);
}

// Only drops the mark; the old values stay in place until the next getConfiguracoes loads new ones
// over them.
void TSessaoBkp::RecarregaDados()
{
    QMutexLocker trava(&vTrava);
    vConfiguracoes.Loaded = false;
}

void TSessaoBkp::setUsuario(const TUsuario& pUsuario, TSQLConnection& pConexao)
{
    {
        QMutexLocker trava(&vTrava);
        // User and permissions change under one lock, so that the new user does not start with the
        // previous one's permissions.
        vUsuario = pUsuario;
        vPermissoes.clear();
    }
    CarregaPermissoes(pConexao);
}

std::optional<TUsuario> TSessaoBkp::Usuario() const
{
    QMutexLocker trava(&vTrava);
    return vUsuario;
}

void TSessaoBkp::CarregaPermissoes(TSQLConnection& pConexao)
{
    const auto usuario = Usuario();
    if (!usuario)
        return;
    TPermissaoList permissoes = TUsuarioBO(&pConexao).PreencheListaPermissoes(usuario->ID);
    QMutexLocker trava(&vTrava);
    vPermissoes = std::move(permissoes);
}

// An empty list counts as not loaded, so for a user without permissions each check queries the
// database again. With no user logged the answer is false.
bool TSessaoBkp::UsuarioPossuiPermissao(TPermissoesUsuario pFuncao, TSQLConnection& pConexao)
{
    if (!Usuario())
        return false;
    bool carregadas = false;
    {
        QMutexLocker trava(&vTrava);
        carregadas = !vPermissoes.empty();
    }
    if (!carregadas)
        CarregaPermissoes(pConexao);
    QMutexLocker trava(&vTrava);
    return vPermissoes.VerificaPermissao(pFuncao);
}

void TSessaoBkp::SincronizaDadosSessaoCompartilhada(TSQLConnection* pConexao)
{
    // Declared outside the try because it is published even after a failure: the shared list then
    // holds just the entries read before the error, perhaps none.
    TInfoExecucaoBackupList lista;
    try {
        auto propria = pConexao ? pConexao->Clone() : TConexao::get().CreateConnection();
        auto& conexao = TConexao::Exige(propria.get());
        // a run whose process died is over, not in progress
        TExecucoesInterrompidas::Encerra(conexao);
        TExecucaoBackupDAO execucoes(&conexao);
        TPlanoBackupDAO planos(&conexao);
        // Read after the dead runs were ended: those now have status 6 (seErro), which this
        // condition leaves out.
        const auto registros = execucoes.RetornaLista(CondicaoExecucoesEmAndamento() + QStringLiteral(" ORDER BY ID "));
        for (const auto& registro : registros.value_or(TExecucaoBackupDAO::TLista{})) {
            QString origem;
            try {
                origem = planos.RetornaValor(QStringLiteral("ORIGEM"), {QStringLiteral(" ID = ?"), {registro.ID_Backup}}).AsString();
            } catch (const std::exception&) {
                // a plan that cannot be read leaves the source empty
            }
            lista.push_back({ebAgendado, registro.ID_Backup, registro.ID_Agendamento, registro.Inicio, registro.Status,
                             registro.Status_Transf, origem});
        }
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Não foi possível sincronizar os dados da sessão compartilhada. Motivo: ")
                             + MensagemExcecao(e));
    }
    QMutexLocker trava(&vTrava);
    vInfoExecucoesBackup = std::move(lista);
}

TInfoExecucaoBackupList TSessaoBkp::InfoExecucoesBackup() const
{
    QMutexLocker trava(&vTrava);
    return vInfoExecucoesBackup;
}

// The result ends in a slash, since DiretorioRestore appends a name directly: "/dados/tmp" gives
// "/dados/tmp/". A blank setting falls back to TMP/ under the application folder.
QString TSessaoBkp::DiretorioTMP(TSQLConnection& pConexao)
{
    const QString configurado = getConfiguracoes(pConexao).DiretorioTMP;
    if (configurado.trimmed().isEmpty())
        return TApplicationFolder::Pasta() + QStringLiteral("TMP/");
    return configurado.endsWith('/') ? configurado : configurado + '/';
}

QString TSessaoBkp::DiretorioRestore(TSQLConnection& pConexao)
{
    return DiretorioTMP(pConexao) + QStringLiteral("Restore/");
}
