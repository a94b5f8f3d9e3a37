#include "service/Service.Agendador.h"
#include "NuvemTeste.h"
#include "RelogioTeste.h"
#include "TestSupport.h"
#include "backup/Service.BackupThread.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.WindowsRegistry.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "store/DAO.Verificacao.h"

#include <QProcess>
#include <QRegularExpression>
#include <QFileInfo>
#include <QDir>
#include <functional>
#include <tuple>

namespace {
QDateTime Em(int pDia, int pHora, int pMinuto, int pSegundo = 0)
{
    return QDateTime(QDate(2026, 12, pDia), QTime(pHora, pMinuto, pSegundo));
}

// A plan of the company "Loja", on Mondays at 08:00 with the alert an hour before, its source a
// small database; the service's clock stands on Monday 14 December 2026 at 07:00.
class AgendadorTest : public TNuvemTeste {
protected:
    void SetUp() override
    {
        TNuvemTeste::SetUp();
        CriaOrigemCifrada();
        vPlano.Ativo = vPlano.AlertaInicio = true;
        SalvaPlano();
        Agenda(1, "08:00");
        ConfiguraEmail(vSmtp);
        Ajusta("ENVIAEMAILNOTIFICACAO", "1");
        Ajusta("UPLOADHTTP", "0");
        // the verifications of idle time only where a test asks for them
        DefineDiasVerificacao(0);
    }
    void DefineDiasVerificacao(int pDias)
    {
        TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "VerificarBackupsDias", QString::number(pDias));
    }
    QStringList Verificacoes()
    {
        return vBanco.Linhas("SELECT DATA_INICIO, SUCESSO FROM VERIFICACOES_BACKUP ORDER BY ID");
    }

    // A weekly entry of the plan (0 = Sunday).
    void Agenda(int pDiaSemana, const QString& pHorario)
    {
        TAgendamento agendamento;
        agendamento.ID_Backup = vPlano.ID;
        agendamento.Tipo = taDiario;
        agendamento.Dia = pDiaSemana;
        agendamento.Horario = pHorario;
        TAgendamentoDAO(&vBanco.Conexao()).Insere(agendamento);
    }
    // The service's look at that moment; gives when it will look again.
    QDateTime Verifica(const QDateTime& pAgora)
    {
        vRelogio.Define(pAgora);
        return vAgendador.Verifica();
    }
    // Start, manual flag, statuses and try of every execution, in order.
    QStringList Execucoes()
    {
        return vBanco.Linhas("SELECT DATA_INICIO, BACKUP_MANUAL, STATUS, STATUS_TRANSF, TENTATIVA, EM_EXECUCAO "
                             "FROM BACKUPS_EXECUCAO ORDER BY ID");
    }
    QStringList Assuntos()
    {
        QStringList assuntos;
        for (const auto& mensagem : vSmtp.Mensagens())
            assuntos << mensagem.Assunto;
        return assuntos;
    }

    TSimuladorSmtp vSmtp{ComSenhaSmtp()};
    TRelogioTeste vRelogio{Em(14, 7, 0)};
    TAgendadorServico vAgendador;
};
} // namespace

