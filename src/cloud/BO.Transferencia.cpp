/*
 * Sends backup packages to the cloud, whole or in parts, copies them to local or network folders,
 * downloads them for a restore and deletes uploads the cloud never registered. The cloud transfers
 * return an empty string whatever happens: success or failure is read from vUltimoErro, which each
 * public transfer clears on entry and its retry loops also use to decide whether to go on. Uploads
 * check the room first, then send, and delete what a failed request may have left. A stop request
 * travels as TInterrompida up to the transfer, which turns it into its own message.
 */
#include "cloud/BO.Transferencia.h"

#include "cloud/Util.ExtractResource.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "store/Util.ArquivosExecucao.h"
#include "store/Util.SessaoBkp.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

namespace {
// Requests may take long on slow links: the server answers an upload only once it is stored.
constexpr int cTempoLimiteMs = 10800000;
constexpr int cTentativasEnvio = 4;
constexpr int cTentativasTeste = 5;
constexpr int cTentativasExclusao = 5;
// Compared with a counter that starts at 1 and is shared by all the parts, so an upload in parts
// gives up at its fourth failure in total, not at the fourth of one part.
constexpr int cLimiteTentativasPartes = 5;
// The floor for a part's size, 1 MiB, so that a small file is not cut into ten tiny requests.
constexpr qint64 cParteMinima = 1048576;
// a tenth of the file, its size truncated, leaves at most one part more
constexpr int cMaximoPartes = 11;
const QString cInterrompida = QStringLiteral("Operação interrompida.");

// A stop request: the operation ends at once with "Operação interrompida.".
struct TInterrompida {};

// Turns the interrupted wait, which TAjustesNuvem::Espera reports by returning false, into
// TInterrompida. That type does not derive from std::exception, so the handlers here that swallow
// or log ordinary errors let it through, and every method that can reach this wait needs a caller
// with a handler of its own for it.
void Espera(int pMs)
{
    if (!TAjustesNuvem::Espera(pMs))
        throw TInterrompida{};
}

// A request that failed because of a stop request ends the operation too.
void ExigeContinuacao()
{
    if (TInterrupcao::Solicitada())
        throw TInterrompida{};
}

// Used inside the constructor's initializer list, so that a null connection raises a readable
// error before it is dereferenced.
TSQLConnection* Exige(TSQLConnection* pConexao)
{
    if (!pConexao)
        throw Exception(QStringLiteral("Não foi possível criar o TransferenciaBO.\rMotivo: É necessário fornecer uma "
                                       "conexão com o banco de dados"));
    return pConexao;
}

// Names that come from the cloud or the records end up in local paths: bare names only.
QString NomeSimples(const QString& pNome)
{
    // Guards the joins of folder and name further down: a name with a folder in it would lead the
    // path out of the temporary folder.
    if (!TFilesUtil::NomeSimples(pNome))
        throw Exception(QStringLiteral("Nome de arquivo inválido: \"%1\". Esperado um nome de arquivo sem pastas.").arg(pNome));
    return pNome;
}

// What an HTTP failure status means, told to the operator.
QString FraseStatus(long pStatus)
{
    switch (pStatus) {
    case 400: return QStringLiteral("Requisição inválida");
    case 401: return QStringLiteral("Acesso não autorizado");
    case 403: return QStringLiteral("Acesso negado");
    case 404: return QStringLiteral("Endereço não encontrado");
    case 408: return QStringLiteral("Tempo de requisição esgotado");
    case 413: return QStringLiteral("Arquivo maior que o servidor aceita");
    case 500: return QStringLiteral("Erro interno do servidor");
    case 502: return QStringLiteral("Resposta inválida do servidor intermediário");
    case 503: return QStringLiteral("Serviço indisponível");
    case 504: return QStringLiteral("Tempo de resposta do servidor intermediário esgotado");
    // A status outside the table still tells its number: 418 gives "Código HTTP 418".
    default: return QStringLiteral("Código HTTP %1").arg(pStatus);
    }
}

// A reply counts as accepted only when the exchange was carried through, left no error and has a
// status from 200 to 299. The three are tested together because a reply can have been transported
// and still carry an error.
bool EnvioAceito(const TRespostaHttp& pResposta)
{
    return pResposta.Transportou && pResposta.Erro.isEmpty() && pResposta.Status >= 200 && pResposta.Status < 300;
}

// Why an upload request failed: the status with the server's answer, or the exchange's error.
QString ErroEnvio(const TRespostaHttp& pResposta)
{
    // Meant for a reply that EnvioAceito refused. When the exchange itself went well the fault is
    // in the status, so the server's body is quoted, cut to its first 1000 bytes to keep the
    // message and the activity record short; otherwise only the exchange's error says anything.
    if (pResposta.Transportou && pResposta.Erro.isEmpty())
        return QStringLiteral("Falha ao realizar upload: %1 - %2. %3")
            .arg(pResposta.Status)
            .arg(FraseStatus(pResposta.Status), QString::fromUtf8(pResposta.Corpo.left(1000)));
    return QStringLiteral("Falha ao realizar upload: ") + pResposta.Erro;
}

// The parts of a divided file, as the split names them.
QString NomeParte(const QString& pArquivo, int pParte)
{
    // Only the last extension is replaced, and the number is padded to three digits: part 3 of
    // "/tmp/a.b.zarv" is "/tmp/a.b.003". A bare name gets "./" in front, which callers that need
    // the name alone take off with fileName(). Splitting, sending, resuming and cleaning up rely
    // on this one naming.
    const QFileInfo info(pArquivo);
    return info.path() + '/' + info.completeBaseName() + QStringLiteral(".%1").arg(pParte, 3, 10, QChar('0'));
}

// Gives the size of every part but the last, which takes the rest. A file of 25000007 bytes gives
// parts of 2500000, ten full ones and an eleventh of 7 bytes; one of 3145729 bytes has a tenth
// below the minimum, so it goes in parts of 1048576, three full ones and a fourth of 1 byte.
qint64 TamanhoParte(qint64 pTamanho)
{
    return std::max(pTamanho / 10, cParteMinima);
}
} // namespace

// The two helper objects may be shared by the caller or made here. A passed one is only pointed to
// and has to outlive this object; one made here is owned by the unique_ptr beside the raw pointer.
// The rest of the class uses the raw pointers and need not know which case it is.
TTransferenciaBO::TTransferenciaBO(TSQLConnection* pConexao, TZarvCloudBO* pZarvCloudBO, TAtividadeBO* pAtividadeBO)
    : vConexao(*Exige(pConexao)), vEmpresaBO(pConexao)
{
    if (!pZarvCloudBO) {
        vZarvCloudPropria = std::make_unique<TZarvCloudBO>(pConexao);
        pZarvCloudBO = vZarvCloudPropria.get();
    }
    vZarvCloudBO = pZarvCloudBO;
    if (!pAtividadeBO) {
        vAtividadePropria = std::make_unique<TAtividadeBO>(pConexao);
        pAtividadeBO = vAtividadePropria.get();
    }
    vAtividadeBO = pAtividadeBO;
}

