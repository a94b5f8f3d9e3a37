#pragma once

#include <QString>
#include <QStringList>
#include <map>

// The records of each table as gbak -v counts them while it copies a database ("writing data for
// table X" … "N records written") or restores one ("restoring table X", "restoring data for table
// X" … "N records restored"): every table named, with the last count given for its data (0 for a
// table without data).
class TContagemTabelas {
public:
    using TRegistros = std::map<QString, qint64>;

    void Linha(const QString& pLinha);
    const TRegistros& Registros() const { return vRegistros; }

    // What differs between the counts of a copy and those of its restore, one sentence per table;
    // empty when they agree.
    static QStringList Diferencas(const TRegistros& pCopia, const TRegistros& pRestauracao);

private:
    TRegistros vRegistros;
    QString vTabelaAtual; // the table whose data gbak is counting
};
