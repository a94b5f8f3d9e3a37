/*
 * Checks how schedule entries become dates and how the next entry of a plan is chosen. The first
 * test calls TAgendamento::Data alone; the fixture tests store entries through TAgendamentoDAO and
 * ask it for the next one. Each call that depends on the present receives it as an argument, so no
 * result hangs on the clock. Entries that come back are turned into short text, which makes "none
 * found" comparable in the same way as a hit.
 */
#include "BancoTeste.h"
#include "store/DAO.PlanoBackup.h"

#include <gtest/gtest.h>

namespace {
QDateTime Em(int pAno, int pMes, int pDia, int pHora, int pMinuto)
{
    return QDateTime(QDate(pAno, pMes, pDia), QTime(pHora, pMinuto));
}

// Months and days count from zero: 11 and 14 mean 15 December. In weekly entries (taDiario) pDia
// is the weekday, with 0 for Sunday, and the tests pass 0 as the month.
TAgendamento Entrada(TTipoAgendamentoBkp pTipo, int pMes, int pDia, const char* pHorario)
{
    TAgendamento entrada;
    entrada.Tipo = pTipo;
    entrada.Mes = pMes;
    entrada.Dia = pDia;
    entrada.Horario = pHorario;
    return entrada;
}

const QDateTime cTercaManha = Em(2026, 12, 15, 10, 30); // a Tuesday
} // namespace

TEST(Agendamento, ComputedDateOfAnEntry)
{
    // An invalid QDateTime as Esperado means that the entry has no date at all. Day 31 with month
    // 0 gives the last day of the current month, so the same entry yields 28 February in 2027 and
    // 29 in 2028.
    struct Caso {
        TAgendamento Entrada;
        QDateTime Agora;
        QDateTime Esperado;
    } casos[] = {
        {Entrada(taDiario, 0, 2, "10:30"), cTercaManha, Em(2026, 12, 15, 10, 30)}, // the current minute is still to come
        {Entrada(taDiario, 0, 2, "10:29"), cTercaManha, Em(2026, 12, 22, 10, 29)}, // passed: next week
        {Entrada(taDiario, 0, 3, "20:00"), cTercaManha, Em(2026, 12, 16, 20, 0)},
        {Entrada(taDiario, 0, 1, "08:00"), cTercaManha, Em(2026, 12, 21, 8, 0)},
        {Entrada(taDiario, 0, 0, "08:00"), cTercaManha, Em(2026, 12, 20, 8, 0)},
        {Entrada(taMensal, 0, 31, "23:00"), Em(2027, 2, 10, 9, 0), Em(2027, 2, 28, 23, 0)}, // last day of February
        {Entrada(taMensal, 0, 31, "23:00"), Em(2028, 2, 10, 9, 0), Em(2028, 2, 29, 23, 0)},
        {Entrada(taMensal, 0, 14, "08:00"), Em(2026, 12, 20, 9, 0), Em(2027, 1, 15, 8, 0)},
        {Entrada(taMensal, 11, 14, "08:00"), Em(2026, 12, 15, 8, 0), Em(2026, 12, 15, 8, 0)},
        {Entrada(taMensal, 1, 29, "08:00"), cTercaManha, QDateTime()}, // 30 February: no date
        {Entrada(taCadaHora, 0, 0, "08:00"), cTercaManha, QDateTime()},
        {Entrada(taDiario, 0, 3, "8:00"), cTercaManha, Em(2026, 12, 16, 8, 0)},
        {Entrada(taDiario, 0, 7, "08:00"), cTercaManha, QDateTime()}, // no weekday 7
        {Entrada(taDiario, 0, -3, "08:00"), cTercaManha, QDateTime()},
        {Entrada(taDiario, 0, 3, "24:00"), cTercaManha, QDateTime()},
        {Entrada(taMensal, 12, 0, "08:00"), cTercaManha, QDateTime()},
    };
    // The message prints the raw fields, since a failed comparison of two dates would not tell
    // which row of the table was being tried.
    for (const auto& caso : casos)
        EXPECT_EQ(caso.Entrada.Data(caso.Agora), caso.Esperado)
            << caso.Entrada.Tipo << " " << caso.Entrada.Mes << "/" << caso.Entrada.Dia << " " << caso.Entrada.Horario.toStdString();

    // A manual date wins over the computed one: by weekday and hour this entry would fall on 22
    // December 2026 at 10:00, yet the stored date of 2030 must come back.
    TAgendamento manual = Entrada(taDiario, 0, 2, "10:00");
    manual.DataManual = true;
    manual.DataArmazenada = Em(2030, 1, 1, 0, 0);
    EXPECT_EQ(manual.Data(cTercaManha), Em(2030, 1, 1, 0, 0));
}

namespace {
class ProximoAgendamentoTest : public ::testing::Test {
protected:
    // A fatal failure here keeps GoogleTest from running the test body, so no test queries tables
    // that were not created.
    void SetUp() override { ASSERT_TRUE(vBanco.Estrutura()); }

