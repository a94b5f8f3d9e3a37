/*
 * Obtains the record count of each table in two ways that fill the same map: Conta queries a live
 * database, while Linha is fed gbak's verbose output line by line. Diferencas then compares the
 * counts of a copy with those of its restore. Linha keeps the current table between calls, so the
 * lines must arrive in the order gbak wrote them.
 */
#include "backup/Util.ContagemTabelas.h"

#include "runtime/Util.Excecao.h"
#include "store/Store.SQLConnection.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

TContagemTabelas TContagemTabelas::Conta(TSQLConnection& pConexao)
{
    QSqlQuery consulta(pConexao.Banco());
    const auto executa = [&consulta](const QString& pSQL) {
        if (!consulta.exec(pSQL))
            throw Exception(QStringLiteral("Não foi possível contar os registros das tabelas: ")
                            + TSQLConnection::MensagemErro(consulta.lastError()));
    };
    executa(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                           "AND RDB$VIEW_BLR IS NULL AND COALESCE(RDB$RELATION_TYPE, 0) = 0"));
    // The names are all read before the counting begins, because the same query object runs the
    // counts and each exec discards the previous result.
    QStringList tabelas;
    while (consulta.next())
        tabelas << consulta.value(0).toString();
    TContagemTabelas contagem;
    for (const QString& tabela : tabelas) {
        // a name read from the database itself, quoted as an identifier
        executa(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(QString(tabela).replace('"', QStringLiteral("\"\""))));
        // Quotes inside a name were doubled above: A"B is queried as "A""B".
        contagem.vRegistros[tabela] = consulta.next() ? consulta.value(0).toLongLong() : 0;
    }
    return contagem;
}

void TContagemTabelas::Linha(const QString& pLinha)
{
    static const QRegularExpression tabela(QStringLiteral("^gbak:\\s*restoring table (.+)$"));
    static const QRegularExpression dados(QStringLiteral("^gbak:\\s*(?:writing|restoring) data for table (.+)$"));
    static const QRegularExpression registros(QStringLiteral("^gbak:\\s*(\\d+) records (?:written|restored)$"));
    // the line as gbak wrote it, without the line ending (a table's name may end in blanks)
    QString linha = pLinha;
    while (linha.endsWith('\n') || linha.endsWith('\r'))
        linha.chop(1);
    // A count belongs to the table of the last data line; one that comes before such a line is
    // ignored. A later count overwrites the earlier: 10000 and then 12345 leaves 12345.
    if (const auto achado = registros.match(linha); achado.hasMatch()) {
        if (!vTabelaAtual.isEmpty())
            vRegistros[vTabelaAtual] = achado.captured(1).toLongLong();
    } else if (const auto achado = dados.match(linha); achado.hasMatch()) {
        vTabelaAtual = achado.captured(1);
        // try_emplace enters the table with 0 yet keeps a count it already has.
        vRegistros.try_emplace(vTabelaAtual, 0);
    } else if (const auto achado = tabela.match(linha); achado.hasMatch()) {
        // Only enters the table. vTabelaAtual stays, since counts follow the data lines and not
        // this one.
        vRegistros.try_emplace(achado.captured(1), 0);
    }
}

// With A=5 and B=3 in the copy and A=5, B=2 and C=1 in the restore, it reports B as differing and
// then C as absent from the copy. A table with 0 records that is missing from the restore is
// reported too.
QStringList TContagemTabelas::Diferencas(const TRegistros& pCopia, const TRegistros& pRestauracao)
{
    // the table's name and the counts go in at once: a name may hold "%2" itself, which a second
    // arg() would replace
    const auto numero = [](qint64 pRegistros) { return QString::number(pRegistros); };
    QStringList diferencas;
    for (const auto& [tabela, registros] : pCopia) {
        const auto restaurada = pRestauracao.find(tabela);
        if (restaurada == pRestauracao.end())
            diferencas << QStringLiteral("A tabela %1 (%2 registros na cópia) não foi restaurada.")
                              .arg(tabela, numero(registros));
        else if (restaurada->second != registros)
            diferencas << QStringLiteral("A tabela %1 tem %2 registros na cópia e %3 na restauração.")
                              .arg(tabela, numero(registros), numero(restaurada->second));
    }
    for (const auto& [tabela, registros] : pRestauracao)
        if (!pCopia.contains(tabela))
            diferencas << QStringLiteral("A tabela %1 (%2 registros) não consta da cópia.").arg(tabela, numero(registros));
    return diferencas;
}