// Replaces the whole message when it holds one of the known socket error numbers, and returns it
// unchanged otherwise. The search does not stop at a match, so with two numbers in one text the
// later entry of the list wins.
QString TTransferenciaBO::TrataErroConexao(const QString& pErro)
{
    static const QList<QPair<QString, QString>> cErros = {
        {QStringLiteral("10053"), QStringLiteral("Não foi possível realizar upload: Conexão interrompida pelo cliente, "
                                                 "verifique a estabilidade da conexão.")},
        {QStringLiteral("10054"), QStringLiteral("Não foi possível realizar upload: Conexão interrompida pelo servidor por "
                                                 "inatividade do cliente, verifique a estabilidade da conexão.")},
        {QStringLiteral("10060"), QStringLiteral("Não foi possível realizar upload: Tempo limite de conexão excedido, "
                                                 "verifique a estabilidade da conexão.")},
        {QStringLiteral("11004"), QStringLiteral("Não foi possível conectar ao sevidor.Reconfigure o módulo Backup para "
                                                 "revalidação da disponibilidade dos links obrigatórios.")},
    };
    // a socket error's number stands alone: the same digits inside a longer number (a backup's
    // date and time in its file name) are not one
    QString texto = pErro;
    // The number is looked for in the original text and not in the replaced one, so one
    // substitution cannot trigger another.
    for (const auto& [numero, substituto] : cErros)
        if (pErro.contains(QRegularExpression(QStringLiteral("(?<!\\d)") + numero + QStringLiteral("(?!\\d)"))))
            texto = substituto;
    return texto;
}

// Builds the multipart upload shared by the whole-file, part and test uploads. It only describes
// the request; nothing is sent until the caller executes it, and a new one is built for each try.
TRequisicaoHttp TTransferenciaBO::RequisicaoEnvio(const QString& pUrl, const QString& pArquivo,
                                                  const TCallbackProgressoSocket& pProgresso)
{
    TRequisicaoHttp requisicao;
    requisicao.Metodo = TMetodoHttp::Post;
    requisicao.Url = pUrl;
    requisicao.ArquivoEnvio = pArquivo;
    requisicao.CampoArquivo = QStringLiteral("file");
    requisicao.TipoArquivoEnvio = QStringLiteral("application/octet-stream");
    requisicao.Proxy = vZarvCloudBO->ProxyConfigurado();
    requisicao.TempoConexaoMs = cTempoLimiteMs;
    requisicao.TempoLeituraMs = cTempoLimiteMs;
    // The callback is copied into the lambda because the request is returned and outlives this
    // call's parameters. Starting from -1 lets a first report of 0 bytes through, while repeated
    // reports of the same count are dropped.
    if (pProgresso)
        requisicao.ProgressoEnvio = [pProgresso, ultimo = qint64(-1)](qint64 pFeito, qint64) mutable {
            if (pFeito != ultimo)
                pProgresso(ultimo = pFeito);
        };
    return requisicao;
}

// Takes its text from vUltimoErro, so that must be set before the call. It runs inside the
// transfers' own catch blocks: an activity that cannot be recorded is only logged, since an
// exception leaving here would escape from the transfer.
void TTransferenciaBO::RegistraFalha(int pID_Backup)
{
    Log().Erro(this, vUltimoErro);
    try {
        vAtividadeBO->RegistraAtividade(pID_Backup, seTransferencia, taErro, vUltimoErro);
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
    }
}

// Answers whether the upload may start, making room first when that is allowed. A false return
// leaves the reason in vUltimoErro, for the caller to record. The two kinds of upload differ: when
// the query fails, the one in parts raises while the whole-file one returns false, and only the
// one in parts tries more than once to free space.
bool TTransferenciaBO::VerificaEspaco(const TEmpresa& pEmpresa, TExecucaoBackup& pExecucao, bool pParcial)
{
    const QString prefixo = pParcial ? QStringLiteral("[HTTPPARCIAL] ") : QStringLiteral("[HTTP] ");
    const TPlanoBackup& plano = *pExecucao.Backup();
    bool erroAoConsultar = false;
    bool planoVazio = false;
    // Cleared on each check, so that it stands only for a lack of room found by this upload and
    // not by an earlier one.
    vFaltouEspaco = false;
    if (vZarvCloudBO->VerificaEspacoDisponivel(plano.EmpresaID, pExecucao.TamanhoArquivoEmBytes, erroAoConsultar,
                                               planoVazio))
        return true;
    // Tested before anything else: after a failed query the refusal says nothing about the room,
    // and going on would delete older backups to make space that may not be needed.
    if (erroAoConsultar) {
        Log().Debug(this, prefixo + QStringLiteral("5. Erro ao consultar WS."));
        const QString texto = QStringLiteral("Tempo de espera esgotado, não foi possível consultar a API. ")
            + vZarvCloudBO->UltimoErro();
        if (pParcial)
            throw Exception(texto);
        vUltimoErro = texto;
        return false;
    }
    // With an empty plan the client's plan is queried, and a failure there ends the check with the
    // cloud's own reason. When the query succeeds, the flow goes on to the handling of missing
    // space below.
    if (planoVazio && !vZarvCloudBO->ConsultaPlanoCliente(pEmpresa)) {
        vUltimoErro = vZarvCloudBO->UltimoErro();
        return false;
    }

    const QString semEspaco = QStringLiteral("Sem espaço diponível no Zarv Cloud para o backup ") + plano.Descricao
        + QStringLiteral(". Tamanho necessário: ")
        + TFuncoes::get().TamanhoArquivoFromBytesToString(false, pExecucao.TamanhoArquivoEmBytes);
    // Where freeing space is not allowed, nothing is deleted. The flag lets this refusal be told
    // apart from the other failures, which also return false and fill vUltimoErro.
    if (!vLiberaEspaco) {
        Log().Debug(this, semEspaco);
        vFaltouEspaco = true;
        vUltimoErro = semEspaco;
        return false;
    }
    if (!pParcial)
        Log().Debug(this, QStringLiteral("[HTTP] 5. Sem espaço disponível."));
    // room is made by the cloud rules' one way of freeing space; an upload in parts tries three times
    const int tentativas = pParcial ? 3 : 1;
    // Success is the return of LiberaEspacoBackup itself; the room is not queried again. For an
    // upload in parts, a raised error and a plain false both use up one of the three tries, and on
    // the last one the error is raised again with its reason, while false becomes the message of
    // missing space. The whole-file upload has a single try and lets the error through at once.
    for (int tentativa = 1;; ++tentativa) {
        Log().Debug(this, semEspaco);
        try {
            if (vZarvCloudBO->LiberaEspacoBackup(pExecucao))
                return true;
        } catch (const Exception& e) {
            if (!pParcial)
                throw;
            if (tentativa == tentativas)
                throw Exception(QStringLiteral("Não foi possível liberar espaço no Zarv Cloud.\rMotivo: ") + e.Message());
            vUltimoErro.clear();
            continue;
        }
        if (tentativa == tentativas) {
            vUltimoErro = semEspaco;
            return false;
        }
    }
}

// Removes from the server what a failed request may have left, so that the next try does not meet
// an old file under the same name. Called with the upload's error in vUltimoErro, it leaves that
// text there when the deletion works: the error has to survive, because the retry loops read it as
// "this try failed".
void TTransferenciaBO::ExcluiEnvioFalho(int pEmpresaID, const QStringList& pArquivos)
{
    const QString erroEnvio = vUltimoErro;
    const int espera = vZarvCloudBO->Ajustes().EsperaEntreExclusoesMs;
    QString erroExclusao;
    // Each try goes through the list from the start and stops at the first failure. Names already
    // deleted do no harm on the second pass, since a file the server does not find counts as gone.
    // There is no wait after the fifth try, so at most four waits happen.
    for (int tentativa = 1; tentativa <= cTentativasExclusao; ++tentativa) {
        erroExclusao.clear();
        for (const QString& arquivo : pArquivos)
            if (!ExcluiDoServidor(pEmpresaID, arquivo, erroExclusao))
                break;
        if (erroExclusao.isEmpty())
            break;
        if (tentativa < cTentativasExclusao)
            Espera(espera);
    }
    // If the deletion failed on every try, its reason replaces the upload's: the operator is then
    // told that a broken file may still be on the server.
    vUltimoErro = erroExclusao.isEmpty() ? erroEnvio
                                         : QStringLiteral("Não foi possível excluir um arquivo com falha do servidor.\r"
                                                          "Verifique a conexão com a internet.\r")
            + erroExclusao;
}

