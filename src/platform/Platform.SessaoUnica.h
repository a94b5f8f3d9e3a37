#pragma once

#include <QString>

// One session of the desktop program per installation: an exclusive lock (flock) on a file of
// the application folder, held while the process lives and released by the kernel when it ends,
// however it ends. A second installation on the same machine, or a test in a folder of its own,
// runs beside it; a program of another name never counts.
class TSessaoUnica {
public:
    enum TResultado {
        srObtida,      // this process holds the installation's session
        srOutraSessao, // another process of this installation holds it
        srSemTrava,    // the lock file cannot be opened (the reason in pMotivo): nothing decides
    };
    // Takes the session of the installation in pPastaAplicacao, or tells that it is held; once
    // taken it stays with the process (a later call answers srObtida). The lock is not passed on
    // to programs this process starts.
    static TResultado Obtem(const QString& pPastaAplicacao, QString* pMotivo = nullptr);
    static QString NomeArquivo() { return QStringLiteral("VelmorSalvex.lock"); }
};
