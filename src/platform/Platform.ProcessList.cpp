#include "Platform.ProcessList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
