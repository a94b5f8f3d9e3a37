#include "backup/Util.ContagemTabelas.h"

#include <QRegularExpression>

void TContagemTabelas::Linha(const QString& pLinha)
{
    static const QRegularExpression tabela(QStringLiteral("^gbak:\\s*restoring table (.+)$"));
    static const QRegularExpression dados(QStringLiteral("^gbak:\\s*(?:writing|restoring) data for table (.+)$"));
    static const QRegularExpression registros(QStringLiteral("^gbak:\\s*(\\d+) records (?:written|restored)$"));
    // the line as gbak wrote it, without the line ending (a table's name may end in blanks)
    QString linha = pLinha;
    while (linha.endsWith('\n') || linha.endsWith('\r'))
        linha.chop(1);
    if (const auto achado = registros.match(linha); achado.hasMatch()) {
        if (!vTabelaAtual.isEmpty())
            vRegistros[vTabelaAtual] = achado.captured(1).toLongLong();
    } else if (const auto achado = dados.match(linha); achado.hasMatch()) {
        vTabelaAtual = achado.captured(1);
        vRegistros.try_emplace(vTabelaAtual, 0);
    } else if (const auto achado = tabela.match(linha); achado.hasMatch()) {
        vRegistros.try_emplace(achado.captured(1), 0);
    }
}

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
