# Precompiled headers: the heavy outside headers that most units of a target include, parsed
# once per target instead of once per file (the 2-core CI machine builds everything twice).
set(VELMOR_PCH_QT <QString> <QStringList> <QDateTime> <QFile> <QFileInfo> <QDir> <QRegularExpression>
    <QSqlQuery> <memory> <optional> <functional> <vector> <algorithm>)
set(VELMOR_PCH_TESTES ${VELMOR_PCH_QT} <QProcess> <QTemporaryDir> <QCoreApplication> <gtest/gtest.h>
    <nlohmann/json.hpp>)

