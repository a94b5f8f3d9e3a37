/*
 * Finds the executable through Linux's /proc/self/exe link.
 */
#include "platform/Platform.ApplicationFolder.h"

#include <QDir>
#include <QFileInfo>

QString TApplicationFolder::Executavel()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString TApplicationFolder::Pasta()
{
    const QString home = qEnvironmentVariable("VELMORSALVEX_HOME");
    const QString pasta = home.isEmpty() ? QFileInfo(Executavel()).absolutePath() : QDir(home).absolutePath();
    // The test keeps a root folder from becoming "//"; other absolute paths arrive without the
    // slash.
    return pasta.endsWith('/') ? pasta : pasta + '/';
}
