#include "TestSupport.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.ProcessoFluxo.h"

#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <mutex>

TEST(ExecComando, StreamsMergedOutputToCallbackAndFileAndJudgesTheExitCode)
{
    QTemporaryDir pasta;
    const QString saida = pasta.path() + "/output.tmp";
    // Old content that must be gone afterwards, since the file is later compared with this run's
    // output alone.
    GravaArquivo(saida, "resto de uma execução anterior\n");
    QString recebido;
    int processosDuranteExecucao = 0;
    // The secret travels in the environment and is echoed on stderr, which shows both that the
    // variable arrives and that the two streams are merged. The pause makes output arrive while
    // the shell is still running.
    const TComando comando{"/bin/sh",
                           {"-c", "echo linha um; echo \"erro: $SEGREDO\" >&2; sleep 0.3; echo ação final; exit 3"},
                           {{"SEGREDO", "s3nh@"}}};
    const TResultadoProcesso resultado = TFuncoes::get().ExecComandoECapturaSaida(
        comando,
        [&](const QString& pTexto) {
            recebido += pTexto;
            // Read inside the callback because the process is listed just for the duration of the
            // run; afterwards the list must be empty.
            processosDuranteExecucao = TFuncoes::get().ProcessosEmExecucao().size();
        },
        saida);

    EXPECT_FALSE(resultado.Sucesso());
    EXPECT_TRUE(resultado.Iniciado);
    EXPECT_EQ(resultado.CodigoSaida, 3);
    EXPECT_EQ(recebido, "linha um\nerro: s3nh@\nação final\n");
    EXPECT_EQ(LeArquivo(saida), recebido);
    EXPECT_EQ(processosDuranteExecucao, 1);
    EXPECT_TRUE(TFuncoes::get().ProcessosEmExecucao().isEmpty());

    // The output may hold secrets, as it does here, so group and others get neither read nor write
    // access.
    EXPECT_EQ(QFile::permissions(saida) & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther | QFile::WriteGroup), 0);

    // The callback and the output file are both optional: nullptr and an empty name leave them
    // out.
    EXPECT_TRUE(TFuncoes::get().ExecComandoECapturaSaida({"/bin/true", {}, {}}, nullptr, "").Sucesso());
}

// A tool gets its own variables and the few that locate things, never this process's secrets or
// settings: the same whether its output is text or a stream of data.
TEST(ExecComando, ToolsStartWithACleanEnvironment)
{
    qputenv("VELMORSALVEX_CLOUD_PASSWORD", "da nuvem");
    qputenv("ISC_PASSWORD", "herdada");
    const TComando comando{"/usr/bin/env", {}, {{"ISC_PASSWORD", "do comando"}}};
    QString texto;
    ASSERT_TRUE(TFuncoes::get().ExecComandoECapturaSaida(comando, [&](const QString& pTexto) { texto += pTexto; }, "").Sucesso());
    TProcessoFluxo fluxo(comando, TProcessoFluxo::cDadosNaSaida, nullptr, QString(), nullptr);
    QString motivo;
    ASSERT_TRUE(fluxo.Inicia(motivo)) << motivo.toStdString();
    QByteArray dados;
    char bloco[4096];
    for (qsizetype lidos; (lidos = fluxo.Le(bloco, sizeof bloco)) > 0;)
        dados.append(bloco, lidos);
    EXPECT_TRUE(fluxo.Aguarda().Sucesso());
    qunsetenv("VELMORSALVEX_CLOUD_PASSWORD");
    qunsetenv("ISC_PASSWORD");
    for (const QString& ambiente : {texto, QString::fromLocal8Bit(dados)}) {
        const QStringList variaveis = ambiente.split('\n', Qt::SkipEmptyParts);
        EXPECT_TRUE(variaveis.contains("ISC_PASSWORD=do comando")) << ambiente.toStdString();
        EXPECT_FALSE(ambiente.contains("da nuvem") || ambiente.contains("herdada")) << ambiente.toStdString();
        EXPECT_EQ(variaveis.filter(QRegularExpression("^PATH=")).size(), 1);
    }
}

TEST(ExecComando, ArgumentsAreNeverReadByAShell)
{
    QTemporaryDir pasta;
    const QString marcador = pasta.path() + "/invadido";
    QString recebido;
    // A shell would run touch at the semicolon and inside $( ). Passed as plain arguments, both
    // texts are printed by echo, joined by one blank, and the marker file never appears.
    ASSERT_TRUE(TFuncoes::get()
                    .ExecComandoECapturaSaida({"/bin/echo", {"a; touch " + marcador, "$(touch " + marcador + ")"}, {}},
                                              [&](const QString& pTexto) { recebido += pTexto; }, "")
                    .Sucesso());
    EXPECT_EQ(recebido, "a; touch " + marcador + " $(touch " + marcador + ")\n");
    EXPECT_FALSE(QFile::exists(marcador));
}

