/*
 * Queries a Firebird database for its backup state, its nbackup history and its engine data, and
 * decides which level a run can take. The queries go through Consulta, which turns SQL errors into
 * exceptions, over a connection the object borrows and which must outlive it. Ending a leftover
 * backup mode is the one operation here that changes the database. The choice of level works on
 * plain values, so it can run without a connection.
 */
#include "backup/BO.HistoricoFisico.h"

#include "backup/Util.ManifestoFisico.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
#include "store/Store.Conexao.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
// Binds pValores to the question marks in order and returns the query already executed but placed
// before its first row: callers must call next() before reading a value.
QSqlQuery Consulta(TSQLConnection& pConexao, const QString& pSQL, const QVariantList& pValores = {})
{
    QSqlQuery consulta(pConexao.Banco());
    consulta.setForwardOnly(true);
    if (!consulta.prepare(pSQL))
        throw Exception(TSQLConnection::MensagemErro(consulta.lastError()));
    for (const QVariant& valor : pValores)
        consulta.addBindValue(valor);
    if (!consulta.exec())
        throw Exception(TSQLConnection::MensagemErro(consulta.lastError()));
    return consulta;
}

QString Normalizado(const QString& pGuid)
{
    return pGuid.trimmed().toUpper();
}
} // namespace

std::unique_ptr<TSQLConnection> THistoricoFisico::ConectaOrigem(const TPlanoBackup& pPlano)
{
    return TConexao::get().CreateConnection(pPlano.Origem, pPlano.UsuarioBD, TCriptografia::get().decriptaString(pPlano.SenhaBD));
}

int THistoricoFisico::EstadoBackup()
{
    QSqlQuery consulta = Consulta(vConexao, QStringLiteral("SELECT MON$BACKUP_STATE FROM MON$DATABASE"));
    if (!consulta.next())
        throw Exception(QStringLiteral("O banco de dados não informou o seu estado de backup."));
    return consulta.value(0).toInt();
}

bool THistoricoFisico::EncerraModoBackup()
{
    const int estado = EstadoBackup();
    // Both other states go on to END BACKUP: 1, where changes still go to the delta, and 2, where
    // an earlier merge did not finish.
    if (estado == 0)
        return false;
    {
        // The inner block destroys the transaction object before the state is read again below.
        TTransacaoNativa transacao(vConexao);
        transacao.Executa(QStringLiteral("ALTER DATABASE END BACKUP"));
        transacao.Confirma();
    }
    Log().Alerta(this, QStringLiteral("O banco de dados %1 estava em modo de backup (MON$BACKUP_STATE = %2), deixado por uma "
                                      "cópia física que não terminou: encerrado com ALTER DATABASE END BACKUP, que devolveu ao "
                                      "banco as alterações do arquivo delta.")
                           .arg(vConexao.CaminhoBD())
                           .arg(estado));
    // The state is read anew because a command that ran without error is not taken as proof that
    // the mode ended.
    const int depois = EstadoBackup();
    if (depois != 0)
        throw Exception(QStringLiteral("O banco de dados %1 continua em modo de backup (MON$BACKUP_STATE = %2) depois de ALTER "
                                       "DATABASE END BACKUP.")
                            .arg(vConexao.CaminhoBD())
                            .arg(depois));
    return true;
}

std::optional<TNivelHistorico> THistoricoFisico::UltimoDoNivel(int pNivel)
{
    // Newest means the highest id, not the latest timestamp, which a changed clock could put out
    // of order.
    QSqlQuery consulta = Consulta(vConexao,
                                  QStringLiteral("SELECT FIRST 1 RDB$BACKUP_ID, RDB$GUID, RDB$SCN, RDB$TIMESTAMP FROM "
                                                 "RDB$BACKUP_HISTORY WHERE RDB$BACKUP_LEVEL = ? ORDER BY RDB$BACKUP_ID DESC"),
                                  {pNivel});
    if (!consulta.next())
        return std::nullopt;
    return TNivelHistorico{consulta.value(0).toLongLong(), pNivel, consulta.value(1).toString().trimmed(),
                           consulta.value(2).toLongLong(), consulta.value(3).toDateTime()};
}