// True means the name is no longer on the server, whether it was deleted now or was not there. On
// false pErro is filled in one way or another, since callers judge by whether that text is empty.
bool TTransferenciaBO::ExcluiDoServidor(int pEmpresaID, const QString& pNome, QString& pErro)
{
    pErro.clear();
    try {
        if (vZarvCloudBO->ExcluiAquivoServidor(pEmpresaID, pNome, QString(), QStringLiteral("Falha no upload do Backup"), false))
            return true;
        // a file the server does not have left nothing behind
        if (vZarvCloudBO->UltimoErro().contains(QStringLiteral("não encontrado"), Qt::CaseInsensitive))
            return true;
        pErro = vZarvCloudBO->UltimoErro();
    } catch (const std::exception& e) {
        pErro = MensagemExcecao(e);
    }
    // Covers a refusal that came without a reason; an empty text would be read by the callers as
    // success.
    if (pErro.isEmpty())
        pErro = QStringLiteral("Exclusão de %1 não realizada.").arg(pNome);
    return false;
}

// Lists the cloud names this execution may have written: its parts, then the package. An empty
// list means that nothing may be deleted on its account, either because the record's name is not
// the one its own data produces or because another execution shares it. Both cases are logged.
QStringList TTransferenciaBO::NomesDoEnvio(const TExecucaoBackup& pExecucao)
{
    const QString& nome = pExecucao.NomeArquivo;
    // Taken from the recorded name, and then checked against what the execution's own data gives;
    // by itself it proves nothing about who wrote the file.
    const QString identificador = TArquivosExecucao::Identificador(nome);
    // the packed file's name as the run gives it, from its company, plan and start: a name read
    // from the record is never taken for the run's unless it is that one
    const bool daRotina = pExecucao.Backup() && pExecucao.Inicio.isValid() && TFilesUtil::NomeSimples(nome)
        && TArquivosExecucao::PacoteDaRotina(nome, identificador)
        && TArquivosExecucao::Identificadores(vConexao, pExecucao) == QStringList{identificador};
    if (!daRotina) {
        Log().Alerta(this, QStringLiteral("A execução %1 não nomeia um arquivo da sua rotina (\"%2\"): nada é excluído da Zarv "
                                          "Cloud por ela.")
                               .arg(pExecucao.ID)
                               .arg(nome));
        return {};
    }
    // Counts other executions whose file names begin with the same identifier, as deleting by name
    // would take their files too. STARTING WITH takes the underscore literally, where LIKE would
    // let it stand for any character.
    const int outras = TExecucaoBackupDAO(&vConexao)
                           .RetornaValor(QStringLiteral("COUNT(*) AS QTD"),
                                         {QStringLiteral(" ID <> ? AND (NOMEARQUIVO STARTING WITH ? OR NOMEARQUIVO STARTING WITH ?)"),
                                          {pExecucao.ID, identificador + QLatin1Char('.'), identificador + QStringLiteral("_N")}})
                           .AsInteger();
    if (outras > 0) {
        Log().Alerta(this, QStringLiteral("Outra execução leva os nomes de arquivo da execução %1 (%2): nada é excluído da Zarv "
                                          "Cloud por ela.")
                               .arg(pExecucao.ID)
                               .arg(identificador));
        return {};
    }
    // The total comes from the record, so it is capped at the most parts a division can give: a
    // total of 3 lists parts 1 to 3, one of 500 lists 11, and 0 lists just the package. The
    // package goes last, which the deletion loop depends on to deal with the parts before it asks
    // about the registration.
    QStringList nomes;
    for (int parte = 1; parte <= std::min(pExecucao.Upload_Parcial_Total, cMaximoPartes); ++parte)
        nomes << QFileInfo(NomeParte(nome, parte)).fileName();
    return nomes << nome;
}

// Has three answers: registered, not registered, and unknown. Unknown must not become false,
// because false lets the file be deleted; it comes back as nullopt, with the reason in
// vUltimoErro.
std::optional<bool> TTransferenciaBO::Registrado(const TExecucaoBackup& pExecucao)
{
    // A cloud id in the record already proves the registration and spares the query.
    if (pExecucao.ID_Backup_Cloud > 0)
        return true;
    // the company's whole list: a name registered under any plan is registered
    std::unique_ptr<ZarvCloudAPI::TListaBackup> lista;
    try {
        lista = vZarvCloudBO->RetornaListaBackup(pExecucao.Backup()->EmpresaID, QString());
    } catch (const std::exception& e) {
        vUltimoErro = MensagemExcecao(e);
        return std::nullopt;
    }
    // A missing list is not an empty one. An empty list means that nothing is registered; a
    // missing one means that the question was not answered, so a text is made up when the cloud
    // gave none.
    if (!lista) {
        vUltimoErro = vZarvCloudBO->UltimoErro().isEmpty()
            ? QStringLiteral("A Zarv Cloud não informou se o backup %1 está registrado.").arg(pExecucao.NomeArquivo)
            : vZarvCloudBO->UltimoErro();
        return std::nullopt;
    }
    // The name must be equal to the last character, letter case included.
    return std::any_of(lista->backups.begin(), lista->backups.end(),
                       [&](const ZarvCloudAPI::TBackup& pBackup) { return pBackup.nomeArquivo == pExecucao.NomeArquivo; });
}

// Deletes what a marked execution left in the cloud and then clears its mark. True means there is
// nothing more to do, also when the execution does not exist, is not marked or is running. On
// false the mark stays, which is what makes a later call try again.
bool TTransferenciaBO::ExcluiEnvioNaoRegistrado(int pID_Execucao)
{
    vUltimoErro.clear();
    try {
        TExecucaoBackupDAO execucoes(&vConexao);
        // The same condition serves the read and the later update, so the mark is cleared only if
        // the execution is still marked and still not running by then.
        const TCondicao livre{QStringLiteral(" ID = ? AND LIMPEZA_NUVEM = 1 AND EM_EXECUCAO IS NULL"), {pID_Execucao}};
        const auto execucao = execucoes.Retorna(livre);
        if (!execucao)
            return true;
        // An empty list skips the loop and still clears the mark: an execution whose names are not
        // its own would get the same answer each time. It is also the answer for an execution
        // without a plan, so Backup() can be dereferenced inside the loop.
        const QStringList nomes = NomesDoEnvio(*execucao);
        for (const QString& nome : nomes) {
            // a file a backup is registered under is seen by retention: it stays
            if (nome == execucao->NomeArquivo) {
                // Only the package is asked about; parts are deleted without this question. An
                // unknown answer stops the loop with vUltimoErro filled, and so keeps the mark. A
                // registered package is skipped and, being the last name, leaves the error empty,
                // so the mark is cleared with the file still in the cloud.
                const std::optional<bool> registrado = Registrado(*execucao);
                if (!registrado)
                    break;
                if (*registrado)
                    continue;
            }
            if (!ExcluiDoServidor(execucao->Backup()->EmpresaID, nome, vUltimoErro))
                break;
        }
        // The error text is the loop's only result: each break above is expected to leave it
        // filled.
        if (vUltimoErro.isEmpty()) {
            execucoes.Atualiza(QStringLiteral("LIMPEZA_NUVEM = 0"), livre);
            if (!nomes.isEmpty())
                Log().Info(this, QStringLiteral("Nada do envio da execução %1 ficou na Zarv Cloud sem registro: ").arg(pID_Execucao)
                                     + nomes.join(QStringLiteral(", ")));
            return true;
        }
    } catch (const std::exception& e) {
        vUltimoErro = MensagemExcecao(e);
    }
    Log().Alerta(this, QStringLiteral("Arquivos enviados pela execução %1 que a Zarv Cloud não registrou podem continuar lá; a "
                                      "exclusão será tentada de novo na próxima execução do plano. Motivo: ")
                           .arg(pID_Execucao)
                       + vUltimoErro);
    return false;
}

