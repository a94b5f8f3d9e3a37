#include "backup/BO.Backup.h"
#include "BancoTeste.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"

#include <gtest/gtest.h>

namespace {
QDateTime Em(int pAno, int pMes, int pDia, int pHora, int pMinuto)
{
    return QDateTime(QDate(pAno, pMes, pDia), QTime(pHora, pMinuto));
}

struct TEntrada {
    TTipoAgendamentoBkp Tipo;
    int Mes, Dia;
    const char* Horario;
};

class AgendaTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vBanco.Estrutura()); }

    TPlanoBackup Plano(const std::vector<TEntrada>& pEntradas)
    {
        TPlanoBackup plano;
        plano.UniqueID = "u";
        plano.Descricao = "p";
        plano.Origem = "/x.fdb";
        plano.Ativo = true;
        TPlanoBackupDAO(&vBanco.Conexao()).Insere(plano);
        TAgendamentoDAO agendamentos(&vBanco.Conexao());
        for (const auto& entrada : pEntradas) {
            TAgendamento agendamento;
            agendamento.ID_Backup = plano.ID;
            agendamento.Tipo = entrada.Tipo;
            agendamento.Mes = entrada.Mes;
            agendamento.Dia = entrada.Dia;
            agendamento.Horario = entrada.Horario;
            agendamentos.Insere(agendamento);
        }
        return plano;
    }
    // The same day and time in every month.
    TPlanoBackup TodoMes(int pDia, const char* pHorario)
    {
        std::vector<TEntrada> entradas;
        for (int mes = 0; mes < 12; ++mes)
            entradas.push_back({taMensal, mes, pDia, pHorario});
        return Plano(entradas);
    }
    TBancoTeste vBanco;
};
} // namespace