// The alert goes out an hour before; at 08:00 the plan runs once, recorded and registered as
// scheduled; looks in the same minute or later that day run nothing more, and the service never
// sleeps past its re-read interval.
TEST_F(AgendadorTest, APlanDueAtEightRunsOnceAtEightAsAScheduledRun)
{
    EXPECT_EQ(Verifica(Em(14, 6, 59, 30)), Em(14, 7, 0));
    EXPECT_TRUE(vSmtp.Mensagens().empty());
    EXPECT_EQ(Verifica(Em(14, 7, 0)), Em(14, 7, 0, 30));
    ASSERT_EQ(vSmtp.Mensagens().size(), 1u); // the company has no addresses of its own
    EXPECT_EQ(vSmtp.Mensagens().front().Assunto, "Salvex: Nova Notificação");
    EXPECT_TRUE(vSmtp.Mensagens().front().Html.contains("O backup Loja será iniciado dentro de uma hora, as 08:00"))
        << vSmtp.Mensagens().front().Html.toStdString();
    EXPECT_EQ(Verifica(Em(14, 7, 59, 50)), Em(14, 8, 0));
    EXPECT_TRUE(Execucoes().isEmpty());
    EXPECT_EQ(vSmtp.Mensagens().size(), 1u); // the alert goes once

    Verifica(Em(14, 8, 0));
    EXPECT_EQ(Execucoes(), QStringList{"2026-12-14T08:00:00.000|0|7|3|0|<null>"});
    const auto estado = vSimulador.Estado();
    const auto& backups = estado.at("backups").at(vEmpresa.CNPJ.toStdString());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups.front().at("tipoBackup"), "AGENDADO");
    EXPECT_EQ(Assuntos().last(), "Salvex: Conclusão de backup");

    for (const QDateTime& depois : {Em(14, 8, 0, 40), Em(14, 8, 1), Em(14, 23, 59)})
        EXPECT_LE(Verifica(depois), depois.addSecs(30));
    EXPECT_EQ(Execucoes().size(), 1);

    // nor does a service started again within that minute
    vRelogio.Define(Em(14, 8, 0, 50));
    TAgendadorServico().Verifica();
    EXPECT_EQ(Execucoes().size(), 1);
}

// In idle time the service verifies the newest backup of each active plan once per interval, and
// not while a run is due before it should end; an interval of 0 days turns the verifications off.
TEST_F(AgendadorTest, TheServiceVerifiesTheNewestBackupInIdleTimeOncePerInterval)
{
    DefineDiasVerificacao(1);
    Verifica(Em(14, 7, 50));
    EXPECT_EQ(Verificacoes(), QStringList{}); // nothing in the cloud yet, and the run is due soon
    Verifica(Em(14, 8, 0));
    ASSERT_EQ(Execucoes().size(), 1);
    EXPECT_EQ(Verifica(Em(14, 8, 5)), Em(14, 8, 5)); // it took its time: the next look is at once
    EXPECT_EQ(Verificacoes(), QStringList{"2026-12-14T08:05:00.000|1"});
    Verifica(Em(14, 20, 0));
    Verifica(Em(15, 8, 4));
    EXPECT_EQ(Verificacoes().size(), 1); // within the day
    Verifica(Em(15, 8, 6));
    EXPECT_EQ(Verificacoes(), (QStringList{"2026-12-14T08:05:00.000|1", "2026-12-15T08:06:00.000|1"}));
    Verifica(Em(21, 7, 50));
    EXPECT_EQ(Verificacoes().size(), 2); // the next run is due within a quarter of an hour
    // a backup that took two hours: its verification needs six before the next run
    vBanco.Executa("UPDATE BACKUPS_EXECUCAO SET DATA_CONCLUSAO = DATEADD(2 HOUR TO DATA_INICIO)");
    Verifica(Em(21, 2, 30));
    EXPECT_EQ(Verificacoes().size(), 2);
    Verifica(Em(21, 1, 30));
    EXPECT_EQ(Verificacoes().size(), 3);
    DefineDiasVerificacao(0);
    Verifica(Em(28, 1, 30));
    EXPECT_EQ(Verificacoes().size(), 3);
}

