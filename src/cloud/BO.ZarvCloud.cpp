/*
 * Speaks to the Zarv Cloud service for the backup program: company status and plan, free space,
 * deletion, joining, checking and registering of backups, restores and log lines. Most calls
 * follow one path: CarregaEmpresa or EmpresaDoPlano finds the company, ConfiguraAPI builds a
 * client with its login and proxy, a request is filled and sent, and Aceita turns the answer into
 * true or false with the reason in vUltimoErro. Freeing space and keeping a fixed number of
 * backups both delete through TExclusoes, which limits what one run may remove. ConfirmaBackup
 * must run before RegistraBackup, which sends the MD5 it stores; RegistraRestore must run before
 * ConfirmaRestore, which sends the ID it receives.
 */
#include "cloud/BO.ZarvCloud.h"

#include "cloud/Util.CadeiaFisica.h"

#include "platform/Platform.FuncoesBD.h"
#include "platform/Platform.Mensagens.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"
#include "runtime/Util.Versao.h"
#include "store/Util.SessaoBkp.h"

#include <cmath>

using ZarvCloudAPI::TBackup;
using ZarvCloudAPI::TBackupCadastrado;
using ZarvCloudAPI::TBaseResponse;
using ZarvCloudAPI::TBaseResponseBackup;
using ZarvCloudAPI::TBaseResponseRestore;
using ZarvCloudAPI::TConfirmaRestoreRequest;
using ZarvCloudAPI::TConsultaStatusRequest;
using ZarvCloudAPI::TListaBackup;
using ZarvCloudAPI::TListaBackupsRequest;
using ZarvCloudAPI::TPlano;
using ZarvCloudAPI::TRegistroBackupRequest;
using ZarvCloudAPI::TRegistroLogRequest;
using ZarvCloudAPI::TRegistroRestoreRequest;
using ZarvCloudAPI::TStatusResponse;
using ZarvCloudAPI::TVerificaArquivoRequest;
using ZarvCloudAPI::TextoData;