// Goes through the plan's marked executions from the oldest id on, leaving out pExceto. It stops
// at the first failure, as the next ones would probably meet the same unreachable cloud; those not
// reached keep their marks. Nothing is raised, so a failed cleanup does not stop the caller.
void TTransferenciaBO::ExcluiEnviosNaoRegistrados(int pID_Backup, int pExceto)
{
    try {
        const auto marcadas = TExecucaoBackupDAO(&vConexao).RetornaLista(
            {QStringLiteral(" ID_BACKUP = ? AND ID <> ? AND LIMPEZA_NUVEM = 1 AND EM_EXECUCAO IS NULL ORDER BY ID"),
             {pID_Backup, pExceto}});
        for (const TExecucaoBackup& execucao : marcadas.value_or(TExecucaoBackupDAO::TLista{}))
            if (!ExcluiEnvioNaoRegistrado(execucao.ID))
                break;
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
    }
    // its failures are the log's: the run's own operations start clear
    vUltimoErro.clear();
}

void TTransferenciaBO::AlertaTempoUpload(int pEmpresaID, const QDateTime& pInicio, const QDateTime& pFim)
{
    // Whole minutes are compared, with the seconds cut off: for a limit of 30, an upload of 30 min
    // 59 s gives 30 and no notice, and one of 31 min gives it.
    const TConfiguracoesRecord configuracoes = TSessaoBkp::get().getConfiguracoes(vConexao);
    if (configuracoes.AlertaTempoUpZarv && configuracoes.TempoUpZarv < pInicio.secsTo(pFim) / 60)
        vZarvCloudBO->Notifica(pEmpresaID, QStringLiteral("O tempo de upload para o ZarvCloud está superior a %1 minutos. "
                                                          "Isto pode indicar um tamanho maior de arquivo, ou diminuição "
                                                          "na velocidade da internet.")
                                               .arg(configuracoes.TempoUpZarv));
}

// Sends the package in one request, with up to four tries. The steps go from the cheap to the
// costly: company, room, local file, and only then the network. Failures end in vUltimoErro and in
// an activity record, not in an exception.
QString TTransferenciaBO::TransfereArquivoHTTP(int pID_Backup, TExecucaoBackup& pExecucao,
                                               const TCallbackProgressoSocket& pProgresso)
{
    vUltimoErro.clear();
    try {
        Log().Debug(this, QStringLiteral("[HTTP] 1. Iniciando Transferência."));
        Log().Debug(this, QStringLiteral("[HTTP] 2. Buscando Empresa."));
        // An execution without a plan and a plan without a company end in the same error, before
        // anything is recorded as started.
        const TPlanoBackup* plano = pExecucao.Backup();
        const auto empresa = plano ? vEmpresaBO.RetornaEmpresa(plano->EmpresaID) : std::nullopt;
        if (!empresa)
            throw Exception(QStringLiteral("Não foi possível carregar os dados da empresa associada ao backup."));
        const QString url = vZarvCloudBO->getURL() + QStringLiteral("/api/upload/") + TZarvCloudAPI::Segmento(empresa->CNPJ);
        Log().Debug(this, QStringLiteral("[HTTP] 3. Registrando Inicio de transfêrencia no servidor."));
        vAtividadeBO->RegistraAtividade(pID_Backup, seTransferencia, taInicio,
                                        QStringLiteral("Iniciado transferência para Zarv Cloud"));

        Log().Debug(this, QStringLiteral("[HTTP] 4. Verificando Espaço Disponível."));
        if (!VerificaEspaco(*empresa, pExecucao, false)) {
            RegistraFalha(pID_Backup);
            return {};
        }

        Log().Debug(this, QStringLiteral("[HTTP] 6. Retornando Diretorio Temporário."));
        const QString pasta = TSessaoBkp::get().DiretorioTMP(vConexao);
        // The name comes from the execution's record, so it has to pass as a bare name before it
        // is joined to the folder.
        const QString arquivo = pasta + NomeSimples(pExecucao.NomeArquivo);
        Log().Debug(this, QStringLiteral("[HTTP] 7. Verificando existência do arquivo de Backup."));
        if (!QFileInfo(arquivo).isFile()) {
            Log().Debug(this, QStringLiteral("[HTTP] 8. Arquivo de Backup não encontrado."));
            vUltimoErro = QStringLiteral("Arquivo de backup ") + pExecucao.NomeArquivo
                + QStringLiteral(" não localizado na pasta temporária: ") + pasta;
            RegistraFalha(pID_Backup);
            return {};
        }

        Log().Debug(this, QStringLiteral("[HTTP] 9. Iniciando tentativas de transferência."));
        const int esperaRequisicao = vZarvCloudBO->Ajustes().EsperaAposRequisicaoMs;
        QDateTime inicio;
        for (int tentativa = 1; tentativa <= cTentativasEnvio; ++tentativa) {
            Log().Debug(this, QStringLiteral("[HTTP] 10. Tentativa: %1.").arg(tentativa));
            // Cleared at each try: the test after the loop would otherwise take the error of an
            // earlier try for the result of a later one that worked.
            vUltimoErro.clear();
            Log().Debug(this, QStringLiteral("[HTTP] 11. Preparando requisição HTTP"));
            const TRequisicaoHttp requisicao = RequisicaoEnvio(url, arquivo, pProgresso);
            Log().Debug(this, QStringLiteral("[HTTP] 12. Verifica Proxy"));
            if (!requisicao.Proxy.Endereco.isEmpty()) {
                Log().Debug(this, QStringLiteral("[HTTP] 13. Utiliza Proxy"));
                if (!requisicao.Proxy.Usuario.isEmpty())
                    Log().Debug(this, QStringLiteral("[HTTP] 14. Autenticação do Proxy"));
            }
            Log().Debug(this, QStringLiteral("[HTTP] 15. Authorization:Bearer "));
            Log().Debug(this, QStringLiteral("[HTTP] 16. Postando arquivo."));
            // Taken again at each try, so the upload time that is checked afterwards covers the
            // accepted request alone and not the failed ones before it.
            inicio = TRelogio::Agora();
            const TRespostaHttp resposta = THttpCliente::Executa(requisicao);
            if (EnvioAceito(resposta)) {
                // the cloud has the whole file: a stop request no longer fails the upload
                TAjustesNuvem::Espera(esperaRequisicao);
                break;
            }
            // Comes before the error handling, so that a request cut by a stop request is reported
            // as an interruption and not as a network failure, and no new try follows.
            ExigeContinuacao();
            Espera(esperaRequisicao);
            // The raw error is logged before TrataErroConexao may replace it: the log keeps the
            // technical text and the operator gets the readable one.
            vUltimoErro = ErroEnvio(resposta);
            Log().Erro(this, vUltimoErro);
            vUltimoErro = TrataErroConexao(vUltimoErro);
            Log().Erro(this, vUltimoErro);
            Log().Debug(this, QStringLiteral("[HTTP] 17. Excluindo arquivo com upload falho!"));
            // Runs after the last try too, so that the final failure also tries to leave nothing
            // on the server. It keeps vUltimoErro filled, which the test below the loop reads.
            ExcluiEnvioFalho(plano->EmpresaID, {pExecucao.NomeArquivo});
        }
        if (!vUltimoErro.isEmpty()) {
            RegistraFalha(pID_Backup);
            return {};
        }

        const QDateTime fim = TRelogio::Agora();
        Log().Debug(this, QStringLiteral("[HTTP] 19. Alimentando estatísticas de upload."));
        AlertaTempoUpload(plano->EmpresaID, inicio, fim);
        Log().Debug(this, QStringLiteral("[HTTP] 20. Transferência concluída."));
        vAtividadeBO->RegistraAtividade(pID_Backup, seTransferencia, taConclusao,
                                        QStringLiteral("Transferência para Zarv Cloud concluída."));
    } catch (const TInterrompida&) {
        vUltimoErro = cInterrompida;
        RegistraFalha(pID_Backup);
    } catch (const std::exception& e) {
        vUltimoErro = QStringLiteral("Falha na transferencia de arquivo: ") + MensagemExcecao(e);
        RegistraFalha(pID_Backup);
    }
    return {};
}