// With ArquivoMetricas the service rewrites the plans' metrics after every run, in the text format
// a Prometheus parser reads: a run whose transfer failed, then its successful new try.
TEST_F(AgendadorTest, TheMetricsFileFollowsEveryRun)
{
    const QString arquivo = vPasta.filePath("metricas/velmorsalvex.prom");
    QDir().mkpath(QFileInfo(arquivo).path());
    TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "ArquivoMetricas", arquivo);
    // each sample as "name plan value", read by the Prometheus client library's own parser
    const auto metricas = [&] {
        QProcess python;
        python.start("/usr/bin/python3",
                     {"-c",
                      "import sys\nfrom prometheus_client.parser import text_string_to_metric_families\n"
                      "for f in text_string_to_metric_families(open(sys.argv[1]).read()):\n"
                      "    for s in f.samples:\n"
                      "        print(s.name, s.labels.get('plan', '-'), int(s.value))\n",
                      arquivo});
        EXPECT_TRUE(python.waitForFinished());
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };
    // a link put where the file goes is replaced, not written through
    const QString alheio = vPasta.filePath("alheio");
    GravaArquivo(alheio, "de outro\n");
    ASSERT_TRUE(QFile::link(alheio, arquivo));
    const QString plano = QString::number(vPlano.ID);
    vSimulador.Falha({{"rota", "/api/upload"}, {"acao", "status"}, {"status", 500}, {"vezes", 4}});
    Verifica(Em(14, 8, 0));
    EXPECT_EQ(LeArquivo(alheio), "de outro\n");
    EXPECT_FALSE(QFileInfo(arquivo).isSymLink());
    QStringList amostras = metricas();
    EXPECT_TRUE(amostras.contains("velmorsalvex_last_run_success " + plano + " 0")) << amostras.join('\n').toStdString();
    EXPECT_TRUE(amostras.contains("velmorsalvex_last_success_timestamp_seconds " + plano + " 0"));
    EXPECT_TRUE(amostras.contains("velmorsalvex_last_run_uploaded_bytes " + plano + " 0"));
    EXPECT_TRUE(amostras.contains("velmorsalvex_plan_healthy " + plano + " 0"));
    EXPECT_TRUE(amostras.filter(QRegularExpression("^velmorsalvex_service_start_timestamp_seconds - \\d+$")).size() == 1);

    Verifica(Em(14, 8, 5));
    amostras = metricas();
    EXPECT_TRUE(amostras.contains("velmorsalvex_last_run_success " + plano + " 1")) << amostras.join('\n').toStdString();
    EXPECT_TRUE(amostras.contains("velmorsalvex_plan_healthy " + plano + " 1"));
    EXPECT_TRUE(amostras.filter(QRegularExpression("^velmorsalvex_last_run_uploaded_bytes " + plano + " [1-9]\\d*$")).size() == 1)
        << amostras.join('\n').toStdString();
    EXPECT_TRUE(amostras.filter(QRegularExpression("^velmorsalvex_last_success_timestamp_seconds " + plano + " [1-9]\\d*$")).size() == 1);
    TWindowsRegistryUtil::get().DeleteValue(TAjustesInstalacao::NomeChave(), "ArquivoMetricas");
}

// A moment that went by while the service slept (a suspended machine, a long run of another
// plan) is still run, once.
TEST_F(AgendadorTest, AMomentMissedWhileAsleepRunsOnceOnWaking)
{
    Verifica(Em(14, 7, 59, 50));
    Verifica(Em(14, 8, 7));
    Verifica(Em(14, 8, 7, 30));
    EXPECT_EQ(Execucoes(), QStringList{"2026-12-14T08:07:00.000|0|7|3|0|<null>"});
}

// On a registered holiday the plan waits for its next week, unless the installation allows
// backups on holidays.
TEST_F(AgendadorTest, AHolidayIsPassedOverUnlessAllowed)
{
    vBanco.Executa("INSERT INTO FERIADOS (NOME, DATA) VALUES ('Feriado', '2026-12-21 00:00:00')");
    EXPECT_EQ(Verifica(Em(21, 7, 59, 45)), Em(21, 8, 0, 15));
    Verifica(Em(21, 8, 0));
    EXPECT_TRUE(Execucoes().isEmpty());

    Ajusta("PERMITE_BKP_FERIADO", "1");
    Verifica(Em(21, 8, 0, 20));
    EXPECT_EQ(Execucoes(), QStringList{"2026-12-21T08:00:20.000|0|7|3|0|<null>"});
}

// A plan changed while the service runs is seen at the next look: a new time is kept, a time
// already past today is not made up for, and a plan switched off runs no more.
TEST_F(AgendadorTest, AChangedPlanIsPickedUpAtTheNextLook)
{
    EXPECT_EQ(Verifica(Em(14, 7, 0)), Em(14, 7, 0, 30));
    vBanco.Executa("UPDATE AGENDAMENTOS SET HORARIO = '07:30'");
    Verifica(Em(14, 7, 0, 30));
    Verifica(Em(14, 7, 30));
    EXPECT_EQ(Execucoes().size(), 1);

    Agenda(1, "07:10"); // earlier than now: next week's
    Agenda(1, "09:00");
    Verifica(Em(14, 8, 0));
    vPlano.Ativo = false;
    SalvaPlano();
    Verifica(Em(14, 9, 0));
    EXPECT_EQ(Execucoes().size(), 1);
}

