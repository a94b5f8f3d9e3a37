#include "runtime/Util.HttpCliente.h"

#include "runtime/Util.CurlTls.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Interrupcao.h"

#include <QFile>
#include <chrono>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Body of an error answer kept when the good one would have gone to a file.
constexpr qsizetype cMaximoCorpoErro = 1024 * 1024;
// How long the answer to a file sent whole is still waited for once a stop was asked for.
constexpr qint64 cEsperaRespostaAposParadaMs = 10000;

// The steady clock in milliseconds.
qint64 AgoraMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct TFechaArquivo {
    void operator()(std::FILE* pArquivo) const { std::fclose(pArquivo); }
};

QString DescricaoErroSistema(int pErro)
{
    switch (pErro) {
    // A used-up quota stops writing just as a full disk does, so both give the same text.
    case ENOSPC:
    case EDQUOT: return QStringLiteral("não há espaço livre no disco");
    case ENOENT: return QStringLiteral("arquivo ou pasta inexistente");
    case EACCES:
    case EPERM: return QStringLiteral("permissão negada");
    default: return QString::fromLocal8Bit(std::strerror(pErro));
    }
}

// What the exchange carries back from libcurl's callbacks.
struct TTransferencia {
    CURL* Curl = nullptr;
    const TRequisicaoHttp* Requisicao = nullptr;
    TRespostaHttp* Resposta = nullptr;
    QString Erro;              // our own reason to abort, ahead of libcurl's text
    bool Decidido = false;     // where the body goes, fixed at its first byte
    bool Excedido = false;     // ArquivoDestino went past its bound: it is no answer
    int Destino = -1;          // descriptor of ArquivoDestino once opened
    std::FILE* Envio = nullptr;
    qint64 EnvioFeito = -1, EnvioTotal = -1, RecebidoFeito = -1, RecebidoTotal = -1;
    qint64 ParadaVistaMs = -1; // when a stop request was first seen after the file was sent whole

    // Closes the file when the exchange is left before FechaDestino has run.
    ~TTransferencia()
    {
        if (Destino >= 0)
            ::close(Destino);
    }