TEST(ExecComando, MissingProgramAndRefusedProcessesFail)
{
    // A program that cannot be started is told by Iniciado and Motivo, not by an exception.
    const TResultadoProcesso ausente = TFuncoes::get().ExecComandoECapturaSaida({"/nao/existe/gbak", {}, {}}, nullptr, "");
    EXPECT_FALSE(ausente.Iniciado);
    EXPECT_TRUE(ausente.Motivo.startsWith("Não foi possível iniciar /nao/existe/gbak")) << ausente.Motivo.toStdString();

    TFuncoes::get().setBloqueiaNovosProcessos(true);
    bool chamado = false;
    EXPECT_FALSE(TFuncoes::get()
                     .ExecComandoECapturaSaida({"/bin/echo", {"x"}, {}}, [&](const QString&) { chamado = true; }, "")
                     .Sucesso());
    // The block sits in the shared instance; left on, it would make the following tests' runs
    // fail.
    TFuncoes::get().setBloqueiaNovosProcessos(false);
    EXPECT_FALSE(chamado);
}

TEST(ExecComando, LoggedCommandMasksPasswords)
{
    const TComando comando{"/usr/bin/gbak", {"-b", "-user", "SYSDBA", "-password", "segredo", "/dados/a b.fdb"}, {}};
    // The argument after -password is masked, and the path is quoted because it contains a blank.
    EXPECT_EQ(comando.TextoParaLog(), "/usr/bin/gbak -b -user SYSDBA -password ***** \"/dados/a b.fdb\"");
}

namespace {
// How a run ends, and what the result says about it.
struct TCasoFim {
    const char* Nome;
    QString Script;
    int LimiteSemProgressoMs;
    bool PedeInterrupcao; // asked for at the first output
    // PorSinal stands for a signal from elsewhere: runs ended for silence or on request expect it
    // false, although they too are stopped from outside.
    bool Travado, Interrompido, PorSinal;
    // Fragment the reason must contain; empty means that the run must succeed.
    const char* Motivo;
};
// a case prints as its name in the test listings
void PrintTo(const TCasoFim& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }

class ExecComandoFim : public ::testing::TestWithParam<TCasoFim> {
protected:
    // The stop request stays set until cleared and would otherwise interrupt the next case.
    void TearDown() override { TInterrupcao::Limpa(); }
};

// Reads every line; judges by a line of its own, never by the exit code alone.
class TInterpretadorTeste : public TInterpretadorSaida {
public:
    void Linha(const QString& pLinha) override { Linhas << pLinha; }
    QString Falha(const TResultadoProcesso& pResultado) const override
    {
        // A non-empty answer fails the run even with exit code 0. Without the AVISO line, the base
        // class judges as usual.
        return Linhas.contains("AVISO") ? QString("aviso lido") : TInterpretadorSaida::Falha(pResultado);
    }
    QStringList Linhas;
};
} // namespace