// A run that failed only in its transfer has its file sent again on the same execution; when
// a try goes through the tries end.
TEST_F(AgendadorTest, AFailedTransferIsSentAgainOnTheSameExecution)
{
    vSimulador.Falha({{"rota", "/api/upload"}, {"acao", "status"}, {"status", 500}, {"vezes", 4}});
    Verifica(Em(14, 8, 0));
    ASSERT_EQ(Execucoes(), QStringList{"2026-12-14T08:00:00.000|0|5|4|0|<null>"});
    EXPECT_EQ(Verifica(Em(14, 8, 4, 50)), Em(14, 8, 5));
    Verifica(Em(14, 8, 5));
    Verifica(Em(14, 8, 10));
    EXPECT_EQ(Execucoes(), QStringList{"2026-12-14T08:00:00.000|0|7|3|1|<null>"});
}

// A transfer that keeps failing is tried a bounded number of times, then left for the operator.
TEST_F(AgendadorTest, ATransferThatKeepsFailingIsTriedABoundedNumberOfTimes)
{
    vSimulador.Falha({{"rota", "/api/upload"}, {"acao", "status"}, {"status", 500}, {"vezes", 1000}});
    Verifica(Em(14, 8, 0));
    QStringList tentativas;
    for (int minutos = 5; minutos <= 25; minutos += 5) {
        Verifica(Em(14, 8, minutos));
        tentativas << vBanco.Linhas("SELECT TENTATIVA, HORATENTATIVA, STATUS, STATUS_TRANSF FROM BACKUPS_EXECUCAO");
    }
    EXPECT_EQ(tentativas, (QStringList{"1|08:05|5|4", "2|08:10|5|4", "3|08:15|5|4", "3|08:15|5|4", "3|08:15|5|4"}));
}

// While another run holds the turn (the program's, the command line's) or the plan (a restore or
// a verification of it), the due run waits, looking again at the next reading, and runs once the
// other has ended: the same plan never runs twice at once.
TEST_F(AgendadorTest, ADueRunWaitsForTheRunInProgress)
{
    TExecucaoBackup outra = TBackupThread::NovaExecucao(vPlano.ID);
    outra.Inicio = Em(14, 7, 58);
    outra.Status = seAdicionado;
    DeOutroProcesso(outra);
    TExecucaoRestore restauracao;
    restauracao.ID_Backup = vPlano.ID;
    restauracao.Status = seAdicionado;
    DeOutroProcesso(restauracao);
    TVerificacaoBackup verificacao;
    verificacao.ID_Backup = vPlano.ID;
    DeOutroProcesso(verificacao);
    const std::tuple<const char*, std::function<bool()>, const char*> casos[] = {
        {"another backup", [&] { return TExecucaoBackupDAO(&vBanco.Conexao()).InsereEmExecucao(outra); },
         "UPDATE BACKUPS_EXECUCAO SET STATUS = 7, STATUS_TRANSF = 3, EM_EXECUCAO = NULL"},
        {"a restore of the plan", [&] { return TExecucaoRestoreDAO(&vBanco.Conexao()).InsereEmExecucao(restauracao); },
         "UPDATE RESTORES_EXECUCAO SET STATUS = 7"},
        {"a verification of the plan", [&] { return TVerificacaoBackupDAO(&vBanco.Conexao()).InsereEmExecucao(verificacao); },
         "UPDATE VERIFICACOES_BACKUP SET DATA_CONCLUSAO = CURRENT_TIMESTAMP"},
    };
    for (const auto& [nome, ocupa, libera] : casos) {
        ASSERT_TRUE(ocupa()) << nome;
        EXPECT_EQ(Verifica(Em(14, 8, 0)), Em(14, 8, 0, 30)) << nome;
        EXPECT_EQ(Execucoes().size(), 1) << nome; // the other backup's alone
        vBanco.Executa(libera);
    }
    Verifica(Em(14, 8, 0, 30));
    EXPECT_EQ(Execucoes().size(), 2);
    EXPECT_EQ(Execucoes().last(), "2026-12-14T08:00:30.000|0|7|3|0|<null>");
}