bool TTransferenciaBO::ConfirmaParte(TExecucaoBackup& pExecucao, const QString& pNomeParte)
{
    try {
        return vZarvCloudBO->ConfirmaBackup(pExecucao, pNomeParte);
    } catch (const Exception& e) {
        // a check that could not be made counts as a part not confirmed: it is sent again
        Log().Erro(this, e.Message());
        return false;
    }
}

// Tells where an interrupted upload goes on. The parts before the recorded one are confirmed again
// with the server, and the first that fails is the answer: stopped at part 6 with part 3 missing,
// it gives 3, and parts 4 and 5 are sent again as well. The recorded part itself was still under
// way, so it is sent in either case.
int TTransferenciaBO::ParteRetomada(TExecucaoBackup& pExecucao, const QString& pArquivo)
{
    const int emCurso = pExecucao.Upload_Parcial_Part;
    for (int parte = 1; parte < emCurso; ++parte) {
        if (!ConfirmaParte(pExecucao, QFileInfo(NomeParte(pArquivo, parte)).fileName()))
            return parte;
    }
    return emCurso;
}

// Waits for the server to join the parts. True means confirmed, or still joining when the time ran
// out; false means that the server gave another reason, after which the caller starts again from
// part 1.
bool TTransferenciaBO::AguardaUnificacao(TExecucaoBackup& pExecucao)
{
    const TAjustesNuvem& ajustes = vZarvCloudBO->Ajustes();
    const QString formato = QStringLiteral("dd/MM/yyyy HH:mm:ss");
    const QDateTime solicitada = TRelogio::Agora();
    // The limit is compared with the time of the next check, not with the present. With a wait of
    // 60 s and a limit of 150 s, and answers that take no time, checks happen at 60 and 120; the
    // next would be at 180, so the wait ends at 120.
    const QDateTime limite = solicitada.addMSecs(ajustes.LimiteJuncaoMs);
    QDateTime proxima = solicitada.addMSecs(ajustes.EsperaVerificaJuncaoMs);
    Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 24. Unificação solicitada iniciada em: ") + solicitada.toString(formato)
                    + QStringLiteral(". Proxima verificação em: ") + proxima.toString(formato));
    for (;;) {
        // If the next check's time has already passed, the difference is negative and is raised to
        // 0, so the check is made at once.
        Espera(static_cast<int>(std::max<qint64>(0, TRelogio::Agora().msecsTo(proxima))));
        // The empty part name asks about the whole package; ConfirmaParte asks with the name of a
        // part.
        if (vZarvCloudBO->ConfirmaBackup(pExecucao, QString()))
            return true;
        // "MERGE." in the cloud's error marks a join still in progress and is the one reason to
        // keep waiting.
        if (!vZarvCloudBO->UltimoErro().contains(QStringLiteral("MERGE.")))
            return false;
        proxima = TRelogio::Agora().addMSecs(ajustes.EsperaVerificaJuncaoMs);
        Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 26. Unificação solicitada em processo: Proxima verificação em: ")
                        + proxima.toString(formato));
        if (proxima > limite)
            return true;
    }
}

// Sends the parts from pInicio on, one at a time. A part counts only when its request is accepted
// and the server then confirms it; after the last one the join is requested and awaited. The outer
// loop moves from part to part, the inner one repeats a part while vUltimoErro is filled. False
// leaves the error for the caller to record.
bool TTransferenciaBO::EnviaPartes(int pEmpresaID, const QString& pUrl, TExecucaoBackup& pExecucao, const QString& pArquivo,
                                   int pPartes, int pInicio, const QString& pMD5,
                                   const TCallbackProgressoHTTPPartial& pProgressoParte, QDateTime& pInicioEnvio)
{
    const TAjustesNuvem& ajustes = vZarvCloudBO->Ajustes();
    const QString nomeSemExtensao = QFileInfo(pArquivo).completeBaseName();
    int falhas = 1; // counts from 1 over the whole upload: the fifth try is never made
    for (int parte = pInicio; parte <= pPartes;) {
        const QString arquivoParte = NomeParte(pArquivo, parte);
        const QString nomeParte = QFileInfo(arquivoParte).fileName();
        // Checked for each part on its turn, as the files could disappear from the temporary
        // folder during a long upload.
        if (!QFileInfo(arquivoParte).isFile()) {
            vUltimoErro = QStringLiteral("Arquivo de backup ") + arquivoParte + QStringLiteral(" não localizado na pasta temporária");
            return false;
        }
        // The position is written into the execution and handed to the callback before the part is
        // sent. These are the fields from which TransfereArquivoHTTPPartial resumes, so after an
        // interruption they name the part under way and not the last one finished.
        pExecucao.Upload_Parcial_Part = parte;
        pExecucao.Upload_Parcial_Total = pPartes;
        pExecucao.Observacao = QStringLiteral("Realizando upload parcial: %1/%2").arg(parte).arg(pPartes);
        Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 17. ") + pExecucao.Observacao);
        if (vRegistroExecucao)
            vRegistroExecucao(pExecucao);
        if (pProgressoParte)
            pProgressoParte(parte, pPartes);

        bool reinicia = false;
        do {
            Espera(ajustes.EsperaAntesParteMs);
            // Tested after the wait and before the request. The error of the last failure is still
            // in vUltimoErro at this point; it is empty only after a restart caused by a failed
            // join, and then the cloud's own error explains the failure.
            if (falhas >= cLimiteTentativasPartes) {
                if (vUltimoErro.isEmpty())
                    vUltimoErro = vZarvCloudBO->UltimoErro();
                return false;
            }
            // Emptied after the limit test has used it: from here on, an error left at the end of
            // the pass means that this part must be sent again.
            vUltimoErro.clear();
            const TRequisicaoHttp requisicao = RequisicaoEnvio(pUrl, arquivoParte, {});
            Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 18. Criou container IDHTTP"));
            if (!requisicao.Proxy.Endereco.isEmpty()) {
                Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 19. Configurando proxy"));
                if (!requisicao.Proxy.Usuario.isEmpty())
                    Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 20. Configurando Autenticação do Proxy"));
            }
            pInicioEnvio = TRelogio::Agora();
            Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 21. Upload parte %1/%2. MD5 Final: %3. %4 tentativa de upload")
                                  .arg(parte)
                                  .arg(pPartes)
                                  .arg(pMD5)
                                  .arg(falhas));
            const TRespostaHttp resposta = THttpCliente::Executa(requisicao);
            // Here a stop request ends the upload even if the part was accepted: the part is not
            // yet confirmed nor joined, and a later upload can go on from it.
            ExigeContinuacao();
            Espera(ajustes.EsperaAposRequisicaoMs);
            Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 22. Upload parte %1/%2 concluindo. Validando no servidor")
                                  .arg(parte)
                                  .arg(pPartes));
            // A refused last part has the package's name deleted together with its own; for the
            // others only the part goes.
            if (!EnvioAceito(resposta)) {
                ++falhas;
                vUltimoErro = ErroEnvio(resposta);
                Log().Erro(this, vUltimoErro);
                vUltimoErro = TrataErroConexao(vUltimoErro);
                Log().Erro(this, vUltimoErro);
                Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 27. Excluindo arquivo com upload falho!"));
                ExcluiEnvioFalho(pEmpresaID, parte == pPartes ? QStringList{nomeParte, pExecucao.NomeArquivo}
                                                                : QStringList{nomeParte});
            } else if (!ConfirmaParte(pExecucao, nomeParte)) {
                // the server holds something else under the part's name: it goes before the part is sent again
                ++falhas;
                vUltimoErro = QStringLiteral("Arquivo temporário ") + nomeParte + QStringLiteral(" não localizado no servidor.");
                Log().Erro(this, vUltimoErro);
                ExcluiEnvioFalho(pEmpresaID, {nomeParte});
            } else if (parte == pPartes) {
                Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 23. Upload Ultima parte. Solicitando unificação"));
                // A refused join request ends the upload without another try. The MD5 of the whole
                // file goes with it, beside the name without extension that the parts share.
                if (!vZarvCloudBO->UnificaBackupServidor(pExecucao, nomeSemExtensao, pMD5)) {
                    vUltimoErro = vZarvCloudBO->UltimoErro();
                    return false;
                }
                if (!AguardaUnificacao(pExecucao)) {
                    Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 25. Falha na verificação da unificação: ")
                                          + vZarvCloudBO->UltimoErro());
                    // A failed join cannot be blamed on one part, so all of them are sent again.
                    // The error is emptied to leave the inner loop, and reinicia carries the
                    // decision out of it. The failure still counts, which keeps the restarts from
                    // going on for ever.
                    ++falhas;
                    vUltimoErro.clear();
                    reinicia = true;
                }
            }
        } while (!vUltimoErro.isEmpty());
        parte = reinicia ? 1 : parte + 1;
    }
    return true;
}

