#include "store/Store.SQLConnection.h"

#include "runtime/Util.Excecao.h"

#include <QElapsedTimer>
#include <QSqlDriver>
#include <QVariant>
#include <QSqlError>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdarg>
#include <dlfcn.h>
#include <ibase.h>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

static_assert(std::is_same_v<TTransacaoNativa::THandle, isc_db_handle> && std::is_same_v<TTransacaoNativa::THandle, isc_tr_handle>);

namespace {
QString NovoNomeConexao()
{
    // Qt keeps connections in a process-wide registry by name, and adding a name twice replaces
    // the first. The atomic counter keeps names distinct across threads: "velmor-1", "velmor-2"
    // and so on.
    static std::atomic<int> contador{0};
    return QStringLiteral("velmor-%1").arg(++contador);
}

// Read committed (record version), waiting on lock conflicts: a transaction sees what other
// connections committed after it started, and updates their rows instead of failing.
const char cLeituraConfirmada[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                   isc_tpb_wait};

// Seconds the attach under way on this thread may wait for the server; 0: the client's default.
thread_local int tTempoLimiteConexao = 0;

// The Firebird client takes SIGINT and SIGTERM when it starts (at the first attach of the process,
// and its engine when it is loaded): its handlers shut the client down from a thread of their own
// while the program still uses its connections and ends in its own order. What handled them
// before the first attach is put back after every attach that changed it.
bool AbreMantendoSinais(QSqlDatabase& pBanco)
{
    static std::once_flag capturados;
    static struct sigaction termino {}, interrupcao {};
    std::call_once(capturados, [] {
        ::sigaction(SIGTERM, nullptr, &termino);
        ::sigaction(SIGINT, nullptr, &interrupcao);
    });
    const bool aberto = pBanco.open();
    for (const auto& [sinal, programa] : {std::pair{SIGTERM, &termino}, std::pair{SIGINT, &interrupcao}}) {
        struct sigaction atual {};
        ::sigaction(sinal, nullptr, &atual);
        if (atual.sa_handler != programa->sa_handler)
            ::sigaction(sinal, programa, nullptr);
    }
    return aberto;
}

// One database of isc_start_multiple's vector.
struct TBancoTransacao {
    // The client reads these fields by position, so their order and types must stay as they are.
    isc_db_handle* Banco;
    int TamanhoTpb;
    const char* Tpb;
};

using TAttachCliente = ISC_STATUS(ISC_STATUS*, short, const ISC_SCHAR*, isc_db_handle*, short, const ISC_SCHAR*);
} // namespace

// The Qt driver attaches with few parameters and starts its transactions without any, which
// gives no connect time-out and snapshot transactions. Its calls reach the Firebird client
// through these two (the executables export them); they add the time-out of the connection
// being opened and make a transaction without parameters read committed, then hand the call
// to the client.
extern "C" ISC_STATUS isc_attach_database(ISC_STATUS* pStatus, short pTamanhoNome, const ISC_SCHAR* pNome,
                                          isc_db_handle* pBanco, short pTamanhoDpb, const ISC_SCHAR* pDpb)
{
    // RTLD_NEXT finds the definition after this one in the search order, which is the client's; a
    // plain call by name would come back here. The lookup runs once.
    static auto* const cliente = reinterpret_cast<TAttachCliente*>(dlsym(RTLD_NEXT, "isc_attach_database"));
    if (!cliente) {
        // A well-formed error vector lets the caller report a missing client like any other failed
        // attach.
        pStatus[0] = isc_arg_gds;
        pStatus[1] = isc_unavailable;
        pStatus[2] = isc_arg_end;
        return pStatus[1];
    }
    if (tTempoLimiteConexao <= 0)
        return cliente(pStatus, pTamanhoNome, pNome, pBanco, pTamanhoDpb, pDpb);
    // The caller's block is copied because it cannot grow in place; without one, a new block must
    // begin with the version byte.
    std::string dpb = pDpb && pTamanhoDpb > 0 ? std::string(pDpb, pTamanhoDpb) : std::string(1, char(isc_dpb_version1));
    // Each entry is a tag, a length byte and the value. A limit of 300 s (0x012C) is appended as 4
    // followed by the bytes 44, 1, 0, 0.
    dpb += char(isc_dpb_connect_timeout);
    dpb += char(4);
    for (int i = 0; i < 4; ++i) // little-endian, as the client reads its numbers
        dpb += char((static_cast<unsigned>(tTempoLimiteConexao) >> (8 * i)) & 0xFF);
    return cliente(pStatus, pTamanhoNome, pNome, pBanco, static_cast<short>(dpb.size()), dpb.data());
}