// With the setting on, the service fetches the year's national holidays at its first look of
// the day, and a run that falls on one of them waits.
TEST_F(AgendadorTest, TheYearsNationalHolidaysAreFetchedAndPassedOver)
{
    QProcess feriados;
    feriados.start(VELMOR_FERIADOS_SIMULADOR, {"--port", "0"});
    ASSERT_TRUE(feriados.waitForReadyRead(10000));
    TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "UrlFeriadosNacionais",
                                            "http://127.0.0.1:" + QString::fromUtf8(feriados.readLine()).trimmed());
    Ajusta("ATUALIZA_FERIADO_NACIONAL", "1");
    Agenda(5, "08:00"); // Fridays
    Verifica(Em(25, 7, 0));
    feriados.kill();
    feriados.waitForFinished();
    EXPECT_EQ(vBanco.Valor("SELECT VALOR FROM CONFIGURACOES WHERE NOMECONFIG = 'ANO_FERIADO_NACIONAL'").toString(), "2026");
    EXPECT_EQ(vBanco.Valor("SELECT NOME FROM FERIADOS WHERE DATA = '2026-12-25'").toString(), "Natal");

    Verifica(Em(25, 8, 0));
    EXPECT_TRUE(Execucoes().isEmpty());
}

// A plan that asks for new tries has a run that failed in its own steps started again, as many
// times and as far apart as it says.
TEST_F(AgendadorTest, APlanThatAsksForNewTriesRunsAgainAfterAFailure)
{
    vPlano.NovaTentativa = true;
    vPlano.Tentativas = 2;
    vPlano.TempoTentativas = 1;
    vPlano.Origem = vPasta.filePath("NAO-EXISTE.FDB");
    SalvaPlano();
    for (int minuto = 0; minuto <= 3; ++minuto)
        Verifica(Em(14, 8, minuto));
    EXPECT_EQ(vBanco.Linhas("SELECT DATA_INICIO, STATUS, TENTATIVA FROM BACKUPS_EXECUCAO ORDER BY ID"),
              (QStringList{"2026-12-14T08:00:00.000|6|0", "2026-12-14T08:01:00.000|6|1", "2026-12-14T08:02:00.000|6|2"}));
}

// The cloud refuses one plan's registration once: that run ends on record with the turn free, and
// the next due plan, in the same service, concludes.
TEST_F(AgendadorTest, ARegistrationThatFailsOnceDoesNotStopTheNextPlan)
{
    TPlanoBackup outro = vPlano;
    outro.Descricao = "Semanal";
    outro.UniqueID = "semanal-0001";
    outro.Origem = vPasta.filePath("SEMANAL.FDB");
    outro.AlertaInicio = false;
    ASSERT_TRUE(QFile::copy(vPlano.Origem, outro.Origem));
    TPlanoBackupDAO(&vBanco.Conexao()).Insere(outro);
    TAgendamento agendamento;
    agendamento.ID_Backup = outro.ID;
    agendamento.Tipo = taDiario;
    agendamento.Dia = 1;
    agendamento.Horario = "08:01";
    TAgendamentoDAO(&vBanco.Conexao()).Insere(agendamento);

    vSimulador.Falha({{"rota", "/api/registrarBackup"}, {"acao", "status"}, {"status", 500}});
    Verifica(Em(14, 8, 0));
    EXPECT_EQ(vBanco.Linhas("SELECT ID_BACKUP, STATUS, STATUS_TRANSF, EM_EXECUCAO FROM BACKUPS_EXECUCAO ORDER BY ID"),
              QStringList{QString("%1|5|4|<null>").arg(vPlano.ID)});
    Verifica(Em(14, 8, 1));
    EXPECT_EQ(vBanco.Linhas(QString("SELECT STATUS, STATUS_TRANSF, EM_EXECUCAO FROM BACKUPS_EXECUCAO WHERE ID_BACKUP = %1").arg(outro.ID)),
              QStringList{"7|3|<null>"});
}