// Prepares an upload in parts and hands it to EnviaPartes: it checks the room, reads the file's
// real size, reuses or writes the parts, takes the MD5 and picks the first part to send. The split
// and the resumption depend on the same part size, so both must come after the size is read.
QString TTransferenciaBO::TransfereArquivoHTTPPartial(int pID_Backup, TExecucaoBackup& pExecucao,
                                                      const TCallbackProgressoHTTPPartial& pProgressoParte,
                                                      const TCallbackProgressoSocket& pProgresso)
{
    (void)pProgresso; // parts report themselves through pProgressoParte
    vUltimoErro.clear();
    try {
        Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 1. Iniciando Transferência."));
        Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 2. Variáveis iniciadas."));
        const TPlanoBackup* plano = pExecucao.Backup();
        const auto empresa = plano ? vEmpresaBO.RetornaEmpresa(plano->EmpresaID) : std::nullopt;
        if (!empresa)
            throw Exception(QStringLiteral("Não foi possível carregar os dados da empresa associada ao backup."));
        Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 3. Empresa obtida."));
        const QString url = vZarvCloudBO->getURL() + QStringLiteral("/api/upload/") + TZarvCloudAPI::Segmento(empresa->CNPJ)
            + QStringLiteral("/partial");
        vAtividadeBO->RegistraAtividade(pID_Backup, seTransferencia, taInicio,
                                        QStringLiteral("Iniciado transferência para Zarv Cloud"));
        Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 4. Inicio de transferência registrado."));

        if (!VerificaEspaco(*empresa, pExecucao, true)) {
            RegistraFalha(pID_Backup);
            return {};
        }
        Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 5. Verificou disponibilidade de espaço."));

        // Stopped at part 1 there is nothing to take up, and a position beyond the total cannot be
        // trusted; both cases start as a new upload.
        const bool interrompido = pExecucao.Upload_Parcial_Part > 1
            && pExecucao.Upload_Parcial_Part <= pExecucao.Upload_Parcial_Total;
        if (pExecucao.Upload_Parcial_Part > 1)
            Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 6. Verificando backups interrompidos."));
        Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 7. Verificou execução interrompida."));

        const QString arquivo = TSessaoBkp::get().DiretorioTMP(vConexao) + NomeSimples(pExecucao.NomeArquivo);
        Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 8. Obteve nome do arquivo de transferencia: ") + arquivo);
        if (!QFileInfo(arquivo).isFile()) {
            vUltimoErro = QStringLiteral("Arquivo de backup ") + arquivo + QStringLiteral(" não localizado na pasta temporária");
            RegistraFalha(pID_Backup);
            return {};
        }
        Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 9. Validou existencia do arquivo de transferencia: ") + arquivo);
        // Replaces the recorded size with that of the file on disk, since the part size, the
        // number of parts and the length expected of each one are worked out from it.
        pExecucao.TamanhoArquivoEmBytes = TFuncoes::get().TamanhoArquivo(arquivo);
        Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 10. TamanhoArquivoEmBytes do backup: ")
                              + QString::number(pExecucao.TamanhoArquivoEmBytes));
        Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 11. TamanhoParcial: ")
                              + QString::number(pExecucao.TamanhoArquivoEmBytes / 10));
        const qint64 tamanhoParte = TamanhoParte(pExecucao.TamanhoArquivoEmBytes);

        // an interrupted upload goes on with the parts already written, when every one of them is
        // still there as this file divides (a new split would write them alike)
        const int esperadas = static_cast<int>((pExecucao.TamanhoArquivoEmBytes + tamanhoParte - 1) / tamanhoParte);
        // Each part must have the exact length the division gives it, the last one being the rest:
        // in the 11 parts of a file of 25000007 bytes, ten must have 2500000 and the eleventh 7.
        // One missing or different part sends the whole file to be divided again.
        bool partesProntas = interrompido && pExecucao.Upload_Parcial_Total == esperadas;
        for (int parte = 1; partesProntas && parte <= esperadas; ++parte)
            partesProntas = QFileInfo(NomeParte(arquivo, parte)).size()
                == std::min(tamanhoParte, pExecucao.TamanhoArquivoEmBytes - (parte - 1) * tamanhoParte);
        int partes = esperadas;
        if (!partesProntas) {
            if (interrompido)
                Log().Alerta(this, QStringLiteral("[HTTPPARCIAL] Partes do upload interrompido ausentes ou diferentes; "
                                                  "o upload recomeça na parte 1."));
            // The number of parts now comes from the split itself. The stop request is looked at
            // before the zero, so that a split cut short is reported as an interruption and not as
            // a failure to divide.
            partes = TFilesUtil::get().SplitFile(arquivo, tamanhoParte);
            ExigeContinuacao();
            Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 12. Realizou split do arquivo."));
            if (partes == 0) {
                vUltimoErro = QStringLiteral("Falha ao realizar upload: Não foi possível dividir o arquivo de backup para upload.");
                RegistraFalha(pID_Backup);
                return {};
            }
        }

        const QString md5 = TFilesUtil::get().CalculaMD5(arquivo);
        ExigeContinuacao();
        Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 16. Obteve MD5 arquivo 000: ") + md5);
        // The server is asked about earlier parts only if the local ones can be used; after a new
        // split the upload starts at part 1 whatever the server holds.
        const int inicio = partesProntas ? ParteRetomada(pExecucao, arquivo) : 1;
        if (inicio > 1)
            Log().Info(this, QStringLiteral("[HTTPPARCIAL] Retomando upload interrompido na parte %1/%2.").arg(inicio).arg(partes));

        QDateTime inicioEnvio;
        const bool enviado = EnviaPartes(plano->EmpresaID, url, pExecucao, arquivo, partes, inicio, md5, pProgressoParte,
                                         inicioEnvio);
        Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 28. Processo upload finalizado. UltimoErro: ") + vUltimoErro);
        if (!enviado) {
            RegistraFalha(pID_Backup);
            return {};
        }
        // Removes the "parte/total" text that EnviaPartes kept there. After a failure it stays,
        // and shows how far the upload went.
        pExecucao.Observacao.clear();
        // The package is already in the cloud at this point, so a failure of the time notice is
        // logged and does not turn the upload into a failed one.
        try {
            const QDateTime fim = TRelogio::Agora();
            Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 31. Valida alerta tempo de Upload"));
            AlertaTempoUpload(plano->EmpresaID, inicioEnvio, fim);
        } catch (const std::exception& e) {
            Log().Erro(this, QStringLiteral("Ao validar número de backups no servidor o seguinte erro ocorreu: ")
                                 + MensagemExcecao(e));
        }
        Log().Debug(this, QStringLiteral("[HTTPPARCIAL] 32. Registra atividade de conclusão de transferencia"));
        vAtividadeBO->RegistraAtividade(pID_Backup, seTransferencia, taConclusao,
                                        QStringLiteral("Transferência para Zarv Cloud concluída."));
    } catch (const TInterrompida&) {
        vUltimoErro = cInterrompida;
        RegistraFalha(pID_Backup);
    } catch (const std::exception& e) {
        vUltimoErro = QStringLiteral("Falha na transferencia de arquivo: ") + MensagemExcecao(e);
        RegistraFalha(pID_Backup);
    }
    return {};
}

