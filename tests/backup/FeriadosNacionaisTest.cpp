/*
 * Runs the national-holiday update against a simulator process and checks what reaches the
 * database. Each test has its own TBancoTeste and its own simulator, whose address is stored as an
 * installation setting before the service is asked. The first test follows a successful update and
 * a repeat within the same year. The second checks two error texts, and that a failed update
 * leaves the stored year empty and a reason in the log.
 */
#include "backup/BO.Feriado.h"
#include "BancoTeste.h"
#include "store/DAO.Configuracoes.h"
#include "backup/Service.FeriadoNacional.h"
#include "TestSupport.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.WindowsRegistry.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {
// The holiday-service simulator on a free port, as the installation setting's address.
class FeriadosNacionaisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vBanco.Estrutura());
        vSimulador.start(VELMOR_FERIADOS_SIMULADOR, {"--port", "0"});
        ASSERT_TRUE(vSimulador.waitForReadyRead(10000));
        // Port 0 lets the system choose a free port, so the number is known only from the first
        // line the simulator prints. The address must be written after that line was read.
        const QString porta = QString::fromUtf8(vSimulador.readLine()).trimmed();
        TWindowsRegistryUtil::get().WriteString("Velmor Salvex\\Parametros", "UrlFeriadosNacionais",
                                                "http://127.0.0.1:" + porta);
    }
    void TearDown() override
    {
        vSimulador.kill();
        vSimulador.waitForFinished();
    }
    QString Ano() { return TConfiguracoesDAO(&vBanco.Conexao()).RetornaCampoValor("ANO_FERIADO_NACIONAL"); }

    TBancoTeste vBanco;
    QProcess vSimulador;
};
} // namespace

TEST_F(FeriadosNacionaisTest, TheYearIsMarkedOnlyAfterTheHolidaysWereStored)
{
    TFeriadoBO feriados(vBanco.Conexao());
    feriados.AtualizaFeriadosNacionais(QDate(2027, 3, 1));
    EXPECT_EQ(Ano(), "2027");
    EXPECT_TRUE(feriados.VerificaFeriado(QDate(2027, 4, 21)));
    EXPECT_EQ(vBanco.Valor("SELECT NOME FROM FERIADOS WHERE DATA = '2027-11-15'").toString(), "Proclamação da República");
    const int quantidade = vBanco.Valor("SELECT COUNT(*) FROM FERIADOS").toInt();

    // once a year: with the service gone nothing is asked and nothing fails
    vSimulador.kill();
    vSimulador.waitForFinished();
    // Same year as the stored 2027, so the later month and day must not cause a second request.
    feriados.AtualizaFeriadosNacionais(QDate(2027, 12, 31));
    EXPECT_EQ(vBanco.Valor("SELECT COUNT(*) FROM FERIADOS").toInt(), quantidade);
}

TEST_F(FeriadosNacionaisTest, ServiceFailuresLeaveTheYearUnmarked)
{
    EXPECT_EQ(MensagemDe([] { TFeriadoNacionalService::get().RetornaFeriadosNacionais(1800); }),
              "Erro ao obter os feriados nacionais");
    EXPECT_EQ(MensagemDe([] { TFeriadoNacionalService::get().RetornaFeriadosNacionais(2200); }),
              "Erro ao obter os dados dos feriados nacionais:\rO corpo da resposta não foi retornado como esperado.");
    EXPECT_EQ(TFeriadoNacionalService::get().RetornaFeriadosNacionais(2030).size(), 8u);

    TFeriadoBO feriados(vBanco.Conexao());
    for (const int ano : {1800, 2200}) {
        feriados.AtualizaFeriadosNacionais(QDate(ano, 6, 1));
        EXPECT_EQ(Ano(), "") << ano;
    }
    // The log is waited for first, as its last lines may still be on their way to the file.
    Log().Aguarda();
    EXPECT_TRUE(LeArquivo(Log().NomeLog())
                    .contains("Ocorreu um erro ao tentar verificar atualização dos feriados nacionais. Motivo: "));
}