QMap<int, QString> THistoricoFisico::UltimosGuids()
{
    // The subquery keeps one row per level. With ids 1 (level 0), 2 (level 1) and 3 (level 0), the
    // map holds level 0 from id 3 and level 1 from id 2.
    QSqlQuery consulta = Consulta(vConexao, QStringLiteral("SELECT H.RDB$BACKUP_LEVEL, H.RDB$GUID FROM RDB$BACKUP_HISTORY H "
                                                           "WHERE H.RDB$BACKUP_ID = (SELECT MAX(U.RDB$BACKUP_ID) FROM "
                                                           "RDB$BACKUP_HISTORY U WHERE U.RDB$BACKUP_LEVEL = H.RDB$BACKUP_LEVEL)"));
    QMap<int, QString> ultimos;
    while (consulta.next())
        ultimos.insert(consulta.value(0).toInt(), consulta.value(1).toString().trimmed());
    return ultimos;
}

qint64 THistoricoFisico::UltimoId()
{
    QSqlQuery consulta = Consulta(vConexao, QStringLiteral("SELECT MAX(RDB$BACKUP_ID) FROM RDB$BACKUP_HISTORY"));
    // MAX over an empty table still returns a row, holding NULL, which toLongLong turns into 0.
    return consulta.next() ? consulta.value(0).toLongLong() : 0;
}

TMotorFirebird THistoricoFisico::Motor()
{
    QSqlQuery consulta = Consulta(vConexao, QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION'), MON$PAGE_SIZE, "
                                                           "MON$PAGES FROM MON$DATABASE"));
    if (!consulta.next())
        throw Exception(QStringLiteral("O banco de dados não informou a versão do Firebird."));
    // Values follow the field order of TMotorFirebird. TCopiaFisica multiplies page size by pages
    // to check the free space.
    return {TManifestoFisico::MaiorMenor(consulta.value(0).toString().trimmed()), consulta.value(1).toInt(),
            consulta.value(2).toLongLong()};
}

TNivelEscolhido THistoricoFisico::NivelComPai(int pNivel, const QMap<int, QString>& pUltimos, const QSet<QString>& pProprios)
{
    QSet<QString> proprios;
    for (const QString& guid : pProprios)
        proprios.insert(Normalizado(guid));
    TNivelEscolhido escolhido{pNivel, {}};
    QString motivo;
    // Asked for level 2 with newest GUIDs A (level 0) and B (level 1), and only A among the plan's
    // own: B is rejected, the level drops to 1, A is accepted and the loop stops at 1. Level 0
    // needs no parent, so it skips the loop and carries no reason.
    for (; escolhido.Nivel > 0; --escolhido.Nivel) {
        const int pai = escolhido.Nivel - 1;
        const QString guid = Normalizado(pUltimos.value(pai));
        // The empty test keeps a level absent from the history from matching an empty GUID among
        // the plan's own.
        if (!guid.isEmpty() && proprios.contains(guid))
            break;
        // Keeps the first obstacle, the one that ruled out the level asked for; later ones merely
        // lower the level further.
        if (motivo.isEmpty())
            motivo = guid.isEmpty() ? QStringLiteral("o banco não tem backup de nível %1").arg(pai)
                                    : QStringLiteral("o backup de nível %1 mais recente do banco, %2, não é um backup "
                                                     "registrado deste plano")
                                          .arg(pai)
                                          .arg(pUltimos.value(pai).trimmed());
    }
    if (!motivo.isEmpty())
        escolhido.Motivo = QStringLiteral("Foi pedido o nível %1, mas %2: será feito o nível %3.").arg(pNivel).arg(motivo).arg(escolhido.Nivel);
    return escolhido;
}