// Tries the connection with a small resource file instead of a backup, up to five times. There is
// no plan involved, so no activity is recorded and the outcome is left in vUltimoErro alone; a try
// that fails is not followed by a deletion on the server.
QString TTransferenciaBO::TransfereArquivoHTTPTeste(const QString& pCNPJ, const TCallbackProgressoSocket& pProgresso)
{
    vUltimoErro.clear();
    try {
        const QString url = vZarvCloudBO->getURL() + QStringLiteral("/api/upload/") + TZarvCloudAPI::Segmento(pCNPJ);
        const QString arquivo = TExtractResource::get().ExtrairRecurso();
        if (!QFileInfo(arquivo).isFile()) {
            vUltimoErro = QStringLiteral("Arquivo de teste não encontrado e não pode ser recriado.");
            Log().Erro(this, vUltimoErro);
            return {};
        }
        const int esperaRequisicao = vZarvCloudBO->Ajustes().EsperaAposRequisicaoMs;
        for (int tentativa = 1; tentativa <= cTentativasTeste; ++tentativa) {
            vUltimoErro.clear();
            const TRespostaHttp resposta = THttpCliente::Executa(RequisicaoEnvio(url, arquivo, pProgresso));
            ExigeContinuacao();
            // The wait comes before the reply is judged, so an accepted upload also passes through
            // it and a stop request during it still ends the test as interrupted.
            Espera(esperaRequisicao);
            if (EnvioAceito(resposta))
                break;
            vUltimoErro = ErroEnvio(resposta);
            Log().Erro(this, vUltimoErro);
        }
    } catch (const TInterrompida&) {
        vUltimoErro = cInterrompida;
    } catch (const std::exception& e) {
        vUltimoErro = QStringLiteral("Falha na transferencia de arquivo: ") + MensagemExcecao(e);
        Log().Erro(this, vUltimoErro);
    }
    return {};
}

// Gives the download a yes or no answer. The method it calls returns an empty string in any case,
// so the error text is what decides.
bool TTransferenciaBO::BaixaPara(int pID_Backup, const QString& pNomeArquivo, qint64 pTamanhoKB,
                                 const TCallbackProgressoHTTP& pProgresso, const QString& pMD5, const TSaidaFluxo& pSaida)
{
    DownloadArquivoHTTP(pID_Backup, pNomeArquivo, pTamanhoKB, pProgresso, pMD5, pSaida);
    return UltimoErro().trimmed().isEmpty();
}

