#pragma once

#include <QString>

// The program's own folder: where the executable lies, unless VELMORSALVEX_HOME names another.
// Logs, the local database folder and temporary folders live under it.
class TApplicationFolder {
public:
    // Full path of the running executable.
    static QString Executavel();
    // The application folder, with a trailing separator.
    static QString Pasta();
};
