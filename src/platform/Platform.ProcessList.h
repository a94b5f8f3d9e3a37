#pragma once

#include <QStringList>

// Snapshot of the running processes of the machine.
class TProcessList {
public:
    // Executable file names (no folder) of every running process. A process whose executable
    // cannot be read (another user's) is named by its command name. Zombies (ended, not yet
    // collected by their parent) do not count.
    static QStringList NomesExecutaveis();
};
