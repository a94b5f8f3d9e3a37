#include "Store.SQLConnection.h"

#include "Util.Excecao.h"

#include <QSqlDriver>
#include <QVariant>
#include <QSqlError>
#include <atomic>

namespace {
QString NovoNomeConexao()
{
    static std::atomic<int> contador{0};
    return QStringLiteral("velmor-%1").arg(++contador);
}
} // namespace

TSQLConnection::TSQLConnection(const QString& pCaminhoBD, const QString& pUsuarioBD, const QString& pSenhaBD)
    : vCaminhoBD(pCaminhoBD), vUsuarioBD(pUsuarioBD), vSenhaBD(pSenhaBD), vNomeConexao(NovoNomeConexao())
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
    vBanco = QSqlDatabase();
    QSqlDatabase::removeDatabase(vNomeConexao);
}

QString TSQLConnection::MensagemErro(const QSqlError& pErro)
{
    const QString servidor = pErro.databaseText().trimmed();
    return servidor.isEmpty() ? pErro.text().trimmed() : servidor;
}

void TSQLConnection::Reabre()
{
    if (vBanco.isOpen())
        return;
    if (!vBanco.isValid())
        throw Exception(QStringLiteral("O driver QIBASE do Qt não está instalado."));
    if (!vBanco.open())
        throw Exception(MensagemErro(vBanco.lastError()));
    vEmTransacao = false;
}

std::unique_ptr<TSQLConnection> TSQLConnection::Clone() const
{
    return std::make_unique<TSQLConnection>(vCaminhoBD, vUsuarioBD, vSenhaBD);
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
    while (fb_interpret(texto, sizeof texto, &vetor) > 0)
        partes << QString::fromUtf8(texto).trimmed();
    return partes.join(QStringLiteral(" - "));
}
} // namespace

TTransacaoNativa::TTransacaoNativa(TSQLConnection& pConexao)
{
    const QVariant handle = pConexao.Banco().driver()->handle();
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<isc_db_handle>())
        throw Exception(QStringLiteral("A conexão não oferece acesso direto ao Firebird."));
    vBanco = *static_cast<const isc_db_handle*>(handle.constData());
    static const char parametros[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                      isc_tpb_wait};
    ISC_STATUS_ARRAY status;
    if (isc_start_transaction(status, &vTransacao, 1, &vBanco, static_cast<unsigned short>(sizeof parametros), parametros))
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
    if (isc_dsql_execute_immediate(status, &vBanco, &vTransacao, 0, sql.constData(), SQL_DIALECT_V6, nullptr))
        throw Exception(MensagemStatus(status));
}

void TTransacaoNativa::Confirma()
{
    ISC_STATUS_ARRAY status;
    if (isc_commit_transaction(status, &vTransacao)) {
        const QString mensagem = MensagemStatus(status);
        ISC_STATUS_ARRAY desfaz;
        isc_rollback_transaction(desfaz, &vTransacao);
        vTransacao = 0;
        throw Exception(QStringLiteral("Não foi possível confirmar a transação. \r") + mensagem);
    }
    vTransacao = 0;
}