    // The plan number is set here, which lets the tests write entries without it. The loop copies
    // each entry because the elements of an initializer_list are const.
    void Grava(int pPlano, std::initializer_list<TAgendamento> pEntradas)
    {
        TAgendamentoDAO dao(&vBanco.Conexao());
        for (TAgendamento entrada : pEntradas) {
            entrada.ID_Backup = pPlano;
            dao.Insere(entrada);
        }
    }
    // The text holds month, day and hour as stored, still counted from zero, so 15 December at
    // 10:30 reads "11/14 10:30". Plan and type are left out; entries that must be told apart need
    // different days or hours.
    static QString Descreve(const std::optional<TAgendamento>& pEntrada)
    {
        return pEntrada ? QString("%1/%2 %3").arg(pEntrada->Mes).arg(pEntrada->Dia).arg(pEntrada->Horario) : "nenhuma";
    }
    TBancoTeste vBanco;
};
} // namespace

TEST_F(ProximoAgendamentoTest, NextWeeklyAndMonthlyEntries)
{
    Grava(1, {Entrada(taDiario, 0, 1, "08:00"), Entrada(taDiario, 0, 3, "20:00")}); // Monday and Wednesday
    Grava(2, {Entrada(taDiario, 0, 2, "10:00")});                                    // only Tuesday 10:00
    // 15 January at 08:00 and 15 December at 10:30.
    Grava(3, {Entrada(taMensal, 0, 14, "08:00"), Entrada(taMensal, 11, 14, "10:30")});
    TAgendamentoDAO dao(&vBanco.Conexao());
    struct Caso {
        int Plano;
        QDateTime Agora;
        const char* Esperado;
    } semanais[] = {
        {1, cTercaManha, "0/3 20:00"},             // Tuesday: Wednesday
        {1, Em(2026, 12, 17, 9, 0), "0/1 08:00"},  // Thursday: next Monday
        {1, Em(2026, 12, 16, 20, 0), "0/3 20:00"}, // Wednesday at that very minute
        {1, Em(2026, 12, 16, 20, 1), "0/1 08:00"},
        {2, cTercaManha, "0/2 10:00"}, // today's entry already past: next week's
        {4, cTercaManha, "nenhuma"},
    };
    // Plan 4 has no rows, which covers the empty result.
    for (const auto& caso : semanais)
        EXPECT_EQ(Descreve(dao.RetornaProxAgendamentoDiario(caso.Plano, caso.Agora)), caso.Esperado)
            << caso.Plano << " " << caso.Agora.toString().toStdString();

    // An entry due in the current minute still counts, while one minute later it is gone. Unlike
    // the weekly search, this one stops at the end of the year instead of going back to January.
    EXPECT_EQ(Descreve(dao.RetornaProxAgendamentoMensal(3, Em(2026, 12, 15, 10, 30))), "11/14 10:30");
    EXPECT_EQ(Descreve(dao.RetornaProxAgendamentoMensal(3, Em(2026, 6, 1, 0, 0))), "11/14 10:30");
    EXPECT_EQ(Descreve(dao.RetornaProxAgendamentoMensal(3, Em(2026, 1, 10, 0, 0))), "0/14 08:00");
    EXPECT_EQ(Descreve(dao.RetornaProxAgendamentoMensal(3, Em(2026, 12, 15, 10, 31))), "nenhuma"); // no wrap
    // Plan 1 has weekly entries only, so the monthly search must filter by type too.
    EXPECT_EQ(Descreve(dao.RetornaProxAgendamentoMensal(1, cTercaManha)), "nenhuma");
}

TEST_F(ProximoAgendamentoTest, EntriesAfterAHolidayLookOnlyAtThePlansOwnEntries)
{
    Grava(1, {Entrada(taDiario, 0, 1, "08:00"), Entrada(taDiario, 0, 3, "20:00")});
    Grava(2, {Entrada(taDiario, 0, 1, "07:00")});
    // These would win both searches that wrap around, being on Sunday and on 1 January, if the
    // plan filter were missing.
    Grava(9, {Entrada(taDiario, 0, 0, "06:00"), Entrada(taMensal, 0, 0, "06:00")}); // another plan's entries
    Grava(3, {Entrada(taMensal, 0, 14, "08:00"), Entrada(taMensal, 1, 14, "08:00"), Entrada(taMensal, 2, 14, "08:00")});
    TAgendamentoDAO dao(&vBanco.Conexao());

    EXPECT_EQ(Descreve(dao.RetornaProxAgendamentoDiarioFeriado(1, 1)), "0/3 20:00"); // Monday is a holiday: Wednesday
    EXPECT_EQ(Descreve(dao.RetornaProxAgendamentoDiarioFeriado(1, 3)), "0/1 08:00"); // Wednesday: next Monday
    EXPECT_EQ(Descreve(dao.RetornaProxAgendamentoDiarioFeriado(2, 1)), "0/1 07:00"); // one weekday: a week later
    EXPECT_EQ(Descreve(dao.RetornaProxAgendamentoDiarioFeriado(4, 1)), "nenhuma");

    // The arguments after the plan are the month and day of the holiday: after 15 January comes 15
    // February. After 15 March the search wraps, which RetornaProxAgendamentoMensal does not do.
    EXPECT_EQ(Descreve(dao.RetornaProxAgendamentoMensalFeriado(3, 0, 14)), "1/14 08:00");
    EXPECT_EQ(Descreve(dao.RetornaProxAgendamentoMensalFeriado(3, 2, 14)), "0/14 08:00"); // the first month again
}
