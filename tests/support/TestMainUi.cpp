// Widget tests run on the offscreen platform against a private application folder.
#include "ui/UI.Aplicacao.h"

#include "TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QTemporaryDir pasta;
    qputenv("VELMORSALVEX_HOME", pasta.path().toUtf8());
    qputenv("VELMORSALVEX_REGISTRY", (pasta.path() + "/registry.ini").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TAplicacao aplicacao(argc, argv);
    FechaServicoVersoes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