    bool AbreDestino()
    {
        const QByteArray caminho = QFile::encodeName(Requisicao->ArquivoDestino);
        // the folder may be shared: a link in the file's place is not written through
        Destino = ::open(caminho.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (Destino < 0)
            Erro = QStringLiteral("Não foi possível criar o arquivo %1: %2")
                       .arg(Requisicao->ArquivoDestino, DescricaoErroSistema(errno));
        return Destino >= 0;
    }

    bool GravaDestino(const char* pDados, size_t pTamanho)
    {
        // write may take only part of the block, so the loop goes on from where it stopped; a call
        // cut short by a signal is simply repeated.
        while (pTamanho > 0) {
            const ssize_t gravados = ::write(Destino, pDados, pTamanho);
            if (gravados < 0 && errno == EINTR)
                continue;
            if (gravados <= 0) {
                // A write of zero bytes sets no errno, so it is reported as a full disk.
                Erro = QStringLiteral("Não foi possível gravar no arquivo %1: %2")
                           .arg(Requisicao->ArquivoDestino, DescricaoErroSistema(gravados < 0 ? errno : ENOSPC));
                return false;
            }
            pDados += gravados;
            pTamanho -= static_cast<size_t>(gravados);
        }
        return true;
    }

    bool FechaDestino()
    {
        // Destino is cleared before the close so that the destructor cannot close the same
        // descriptor again. The close is checked because a delayed write error may surface only
        // there; an earlier Erro is kept, being nearer the cause.
        const int descritor = Destino;
        Destino = -1;
        if (descritor < 0 || ::close(descritor) == 0)
            return true;
        if (Erro.isEmpty())
            Erro = QStringLiteral("Não foi possível gravar no arquivo %1: %2")
                       .arg(Requisicao->ArquivoDestino, DescricaoErroSistema(errno));
        return false;
    }
};

// Whether pTamanho more bytes after pFeito stay within pLimite (0 = none); the reason otherwise.
bool Cabe(TTransferencia& pTransferencia, qint64 pLimite, qint64 pFeito, size_t pTamanho)
{
    if (pLimite <= 0 || pFeito + static_cast<qint64>(pTamanho) <= pLimite)
        return true;
    pTransferencia.Erro =
        QStringLiteral("A resposta do servidor passou do limite de %1 bytes; a transferência foi encerrada.").arg(pLimite);
    return false;
}

size_t RecebeCorpo(char* pDados, size_t pTamanho, size_t pQuantidade, void* pTransferencia)
{
    auto& t = *static_cast<TTransferencia*>(pTransferencia);
    const size_t tamanho = pTamanho * pQuantidade;
    if (!t.Decidido) {
        t.Decidido = true;
        long status = 0;
        curl_easy_getinfo(t.Curl, CURLINFO_RESPONSE_CODE, &status);
        t.Resposta->Status = status;
        if (!t.Requisicao->ArquivoDestino.isEmpty() && status / 100 == 2 && !t.AbreDestino())
            return 0;
    }
    const qint64 antes = t.Resposta->BytesRecebidos;
    t.Resposta->BytesRecebidos += static_cast<qint64>(tamanho);
    const bool bom = t.Resposta->Status / 100 == 2;
    if (bom && (t.Requisicao->SaidaDestino || t.Destino >= 0) && !Cabe(t, t.Requisicao->LimiteCorpoArquivo, antes, tamanho)) {
        t.Excedido = t.Destino >= 0;
        return 0;
    }
    if (t.Requisicao->SaidaDestino && bom) {
        // a C frame: no exception may cross it
        try {
            t.Requisicao->SaidaDestino(pDados, static_cast<qsizetype>(tamanho));
            return tamanho;
        } catch (const std::exception& e) {
            t.Erro = MensagemExcecao(e);
            return 0;
        }
    }
    if (t.Destino >= 0)
        return t.GravaDestino(pDados, tamanho) ? tamanho : 0;
    QByteArray& corpo = t.Resposta->Corpo;
    if (t.Requisicao->ArquivoDestino.isEmpty() && !t.Requisicao->SaidaDestino) {
        if (!Cabe(t, t.Requisicao->LimiteCorpoMemoria, corpo.size(), tamanho))
            return 0;
        corpo.append(pDados, static_cast<qsizetype>(tamanho));
        return tamanho;
    }
    // the error answer of a body meant for a file: its beginning is enough to tell why
    corpo.append(pDados, qMin(qMax<qsizetype>(0, cMaximoCorpoErro - corpo.size()), static_cast<qsizetype>(tamanho)));
    return tamanho;
}

size_t LeEnvio(char* pDestino, size_t pTamanho, size_t pQuantidade, void* pTransferencia)
{
    auto& t = *static_cast<TTransferencia*>(pTransferencia);
    const size_t lidos = std::fread(pDestino, 1, pTamanho * pQuantidade, t.Envio);
    // Zero also means the end of the file, so ferror tells a failed read from a finished one.
    if (lidos == 0 && std::ferror(t.Envio)) {
        t.Erro = QStringLiteral("Não foi possível ler o arquivo %1: %2")
                     .arg(t.Requisicao->ArquivoEnvio, DescricaoErroSistema(errno));
        return CURL_READFUNC_ABORT;
    }
    return lidos;
}

// Lets libcurl go back in the file when it has to send the body again.
int PosicionaEnvio(void* pTransferencia, curl_off_t pPosicao, int pOrigem)
{
    auto& t = *static_cast<TTransferencia*>(pTransferencia);
    return ::fseeko(t.Envio, static_cast<off_t>(pPosicao), pOrigem) == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

void Informa(const TProgressoHttp& pProgresso, curl_off_t pFeito, curl_off_t pTotal, qint64& pUltimoFeito,
             qint64& pUltimoTotal)
{
    // libcurl calls with unchanged figures too; only a change reaches the caller.
    if (!pProgresso || (pFeito == pUltimoFeito && pTotal == pUltimoTotal))
        return;
    pUltimoFeito = pFeito;
    pUltimoTotal = pTotal;
    pProgresso(pFeito, pTotal);
}

int Progresso(void* pTransferencia, curl_off_t pTotalRecebido, curl_off_t pRecebido, curl_off_t pTotalEnvio,
              curl_off_t pEnviado)
{
    auto& t = *static_cast<TTransferencia*>(pTransferencia);
    try {
        Informa(t.Requisicao->ProgressoEnvio, pEnviado, pTotalEnvio, t.EnvioFeito, t.EnvioTotal);
        Informa(t.Requisicao->ProgressoRecebimento, pRecebido, pTotalRecebido, t.RecebidoFeito, t.RecebidoTotal);
    } catch (const std::exception& e) {
        t.Erro = MensagemExcecao(e);
        return 1;
    }
    if (!TInterrupcao::Solicitada())
        return 0;
    // a file sent whole is the server's now: its answer is waited for a little while, not for as
    // long as the server holds it (a stop must end the run within its bound)
    const bool arquivoEntregue = !t.Requisicao->ArquivoEnvio.isEmpty() && pTotalEnvio > 0 && pEnviado >= pTotalEnvio;
    if (arquivoEntregue) {
        const qint64 agora = AgoraMs();
        if (t.ParadaVistaMs < 0)
            t.ParadaVistaMs = agora;
        if (agora - t.ParadaVistaMs < cEsperaRespostaAposParadaMs)
            return 0;
    }
    t.Erro = QStringLiteral("Operação interrompida.");
    return 1;
}

const char* NomeMetodo(TMetodoHttp pMetodo)
{
    switch (pMetodo) {
    case TMetodoHttp::Get: return "GET";
    case TMetodoHttp::Post: return "POST";
    case TMetodoHttp::Put: return "PUT";
    case TMetodoHttp::Delete: return "DELETE";
    }
    return "GET";
}

QByteArray Escapa(CURL* pCurl, const QString& pTexto)
{
    // Escapes the UTF-8 bytes, not the characters: "São" gives "S%C3%A3o". libcurl allocates the
    // result, so it is copied and given back with curl_free.
    const QByteArray utf8 = pTexto.toUtf8();
    char* escapado = curl_easy_escape(pCurl, utf8.constData(), static_cast<int>(utf8.size()));
    const QByteArray resultado(escapado);
    curl_free(escapado);
    return resultado;
}

QByteArray FormularioCodificado(CURL* pCurl, const QList<QPair<QString, QString>>& pCampos)
{
    QByteArray corpo;
    for (const auto& [nome, valor] : pCampos) {
        if (!corpo.isEmpty())
            corpo += '&';
        corpo += Escapa(pCurl, nome) + '=' + Escapa(pCurl, valor);
    }
    return corpo;
}
// This thread's bound on the steady clock.
thread_local std::optional<qint64> tPrazoHttp;
} // namespace

TPrazoHttp::TPrazoHttp(int pMs) : vAnterior(tPrazoHttp)
{
    const qint64 fim = AgoraMs() + pMs;
    tPrazoHttp = vAnterior ? std::min(*vAnterior, fim) : fim;
}

TPrazoHttp::~TPrazoHttp()
{
    tPrazoHttp = vAnterior;
}

std::optional<qint64> TPrazoHttp::Restante()
{
    if (!tPrazoHttp)
        return std::nullopt;
    return *tPrazoHttp - AgoraMs();
}

TRespostaHttp THttpCliente::Executa(const TRequisicaoHttp& pRequisicao)
{
    IniciaCurl();
    TRespostaHttp resposta;
    QByteArray arquivoCA;
    try {
        arquivoCA = ArquivoCertificadosCA();
    } catch (const std::exception& e) {
        resposta.Erro = MensagemExcecao(e);
        return resposta;
    }
    std::unique_ptr<CURL, TLiberaCurl> curl(curl_easy_init());
    if (!curl) {
        resposta.Erro = QStringLiteral("Não foi possível iniciar o cliente HTTP.");
        return resposta;
    }
    CURL* c = curl.get();
    TTransferencia transferencia;
    transferencia.Curl = c;
    transferencia.Requisicao = &pRequisicao;
    transferencia.Resposta = &resposta;

    // Every text handed to libcurl lives until the exchange ends.
    const QByteArray url = pRequisicao.Url.toUtf8();
    const QByteArray agente = pRequisicao.Agente.toUtf8();
    const QByteArray usuario = pRequisicao.UsuarioBasico.toUtf8();
    const QByteArray senha = pRequisicao.SenhaBasica.toUtf8();
    const QByteArray proxy = pRequisicao.Proxy.Endereco.toUtf8();
    const QByteArray usuarioProxy = pRequisicao.Proxy.Usuario.toUtf8();
    const QByteArray senhaProxy = pRequisicao.Proxy.Senha.toUtf8();
    QByteArray corpo = pRequisicao.Corpo;
    QString tipoCorpo = pRequisicao.TipoCorpo;

    std::unique_ptr<curl_mime, TLiberaMime> formulario;
    std::unique_ptr<std::FILE, TFechaArquivo> envio;
    if (!pRequisicao.ArquivoEnvio.isEmpty()) {
        envio.reset(std::fopen(QFile::encodeName(pRequisicao.ArquivoEnvio).constData(), "rb"));
        const int erroAbertura = errno;
        struct stat dados = {};
        if (!envio || ::fstat(::fileno(envio.get()), &dados) != 0 || !S_ISREG(dados.st_mode)) {
            resposta.Erro = QStringLiteral("Não foi possível ler o arquivo %1: %2")
                                .arg(pRequisicao.ArquivoEnvio, envio ? QStringLiteral("não é um arquivo comum")
                                                                     : DescricaoErroSistema(erroAbertura));
            return resposta;
        }
        transferencia.Envio = envio.get();
        formulario.reset(curl_mime_init(c));
        const QString nomeEnvio = pRequisicao.NomeArquivoEnvio.isEmpty()
            ? QFileInfo(pRequisicao.ArquivoEnvio).fileName()
            : pRequisicao.NomeArquivoEnvio;
        curl_mimepart* arquivo = curl_mime_addpart(formulario.get());
        curl_mime_name(arquivo, pRequisicao.CampoArquivo.toUtf8().constData());
        curl_mime_filename(arquivo, nomeEnvio.toUtf8().constData());
        curl_mime_type(arquivo, pRequisicao.TipoArquivoEnvio.toUtf8().constData());
        curl_mime_data_cb(arquivo, static_cast<curl_off_t>(dados.st_size), LeEnvio, PosicionaEnvio, nullptr,
                          &transferencia);
    } else if (!pRequisicao.CamposFormulario.isEmpty()) {
        corpo = FormularioCodificado(c, pRequisicao.CamposFormulario);
        tipoCorpo = QStringLiteral("application/x-www-form-urlencoded");
    }

    std::unique_ptr<curl_slist, TLiberaLista> cabecalhos;
    const auto acrescenta = [&](const QString& pCabecalho) {
        cabecalhos.reset(curl_slist_append(cabecalhos.release(), pCabecalho.toUtf8().constData()));
    };
    if (!formulario && !tipoCorpo.isEmpty())
        acrescenta(QStringLiteral("Content-Type: ") + tipoCorpo);
    for (const QString& cabecalho : pRequisicao.Cabecalhos)
        acrescenta(cabecalho);

    char erro[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_USERAGENT, agente.constData());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    AplicaTlsVerificado(c, arquivoCA);
    // the thread's bound, when it has one, shortens the exchange's own limits
    const std::optional<qint64> prazo = TPrazoHttp::Restante();
    if (prazo && *prazo <= 0) {
        resposta.Erro = QStringLiteral("Tempo de espera esgotado.");
        return resposta;
    }
    // an answer held whole in memory is short: without a total of its own it gets one, so that a
    // peer feeding it a byte at a time cannot hold the exchange for ever
    const bool emMemoria = pRequisicao.ArquivoDestino.isEmpty() && !pRequisicao.SaidaDestino && pRequisicao.ArquivoEnvio.isEmpty();
    const qint64 proprio = pRequisicao.TempoTotalMs > 0 || !emMemoria
        ? pRequisicao.TempoTotalMs
        : qint64{pRequisicao.TempoConexaoMs} + 2 * qint64{pRequisicao.TempoLeituraMs};
    const qint64 total = prazo ? (proprio > 0 ? std::min(proprio, *prazo) : *prazo) : proprio;
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(prazo ? std::min<qint64>(pRequisicao.TempoConexaoMs, *prazo) : pRequisicao.TempoConexaoMs));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>((pRequisicao.TempoLeituraMs + 999) / 1000));
    if (total > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(total));
    if (!usuario.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(c, CURLOPT_USERNAME, usuario.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, senha.constData());
    }
    if (!proxy.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_PROXY, proxy.constData());
        curl_easy_setopt(c, CURLOPT_PROXYPORT, static_cast<long>(pRequisicao.Proxy.Porta));
        if (!usuarioProxy.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, usuarioProxy.constData());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, senhaProxy.constData());
        }
    }

    if (formulario) {
        curl_easy_setopt(c, CURLOPT_MIMEPOST, formulario.get());
    } else if (!corpo.isEmpty() || pRequisicao.Metodo == TMetodoHttp::Post || pRequisicao.Metodo == TMetodoHttp::Put) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpo.constData());
    }
    // A body makes libcurl post; the method asked for is named instead.
    if (pRequisicao.Metodo != TMetodoHttp::Post)
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, NomeMetodo(pRequisicao.Metodo));

    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, RecebeCorpo);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transferencia);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progresso);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transferencia);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);

    const CURLcode codigo = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &resposta.Status);
    // a good answer without a body still leaves its (empty) file
    if (codigo == CURLE_OK && !transferencia.Decidido && !pRequisicao.ArquivoDestino.isEmpty()
        && resposta.Status / 100 == 2)
        transferencia.AbreDestino();
    const bool fechou = transferencia.FechaDestino() && transferencia.Erro.isEmpty();
    if (transferencia.Excedido)
        QFile::remove(pRequisicao.ArquivoDestino);
    const char* tipo = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &tipo) == CURLE_OK && tipo)
        resposta.TipoConteudo = QString::fromUtf8(tipo);
    if (codigo == CURLE_OK && fechou) {
        resposta.Transportou = true;
        return resposta;
    }
    if (!transferencia.Erro.isEmpty())
        resposta.Erro = transferencia.Erro;
    else
        resposta.Erro = DescricaoFalhaCurl(codigo, erro, "THttpCliente");
    resposta.TempoEsgotado = codigo == CURLE_OPERATION_TIMEDOUT && transferencia.Erro.isEmpty();
    return resposta;
}

TRespostaHttp THttpCliente::Get(const QString& pUrl, TRequisicaoHttp pBase)
{
    // pBase is the method's own copy, so the caller's request keeps its Metodo and Url; the other
    // settings are used as given.
    pBase.Metodo = TMetodoHttp::Get;
    pBase.Url = pUrl;
    return Executa(pBase);
}

QString THttpCliente::TipoSemParametros(const QString& pTipoConteudo)
{
    // "Text/HTML; charset=utf-8" gives "text/html"; a type without ';' is only trimmed and
    // lowered.
    return pTipoConteudo.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
}
