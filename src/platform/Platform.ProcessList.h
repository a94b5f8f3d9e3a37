#pragma once

#include <QDateTime>
#include <QStringList>
#include <QtGlobal>

// Snapshot of the running processes of the machine.
class TProcessList {
public:
    // Executable file names (no folder) of every running process. A process whose executable
    // cannot be read (another user's) is named by its command name. Zombies (ended, not yet
    // collected by their parent) do not count.
    static QStringList NomesExecutaveis();
    // When the oldest running process of that executable file name started; invalid when none runs.
    static QDateTime InicioExecutavel(const QString& pNome);
    // Whether some process of the machine (this one included) holds the file open. The kernel
    // answers for every process of every user, the database server included: a write lease on
    // the file is granted only while no one else has it open (the owner of the file or root may
    // ask for one). Where no lease can be asked for, the open files of every process are looked
    // at (the same device and inode), and a process whose open files cannot be read leaves the
    // answer uncertain. A missing file is free.
    enum TUsoArquivo { uaLivre, uaAberto, uaIncerto };
    static TUsoArquivo UsoArquivo(const QString& pArquivo);
};

// Who runs something on this computer: the host, the process and when that process started
// (the boot and the kernel's start time), so that a number taken again by a later process does
// not pass for the old one.
struct TIdentidadeProcesso {
    QString Host;
    qint64 PID = 0;
    QString Inicio;
};

class TProcessoDono {
public:
    static TIdentidadeProcesso Atual();
    // Whether the process pPID of this computer is still the one that started at pInicio and has
    // not ended (a zombie has). Without pInicio only the process number is checked.
    static bool Vivo(qint64 pPID, const QString& pInicio);
    // When the process started, as Vivo compares it; empty when there is no such process.
    // pTerminado: whether it has ended (or does not exist).
    static QString Inicio(qint64 pPID, bool* pTerminado = nullptr);
};
