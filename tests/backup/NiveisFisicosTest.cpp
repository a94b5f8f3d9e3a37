/*
 * Checks how a schedule of physical backup levels is read from text, written back, described to
 * the operator and used to pick the level of a run. One table-driven test sends a schedule, the
 * completed backups and a moment through Le and NivelDaExecucao. The plain tests cover the text
 * side: Le normalises or refuses a text, and De builds a schedule from periods under the same
 * ordering rule. A refusal arrives as an Exception whose message is part of what is checked.
 */
#include "backup/Util.NiveisFisicos.h"
#include "runtime/Util.Excecao.h"

#include <gtest/gtest.h>

namespace {
// The text has to match the pattern exactly: QDateTime::fromString gives an invalid date for
// anything else, without an error.
QDateTime Em(const char* pTexto) { return QDateTime::fromString(QString::fromLatin1(pTexto), "yyyy-MM-dd HH:mm"); }

struct TCasoNivel {
    const char* Nome;
    const char* Programacao;
    // Pairs of level and time of a completed backup; an empty list means that nothing has been
    // backed up yet.
    QList<TNiveisFisicos::TConcluido> Concluidos;
    const char* Momento;
    int Nivel;
};
void PrintTo(const TCasoNivel& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }
class NiveisFisicos : public ::testing::TestWithParam<TCasoNivel> {};
} // namespace

// 2027-01-03 is a Sunday: the week runs from it to Saturday the 9th.
TEST_P(NiveisFisicos, ARunTakesTheLowestLevelWhosePeriodHasNoBackupOfItOrBelow)
{
    EXPECT_EQ(TNiveisFisicos::Le(GetParam().Programacao).NivelDaExecucao(Em(GetParam().Momento), GetParam().Concluidos),
              GetParam().Nivel);
}

// DefaultANewWeek shows that calendar periods count and not elapsed time: the run comes three
// hours after the level 1 of Saturday 22:00, but on Sunday at 01:00 the new week has no level 0,
// so it takes 0. TheLevel0DayCoversLevel1 shows that a lower level also serves for a higher one:
// after a level 0 at 08:00 the run at 09:00 goes on to 2.
INSTANTIATE_TEST_SUITE_P(
    Programacoes, NiveisFisicos,
    ::testing::Values(
        TCasoNivel{"FirstRunEver", "", {}, "2027-01-05 22:00", 0},
        TCasoNivel{"DefaultAfterTheWeeksLevel0", "", {{0, Em("2027-01-03 22:00")}}, "2027-01-05 22:00", 1},
        TCasoNivel{"DefaultANewWeek", "", {{0, Em("2027-01-03 22:00")}, {1, Em("2027-01-09 22:00")}}, "2027-01-10 01:00", 0},
        TCasoNivel{"DailyLevel1AfterTheWeeks0", "semana,dia,execucao", {{0, Em("2027-01-04 08:00")}}, "2027-01-05 08:00", 1},
        TCasoNivel{"HourlyLevel2OnTheSameDay", "semana,dia,execucao", {{0, Em("2027-01-04 08:00")}, {1, Em("2027-01-05 08:00")}},
                   "2027-01-05 09:00", 2},
        TCasoNivel{"TheLevel0DayCoversLevel1", "semana,dia,execucao", {{0, Em("2027-01-04 08:00")}}, "2027-01-04 09:00", 2},
        TCasoNivel{"WithoutExecucaoTheLastLevelRepeats", "mes,dia", {{0, Em("2027-01-01 08:00")}, {1, Em("2027-01-05 08:00")}},
                   "2027-01-05 20:00", 1},
        TCasoNivel{"ANewMonth", "mes,dia", {{0, Em("2027-01-01 08:00")}, {1, Em("2027-01-31 08:00")}}, "2027-02-01 08:00", 0},
        TCasoNivel{"OnlyLevel0", "execucao", {{0, Em("2027-01-04 08:00")}}, "2027-01-04 09:00", 0},
        TCasoNivel{"ABackupDatedAfterTheRunCoversNothing", "", {{0, Em("2027-01-06 08:00")}}, "2027-01-05 08:00", 0},
        TCasoNivel{"AHigherLevelDoesNotCoverALowerOne", "semana,dia,execucao", {{2, Em("2027-01-04 08:00")}},
                   "2027-01-04 09:00", 0}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

TEST(NiveisFisicosTexto, SchedulesAreReadInTheirOwnWordsAndOthersRefusedWithTheReason)
{
    EXPECT_EQ(TNiveisFisicos::Le("").Texto(), "semana,execucao");
    EXPECT_EQ(TNiveisFisicos::Le(" Mês , DIA,Execução ").Texto(), "mes,dia,execucao");
    EXPECT_EQ(TNiveisFisicos::Le("semana,dia").Niveis(), 2);
    // The order rule is strict, so an equal period is refused like a larger one. A trailing comma
    // leaves an empty period name, and four periods in a valid order still exceed the limit of
    // three.
    const struct {
        const char* Texto;
        const char* Motivo;
    } recusadas[] = {{"semanal", "\"semanal\" não é um período"},
                     {"dia,semana", "menor que o do nível anterior"},
                     {"semana,semana", "menor que o do nível anterior"},
                     {"execucao,dia", "menor que o do nível anterior"},
                     {"semana,", "\"\" não é um período"},
                     {"mes,semana,dia,execucao", "até 3 níveis"}};
    for (const auto& caso : recusadas) {
        try {
            TNiveisFisicos::Le(caso.Texto);
            ADD_FAILURE() << caso.Texto << " was read";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(caso.Motivo)) << caso.Texto << ": " << e.Message().toStdString();
            // The message quotes the schedule without its outer spaces, so the expectation trims
            // the text in the same way.
            EXPECT_TRUE(e.Message().startsWith(QString("A programação de níveis \"%1\" é inválida").arg(QString(caso.Texto).trimmed())));
        }
    }
}

// The editor builds a schedule from its periods and tells the operator when each level runs.
TEST(NiveisFisicosTexto, ASchedulesPeriodsMakeItAgainAndItIsToldInOneSentence)
{
    const struct {
        const char* Texto;
        const char* Descricao;
    } casos[] = {
        {"", "Nível 0 na primeira execução de cada semana; nível 1 nas demais."},
        {"mes,dia", "Nível 0 na primeira execução de cada mês; nível 1 nas demais."},
        {"semana,dia,execucao",
         "Nível 0 na primeira execução de cada semana; nível 1 na primeira de cada um dos outros dias; nível 2 nas demais."},
        {"mes,semana,dia",
         "Nível 0 na primeira execução de cada mês; nível 1 na primeira de cada uma das outras semanas; nível 2 nas demais."},
        {"execucao", "Nível 0 em todas as execuções."},
    };
    for (const auto& caso : casos) {
        const TNiveisFisicos niveis = TNiveisFisicos::Le(caso.Texto);
        EXPECT_EQ(niveis.Descricao(), QString::fromUtf8(caso.Descricao)) << caso.Texto;
        // Round trip: the periods taken from a schedule must rebuild it. The comparison is with
        // niveis.Texto() and not with the case's text, because the empty text reads as
        // semana,execucao.
        EXPECT_EQ(TNiveisFisicos::De(niveis.Periodos()).Texto(), niveis.Texto()) << caso.Texto;
    }
    using P = TNiveisFisicos::TPeriodo;
    try {
        TNiveisFisicos::De({P::Dia, P::Semana});
        ADD_FAILURE() << "dia,semana was made";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "A programação de níveis \"dia,semana\" é inválida: cada nível deve ter um período menor que o "
                               "do nível anterior.");
    }
}
