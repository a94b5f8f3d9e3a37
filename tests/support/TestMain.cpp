// Tests run against a private application folder and registry file.
#include <QCoreApplication>
#include "TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QTemporaryDir pasta;
    qputenv("VELMORSALVEX_HOME", pasta.path().toUtf8());
    qputenv("VELMORSALVEX_REGISTRY", (pasta.path() + "/registry.ini").toUtf8());
    QCoreApplication aplicacao(argc, argv);
    FechaServicoVersoes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
