#include "TestSupport.h"
#include "Util.Funcoes.h"

#include <gtest/gtest.h>

TEST(ExecComando, StreamsMergedOutputToCallbackAndFileAndJudgesTheExitCode)
{
    QTemporaryDir pasta;
    const QString saida = pasta.path() + "/output.tmp";
    GravaArquivo(saida, "resto de uma execução anterior\n");
    QString recebido;
    int processosDuranteExecucao = 0;
    const TComando comando{"/bin/sh",
                           {"-c", "echo linha um; echo \"erro: $SEGREDO\" >&2; sleep 0.3; echo ação final; exit 3"},
                           {{"SEGREDO", "s3nh@"}}};
    const bool ok = TFuncoes::get().ExecComandoECapturaSaida(
        comando,
        [&](const QString& pTexto) {
            recebido += pTexto;
            processosDuranteExecucao = TFuncoes::get().ProcessosEmExecucao().size();
        },
        saida);

    EXPECT_FALSE(ok);
    EXPECT_EQ(recebido, "linha um\nerro: s3nh@\nação final\n");
    EXPECT_EQ(LeArquivo(saida), recebido);
    EXPECT_EQ(processosDuranteExecucao, 1);
    EXPECT_TRUE(TFuncoes::get().ProcessosEmExecucao().isEmpty());

    EXPECT_TRUE(TFuncoes::get().ExecComandoECapturaSaida({"/bin/true", {}, {}}, nullptr, ""));
}

TEST(ExecComando, ArgumentsAreNeverReadByAShell)
{
    QTemporaryDir pasta;
    const QString marcador = pasta.path() + "/invadido";
    QString recebido;
    ASSERT_TRUE(TFuncoes::get().ExecComandoECapturaSaida(
        {"/bin/echo", {"a; touch " + marcador, "$(touch " + marcador + ")"}, {}},
        [&](const QString& pTexto) { recebido += pTexto; }, ""));
    EXPECT_EQ(recebido, "a; touch " + marcador + " $(touch " + marcador + ")\n");
    EXPECT_FALSE(QFile::exists(marcador));
}

TEST(ExecComando, MissingProgramAndRefusedProcessesFail)
{
    EXPECT_FALSE(TFuncoes::get().ExecComandoECapturaSaida({"/nao/existe/gbak", {}, {}}, nullptr, ""));

    TFuncoes::get().setBloqueiaNovosProcessos(true);
    bool chamado = false;
    EXPECT_FALSE(TFuncoes::get().ExecComandoECapturaSaida({"/bin/echo", {"x"}, {}},
                                                          [&](const QString&) { chamado = true; }, ""));
    TFuncoes::get().setBloqueiaNovosProcessos(false);
    EXPECT_FALSE(chamado);
}

TEST(ExecComando, LoggedCommandMasksPasswords)
{
    const TComando comando{"/usr/bin/gbak", {"-b", "-user", "SYSDBA", "-password", "segredo", "/dados/a b.fdb"}, {}};
    EXPECT_EQ(comando.TextoParaLog(), "/usr/bin/gbak -b -user SYSDBA -password ***** \"/dados/a b.fdb\"");
}