TEST_F(AgendaTest, NextRunByTheRulesOfTheTimetable)
{
    TBackupBO planos(&vBanco.Conexao());
    const TPlanoBackup hoje = Plano({{taDiario, 0, 2, "10:30"}});                       // Tuesdays
    const TPlanoBackup segQua = Plano({{taDiario, 0, 1, "08:00"}, {taDiario, 0, 3, "20:00"}});
    const TPlanoBackup dia31 = TodoMes(30, "22:00");
    const TPlanoBackup dia15 = TodoMes(14, "08:00");
    const TPlanoBackup vazio = Plano({});
    const struct {
        const TPlanoBackup& Plano;
        QDateTime Agora;
        QDateTime Esperado;
    } casos[] = {
        {hoje, Em(2026, 12, 15, 10, 30), Em(2026, 12, 15, 10, 30)}, // the current minute
        {hoje, Em(2026, 12, 15, 10, 31), Em(2026, 12, 22, 10, 30)}, // a minute later: next week
        {segQua, Em(2026, 12, 15, 9, 0), Em(2026, 12, 16, 20, 0)},  // Tuesday: Wednesday
        {segQua, Em(2026, 12, 17, 9, 0), Em(2026, 12, 21, 8, 0)},   // Thursday: next Monday
        {dia31, Em(2027, 2, 10, 9, 0), Em(2027, 3, 31, 22, 0)},     // February has no 31st
        {dia15, Em(2026, 12, 20, 9, 0), Em(2027, 1, 15, 8, 0)},     // none left this year
        {vazio, Em(2026, 12, 15, 9, 0), QDateTime()},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(planos.RetornaDataProximoBackup(caso.Plano, true, caso.Agora), caso.Esperado)
            << caso.Plano.ID << " " << caso.Agora.toString().toStdString();
    EXPECT_EQ(planos.RetornaDataProximoBackupID(segQua.ID, true, Em(2026, 12, 15, 9, 0)), Em(2026, 12, 16, 20, 0));
    vBanco.Executa(QString("UPDATE BACKUPS SET ATIVO = 0 WHERE ID = %1").arg(segQua.ID));
    EXPECT_FALSE(planos.RetornaDataProximoBackupID(segQua.ID, true, Em(2026, 12, 15, 9, 0)).isValid());
}

TEST_F(AgendaTest, ADayMissingInTheNextYearWaitsForItsTrueDate)
{
    TBackupBO planos(&vBanco.Conexao());
    const TPlanoBackup fev29 = Plano({{taMensal, 1, 28, "08:00"}});
    const TPlanoBackup fev29Mar1 = Plano({{taMensal, 1, 28, "08:00"}, {taMensal, 2, 0, "09:00"}});
    EXPECT_EQ(planos.RetornaDataProximoBackup(fev29, false, Em(2026, 12, 20, 9, 0)), Em(2028, 2, 29, 8, 0));
    EXPECT_EQ(planos.RetornaDataProximoBackup(fev29, false, Em(2027, 3, 10, 9, 0)), Em(2028, 2, 29, 8, 0));
    EXPECT_EQ(planos.RetornaDataProximoBackup(fev29, false, Em(2028, 1, 10, 9, 0)), Em(2028, 2, 29, 8, 0));
    EXPECT_EQ(planos.RetornaDataProximoBackup(fev29Mar1, false, Em(2026, 12, 20, 9, 0)), Em(2027, 3, 1, 9, 0));
}

TEST_F(AgendaTest, TimesAreReadAsWrittenAndEntriesOutOfRangeAreSkipped)
{
    TBackupBO planos(&vBanco.Conexao());
    const QDateTime terca = Em(2026, 12, 15, 7, 0);
    const struct {
        std::vector<TEntrada> Entradas;
        QDateTime Esperado;
    } casos[] = {
        {{{taDiario, 0, 2, "8:00"}}, Em(2026, 12, 15, 8, 0)},                               // one-digit hour
        {{{taDiario, 0, 2, " 8:05 "}, {taDiario, 0, 2, "10:00"}}, Em(2026, 12, 15, 8, 5)},  // 8 before 10
        {{{taDiario, 0, 2, "25:00"}, {taDiario, 0, 3, "20:00"}}, Em(2026, 12, 16, 20, 0)},  // unreadable time
        {{{taDiario, 0, 2, "8h"}, {taDiario, 0, 2, "abc"}, {taDiario, 0, 2, ""}}, QDateTime()},
        {{{taDiario, 0, 9, "08:00"}, {taDiario, 0, 3, "20:00"}}, Em(2026, 12, 16, 20, 0)},  // no weekday 9
        {{{taDiario, 0, -1, "08:00"}}, QDateTime()},
        {{{taMensal, 12, 0, "08:00"}, {taMensal, 0, 32, "08:00"}}, QDateTime()},             // no month 13, no day 33
        {{{taMensal, -1, 0, "08:00"}, {taMensal, 11, 31, "08:00"}}, Em(2026, 12, 31, 8, 0)}, // the last day stays
    };
    for (const auto& caso : casos) {
        const TPlanoBackup plano = Plano(caso.Entradas);
        EXPECT_EQ(planos.RetornaDataProximoBackup(plano, false, terca), caso.Esperado) << plano.ID;
        EXPECT_EQ(planos.RetornaDataProximoBackup(plano, true, terca), caso.Esperado) << plano.ID;
    }
}

TEST_F(AgendaTest, HolidaysArePassedOverOnlyWhenAsked)
{
    vBanco.Executa("INSERT INTO FERIADOS (NOME, DATA) VALUES ('Feriado', '2026-12-21 00:00:00')"); // a Monday
    vBanco.Executa("INSERT INTO FERIADOS (NOME, DATA) VALUES ('Feriado', '2027-01-15 00:00:00')");
    TBackupBO planos(&vBanco.Conexao());
    const TPlanoBackup segundas = Plano({{taDiario, 0, 1, "08:00"}});
    const TPlanoBackup segQua = Plano({{taDiario, 0, 1, "08:00"}, {taDiario, 0, 3, "20:00"}});
    const TPlanoBackup dia15 = TodoMes(14, "08:00");
    const QDateTime quinta = Em(2026, 12, 17, 9, 0);
    EXPECT_EQ(planos.RetornaDataProximoBackup(segundas, true, quinta), Em(2026, 12, 28, 8, 0));
    EXPECT_EQ(planos.RetornaDataProximoBackup(segQua, true, quinta), Em(2026, 12, 23, 20, 0));
    EXPECT_EQ(planos.RetornaDataProximoBackup(segundas, false, quinta), Em(2026, 12, 21, 8, 0));
    EXPECT_EQ(planos.RetornaDataProximoBackup(dia15, true, Em(2026, 12, 20, 9, 0)), Em(2027, 2, 15, 8, 0));
    EXPECT_EQ(planos.RetornaDataProximoBackup(dia15, true, Em(2027, 1, 10, 9, 0)), Em(2027, 2, 15, 8, 0));
}

TEST_F(AgendaTest, LastRunIsTheNewestFullySuccessfulOne)
{
    TBackupBO planos(&vBanco.Conexao());
    const TPlanoBackup plano = Plano({});
    EXPECT_FALSE(planos.RetornaDataUltimoBackup(plano).isValid());
    TExecucaoBackupDAO execucoes(&vBanco.Conexao());
    const struct {
        TStatusExecucao Status;
        TStatusTransferencia Transferencia;
        QDateTime Conclusao;
    } registros[] = {{seConcluido, stConcluido, Em(2026, 12, 1, 8, 0)},
                     {seConcluido, stErro, Em(2026, 12, 10, 8, 0)}, // the transfer failed
                     {seConcluido, stConcluido, Em(2026, 12, 5, 8, 0)}};
    for (const auto& registro : registros) {
        TExecucaoBackup execucao;
        execucao.ID_Backup = plano.ID;
        execucao.Status = registro.Status;
        execucao.Status_Transf = registro.Transferencia;
        execucao.Conclusao = registro.Conclusao;
        execucoes.Insere(execucao);
    }
    EXPECT_EQ(planos.RetornaDataUltimoBackup(plano), Em(2026, 12, 5, 8, 0));
}