extern "C" ISC_STATUS isc_start_transaction(ISC_STATUS* pStatus, isc_tr_handle* pTransacao, short pQuantidade, ...)
{
    std::vector<TBancoTransacao> bancos(static_cast<size_t>(std::max<short>(pQuantidade, 0)));
    va_list argumentos;
    // The client library fixes the last named parameter as a short; the ABIs we build for pass it in
    // a whole register or slot, so the variable arguments start where va_start finds them.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
    va_start(argumentos, pQuantidade);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    for (auto& banco : bancos) {
        banco.Banco = va_arg(argumentos, isc_db_handle*);
        banco.TamanhoTpb = va_arg(argumentos, int);
        banco.Tpb = va_arg(argumentos, const char*);
        if (!banco.Tpb || banco.TamanhoTpb <= 0) {
            banco.Tpb = cLeituraConfirmada;
            banco.TamanhoTpb = sizeof cLeituraConfirmada;
        }
    }
    va_end(argumentos);
    return isc_start_multiple(pStatus, pTransacao, pQuantidade, bancos.data());
}

TSQLConnection::TSQLConnection(const QString& pCaminhoBD, const QString& pUsuarioBD, const QString& pSenhaBD,
                               int pTempoLimite)
    : vCaminhoBD(pCaminhoBD), vUsuarioBD(pUsuarioBD), vSenhaBD(pSenhaBD), vNomeConexao(NovoNomeConexao()),
      vTempoLimite(pTempoLimite)
{
    // The driver attaches with dialect 3; transactions wait on lock conflicts.
    vBanco = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), vNomeConexao);
    vBanco.setDatabaseName(vCaminhoBD);
    vBanco.setUserName(vUsuarioBD);
    vBanco.setPassword(vSenhaBD);
    Reabre();
}

TSQLConnection::~TSQLConnection()
{
    if (vEmTransacao)
        vBanco.rollback();
    vBanco.close();
    // removeDatabase expects no QSqlDatabase copy still in use, so the member is emptied first.
    vBanco = QSqlDatabase();
    QSqlDatabase::removeDatabase(vNomeConexao);
}

QString TSQLConnection::MensagemErro(const QSqlError& pErro)
{
    // The server's own text is preferred; failures that never reached the server have none, and
    // then Qt's general text is used.
    const QString servidor = pErro.databaseText().trimmed();
    return servidor.isEmpty() ? pErro.text().trimmed() : servidor;
}

void TSQLConnection::Reabre()
{
    if (vBanco.isOpen())
        return;
    if (!vBanco.isValid())
        throw Exception(QStringLiteral("O driver QIBASE do Qt não está instalado."));
    QElapsedTimer tempo;
    tempo.start();
    tTempoLimiteConexao = vTempoLimite;
    const bool aberto = AbreMantendoSinais(vBanco);
    tTempoLimiteConexao = 0;
    if (!aberto) {
        const QString motivo = MensagemErro(vBanco.lastError());
        if (vTempoLimite > 0 && tempo.elapsed() >= vTempoLimite * 1000LL - 100)
            throw Exception(QStringLiteral("O servidor não respondeu em %1 s (tempo limite de conexão). %2")
                                .arg(vTempoLimite)
                                .arg(motivo));
        throw Exception(motivo);
    }
    vEmTransacao = false;
}