TEST_P(ExecComandoFim, TheResultTellsHowTheRunEnded)
{
    const TCasoFim& caso = GetParam();
    TComando comando{"/bin/sh", {"-c", caso.Script}, {}};
    comando.LimiteSemProgressoMs = caso.LimiteSemProgressoMs;
    TInterpretadorTeste interpretador;
    const TResultadoProcesso resultado = TFuncoes::get().ExecComandoECapturaSaida(
        comando, [&](const QString&) { if (caso.PedeInterrupcao) TInterrupcao::Solicita(); }, "", &interpretador);
    EXPECT_TRUE(resultado.Iniciado);
    EXPECT_EQ(resultado.Travado, caso.Travado);
    EXPECT_EQ(resultado.Interrompido, caso.Interrompido);
    EXPECT_EQ(resultado.EncerradoPorSinal, caso.PorSinal);
    EXPECT_TRUE(resultado.Motivo.contains(QString::fromUtf8(caso.Motivo))) << resultado.Motivo.toStdString();
    EXPECT_EQ(resultado.Sucesso(), QString::fromUtf8(caso.Motivo).isEmpty());
    EXPECT_TRUE(TFuncoes::get().ProcessosEmExecucao().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ExecComandoFim,
    ::testing::Values(
        TCasoFim{"Succeeds", "echo um; echo dois", 0, false, false, false, false, ""},
        TCasoFim{"InterpreterReadsItsOwnLine", "echo AVISO; exit 0", 0, false, false, false, false, "aviso lido"},
        TCasoFim{"LastLineWithoutBreakIsRead", "printf AVISO", 0, false, false, false, false, "aviso lido"},
        TCasoFim{"ExitCode", "exit 4", 0, false, false, false, false, "código 4"},
        TCasoFim{"KilledBySignal", "kill -KILL $$", 0, false, false, false, true, "sinal 9"},
        TCasoFim{"StopRequest", "echo pronto; exec sleep 30", 0, true, false, true, false, "interrompida"},
        TCasoFim{"StopRequestIgnoringSigterm", "trap '' TERM; echo pronto; while :; do sleep 1; done", 0, true, false,
                 true, false, "interrompida"}),
    [](const ::testing::TestParamInfo<TCasoFim>& pInfo) { return std::string(pInfo.param.Nome); });

TEST(ExecComando, TheRunningListIsLeftCleanWhenTheCallbackRaises)
{
    // The child would sleep for 30 seconds after its first line. The callback's exception must
    // reach the caller with its type intact, and the process must leave the running list on that
    // path too.
    EXPECT_THROW(TFuncoes::get().ExecComandoECapturaSaida({"/bin/sh", {"-c", "echo x; exec sleep 30"}, {}},
                                                          [](const QString&) { throw std::runtime_error("falhou"); }, ""),
                 std::runtime_error);
    EXPECT_TRUE(TFuncoes::get().ProcessosEmExecucao().isEmpty());
}

// /dev/full refuses every write with ENOSPC, as a full disk does.
TEST(ExecComando, AnOutputFileThatCannotBeWrittenIsTold)
{
    const TResultadoProcesso resultado =
        TFuncoes::get().ExecComandoECapturaSaida({"/bin/echo", {"saída"}, {}}, nullptr, "/dev/full");
    EXPECT_FALSE(resultado.Sucesso());
    // The program itself ended well; the run fails only because its output could not be stored,
    // and the reason carries the system's own error text.
    EXPECT_EQ(resultado.CodigoSaida, 0);
    EXPECT_TRUE(resultado.Motivo.contains("Não foi possível gravar a saída de echo em /dev/full: "
                                          + QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << resultado.Motivo.toStdString();

    // A missing folder is reported even though this program writes nothing. The message names the
    // program without its path.
    const TResultadoProcesso semPasta =
        TFuncoes::get().ExecComandoECapturaSaida({"/bin/true", {}, {}}, nullptr, "/nao/existe/saida.tmp");
    EXPECT_TRUE(semPasta.Motivo.contains("Não foi possível gravar a saída de true em /nao/existe/saida.tmp"))
        << semPasta.Motivo.toStdString();
}

namespace {
// A program watched for progress, through each of the two runners: the text one, and the one
// with a stream of data (on its standard output here; its text is its standard error).
enum TExecutor { exTexto, exFluxo };
struct TCasoProgresso {
    const char* Nome;
    const char* Script;
    int LimiteMs, LimiteAposFinalMs;
    const char* Motivo; // empty: not ended, it succeeds
};
void PrintTo(const TCasoProgresso& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }

// "FIM" is the program's final line.
class TInterpretadorFinal : public TInterpretadorSaida {
public:
    bool LinhaFinal(const QString& pLinha) const override { return pLinha == "FIM"; }
};

class VigiaProgresso : public ::testing::TestWithParam<std::tuple<TCasoProgresso, TExecutor>> {};

// Whether the process pPid still runs (gone, or a zombie nobody has reaped yet, it does not).
bool Vivo(qint64 pPid)
{
    const QByteArray estado = LeArquivoBytes(QString("/proc/%1/stat").arg(pPid));
    const qsizetype fim = estado.lastIndexOf(')');
    return fim > 0 && estado.mid(fim + 2, 1) != "Z";
}
} // namespace

// A program is ended once nothing came from it for the bound, the short one after its final line;
// one that keeps going, by text or by data, is never ended however long it takes; whatever it
// started ends with it.
TEST_P(VigiaProgresso, AProgramWithoutProgressIsEndedAndOneThatProgressesIsNot)
{
    const auto& [caso, executor] = GetParam();
    TComando comando{"/bin/sh", {"-c", caso.Script}, {}};
    comando.LimiteSemProgressoMs = caso.LimiteMs;
    comando.LimiteAposFinalMs = caso.LimiteAposFinalMs;
    TInterpretadorFinal interpretador;
    QString texto;
    TResultadoProcesso resultado;
    if (executor == exTexto) {
        resultado = TFuncoes::get().ExecComandoECapturaSaida(comando, [&](const QString& pTexto) { texto += pTexto; }, "",
                                                             &interpretador);
    } else {
        std::mutex trava;
        TProcessoFluxo fluxo(comando, TProcessoFluxo::cDadosNaSaida,
                             [&](const QString& pTexto) {
                                 const std::lock_guard<std::mutex> guarda(trava);
                                 texto += pTexto;
                             },
                             QString(), &interpretador);
        QString motivo;
        ASSERT_TRUE(fluxo.Inicia(motivo)) << motivo.toStdString();
        char bloco[4096];
        while (fluxo.Le(bloco, sizeof bloco) > 0) {
        }
        resultado = fluxo.Aguarda();
    }
    const QString esperado = QString::fromUtf8(caso.Motivo);
    EXPECT_EQ(resultado.Motivo, esperado);
    EXPECT_EQ(resultado.Travado, !esperado.isEmpty());
    const QRegularExpressionMatch filho = QRegularExpression("filho (\\d+)").match(texto);
    if (filho.hasMatch()) {
        EXPECT_FALSE(Vivo(filho.captured(1).toLongLong())) << "the program's child was left running";
    }
    EXPECT_TRUE(TFuncoes::get().ProcessosEmExecucao().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, VigiaProgresso,
    ::testing::Combine(
        ::testing::Values(
            TCasoProgresso{"SilentMidWay", "echo inicio >&2; echo dado; exec sleep 30", 300, 0,
                           "O sh não apresentou progresso por 0,3 segundo e foi encerrado."},
            TCasoProgresso{"HangsAfterItsFinalLine", "echo inicio >&2; echo FIM >&2; exec sleep 30", 20000, 300,
                           "O sh não terminou 0,3 segundo depois de sua última linha e foi encerrado."},
            TCasoProgresso{"ItsChildHoldsItsOutput", "sleep 30 & echo filho $! >&2; wait", 300, 0,
                           "O sh não apresentou progresso por 0,3 segundo e foi encerrado."},
            TCasoProgresso{"SlowButSteadyText", "i=0; while [ $i -lt 12 ]; do echo $i >&2; sleep 0.1; i=$((i+1)); done", 500, 0, ""},
            TCasoProgresso{"SlowButSteadyData", "i=0; while [ $i -lt 12 ]; do echo $i; sleep 0.1; i=$((i+1)); done", 500, 0, ""},
            TCasoProgresso{"WorkAfterItsFinalLineThatProgresses",
                           "echo FIM >&2; i=0; while [ $i -lt 8 ]; do sleep 0.1; echo mais >&2; i=$((i+1)); done", 20000, 300,
                           ""}),
        ::testing::Values(exTexto, exFluxo)),
    [](const auto& pInfo) {
        return std::string(std::get<0>(pInfo.param).Nome) + (std::get<1>(pInfo.param) == exTexto ? "_Texto" : "_Fluxo");
    });

// Bytes waiting in the pipe because the reader is busy elsewhere are not a stall of the program:
// only a wait of ours on it counts.
TEST(VigiaProgressoFluxo, AProgramThatWaitsOnItsReaderIsNotEnded)
{
    TComando comando{"/bin/sh", {"-c", "head -c 3000000 /dev/zero"}, {}};
    comando.LimiteSemProgressoMs = 300;
    TProcessoFluxo fluxo(comando, TProcessoFluxo::cDadosNaSaida, nullptr, QString(), nullptr);
    QString motivo;
    ASSERT_TRUE(fluxo.Inicia(motivo)) << motivo.toStdString();
    qint64 lidos = 0;
    char bloco[65536];
    for (qsizetype n; (n = fluxo.Le(bloco, sizeof bloco)) > 0; lidos += n)
        if (lidos == 0)
            QThread::msleep(1000); // the consumer is slow: the program waits, its pipe full
    EXPECT_EQ(lidos, 3000000);
    EXPECT_TRUE(fluxo.Aguarda().Sucesso());
}

// A tool that writes a line in pieces ("gbak:", then the rest) reaches the callback in whole
// lines, whichever way it runs; a last line without its line end comes at the end.
TEST(ExecComando, TheCallbackGetsWholeLines)
{
    const TComando comando{"/bin/sh",
                           {"-c", "printf 'gbak:' >&2; sleep 0.2; printf 'readied database\\n' >&2; printf 'gbak:fim' >&2"},
                           {}};
    QStringList porTexto, porFluxo;
    ASSERT_TRUE(TFuncoes::get().ExecComandoECapturaSaida(comando, [&](const QString& pTexto) { porTexto << pTexto; }, "").Sucesso());
    // the stream's runner reads the text from the tool's standard error
    TProcessoFluxo fluxo(comando, TProcessoFluxo::cDadosNaSaida, [&](const QString& pTexto) { porFluxo << pTexto; }, QString(),
                         nullptr);
    QString motivo;
    ASSERT_TRUE(fluxo.Inicia(motivo)) << motivo.toStdString();
    char bloco[64];
    while (fluxo.Le(bloco, sizeof bloco) > 0) {
    }
    EXPECT_TRUE(fluxo.Aguarda().Sucesso());
    for (const QStringList& recebidas : {porTexto, porFluxo})
        EXPECT_EQ(recebidas, (QStringList{"gbak:readied database\n", "gbak:fim"}));
}