// Streams a backup from the cloud to pSaida and verifies it at the end. The bytes are handed on
// before the MD5 or the size is checked, so the receiver must treat them as provisional until the
// call has ended without an error. There is one try only, as bytes already handed on could not be
// taken back.
QString TTransferenciaBO::DownloadArquivoHTTP(int pID_Backup, const QString& pNomeArquivo, qint64 pTamanhoKB,
                                              const TCallbackProgressoHTTP& pProgresso, const QString& pMD5,
                                              const TSaidaFluxo& pSaida)
{
    vUltimoErro.clear();
    try {
        Log().Debug(this, QStringLiteral("DownloadArquivoHTTP[1]: Iniciando download."));
        Log().Debug(this, QStringLiteral("DownloadArquivoHTTP[2]: Carregando backup e empresa."));
        const auto plano = TPlanoBackupDAO(&vConexao).Retorna({QStringLiteral(" ID = ?"), {pID_Backup}});
        if (!plano)
            throw Exception(QStringLiteral("Não foi possível carregar os dados do backup."));
        const auto empresa = vEmpresaBO.RetornaEmpresa(plano->EmpresaID);
        if (!empresa)
            throw Exception(QStringLiteral("Não foi possível carregar os dados da empresa associada ao backup."));
        // The name is checked here because the receiving side may use it in local paths, and again
        // encoded as one segment for the address.
        const QString nome = NomeSimples(pNomeArquivo);
        const QString url = vZarvCloudBO->getURL() + QStringLiteral("/api/upload/") + TZarvCloudAPI::Segmento(empresa->CNPJ) + '/'
            + TZarvCloudAPI::Segmento(nome);
        Log().Debug(this, QStringLiteral("DownloadArquivoHTTP[3]: URL: ") + url);
        vAtividadeBO->RegistraAtividade(pID_Backup, seTransferencia, taInicio,
                                        QStringLiteral("Iniciado download para restauração: ") + nome);

        // the bytes go on as they come; their MD5 is taken on the way
        QCryptographicHash resumo(QCryptographicHash::Md5);
        TRequisicaoHttp requisicao;
        requisicao.Url = url;
        // The lambda holds resumo and pSaida by reference, which works because the request is
        // executed inside this method, while both still exist.
        requisicao.SaidaDestino = [&](const char* pDados, qsizetype pTamanho) {
            resumo.addData(QByteArrayView(pDados, pTamanho));
            pSaida(pDados, pTamanho);
        };
        requisicao.Proxy = vZarvCloudBO->ProxyConfigurado();
        requisicao.TempoConexaoMs = cTempoLimiteMs;
        requisicao.TempoLeituraMs = cTempoLimiteMs;
        const qint64 esperado = pTamanhoKB * 1024;
        // Without an expected size there is no percentage to work out, and the guard also avoids a
        // division by zero.
        if (pProgresso && esperado > 0)
            requisicao.ProgressoRecebimento = [&pProgresso, esperado, ultimo = -1](qint64 pFeito, qint64) mutable {
                // The expected size is in whole KiB, so the real count may go past it: 10 KB give
                // 10240, and 10500 bytes received would be 102 per cent, held at 100. Only a
                // changed percentage reaches the callback.
                const int percentual = static_cast<int>(std::min<qint64>(100, pFeito * 100 / esperado));
                if (percentual != ultimo)
                    pProgresso(ultimo = percentual);
            };
        Log().Debug(this, QStringLiteral("DownloadArquivoHTTP[5]: Iniciando transferência."));
        const TRespostaHttp resposta = THttpCliente::Executa(requisicao);
        // Placed before the checks of the reply: a download cut by a stop request would otherwise
        // be reported as a transport failure.
        ExigeContinuacao();
        if (!resposta.Transportou || !resposta.Erro.isEmpty()) {
            Log().Erro(this, QStringLiteral("Download[6]: ") + resposta.Erro);
            throw Exception(QStringLiteral("Falha ao realizar download: ") + resposta.Erro);
        }
        if (resposta.Status != 200)
            throw Exception(QStringLiteral("Falha no Download. O servidor respondeu %1 - %2.")
                                .arg(resposta.Status)
                                .arg(FraseStatus(resposta.Status)));
        const qint64 recebidos = resposta.BytesRecebidos;
        Log().Debug(this, QStringLiteral("DownloadArquivoHTTP[7]: Bytes recebidos: %1").arg(recebidos));
        // the list gives the size in whole KiB: the MD5 proves the file; without it the size must
        // fall within the KiB the list names
        if (!pMD5.isEmpty()) {
            if (QString::fromLatin1(resumo.result().toHex()).compare(pMD5.trimmed(), Qt::CaseInsensitive) != 0)
                throw Exception(QStringLiteral("Falha no Download. O arquivo recebido não confere com o backup (MD5 diferente)."));
        } else if (esperado > 0 && std::abs(recebidos - esperado) >= 1024) {
            throw Exception(QStringLiteral("Falha no Download. Recebidos %1 bytes de %2 KB esperados.").arg(recebidos).arg(pTamanhoKB));
        }
        Log().Debug(this, QStringLiteral("DownloadArquivoHTTP[8]: Download concluído."));
    } catch (const TInterrompida&) {
        vUltimoErro = cInterrompida;
    } catch (const std::exception& e) {
        const QString mensagem = MensagemExcecao(e);
        // Messages raised above already begin with "Falha" and are kept; others, such as a plan
        // not found, get the prefix here so that it does not appear twice.
        vUltimoErro = mensagem.startsWith(QStringLiteral("Falha")) ? mensagem
                                                                  : QStringLiteral("Falha ao realizar download: ") + mensagem;
    }
    if (!vUltimoErro.isEmpty()) {
        Log().Erro(this, QStringLiteral("DownloadArquivoHTTP[19]: ") + vUltimoErro);
        // Errors and interruptions share this exit. As in RegistraFalha, an activity that cannot
        // be recorded is logged and does not leave the method.
        try {
            vAtividadeBO->RegistraAtividade(pID_Backup, seTransferencia, taErro, vUltimoErro);
        } catch (const std::exception& e) {
            Log().ErroExcecao(this, e);
        }
    }
    Log().Debug(this, QStringLiteral("DownloadArquivoHTTP[20]: limpando variaveis."));
    return {};
}

// Copies the package to a destination folder and returns the full path of the copy, or an empty
// string on failure. Without a destination it also returns an empty string, but vUltimoErro stays
// empty then, so the path alone does not tell the two apart.
QString TTransferenciaBO::TransfereArquivoLocal(int pID_Backup, const QString& pNomeArquivo, const TDestino* pDestino)
{
    vUltimoErro.clear();
    if (!pDestino)
        return {};
    QString caminho = pDestino->Caminho;
    QString nomeArquivo;
    try {
        if (caminho.trimmed().isEmpty())
            throw Exception(QStringLiteral("Destino %1 com caminho em branco.").arg(pDestino->ID));
        if (!QFileInfo(caminho).isDir() || !QFileInfo(caminho).isWritable())
            throw Exception(QStringLiteral("Caminho do destino id %1 não existe ou não está acessível.").arg(pDestino->ID));
        vAtividadeBO->RegistraAtividade(pID_Backup, seTransferencia, taInicio,
                                        QStringLiteral("Transferência de backup Local/Rede iniciada. Destino: ") + caminho);
        const QString pasta = TSessaoBkp::get().DiretorioTMP(vConexao);
        const QString base = pasta + NomeSimples(pNomeArquivo);
        // The name arrives without its extension. A .zarv package is preferred, and .zip is looked
        // for only when there is none; if both are missing the error names the .zarv.
        QString origem = base + QStringLiteral(".zarv");
        if (!QFileInfo(origem).isFile())
            origem = base + QStringLiteral(".zip");
        if (!QFileInfo(origem).isFile())
            throw Exception(QStringLiteral("Arquivo de backup ") + base + QStringLiteral(".zarv")
                            + QStringLiteral(" não localizado na pasta temporária: ") + pasta);
        // Avoids a doubled separator in the joined path: "//srv/bkp//" becomes "//srv/bkp", and
        // the copy "//srv/bkp/a.zarv".
        while (caminho.endsWith('/') || caminho.endsWith('\\'))
            caminho.chop(1);
        // From this assignment on the package is known, and the catch below uses that: while the
        // name is empty the error speaks for itself, and afterwards it is told together with the
        // package and the destination.
        nomeArquivo = QFileInfo(origem).fileName();
        const QString destino = caminho + '/' + nomeArquivo;
        // The copy is written under a partial name and takes its final one only when complete, so
        // an interrupted copy is not mistaken for a backup. A leftover of an earlier try is
        // removed first, because QFile::copy does not overwrite an existing file.
        const QString parcial = TFilesUtil::NomeParcial(destino);
        QFile::remove(parcial);
        if (!QFile::copy(origem, parcial)) {
            QFile::remove(parcial);
            vUltimoErro = QStringLiteral("Falha ao transferir backup ") + nomeArquivo + QStringLiteral(" para o destino ")
                + caminho + QStringLiteral(". Verifique se o destino está acessível.");
            RegistraFalha(pID_Backup);
            return {};
        }
        TFilesUtil::ConcluiParcial(destino);
        vAtividadeBO->RegistraAtividade(pID_Backup, seTransferencia, taConclusao,
                                        QStringLiteral("Transferência de backup Local/Rede concluída. Destino: ") + caminho);
        return destino;
    } catch (const std::exception& e) {
        vUltimoErro = nomeArquivo.isEmpty() ? MensagemExcecao(e)
                                            : QStringLiteral("Falha ao transferir backup ") + nomeArquivo
                + QStringLiteral(" para o destino ") + caminho + QStringLiteral(". Motivo: ") + MensagemExcecao(e);
        RegistraFalha(pID_Backup);
    }
    return {};
}

// Only a .zarv package, in upper or lower case, is sent in parts, and only when the HTTP upload is
// on; a .zip takes the whole-file route.
bool TTransferenciaBO::EnviaEmPartes(const TExecucaoBackup& pExecucao, bool pUploadHttp)
{
    return pUploadHttp && QFileInfo(pExecucao.NomeArquivo).suffix().compare(QStringLiteral("zarv"), Qt::CaseInsensitive) == 0;
}