std::unique_ptr<TSQLConnection> TSQLConnection::Clone() const
{
    return std::make_unique<TSQLConnection>(vCaminhoBD, vUsuarioBD, vSenhaBD, vTempoLimite);
}

void TSQLConnection::StartTransaction()
{
    if (!vBanco.transaction())
        throw Exception(MensagemErro(vBanco.lastError()));
    vEmTransacao = true;
}

void TSQLConnection::Commit()
{
    if (vBanco.commit()) {
        vEmTransacao = false;
        return;
    }
    // The flag drops on failure too, so after a failed commit neither the destructor nor
    // TTransacao attempts a rollback.
    vEmTransacao = false;
    throw Exception(MensagemErro(vBanco.lastError()));
}

void TSQLConnection::Rollback()
{
    const bool desfeita = vBanco.rollback();
    vEmTransacao = false;
    if (!desfeita)
        throw Exception(MensagemErro(vBanco.lastError()));
}

namespace {
// Firebird's own words for a failed call.
QString MensagemStatus(const ISC_STATUS* pStatus)
{
    QStringList partes;
    char texto[1024];
    const ISC_STATUS* vetor = pStatus;
    // Each call to fb_interpret writes one message and advances vetor to the next; it returns 0 at
    // the end of the vector.
    while (fb_interpret(texto, sizeof texto, &vetor) > 0)
        partes << QString::fromUtf8(texto).trimmed();
    return partes.join(QStringLiteral(" - "));
}
} // namespace

TTransacaoNativa::TTransacaoNativa(TSQLConnection& pConexao)
{
    const QVariant handle = pConexao.Banco().driver()->handle();
    // The type is checked before the cast below, which would otherwise read unrelated memory as a
    // handle.
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<isc_db_handle>())
        throw Exception(QStringLiteral("A conexão não oferece acesso direto ao Firebird."));
    vBanco = *static_cast<const isc_db_handle*>(handle.constData());
    ISC_STATUS_ARRAY status;
    // A non-zero return means failure. The constructor then raises with vTransacao still 0 and the
    // destructor does not run.
    if (isc_start_transaction(status, &vTransacao, 1, &vBanco, static_cast<int>(sizeof cLeituraConfirmada), cLeituraConfirmada))
        throw Exception(QStringLiteral("Não foi possível iniciar a transação. \r") + MensagemStatus(status));
}

TTransacaoNativa::~TTransacaoNativa()
{
    if (vTransacao) {
        ISC_STATUS_ARRAY status;
        isc_rollback_transaction(status, &vTransacao);
    }
}

void TTransacaoNativa::Executa(const QString& pSQL)
{
    const QByteArray sql = pSQL.toUtf8();
    ISC_STATUS_ARRAY status;
    // Length 0 tells the client that the text ends at its null byte. A failed statement leaves the
    // transaction open, so the caller decides whether to go on or let the destructor roll back.
    if (isc_dsql_execute_immediate(status, &vBanco, &vTransacao, 0, sql.constData(), SQL_DIALECT_V6, nullptr))
        throw Exception(MensagemStatus(status));
}

void TTransacaoNativa::Confirma()
{
    ISC_STATUS_ARRAY status;
    if (isc_commit_transaction(status, &vTransacao)) {
        // The reason is read before the rollback, which has a status vector of its own so that it
        // cannot overwrite the commit's error.
        const QString mensagem = MensagemStatus(status);
        ISC_STATUS_ARRAY desfaz;
        isc_rollback_transaction(desfaz, &vTransacao);
        vTransacao = 0;
        throw Exception(QStringLiteral("Não foi possível confirmar a transação. \r") + mensagem);
    }
    // Zero tells the destructor that nothing is left to roll back.
    vTransacao = 0;
}
