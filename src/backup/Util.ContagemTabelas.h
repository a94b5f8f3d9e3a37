#pragma once

#include <QString>
#include <QStringList>
#include <map>

class TSQLConnection;

// The records of each table as gbak -v counts them while it copies a database ("writing data for
// table X" … "N records written") or restores one ("restoring table X", "restoring data for table
// X" … "N records restored"): every table named, with the last count given for its data (0 for a
// table without data).
class TContagemTabelas {
public:
    using TRegistros = std::map<QString, qint64>;

    // The records of each table of the database (its own tables, neither views nor system,
    // temporary or external ones), counted one by one: a physical copy carries no gbak text to
    // count from. Raises with the server's words.
    static TContagemTabelas Conta(TSQLConnection& pConexao);

    void Linha(const QString& pLinha);
    const TRegistros& Registros() const { return vRegistros; }

    // What differs between the counts of a copy and those of its restore, one sentence per table;
    // empty when they agree.
    static QStringList Diferencas(const TRegistros& pCopia, const TRegistros& pRestauracao);

private:
    TRegistros vRegistros;
    QString vTabelaAtual; // the table whose data gbak is counting
};
