#pragma once

#include "runtime/Util.FluxoDados.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

enum class TMetodoHttp { Get, Post, Put, Delete };

// Bytes done out of the total (0 when the total is not known yet).
using TProgressoHttp = std::function<void(qint64 pFeito, qint64 pTotal)>;

struct TProxyHttp {
    QString Endereco;   // host; empty = no proxy of ours (the environment's proxy variables apply)
    int Porta = 0;
    QString Usuario;    // proxy authentication when not empty
    QString Senha;      // plain; never logged
};

// One HTTP exchange. Bodies: Corpo with TipoCorpo, or CamposFormulario (urlencoded), or a
// multipart/form-data body with one file field streamed from disk (ArquivoEnvio).
struct TRequisicaoHttp {
    TMetodoHttp Metodo = TMetodoHttp::Get;
    QString Url;
    QStringList Cabecalhos;                        // "Name: value", sent as they are
    QString Agente = QStringLiteral("VelmorSalvex");
    QByteArray Corpo;
    QString TipoCorpo;                             // Content-Type of Corpo
    QList<QPair<QString, QString>> CamposFormulario;
    QString CampoArquivo = QStringLiteral("file"); // multipart field name
    QString ArquivoEnvio;                          // file sent in the multipart field
    QString NomeArquivoEnvio;                      // its file name in the form (bare name of ArquivoEnvio when empty)
    QString TipoArquivoEnvio = QStringLiteral("application/octet-stream");
    QString UsuarioBasico;                         // basic authentication when not empty
    QString SenhaBasica;
    // A 2xx answer's body streams into this file (created or truncated); the body of any other
    // answer stays in TRespostaHttp::Corpo. Empty: every body in memory.
    QString ArquivoDestino;
    // Or a 2xx answer's body goes here as it comes; the function raises to end the exchange, its
    // reason becoming the answer's Erro.
    TSaidaFluxo SaidaDestino;
    // Most bytes of a body held whole in Corpo: past it the exchange ends with Erro, nothing more
    // read (a peer cannot fill the memory).
    qint64 LimiteCorpoMemoria = 8 * 1024 * 1024;
    // Most bytes of a 2xx body that goes to ArquivoDestino or SaidaDestino; 0 = no bound. Past it
    // the exchange ends with Erro and ArquivoDestino is removed.
    qint64 LimiteCorpoArquivo = 0;
    TProxyHttp Proxy;
    int TempoConexaoMs = 30000;
    int TempoLeituraMs = 30000;                    // longest pause without data either way
    // whole exchange; 0 = no limit for a file sent or received, and for an answer held in memory
    // the connection's time plus twice the pause's
    qint64 TempoTotalMs = 0;
    TProgressoHttp ProgressoEnvio;                 // bytes of the body sent
    TProgressoHttp ProgressoRecebimento;           // bytes of the answer received
};

struct TRespostaHttp {
    bool Transportou = false;   // an answer arrived (whatever its status)
    long Status = 0;
    QString TipoConteudo;       // Content-Type of the answer, as sent
    QByteArray Corpo;           // the body, unless it went into ArquivoDestino
    qint64 BytesRecebidos = 0;  // body bytes received (in memory or in the file)
    QString Erro;               // why no answer arrived (or why the file could not be written)
    bool TempoEsgotado = false; // no answer arrived within the exchange's time limits
};

// A bound on every exchange this thread makes while the object lives: each ends, at the latest,
// when the time given has passed since the object was made (one that would start later fails at
// once). For callers that must answer within a bound while the requests are made deep below them.
class TPrazoHttp {
public:
    explicit TPrazoHttp(int pMs);
    ~TPrazoHttp();
    TPrazoHttp(const TPrazoHttp&) = delete;
    TPrazoHttp& operator=(const TPrazoHttp&) = delete;
    // Milliseconds left on this thread's bound; none without one.
    static std::optional<qint64> Restante();

private:
    std::optional<qint64> vAnterior; // an enclosing bound, in ms since the steady clock's epoch
};

// Blocking HTTP over libcurl, one handle per exchange: certificates and host names verified,
// TLS 1.2 or later (the installation setting "ArquivoCertificadosCA" names a CA bundle for
// private servers), redirects not followed, no body held in memory when it goes to or comes
// from a file. A stop request (TInterrupcao) ends the exchange with "Operação interrompida.".
class THttpCliente {
public:
    static TRespostaHttp Executa(const TRequisicaoHttp& pRequisicao);
    // GET of pUrl with the other settings of pBase.
    static TRespostaHttp Get(const QString& pUrl, TRequisicaoHttp pBase = {});
    // "application/json; charset=utf-8" -> "application/json" (lower case, no parameters).
    static QString TipoSemParametros(const QString& pTipoConteudo);
};
