#include "Platform.FuncoesBD.h"
#include "Platform.ServiceControl.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(FuncoesBD, VersionFromTheClientLibraryAndTheStartupFloor)
{
    EXPECT_EQ(TFuncoesBD::VersaoDoTextoCliente("LI-V6.3.11.33637 Firebird 3.0"), "3.0.11.33637");
    EXPECT_EQ(TFuncoesBD::VersaoDoTextoCliente("WI-V2.5.9.27139 Firebird 2.5"), "2.5.9.27139");
    EXPECT_EQ(TFuncoesBD::VersaoDoTextoCliente("algo sem versão"), "");
    EXPECT_TRUE(TFuncoesBD::RetornaVersaoFB().startsWith("3."));

    const std::pair<const char*, bool> casos[] = {
        {"2.1.7.18553", false}, {"1.5.0.0", false}, {"2.5.9.27139", true}, {"3.0.11.33637", true},
        {"4.0.0.1", true},      {"", true},         {"x.y", true},         {"2", true},
    };
    for (const auto& [versao, aceita] : casos)
        EXPECT_EQ(TFuncoesBD::VersaoFBAceita(versao), aceita) << versao;

    EXPECT_FALSE(TFuncoesBD::NomeMaquina().isEmpty());
    EXPECT_LE(TFuncoesBD::NomeMaquina().size(), 15);
}

TEST(ServiceControl, StatesAndRequestsThroughTheControlProgram)
{
    QTemporaryDir pasta;
    const QString estado = pasta.path() + "/estado";
    qputenv("VELMORSALVEX_SERVICE_CTL", VELMOR_FAKE_SERVICE_CTL);
    qputenv("FAKE_SERVICE_STATE", estado.toUtf8());

    EXPECT_EQ(TServiceControl::Status("VelmorSalvexService"), ssNaoInstalado);
    const std::pair<const char*, TStatusServico> palavras[] = {
        {"running", ssEmExecucao}, {"stopped", ssParado},  {"paused", ssPausado},
        {"pending", ssIndefinido}, {"lixo", ssIndefinido}, {"not-installed", ssNaoInstalado},
    };
    for (const auto& [palavra, status] : palavras) {
        GravaArquivo(estado, QByteArray(palavra) + "\n");
        EXPECT_EQ(TServiceControl::Status("VelmorSalvexService"), status) << palavra;
    }
    EXPECT_TRUE(TServiceControl::Start("VelmorSalvexService"));
    EXPECT_EQ(TServiceControl::Status("VelmorSalvexService"), ssEmExecucao);
    EXPECT_TRUE(TServiceControl::Stop("VelmorSalvexService"));
    EXPECT_EQ(TServiceControl::Status("VelmorSalvexService"), ssParado);
    EXPECT_EQ(LeArquivo(estado + ".calls").count("VelmorSalvexService"), 11);

    qputenv("VELMORSALVEX_SERVICE_CTL", "/nao/existe/ctl");
    EXPECT_EQ(TServiceControl::Status("VelmorSalvexService"), ssIndefinido);
    EXPECT_FALSE(TServiceControl::Start("VelmorSalvexService"));
    qunsetenv("VELMORSALVEX_SERVICE_CTL");
}
