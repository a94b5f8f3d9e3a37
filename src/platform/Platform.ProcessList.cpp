#include "Platform.ProcessList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// A zombie has ended and only waits for its parent to collect it: it no longer runs. The
// state is the first field after the command name, which is in parentheses and may hold any
// character, so it is read after the last ')'.
bool Zumbi(const QString& pPastaProcesso)
{
    QFile stat(pPastaProcesso + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray conteudo = stat.readAll();
    const qsizetype fim = conteudo.lastIndexOf(')');
    return fim >= 0 && conteudo.mid(fim + 1).trimmed().startsWith('Z');
}
} // namespace

QStringList TProcessList::NomesExecutaveis()
{
    QStringList nomes;
    const QStringList entradas = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entrada : entradas) {
        bool numero = false;
        entrada.toLongLong(&numero);
        if (!numero)
            continue;
        const QString base = QStringLiteral("/proc/") + entrada;
        if (Zumbi(base))
            continue;
        QString executavel = QFileInfo(base + QStringLiteral("/exe")).symLinkTarget();
        if (executavel.endsWith(QStringLiteral(" (deleted)")))
            executavel.chop(10);
        if (!executavel.isEmpty()) {
            nomes << QFileInfo(executavel).fileName();
            continue;
        }
        QFile comm(base + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            nomes << QString::fromUtf8(comm.readAll()).trimmed();
    }
    nomes.removeAll(QString());
    return nomes;
}