namespace {
// Also the number of tries in VerificaEspacoDisponivel, whose tries each call SincronizarZarvCloud
// with its own five: a silent server can cost one space check 5 x 5 = 25 requests.
constexpr int cTentativasStatus = 5;
// Each of these tries is a whole SincronizarZarvCloud, so four of them can make up to 4 x 5 = 20
// requests.
constexpr int cTentativasDisponibilidade = 4;
constexpr int cTentativasPlano = 3;
constexpr int cTentativasRegistro = 5;
// File sizes come in bytes while the plan's size and used space are compared in MiB: 10485760
// bytes become 10.
constexpr double cBytesPorMiB = 1048576.0;
const QString cSemRespostaStatus = QStringLiteral("Sem resposta do servidor ao tentar consultar status.");


// An answer that carries no validation counts as a failure, so a missing block never passes for
// consent.
bool Sucesso(const TBaseResponse& pResposta)
{
    return pResposta.retornoValidacao && pResposta.retornoValidacao->sucesso;
}

QString DataExibicao(const TBackup& pBackup)
{
    return pBackup.getData().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// The deletions of old backups in one run, the only way a stored backup leaves the cloud: only
// backups of the run's own plan, never more than the first list allowed, whatever the server
// answers afterwards, and at most one notification, naming them all, when they end.
class TExclusoes {
public:
    // Copies the plan's company and unique ID but holds a reference to pNuvem, which therefore has
    // to outlive this object; the loops that use it pass *this and keep it on the stack.
    TExclusoes(TZarvCloudBO& pNuvem, const TPlanoBackup& pPlano, QString pMotivo, bool pNotifica)
        : vNuvem(pNuvem), vEmpresaID(pPlano.EmpresaID), vUniqueID(pPlano.UniqueID), vMotivo(std::move(pMotivo)),
          vNotifica(pNotifica)
    {
    }
    // Sending the notice from the destructor covers every way out of the calling loops, a failure
    // halfway included: what was deleted by then is still told. Notifica catches standard
    // exceptions, so a failing callback does not throw out of the destructor.
    ~TExclusoes()
    {
        if (vNotifica && !vExcluidos.isEmpty())
            vNuvem.Notifica(vEmpresaID, vMotivo + QLatin1Char('\r') + vExcluidos.join(QLatin1Char('\r')));
    }
    // A copy would carry the same list of deleted names and send the notice a second time.
    TExclusoes(const TExclusoes&) = delete;
    TExclusoes& operator=(const TExclusoes&) = delete;

    // The plan's backups in the cloud; none when the list could not be had. A server that lists
    // other plans' backups too never has them taken for this plan's.
    std::unique_ptr<TListaBackup> Lista()
    {
        std::unique_ptr<TListaBackup> lista = vNuvem.RetornaListaBackup(vEmpresaID, vUniqueID);
        // The limit, the count kept and the choice of chain are all worked out on this filtered
        // list, so a foreign backup can neither be deleted nor make the plan look fuller than it
        // is.
        if (lista)
            std::erase_if(lista->backups, [this](const TBackup& pBackup) { return pBackup.uniqueID != vUniqueID; });
        return lista;
    }

    // erNenhuma is not an error: backups remain, but the rule lets none of them go. Each caller
    // decides what that means, a failure when space is needed and a normal end when only the count
    // is being kept.
    enum TResultado { erExcluida, erNenhuma, erFalha };
    // Deletes the plan's oldest chain whole, its newest backups first (a logical backup alone),
    // when it is not the newest backup's and the rest keeps pMantidos restore points: a backup
    // kept never loses a level it stands on. Fails with the reason in pErro when a deletion
    // failed, or when the server still lists more than the first list left to delete.
    TResultado ExcluiCadeiaMaisAntiga(const TListaBackup& pLista, int pMantidos, QString& pErro)
    {
        const qsizetype quantidade = static_cast<qsizetype>(pLista.backups.size());
        // Fixed on the first call and never raised afterwards: 10 backups listed with 7 to keep
        // allow 3 deletions for the whole run. Never below zero, when there are fewer backups than
        // are to be kept.
        if (!vLimite)
            vLimite = std::max<qsizetype>(0, quantidade - pMantidos);
        const std::vector<TBackup> cadeia = TCadeiaFisica::ProximaExclusao(pLista.backups, pMantidos);
        if (cadeia.empty())
            return erNenhuma;
        // The whole chain is weighed before its first file is touched, so the limit never cuts a
        // chain in the middle: with a limit of 3 and 2 already deleted, a chain of 2 would reach 4
        // and nothing of it goes. This is also what ends the callers' loops if the server goes on
        // listing backups it said it had deleted.
        if (vExcluidos.size() + static_cast<qsizetype>(cadeia.size()) > *vLimite) {
            pErro = QStringLiteral("O servidor ainda lista %1 backups após %2 exclusões.").arg(quantidade).arg(vExcluidos.size());
            return erFalha;
        }
        // Going from the newest level down means that a failure halfway leaves older levels that
        // still have everything they stand on. The callers pass vUltimoErro itself as pErro, so
        // the reason ExcluiAquivoServidor leaves there needs no copying.
        for (const TBackup& backup : cadeia) {
            if (!vNuvem.ExcluiAquivoServidor(vEmpresaID, backup.nomeArquivo, DataExibicao(backup), vMotivo, false))
                return erFalha;
            // Noted only after the server accepted the deletion; this list is both the count held
            // against vLimite and the text of the final notice.
            vExcluidos << QStringLiteral("Backup: ") + backup.nomeArquivo + QStringLiteral("\rData do Backup: ") + DataExibicao(backup);
        }
        return erExcluida;
    }

private:
    TZarvCloudBO& vNuvem;
    int vEmpresaID;
    QString vUniqueID;
    QString vMotivo;
    bool vNotifica;
    // Empty until the first call of ExcluiCadeiaMaisAntiga, which tells "not yet worked out" from
    // a limit of zero.
    std::optional<qsizetype> vLimite;
    QStringList vExcluidos;
};
} // namespace

// A null connection raises inside the conditional, before it can be dereferenced. The waits
// between tries used below come from vAjustes.
TZarvCloudBO::TZarvCloudBO(TSQLConnection* pConexao)
    : vConexao(pConexao ? *pConexao
                        : throw Exception(QStringLiteral("Não foi possível criar ZarvCloudBO.\rMotivo: É necessário "
                                                         "fornecer uma conexão com o banco de dados!"))),
      vAjustes(TAjustesNuvem::Instalacao()), vConfiguracaoDAO(pConexao), vEmpresaBO(pConexao)
{
}

// Notices are a side matter: with no callback set nothing happens, and a callback that raises is
// logged instead of failing the deletion or space check that called it.
void TZarvCloudBO::Notifica(int pEmpresaID, const QString& pTexto)
{
    if (!vNotificacao)
        return;
    try {
        vNotificacao(pEmpresaID, pTexto);
    } catch (const std::exception& pErro) {
        Log().ErroExcecao(this, pErro);
    }
}

// Each message is preceded by a carriage return, the first one too, so the text can be appended
// straight after a title. Empty when the answer has no validation or no messages, which callers
// use to fall back on a text of their own.
QString TZarvCloudBO::MensagensServidor(const TBaseResponse& pResposta)
{
    QString texto;
    if (pResposta.retornoValidacao)
        for (const QString& mensagem : pResposta.retornoValidacao->mensagens)
            texto += QLatin1Char('\r') + mensagem;
    return texto;
}

// A failure the client itself recorded says more than the general "no answer" text, so it takes
// its place.
QString TZarvCloudBO::SemResposta(const TZarvCloudAPI& pApi, const QString& pTexto)
{
    return pApi.FalhaAcesso().isEmpty() ? pTexto : pApi.FalhaAcesso();
}

// Judges the three outcomes alike for most requests: no answer gives the access failure or
// pSemResposta, a refusal gives the server's messages or else pRecusa, and success leaves
// vUltimoErro as it was. That last point is why the public methods clear vUltimoErro before they
// start.
bool TZarvCloudBO::Aceita(const TBaseResponse* pResposta, const TZarvCloudAPI& pApi, const QString& pSemResposta,
                          const QString& pRecusa)
{
    if (!pResposta) {
        vUltimoErro = SemResposta(pApi, pSemResposta);
        return false;
    }
    if (Sucesso(*pResposta))
        return true;
    vUltimoErro = MensagensServidor(*pResposta);
    if (vUltimoErro.isEmpty())
        vUltimoErro = pRecusa;
    return false;
}

// Read from the configuration once and kept for the life of this object, even when empty, so a
// later change of the setting is not seen here. Trailing slashes are removed, however many there
// are, so that a path can be joined without doubling them.
QString TZarvCloudBO::getURL()
{
    if (!vConfigURL) {
        QString url = vConfiguracaoDAO.RetornaCampoValor(QStringLiteral("URLZARVCLOUD")).trimmed();
        while (url.endsWith(QLatin1Char('/')))
            url.chop(1);
        vConfigURL = url;
    }
    return *vConfigURL;
}

// Fills the proxy fields alone; the address and login stay unset until ConfiguraAPI adds them,
// which lets ProxyConfigurado use the same settings without a company.
TConfiguracaoAPI TZarvCloudBO::ConfiguracaoProxy()
{
    const TConfiguracoesRecord configuracoes = TSessaoBkp::get().getConfiguracoes(vConexao);
    TConfiguracaoAPI configuracao;
    configuracao.UtilizaProxy = configuracoes.UsaProxy;
    configuracao.EnderecoProxy = configuracoes.EnderecoProxy;
    configuracao.PortaProxy = configuracoes.PortaProxy;
    configuracao.AutenticacaoProxy = configuracoes.AutenticacaoProxy;
    configuracao.UsuarioProxy = configuracoes.UsuarioProxy;
    configuracao.SenhaProxy = configuracoes.SenhaProxy;
    return configuracao;
}

TProxyHttp TZarvCloudBO::ProxyConfigurado()
{
    return TZarvCloudAPI::Proxy(ConfiguracaoProxy());
}

// Builds a new client at each call, so the settings are read again for each request and
// FalhaAcesso speaks of this client's own calls. The company's password is kept enciphered in
// TEmpresa and deciphered only for the client's configuration.
TZarvCloudAPI TZarvCloudBO::ConfiguraAPI(const TEmpresa& pEmpresa)
{
    TConfiguracaoAPI configuracao = ConfiguracaoProxy();
    configuracao.UrlBase = getURL();
    configuracao.Usuario = pEmpresa.ZARVCLOUD_Usuario;
    configuracao.Senha = TCriptografia::get().decriptaString(pEmpresa.ZARVCLOUD_Senha);
    return TZarvCloudAPI(configuracao);
}

// Yields nothing for a null plan, which the callers rely on: once they hold a company they use
// plano without testing it again. Loosening this check would let them dereference null.
std::optional<TEmpresa> TZarvCloudBO::EmpresaDoPlano(const TPlanoBackup* pPlano)
{
    if (!pPlano || pPlano->EmpresaID <= 0)
        return std::nullopt;
    return CarregaEmpresa(pPlano->EmpresaID);
}

// Keeps the last company loaded and reads the database again only for another ID or when nothing
// was found before. Callers get a copy, so a change made to it has to be put back in vEmpresa, as
// SincronizarZarvCloud does after saving.
std::optional<TEmpresa> TZarvCloudBO::CarregaEmpresa(int pEmpresaID)
{
    if (!vEmpresa || vEmpresa->ID != pEmpresaID)
        vEmpresa = vEmpresaBO.RetornaEmpresa(pEmpresaID);
    return vEmpresa;
}

// The interactive check: it alerts the user on failure, where RetornaStatusAPI answers silently.
// The local network is tested first, so that a machine without internet is not told to look at its
// firewall.
bool TZarvCloudBO::TestaConexao()
{
    const TFuncoes& funcoes = TFuncoes::get();
    QString texto;
    if (funcoes.VerificaRedeConfigurada() && funcoes.VerificaConexaoInternet()) {
        const QString url = getURL();
        const QString urlVersoes = vConfiguracaoDAO.RetornaCampoValor(QStringLiteral("URLHISTORICOVERSAO"));
        // Both addresses are tested before anything is judged, so that one message can name each
        // one that failed.
        const bool api = TZarvCloudAPI::VerificaConexao(url);
        const bool versoes = funcoes.VerificaConectividade(urlVersoes);
        if (api && versoes)
            return true;
        // Chooses between singular and plural wording only; it is false when just one address
        // failed.
        const bool ambas = !api && !versoes;
        texto = ambas ? QStringLiteral("Não foi possível continuar devido às falhas de conectividade: \r")
                      : QStringLiteral("Não foi possível continuar devido à falha de conectividade: \r");
        if (!api)
            texto += QStringLiteral("  - API Salvex (Zarv Cloud Backup) \r     Link: ") + url + QStringLiteral("\r\r");
        if (!versoes)
            texto += QStringLiteral("  - Histórico de Versões \r     Link: ") + urlVersoes + QStringLiteral("\r\r");
        texto += ambas ? QStringLiteral("Verifique se os links não estão bloqueados pelo seu proxy/firewall e, caso "
                                        "estejam, solicite a liberação dos mesmos.")
                       : QStringLiteral("Verifique se o link não está bloqueados pelo seu proxy/firewall e, caso esteja, "
                                        "solicite a liberação do mesmo.");
    } else {
        texto = QStringLiteral("Não foi detectada conexão com a internet.\rVerifique sua conexão com a internet antes "
                               "de continuar.");
    }
    Log().Debug(this, texto);
    TMensagemUtilFMX::Alerta(texto);
    return false;
}

// A machine without network gives saSemConexao before the server is tried, so saOffline means that
// the network was there and the API did not respond.
TStatusZarvCloudAPI TZarvCloudBO::RetornaStatusAPI()
{
    const TFuncoes& funcoes = TFuncoes::get();
    if (!funcoes.VerificaRedeConfigurada() || !funcoes.VerificaConexaoInternet())
        return saSemConexao;
    return TZarvCloudAPI::VerificaConexao(getURL()) ? saOnline : saOffline;
}

// Asks the server for the company's status, keeps the plan and copies changed contact and upload
// data to the local record. Null does not always mean an error: an unknown company, or an accepted
// answer without a status, returns null with vUltimoErro empty.
std::unique_ptr<TStatusResponse> TZarvCloudBO::SincronizarZarvCloud(int pEmpresaID)
{
    vUltimoErro.clear();
    std::optional<TEmpresa> empresa = CarregaEmpresa(pEmpresaID);
    if (!empresa)
        return nullptr;
    TConsultaStatusRequest requisicao;
    requisicao.cnpj = empresa->CNPJ;
    TZarvCloudAPI api = ConfiguraAPI(*empresa);
    // Five tries in all: answers without a validation and raised errors count alike.
    std::unique_ptr<TBaseResponse> resposta;
    QString erroLevantado;
    for (int tentativa = 1; tentativa <= cTentativasStatus; ++tentativa) {
        try {
            resposta = api.ConsultaAPI(requisicao);
        } catch (const std::exception& pErro) {
            // An empty vUltimoErro means that no earlier try went unanswered, and then a raised
            // error ends the loop at once. After an unanswered try it uses up one try and the loop
            // goes on.
            resposta.reset();
            erroLevantado = MensagemExcecao(pErro);
            if (vUltimoErro.isEmpty())
                break;
            continue;
        }
        // The call came back without raising, so the reason of an earlier raise must not be added
        // to the final message.
        erroLevantado.clear();
        if (resposta && resposta->retornoValidacao)
            break;
        resposta.reset();
        vUltimoErro = SemResposta(api, cSemRespostaStatus);
    }
    if (!resposta) {
        // with the raised error's reason when there was one
        vUltimoErro = SemResposta(api, cSemRespostaStatus);
        if (!erroLevantado.isEmpty())
            vUltimoErro += QLatin1Char('\r') + erroLevantado;
        return nullptr;
    }
    // The refusal may come from a company the server does not know, so it is registered there when
    // missing. This call still fails with the refusal's own messages; a failed registration raises
    // from here instead.
    if (!resposta->retornoValidacao->sucesso) {
        VerificaCadastraEmpresa(pEmpresaID);
        vUltimoErro = MensagensServidor(*resposta);
        if (vUltimoErro.isEmpty())
            vUltimoErro = QStringLiteral("A Zarv Cloud recusou a consulta da situação da empresa.");
        return nullptr;
    }
    if (!resposta->retornoStatus)
        return nullptr;
    const TStatusResponse& status = *resposta->retornoStatus;
    // Replaced only when the answer brings a plan, so the last one known survives an answer
    // without it.
    if (status.plano)
        vPlanoAtual = *status.plano;
    bool alterou = false;
    // With pSoPreenchido a blank value from the server is ignored. The support and customer
    // e-mails may be blanked by the server, but the upload user and password may not, since losing
    // them would leave the local record without an upload login. Trimming serves the test alone;
    // the value is stored as received.
    const auto atualiza = [&alterou](QString& pLocal, const QString& pRecebido, bool pSoPreenchido) {
        if ((pSoPreenchido && pRecebido.trimmed().isEmpty()) || pLocal == pRecebido)
            return;
        pLocal = pRecebido;
        alterou = true;
    };
    atualiza(empresa->EmailSuporte, status.emailSuporte, false);
    atualiza(empresa->EmailRespCliente, status.emailRespCliente, false);
    atualiza(empresa->UsuarioUpload, status.usuarioUpload, true);
    atualiza(empresa->SenhaUpload, status.senhaUpload, true);
    // The database is written only when a field really differs. The cached vEmpresa is then
    // replaced, because empresa is a copy and later calls would otherwise go on with the old
    // values.
    if (alterou) {
        vEmpresaBO.GravaEmpresa(&*empresa);
        vEmpresa = empresa;
    }
    // A copy, because the status belongs to resposta, which is destroyed on return.
    return std::make_unique<TStatusResponse>(status);
}

bool TZarvCloudBO::VerificaDispZarvCloud(int pEmpresaID)
{
    for (int tentativa = 1; tentativa <= cTentativasDisponibilidade; ++tentativa) {
        if (SincronizarZarvCloud(pEmpresaID))
            return true;
        // A wait that answers false ends the tries early, and the cloud then counts as
        // unavailable.
        if (!TAjustesNuvem::Espera(vAjustes.EsperaConsultaMs))
            break;
    }
    return false;
}

// True only when the plan has room for the file. A false needs the two flags to be understood:
// pErroAoConsultar says the server could not be asked, pPlanoVazio that the company has no plan,
// and neither set means too little room or an accepted answer without a status. vEspacoDisponivel
// stays 0 in all of these cases.
bool TZarvCloudBO::VerificaEspacoDisponivel(int pEmpresaID, qint64 pEspacoNecessarioBytes, bool& pErroAoConsultar,
                                            bool& pPlanoVazio)
{
    vUltimoErro.clear();
    vEspacoDisponivel = 0;
    pErroAoConsultar = false;
    pPlanoVazio = false;
    const double necessario = static_cast<double>(pEspacoNecessarioBytes) / cBytesPorMiB;

    // Five tries while the query raises or leaves an error; then the query counts as failed.
    std::unique_ptr<TStatusResponse> status;
    bool respondeu = false;
    for (int tentativa = 1; tentativa <= cTentativasStatus && !respondeu; ++tentativa) {
        try {
            status = SincronizarZarvCloud(pEmpresaID);
            // The empty error, not the returned status, decides that the server answered, since an
            // accepted answer without a status gives null and no error; asking again is not needed
            // then.
            respondeu = vUltimoErro.isEmpty();
        } catch (const std::exception& pErro) {
            vUltimoErro = MensagemExcecao(pErro);
        }
    }
    if (!respondeu) {
        pErroAoConsultar = true;
        return false;
    }
    if (!status)
        return false;
    // A plan whose ID is 0 counts as no plan, the same rule RetornaPlanoPorCnpj applies.
    if (!status->plano || status->plano->id == 0) {
        pPlanoVazio = true;
        return false;
    }
    const double tamanho = status->plano->tamanho;
    const double livre = tamanho - status->espacoUtilizado;
    // An exact fit passes: with 1000 contracted and 990 used, a file of 10 is let in and one of
    // 10.5 is not.
    if (status->espacoUtilizado > tamanho || livre < necessario)
        return false;
    // Whole MiB, the fraction cut off and not rounded, so the figure never promises more than
    // there is: 12.9 becomes 12.
    vEspacoDisponivel = static_cast<qint64>(std::trunc(livre));
    // whole percents: 0.07 * 100 is a hair above 7 in floating point
    const qint64 percentualLivre = tamanho > 0 ? std::llround(TFuncoes::get().Round(2, livre / tamanho) * 100) : 0;
    const TConfiguracoesRecord configuracoes = TSessaoBkp::get().getConfiguracoes(vConexao);
    // The alert is sent when the free share is at or below the configured one: 70 free of 1000 is
    // 7 percent, which alerts at a setting of 7 but not of 6. The share is taken before the new
    // file goes up, and the notice does not change the answer.
    if (configuracoes.AlertaEspaco && configuracoes.PercentualEspaco >= percentualLivre)
        Notifica(pEmpresaID, QStringLiteral("O espaço disponível no Zarv Cloud está menor que ") +
                                 QString::number(configuracoes.PercentualEspaco) +
                                 QStringLiteral("%. Backups antigos poderão ser excluidos afim de liberar espaço para "
                                                "novos backups."));
    return true;
}

// Separates "no plan" from "could not ask": an empty answer is followed by a wait before the next
// try, while a raised error is logged and tried again straight away.
std::unique_ptr<TPlano> TZarvCloudBO::ConsultaPlanoCliente(const TEmpresa& pEmpresa)
{
    for (int tentativa = 1; tentativa <= cTentativasPlano; ++tentativa) {
        try {
            if (std::unique_ptr<TPlano> plano = RetornaPlanoPorCnpj(pEmpresa))
                return plano;
        } catch (const std::exception& pErro) {
            const QString mensagem = MensagemExcecao(pErro);
            Log().Erro(this, QStringLiteral("Não foi possível consultar o plano do cliente.\rMotivo: ") + mensagem);
            vUltimoErro = mensagem;
            continue;
        }
        if (!TAjustesNuvem::Espera(vAjustes.EsperaPlanoMs))
            break;
    }
    // The reason of the last raised try, when there was one, follows the fixed text.
    vUltimoErro = QStringLiteral("Cliente sem plano vinculado.") + vUltimoErro;
    return nullptr;
}

// Makes room for one upload by deleting the plan's old chains one by one, asking the server for
// its free space after each. True only once the server reports enough room; any other end is
// false. Each pass deletes at least one backup or returns, and TExclusoes caps the total, so the
// loop ends.
bool TZarvCloudBO::LiberaEspacoBackup(TExecucaoBackup& pExecucao)
{
    const TPlanoBackup* plano = pExecucao.Backup();
    if (!plano)
        return false;
    // a plan that keeps a fixed number of backups loses none before its new one is registered:
    // its retention makes the room afterwards
    if (plano->QtdBackupsAntigos != qbTodos)
        return false;
    const int empresaID = plano->EmpresaID;
    bool espacoConferido = false;
    TExclusoes exclusoes(*this, *plano,
                         QStringLiteral("Foi excluido o backup mais antigo para liberação de espaço para novo backup."), true);
    for (;;) {
        // Listed anew in each pass, because the chain just deleted must not be chosen again.
        std::unique_ptr<TListaBackup> lista = exclusoes.Lista();
        if (!lista || lista->backups.empty())
            return false;
        if (lista->backups.size() == 1) {
            vUltimoErro = QStringLiteral("Apenas um arquivo existente no servidor. O mesmo não pode ser excluído para "
                                         "liberar espaço.");
            return false;
        }
        // Nothing is deleted unless deleting all but the plan's newest backup would make room; then
        // one at a time, the oldest first, until there is room.
        if (!espacoConferido) {
            // Checked once, on the first full list: deleting backups and still not fitting the new
            // one would lose them for nothing.
            if (!CabeAposExclusoes(empresaID, *lista, pExecucao))
                return false;
            espacoConferido = true;
        }
        // the newest always stays, with every level it stands on
        switch (exclusoes.ExcluiCadeiaMaisAntiga(*lista, 1, vUltimoErro)) {
        case TExclusoes::erExcluida: break;
        // The remaining backups cannot go without breaking the newest one, so no further room can
        // be made.
        case TExclusoes::erNenhuma:
            vUltimoErro = QStringLiteral("Os backups que restam do plano são níveis de que depende o mais recente: nenhum pode ser "
                                         "excluído para liberar espaço.");
            return false;
        case TExclusoes::erFalha: return false;
        }
        bool erroAoConsultar = false;
        bool planoVazio = false;
        // Reaching the end of the pass with neither flag set means that there is still too little
        // room, and the next chain is tried.
        if (VerificaEspacoDisponivel(empresaID, pExecucao.TamanhoArquivoEmBytes, erroAoConsultar, planoVazio))
            return true;
        if (erroAoConsultar) {
            vUltimoErro = QStringLiteral("Tempo de espera esgotado, não foi possível consultar a API. Motivo:") + vUltimoErro;
            return false;
        }
        // The status came without a plan, so it is asked for by CNPJ. If one is found the loop
        // goes on with another pass; if not, nothing more is deleted.
        if (planoVazio) {
            const std::optional<TEmpresa> empresa = CarregaEmpresa(empresaID);
            if (!empresa)
                throw Exception(QStringLiteral("Não será possível consultar o plano do cliente.\rMotivo: Empresa não "
                                               "associada ao backup ") +
                                plano->UniqueID);
            if (!ConsultaPlanoCliente(*empresa))
                return false;
        }
    }
}

// Forecasts whether the deletions could ever be enough, without deleting anything. False leaves in
// vUltimoErro either what the status query put there or the plan's size.
bool TZarvCloudBO::CabeAposExclusoes(int pEmpresaID, const TListaBackup& pLista, const TExecucaoBackup& pExecucao)
{
    const std::unique_ptr<TStatusResponse> status = SincronizarZarvCloud(pEmpresaID);
    if (!status || !status->plano)
        return false;
    // the newest backup stays, and every level it stands on
    double liberavel = 0;
    // Adds up every chain except the one holding the newest backup. Listed sizes are in KB, so
    // dividing by 1024 brings them to the plan's MB: 204800 becomes 200.
    for (const TCadeiaFisica::TGrupo& grupo : TCadeiaFisica::Grupos(pLista.backups))
        for (const TBackup& backup : grupo.Backups)
            liberavel += grupo.MaisRecente ? 0 : backup.tamanhoArquivo / 1024.0;
    // Negative when the plan is already exceeded, so the deletions have to cover the excess too.
    // With 1000 contracted, 950 used and 200 deletable, 50 + 200 = 250 admits a file of 220 but
    // not one of 300.
    const double livre = status->plano->tamanho - status->espacoUtilizado;
    const double necessario = static_cast<double>(pExecucao.TamanhoArquivoEmBytes) / cBytesPorMiB;
    if (livre + liberavel >= necessario)
        return true;
    vUltimoErro = QStringLiteral("Excluir backups antigos não liberaria espaço suficiente: o plano contratado tem ") +
                  QString::number(status->plano->tamanho, 'f', 0) + QStringLiteral(" MB.");
    return false;
}

// Deletes a single file by name; an empty name never reaches the server. pDataBackup and pMotivo
// serve only the notice, which TExclusoes turns off because it sends one for all its deletions.
bool TZarvCloudBO::ExcluiAquivoServidor(int pEmpresaID, const QString& pNomeArquivo, const QString& pDataBackup,
                                        const QString& pMotivo, bool pEnviaEmail)
{
    vUltimoErro.clear();
    if (pNomeArquivo.isEmpty())
        return false;
    const std::optional<TEmpresa> empresa = CarregaEmpresa(pEmpresaID);
    if (!empresa)
        return false;
    TVerificaArquivoRequest requisicao;
    requisicao.cnpj = empresa->CNPJ;
    requisicao.nomeArquivo = pNomeArquivo;
    Log().Debug(this, requisicao.ToJsonString());
    TZarvCloudAPI api = ConfiguraAPI(*empresa);
    const std::unique_ptr<TBaseResponse> resposta = api.ExcluiArquivoServidor(requisicao);
    if (!Aceita(resposta.get(), api, QStringLiteral("Sem resposta do servidor ao tentar excluir o arquivo de backup ") + pNomeArquivo +
                      QStringLiteral("."),
                QStringLiteral("Exclusão de arquivo não realizada. Motivo desconhecido.")))
        return false;
    if (pEnviaEmail)
        Notifica(pEmpresaID, pMotivo + QStringLiteral("\rBackup: ") + pNomeArquivo + QStringLiteral("\rData do Backup: ") +
                                 pDataBackup);
    return true;
}

// Brings the plan's stored backups down to the number it keeps. With 9 listed and 7 to keep, up to
// 2 may go, one chain per pass, until the list holds 7. True means that there is nothing more to
// do, which includes a count of 0 and a list that could not be had; false means that a deletion
// failed or the limit was reached.
bool TZarvCloudBO::ControlaNumeroBkpsServidor(TExecucaoBackup& pExecucao)
{
    const TPlanoBackup* plano = pExecucao.Backup();
    if (!plano)
        return false;
    const int mantidos = QuantidadeBackups(plano->QtdBackupsAntigos);
    // Unlike the freeing of space, which always asks for the notice, this one follows the plan's
    // AlertaExclusaoAntigos.
    TExclusoes exclusoes(*this, *plano,
                         QStringLiteral("Realizado exclusão de backup mais antigo conforme configuração: Manter "
                                        "últimos %1 arquivos.")
                             .arg(mantidos),
                         plano->AlertaExclusaoAntigos);
    for (;;) {
        const std::unique_ptr<TListaBackup> lista = exclusoes.Lista();
        Log().Debug(this, QStringLiteral("Manter Backups no servidor: ") + QString::number(mantidos));
        if (!lista || mantidos == 0 || static_cast<int>(lista->backups.size()) <= mantidos)
            return true;
        Log().Debug(this, QStringLiteral("Backups no servidor: ") + QString::number(lista->backups.size()));
        switch (exclusoes.ExcluiCadeiaMaisAntiga(*lista, mantidos, vUltimoErro)) {
        case TExclusoes::erExcluida: break;
        // A chain goes whole or not at all: if the newest backup stands on a single chain of 10
        // with 7 to keep, the 3 oldest stay for now. That is the expected state, hence a log line
        // and true.
        case TExclusoes::erNenhuma:
            Log().Info(this, QStringLiteral("O plano mantém %1 backups na Zarv Cloud: os além dos últimos %2 são níveis de que "
                                            "dependem os mantidos, e saem quando a sua cadeia puder sair inteira.")
                                 .arg(lista->backups.size())
                                 .arg(mantidos));
            return true;
        case TExclusoes::erFalha: return false;
        }
    }
}

// Asks the server to join the uploaded parts and passes the MD5 given by the caller. True says
// that the request was accepted.
bool TZarvCloudBO::UnificaBackupServidor(TExecucaoBackup& pExecucao, const QString& pNomeArquivo, const QString& pMD5)
{
    vUltimoErro.clear();
    const TPlanoBackup* plano = pExecucao.Backup();
    const std::optional<TEmpresa> empresa = EmpresaDoPlano(plano);
    if (!empresa)
        return false;
    TVerificaArquivoRequest requisicao;
    requisicao.cnpj = empresa->CNPJ;
    // An explicit name takes precedence; without one the execution's own file is meant.
    // ConfirmaBackup follows the same rule.
    requisicao.nomeArquivo = pNomeArquivo.isEmpty() ? pExecucao.NomeArquivo : pNomeArquivo;
    requisicao.md5 = pMD5;
    requisicao.thread = true;
    Log().Debug(this, requisicao.ToJsonString());
    TZarvCloudAPI api = ConfiguraAPI(*empresa);
    const std::unique_ptr<TBaseResponse> resposta = api.JuntaArquivoBackup(requisicao);
    return Aceita(resposta.get(), api, QStringLiteral("Sem resposta do servidor ao tentar unificar o arquivo de backup."),
                  QStringLiteral("Unificação de arquivo não realizada. Motivo desconhecido."));
}

// Has the server compare its file with the local one by MD5, so the local file must still be in
// the temporary directory when this runs.
bool TZarvCloudBO::ConfirmaBackup(TExecucaoBackup& pExecucao, const QString& pNomeArquivo)
{
    const auto passo = [this](int pPasso) {
        Log().Debug(this, QStringLiteral("[ConfirmaBackupServidor]") + (pPasso > 1 ? QString::number(pPasso) : QString()));
    };
    vUltimoErro.clear();
    passo(1);
    const TPlanoBackup* plano = pExecucao.Backup();
    passo(2);
    const std::optional<TEmpresa> empresa = EmpresaDoPlano(plano);
    if (!empresa)
        return false;
    passo(3);
    const QString nome = pNomeArquivo.isEmpty() ? pExecucao.NomeArquivo : pNomeArquivo;
    // Stored in the execution whatever name was asked for, so checking a part leaves that part's
    // MD5 there. The whole file has to be the last one confirmed before RegistraBackup sends this
    // value. The directory and name are joined without a separator, so the directory must end in
    // one.
    pExecucao.MD5 = TFilesUtil::get().CalculaMD5(TSessaoBkp::get().DiretorioTMP(vConexao) + nome);
    passo(4);
    TVerificaArquivoRequest requisicao;
    requisicao.cnpj = empresa->CNPJ;
    requisicao.nomeArquivo = nome;
    requisicao.md5 = pExecucao.MD5;
    passo(5);
    TZarvCloudAPI api = ConfiguraAPI(*empresa);
    const std::unique_ptr<TBaseResponse> resposta = api.ValidaArquivoBackup(requisicao);
    passo(6);
    passo(7);
    return Aceita(resposta.get(), api, QStringLiteral("Sem resposta do servidor ao tentar validar o arquivo de backup."),
                  QStringLiteral("Validação de arquivo não realizada. Motivo desconhecido."));
}

// Enters the finished upload in the cloud's list of backups, from which the listing, retention and
// space rules work. It takes the MD5 and size from the execution as they stand and checks neither.
bool TZarvCloudBO::RegistraBackup(TExecucaoBackup& pExecucao)
{
    Log().Debug(this, QStringLiteral("Iniciando registro de backup"));
    vUltimoErro.clear();
    const TPlanoBackup* plano = pExecucao.Backup();
    const std::optional<TEmpresa> empresa = EmpresaDoPlano(plano);
    if (!empresa)
        return false;
    TRegistroBackupRequest requisicao;
    requisicao.cnpj = empresa->CNPJ;
    // Without a callback for the next run an empty date is sent.
    requisicao.dataProximoBackup = TextoData(vProximaExecucao ? vProximaExecucao(plano->ID) : QDateTime());
    TBackup& backup = *requisicao.backup;
    backup.setData(TRelogio::Agora());
    backup.descricao = plano->Descricao;
    backup.uniqueID = plano->UniqueID;
    backup.senhaCripto = plano->SenhaCriptografia;
    backup.nomeArquivo = pExecucao.NomeArquivo;
    // Must be in KB, because CabeAposExclusoes divides the listed size by 1024 to get MB.
    backup.tamanhoArquivo = pExecucao.Tamanho_Arquivo;
    backup.status = TextoArmazenado(stConcluido);
    backup.md5 = pExecucao.MD5;
    // The execution's start goes as the scheduled date, while the backup's own date above is the
    // moment of registration.
    backup.setDataAgendado(pExecucao.Inicio);
    backup.tipoBackup = TextoArmazenado(pExecucao.Backup_Manual ? ebManual : ebAgendado);
    TZarvCloudAPI api = ConfiguraAPI(*empresa);
    std::unique_ptr<TBaseResponseBackup> resposta;
    // Repeats only while there is no answer; a refusal is an answer and is not sent again. The
    // wait follows a successful request too, and when it answers false the loop ends but the
    // answer already received is still judged.
    for (int tentativa = 1; tentativa <= cTentativasRegistro && !resposta; ++tentativa) {
        Log().Debug(this, QStringLiteral("Registrando backup"));
        resposta = api.RegistrarBackup(requisicao);
        if (!TAjustesNuvem::Espera(vAjustes.EsperaAposRequisicaoMs))
            break;
    }
    if (!Aceita(resposta.get(), api, QStringLiteral("Sem resposta do servidor ao tentar registrar o backup."),
                QStringLiteral("Registro de backup não realizado. Motivo desconhecido.")))
        return false;
    // The ID arrives as a floating-point number and is cut to a whole one. An accepted answer
    // without an object gives 0 and still counts as registered.
    pExecucao.ID_Backup_Cloud = resposta->retornoObjeto ? static_cast<qint64>(std::trunc(resposta->retornoObjeto->id)) : 0;
    return true;
}

// Common end of both RegistraLog versions: stamps the time and program version on its own copy of
// the log line and sends it. It does not clear vUltimoErro, which they have done before.
bool TZarvCloudBO::EnviaLog(const TEmpresa& pEmpresa, ZarvCloudAPI::TLog pLog)
{
    TRegistroLogRequest requisicao;
    requisicao.cnpj = pEmpresa.CNPJ;
    pLog.setData(TRelogio::Agora());
    pLog.versao = VersaoSistema();
    requisicao.log = std::move(pLog);
    TZarvCloudAPI api = ConfiguraAPI(pEmpresa);
    const std::unique_ptr<TBaseResponseBackup> resposta = api.RegistrarLog(requisicao);
    return Aceita(resposta.get(), api, QStringLiteral("Sem resposta do servidor ao tentar registrar o backup."),
                  QStringLiteral("Registro de log não realizado. Motivo desconhecido."));
}

bool TZarvCloudBO::RegistraLog(const TExecucaoBackup& pExecucao)
{
    vUltimoErro.clear();
    const TPlanoBackup* plano = pExecucao.Backup();
    const std::optional<TEmpresa> empresa = EmpresaDoPlano(plano);
    if (!empresa)
        return false;
    ZarvCloudAPI::TLog log;
    log.uniqueID = plano->UniqueID;
    log.setObservacao(pExecucao.Observacao);
    // A failed transfer outranks the execution's status, so a backup that was made well but did
    // not reach its destination is logged as an error.
    log.tipo = pExecucao.Status_Transf == stErro ? TextoArmazenado(seErro) : TextoArmazenado(pExecucao.Status);
    return EnviaLog(*empresa, log);
}

// For log lines with no execution at hand: no plan is looked up, so the first registered company
// signs them.
bool TZarvCloudBO::RegistraLog(const QString& pUniqueID, const QString& pObservacao, TStatusExecucao pStatus)
{
    vUltimoErro.clear();
    const std::optional<TEmpresa> empresa = vEmpresaBO.retornaFirst();
    if (!empresa)
        return false;
    ZarvCloudAPI::TLog log;
    log.uniqueID = pUniqueID;
    log.setObservacao(pObservacao);
    log.tipo = TextoArmazenado(pStatus);
    return EnviaLog(*empresa, log);
}

// Holds back the log of failed e-mails: starting from 0, three calls only raise the counter, and
// the fourth sends one error line and sets it back to 0. Every path returns false, so the result
// does not tell whether a line was sent.
bool TZarvCloudBO::RegistraLogEmail(const QString& pUniqueID, const QString& pObservacao)
{
    if (vConfiguracaoDAO.RetornaEmailsNaoEnviados() < 3) {
        vConfiguracaoDAO.IncrementaEmailsNaoEnviados();
        return false;
    }
    RegistraLog(pUniqueID, pObservacao + QStringLiteral(" Envio paralizado."), seErro);
    vConfiguracaoDAO.ZeraEmailsNaoEnviados();
    return false;
}

// Null means that the list could not be had, while an empty list means that there are no backups;
// callers must keep the two apart. vUltimoErro is not cleared first, so read it only after a null.
std::unique_ptr<TListaBackup> TZarvCloudBO::RetornaListaBackup(int pEmpresaID, const QString& pUniqueID)
{
    const std::optional<TEmpresa> empresa = CarregaEmpresa(pEmpresaID);
    if (!empresa)
        return nullptr;
    TListaBackupsRequest requisicao;
    requisicao.cnpj = empresa->CNPJ;
    requisicao.uniqueid = pUniqueID;
    TZarvCloudAPI api = ConfiguraAPI(*empresa);
    std::unique_ptr<TListaBackup> lista = api.RetornaListaBackups(requisicao);
    if (!lista)
        vUltimoErro = SemResposta(api, QStringLiteral("Sem resposta do servidor ao tentar obter lista de backups."));
    return lista;
}

// Raises with a readable reason when the query fails and returns null when there is no plan, an ID
// of 0 included. ConsultaPlanoCliente depends on that difference to choose between retrying and
// waiting.
std::unique_ptr<TPlano> TZarvCloudBO::RetornaPlanoPorCnpj(const TEmpresa& pEmpresa)
{
    std::unique_ptr<TPlano> plano;
    try {
        plano = ConfiguraAPI(pEmpresa).BuscaPlanoPorCnpj(pEmpresa.CNPJ);
    } catch (const std::exception& pErro) {
        throw Exception(QStringLiteral("Não foi possível consultar o plano.\rMotivo: ") + MensagemExcecao(pErro));
    }
    if (plano && plano->id == 0)
        plano.reset();
    return plano;
}

// Registers the company on the server when its CNPJ is not found there. It returns false on every
// path, a successful registration included; a refusal that carries messages is told by raising.
bool TZarvCloudBO::VerificaCadastraEmpresa(int pEmpresaID)
{
    const std::optional<TEmpresa> empresa = CarregaEmpresa(pEmpresaID);
    if (!empresa)
        return false;
    TZarvCloudAPI api = ConfiguraAPI(*empresa);
    if (api.BuscaEmpresaPorCNPJ(empresa->CNPJ))
        return false;
    ZarvCloudAPI::TEmpresa nuvem;
    nuvem.ativo = true;
    nuvem.cnpj = empresa->CNPJ;
    nuvem.codigoClienteSac = empresa->CodigoZarv;
    nuvem.nomeFantasia = empresa->Nome;
    // Fields from here on get fixed texts, except the directory, which is built from the CNPJ; the
    // identifying data above come from the local record.
    nuvem.razaoSocial = nuvem.codigoIbge = nuvem.csc = nuvem.idToken = QStringLiteral("*");
    nuvem.diretorio = QStringLiteral("/dados-servidor/") + empresa->CNPJ;
    nuvem.bairro = QStringLiteral("CENTRO");
    nuvem.cep = QStringLiteral("00000-000");
    nuvem.cidade = QStringLiteral("NAO INFORMADA");
    nuvem.complemento = QStringLiteral("*");
    nuvem.endereco = QStringLiteral("NAO INFORMADO");
    nuvem.estado = QStringLiteral("SP");
    nuvem.numero = QStringLiteral("S/N");
    nuvem.telefone = QStringLiteral("0000000000");
    const std::unique_ptr<TBaseResponse> resposta = api.CadastrarEmpresa(nuvem);
    // Raises only when the server gave a reason; no answer, or a refusal without messages, passes
    // quietly.
    if (resposta && !Sucesso(*resposta)) {
        const QString mensagens = MensagensServidor(*resposta);
        if (!mensagens.isEmpty())
            throw Exception(QStringLiteral("Ao cadastrar a filial logada na API houve ocorreu a seguinte falha: \r") +
                            mensagens);
    }
    return false;
}

// Returns the client's own result and leaves vUltimoErro alone, so a false here has no reason to
// read there. A plan without a unique ID is not sent, as the server would have nothing to match it
// by.
bool TZarvCloudBO::AtualizaBackupCadastrado(const QString& pUniqueID, bool pAtivo, const TEmpresa& pEmpresa,
                                            const QDateTime& pProximo, const QDateTime& pUltimo)
{
    if (pUniqueID.isEmpty())
        return false;
    TBackupCadastrado backup(pAtivo, pUniqueID, pEmpresa.CNPJ, pProximo, pUltimo);
    backup.empresa->razaoSocial = pEmpresa.RazaoSocial;
    return ConfiguraAPI(pEmpresa).AtualizaBackupCadastrado(backup);
}

// Announces a restore before it is confirmed. It needs the ID_Backup_Cloud of the backup being
// restored, and the user goes empty when nobody is logged in.
bool TZarvCloudBO::RegistraRestore(TExecucaoRestore& pRestore)
{
    vUltimoErro.clear();
    const TPlanoBackup* plano = pRestore.Backup();
    const std::optional<TEmpresa> empresa = EmpresaDoPlano(plano);
    if (!empresa)
        return false;
    TRegistroRestoreRequest requisicao;
    requisicao.cnpj = empresa->CNPJ;
    requisicao.backupId = pRestore.ID_Backup_Cloud;
    requisicao.status = QStringLiteral("SOLICITADO");
    requisicao.maquina = TFuncoesBD::NomeMaquina();
    requisicao.dataInicio = TextoData(pRestore.Inicio);
    const std::optional<TUsuario> usuario = TSessaoBkp::get().Usuario();
    requisicao.usuario = usuario ? usuario->Nome : QString();
    TZarvCloudAPI api = ConfiguraAPI(*empresa);
    const std::unique_ptr<TBaseResponseRestore> resposta = api.RegistrarRestore(requisicao);
    if (!Aceita(resposta.get(), api, QStringLiteral("Sem resposta do servidor ao tentar registrar a restauração."),
                QStringLiteral("Registro de restauração não realizado. Motivo desconhecido.")))
        return false;
    // ConfirmaRestore sends this ID back to name the restore; it is 0 when the answer brought no
    // object.
    pRestore.ID_Restore_Cloud = resposta->retornoObjeto ? static_cast<qint64>(std::trunc(resposta->retornoObjeto->id)) : 0;
    return true;
}

// Closes the restore opened by RegistraRestore, so ID_Restore_Cloud and Conclusao must both be
// filled in before the call.
bool TZarvCloudBO::ConfirmaRestore(TExecucaoRestore& pRestore)
{
    vUltimoErro.clear();
    const TPlanoBackup* plano = pRestore.Backup();
    const std::optional<TEmpresa> empresa = EmpresaDoPlano(plano);
    if (!empresa)
        return false;
    TConfirmaRestoreRequest requisicao;
    requisicao.cnpj = empresa->CNPJ;
    requisicao.restauracaoID = pRestore.ID_Restore_Cloud;
    requisicao.dataFim = TextoData(pRestore.Conclusao);
    TZarvCloudAPI api = ConfiguraAPI(*empresa);
    const std::unique_ptr<TBaseResponseRestore> resposta = api.ConfirmaRestore(requisicao);
    if (!Aceita(resposta.get(), api, QStringLiteral("Sem resposta do servidor ao tentar confirmar a restauração."),
                QStringLiteral("Confirmação de restauração não realizada. Motivo desconhecido.")))
        return false;
    // Without an object in the answer the ID from the registration is kept, not set to 0 as
    // RegistraRestore does.
    if (resposta->retornoObjeto)
        pRestore.ID_Restore_Cloud = static_cast<qint64>(std::trunc(resposta->retornoObjeto->id));
    return true;
}
