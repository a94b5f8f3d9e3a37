#include "BancoTeste.h"
#include "TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
struct TSaidaCli {
    int Codigo;
    QString Saida;
    QString Erros;
};

// Runs the command-line program; the test's own connection is closed first, since the
// embedded engine lets one process at a time open a database file.
TSaidaCli Executa(TBancoTeste& pBanco, const QStringList& pArgumentos)
{
    pBanco.Libera();
    QProcess processo;
    processo.start(VELMOR_CLI, pArgumentos);
    processo.waitForFinished(60000);
    return {processo.exitCode(), QString::fromUtf8(processo.readAllStandardOutput()),
            QString::fromUtf8(processo.readAllStandardError())};
}
} // namespace

TEST(Cli, CompaniesAreRegisteredAndListedOnTheNamedDatabase)
{
    TBancoTeste banco;
    ASSERT_TRUE(banco.Atualiza().isEmpty());
    const QStringList base{"--database", banco.Caminho()};

    auto saida = Executa(banco, base + QStringList{"add-company", "--name", "Padaria São João", "--cnpj", "12.345.678/0001-90",
                                            "--code", "42", "--cloud-user", "padaria", "--cloud-password", "s3gr3do"});
    EXPECT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    EXPECT_TRUE(saida.Saida.contains("Empresa cadastrada com o código 2.")) << saida.Saida.toStdString();
    EXPECT_EQ(banco.Linhas("SELECT ID, NOME, CODIGOZARV, ZARVCLOUD_USUARIO FROM EMPRESA"),
              QStringList{"2|Padaria São João|42|padaria"});
    EXPECT_NE(banco.Valor("SELECT ZARVCLOUD_SENHA FROM EMPRESA").toString(), "s3gr3do"); // stored scrambled

    const std::pair<QStringList, const char*> erros[] = {
        {{"add-company", "--name", "X", "--cnpj", "123", "--cloud-user", "u", "--cloud-password", "p"}, "CNPJ inválido"},
        {{"add-company", "--name", "X", "--cnpj", "12.345.678/0001-90", "--cloud-user", "u", "--cloud-password", "p"},
         "Já existe uma empresa com o CNPJ"},
        {{"add-company", "--name", "X", "--cnpj", "11.222.333/0001-44", "--cloud-user", "u"}, "Informe --cloud-password"},
        {{"add-company", "--name", "X", "--cnpj", "11.222.333/0001-44", "--cloud-user", "u", "--cloud-password", "p",
          "--code", "abc"},
         "O código da empresa deve ser um número inteiro"},
        {{"nao-existe"}, "comando desconhecido"},
    };
    for (const auto& [argumentos, mensagem] : erros) {
        saida = Executa(banco, base + argumentos);
        EXPECT_NE(saida.Codigo, 0) << mensagem;
        EXPECT_TRUE(saida.Erros.contains(mensagem)) << saida.Erros.toStdString();
    }
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM EMPRESA").toInt(), 1);

    saida = Executa(banco, base + QStringList{"companies"});
    EXPECT_TRUE(saida.Saida.contains("2\tPadaria São João\tCNPJ 12.345.678/0001-90")) << saida.Saida.toStdString();
    saida = Executa(banco, base + QStringList{"plans"});
    EXPECT_TRUE(saida.Saida.contains("Nenhum plano de backup cadastrado.")) << saida.Saida.toStdString();

    banco.Executa("INSERT INTO BACKUPS (UNIQUEID, EMPRESAID, DESCRICAO, ORIGEM, ATIVO) VALUES ('u', 2, 'Loja', '/x.fdb', 1)");
    banco.Executa("INSERT INTO AGENDAMENTOS (ID_BACKUP, TIPO, DIA, HORARIO) VALUES (1, 0, 1, '08:00')");
    saida = Executa(banco, base + QStringList{"next-runs"});
    EXPECT_EQ(saida.Codigo, 0) << saida.Erros.toStdString();
    EXPECT_TRUE(saida.Saida.contains(QRegularExpression("1\tLoja\tpróximo: \\d\\d/\\d\\d/\\d{4} 08:00\túltimo: -")))
        << saida.Saida.toStdString();
}

TEST(Cli, UpdateDatabaseReportsFailuresWithANonZeroExit)
{
    TBancoTeste banco;
    banco.Executa("CREATE TABLE FERIADOS (ID INTEGER NOT NULL, NOME VARCHAR(100) NOT NULL, DATA TIMESTAMP NOT NULL)");
    banco.Executa("CREATE EXCEPTION E_TESTE 'feriado recusado'");
    banco.Executa("CREATE TRIGGER FERIADOS_RECUSA FOR FERIADOS ACTIVE BEFORE INSERT POSITION 5 AS "
                  "BEGIN EXCEPTION E_TESTE; END");
    auto saida = Executa(banco, {"--database", banco.Caminho(), "update-database"});
    EXPECT_EQ(saida.Codigo, 1);
    EXPECT_TRUE(saida.Erros.contains("Script 2312: Exceção: ")) << saida.Erros.toStdString();

    saida = Executa(banco, {"--database", "/nao/existe/banco.fdb", "update-database"});
    EXPECT_EQ(saida.Codigo, 1);
    EXPECT_TRUE(saida.Erros.contains("Ocorreu um erro ao ao tentar comunicar com o banco de dados.")) << saida.Erros.toStdString();
}
