/*
 * Brings real Firebird databases up to date with the updater and reads the result back from the
 * system tables. TBancoTeste supplies the database, its Atualiza returns the list of failures, and
 * VerificaVersaoBD tells whether an update is still due. The tests cover an empty database, a
 * repeated run, damaged structures, older tables to migrate and changes that the server refuses.
 * Completed scripts leave a row in SCRIPTS, and the version in CONFIGURACOES is recorded only
 * after a run without failures, so an incomplete update is tried again.
 */
#include "BancoTeste.h"
#include "store/updater/DicionarioDados.h"
#include "store/updater/Service.AtualizadorBD.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Versao.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {
// Gives one row per column as table|column|domain|required|default, for example
// "USUARIOS|ATIVO|INTEIRO|0|DEFAULT '1'". The system tables hold null for a nullable column or a
// missing default, and COALESCE turns that into 0 or an empty text. Ordering by position makes the
// column order part of an exact comparison.
const char* cColunas =
    "SELECT TRIM(F.RDB$RELATION_NAME), TRIM(F.RDB$FIELD_NAME), TRIM(F.RDB$FIELD_SOURCE), COALESCE(F.RDB$NULL_FLAG, 0), "
    "COALESCE(CAST(F.RDB$DEFAULT_SOURCE AS VARCHAR(100)), '') FROM RDB$RELATION_FIELDS F "
    "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = F.RDB$RELATION_NAME WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
    "ORDER BY 1, F.RDB$FIELD_POSITION";
// Gives table|index|unique|constraint|columns. The LEFT JOIN keeps plain indexes that back no
// constraint; their fourth field is empty, as in "USUARIOS|USUARIOS_IDX1|0||NOME".
const char* cIndices =
    "SELECT TRIM(I.RDB$RELATION_NAME), TRIM(I.RDB$INDEX_NAME), COALESCE(I.RDB$UNIQUE_FLAG, 0), "
    "TRIM(COALESCE(C.RDB$CONSTRAINT_TYPE, '')), LIST(TRIM(S.RDB$FIELD_NAME), ',') FROM RDB$INDICES I "
    "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
    "LEFT JOIN RDB$RELATION_CONSTRAINTS C ON C.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
    "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 GROUP BY 1, 2, 3, 4 ORDER BY 1, 2";
// Gives table|trigger|type|position|inactive. Type 1 is Firebird's code for before insert, so
// "BACKUPS|BACKUPS_BI0|1|0|0" is an active trigger at position 0.
const char* cTriggers =
    "SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$TRIGGER_NAME), RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
    "COALESCE(RDB$TRIGGER_INACTIVE, 0) FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, 2";

// Everything a repeated update must leave as it is.
QStringList Retrato(TBancoTeste& pBanco)
{
    QStringList retrato = pBanco.Linhas(cColunas) + pBanco.Linhas(cIndices) + pBanco.Linhas(cTriggers);
    // GEN_ID with a step of 0 reads a generator without moving it, so taking the picture doesn't
    // change what is being compared. The name is put into the text because SQL takes no parameter
    // in that place.
    for (const QString& gerador : pBanco.Linhas("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
                                                "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"))
        retrato << gerador + "=" + pBanco.Valor("SELECT GEN_ID(" + gerador + ", 0) FROM RDB$DATABASE").toString();
    // These tables receive rows from the updater itself, so a seed row inserted twice would show
    // up here. Sorting by the first column keeps the comparison independent of the storage order.
    for (const char* tabela : {"SCRIPTS", "CONFIGURACOES", "USUARIOS", "USUARIOS_PERMISSOES", "DESTINOS", "FERIADOS",
                               "PARALOGIN"})
        retrato << pBanco.Linhas(QString("SELECT * FROM %1 ORDER BY 1").arg(tabela));
    return retrato;
}

class AtualizadorBDTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test here starts from its own
    // database. The first one relies on it having no CONFIGURACOES table.
    TBancoTeste vBanco;
};
} // namespace

TEST_F(AtualizadorBDTest, AnEmptyDatabaseReachesTheWholeStructure)
{
    // A database without a recorded version counts as due, and the missing table is not an error.
    EXPECT_TRUE(TAtualizadorBDService::get().VerificaVersaoBD(vBanco.Conexao())); // no CONFIGURACOES yet
    const auto falhas = vBanco.Atualiza();
    ASSERT_TRUE(falhas.isEmpty()) << DescreveFalhas(falhas).toStdString();

    // domains with their types and defaults
    const QStringList dominios = vBanco.Linhas(
        "SELECT TRIM(RDB$FIELD_NAME), RDB$FIELD_TYPE, COALESCE(RDB$CHARACTER_LENGTH, 0), COALESCE(RDB$FIELD_SUB_TYPE, 0), "
        "COALESCE(RDB$SEGMENT_LENGTH, 0), COALESCE(CAST(RDB$DEFAULT_SOURCE AS VARCHAR(50)), '') FROM RDB$FIELDS "
        "WHERE RDB$FIELD_NAME NOT STARTING WITH 'RDB$' AND RDB$FIELD_NAME NOT STARTING WITH 'MON$' "
        "AND RDB$FIELD_NAME NOT STARTING WITH 'SEC$' ORDER BY 1");
    // The fields are name, type code, characters, subtype, segment length and default. Codes are
    // Firebird's own: 37 is VARCHAR, 261 BLOB (subtype 1 is text), 35 TIMESTAMP, 8 a 32-bit and 16
    // a 64-bit integer, 27 DOUBLE PRECISION. The query leaves out names starting with RDB$, among
    // them the domains the server creates for columns declared with a plain type.
    const QStringList esperados = {
        "BLOB50|261|0|1|50|",  "BLOB80|261|0|1|80|",  "DATAHORA|35|0|0|0|",  "INTEIRO|8|0|0|0|DEFAULT 0",
        "INTEIRO64|16|0|0|0|DEFAULT 0", "NUMERICO|27|0|0|0|DEFAULT 0", "VARCHAR1|37|1|0|0|", "VARCHAR100|37|100|0|0|", "VARCHAR15|37|15|0|0|",
        "VARCHAR18|37|18|0|0|", "VARCHAR30|37|30|0|0|", "VARCHAR32|37|32|0|0|", "VARCHAR36|37|36|0|0|", "VARCHAR38|37|38|0|0|",
        "VARCHAR5|37|5|0|0|",  "VARCHAR500|37|500|0|0|", "VARCHAR60|37|60|0|0|"};
    EXPECT_EQ(dominios, esperados);

    // every table and column of the dictionary, in order, with domain, nullability and default
    QStringList desejadas;
    // Copies the list, so the sort below leaves the loaded dictionary in its own order.
    auto tabelas = TDicionarioDados::Carregado().Tabelas;
    ASSERT_EQ(tabelas.size(), 19);
    // Only the tables are sorted, to match ORDER BY 1. The columns keep the dictionary's order,
    // which has to equal their position in the database.
    std::sort(tabelas.begin(), tabelas.end(), [](auto& a, auto& b) { return a.Nome < b.Nome; });
    // The default is compared as quoted text even for a number, for example DEFAULT '1'. A column
    // without a default of its own ends in an empty field, although its domain may still supply
    // one.
    for (const auto& tabela : tabelas)
        for (const auto& campo : tabela.Campos)
            desejadas << QString("%1|%2|%3|%4|%5").arg(tabela.Nome, campo.Nome, campo.Dominio)
                             .arg(campo.Obrigatorio ? 1 : 0)
                             .arg(campo.ValorDefault.isEmpty() ? "" : "DEFAULT '" + campo.ValorDefault + "'");
    EXPECT_EQ(vBanco.Linhas(cColunas), desejadas);
    // The list above is built from the dictionary, so it would follow a mistake made there. These
    // three rows are written out by hand and fix what the dictionary itself must say.
    EXPECT_TRUE(desejadas.contains("USUARIOS|ATIVO|INTEIRO|0|DEFAULT '1'"));
    EXPECT_TRUE(desejadas.contains("BACKUPS|EMPRESAID|INTEIRO|1|DEFAULT '1'"));
    EXPECT_TRUE(desejadas.contains("EMPRESA|SENHAINSTALACAO|BLOB80|1|"));

    // keys and indexes
    const QStringList indices = vBanco.Linhas(cIndices);
    // The third field decides uniqueness, not the name: UNQ1_EMPRESA and UNQ_EMAILS_NOTIFICACAO
    // carry 0 and accept repeated values. UNQ_BACKUPS_EXECUCAO is a real unique constraint, which
    // in Firebird still admits several rows with null.
    for (const char* indice : {"BACKUPS|PK_BACKUPS|1|PRIMARY KEY|ID,EMPRESAID",
                               "BACKUPS_DESTINOS|PK_BACKUPS_DESTINOS|1|PRIMARY KEY|ID_BACKUP,ID_DESTINO",
                               "CONFIGURACOES|PK_CONFIGURACOES|1|PRIMARY KEY|NOMECONFIG",
                               "SCRIPTS|PK_SCRIPTS|1|PRIMARY KEY|SCRIPT", "EMPRESA|UNQ1_EMPRESA|0||CNPJ",
                               "EMAILS_NOTIFICACAO|UNQ_EMAILS_NOTIFICACAO|0||EMAIL", "USUARIOS|USUARIOS_IDX1|0||NOME",
                               "BACKUPS_EXECUCAO|UNQ_BACKUPS_EXECUCAO|1|UNIQUE|EM_EXECUCAO"})
        EXPECT_TRUE(indices.contains(indice)) << indice;
    EXPECT_EQ(indices.size(), 22); // 18 primary keys, 1 unique key and 3 indexes; PARALOGIN has no key

    // numbering: generators with their start values, active before-insert triggers at position 0
    const QStringList triggers = vBanco.Linhas(cTriggers);
    // The loop below names fourteen tables, so together with this count it proves that no other
    // trigger exists.
    EXPECT_EQ(triggers.size(), 14);
    for (const char* tabela : {"AGENDAMENTOS", "ATIVIDADES", "BACKUPS", "BACKUPS_EXECUCAO", "BACKUPS_EXECUCAO_TABELAS",
                               "DESTINOS", "EMAILS_NOTIFICACAO", "EMPRESA", "FERIADOS", "LOGS", "RESTORES_EXECUCAO",
                               "USUARIOS", "USUARIOS_PERMISSOES", "VERIFICACOES_BACKUP"})
        EXPECT_TRUE(triggers.contains(QString("%1|%1_BI0|1|0|0").arg(tabela))) << tabela;
    // A generator holds the last number given out, so the next row gets one more.
    // GEN_USUARIOS_PERMISSOES stands at 9 after nine seeded rows, and GEN_FERIADO at 13 because
    // the twelve holidays have the numbers 2 to 13.
    const std::pair<const char*, int> geradores[] = {
        {"GEN_EMPRESA", 1},   {"GEN_FERIADO", 13},        {"GEN_USUARIOS", 1},         {"GEN_USUARIOS_PERMISSOES", 9},
        {"GEN_DESTINOS", 1},  {"GEN_BACKUPS_EXECUCAO", 0}, {"GEN_RESTORES_EXECUCAO", 0}, {"GEN_LOGS", 0}};
    for (const auto& [gerador, valor] : geradores)
        EXPECT_EQ(vBanco.Valor(QString("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(gerador)).toInt(), valor) << gerador;

    // seed rows
    EXPECT_EQ(vBanco.Linhas("SELECT ID, NOME, ATIVO FROM USUARIOS"), QStringList{"1|ADMIN|1"});
    EXPECT_EQ(vBanco.Valor("SELECT COUNT(*) FROM USUARIOS_PERMISSOES WHERE ID_USUARIO = 1 AND PERMISSAO = 1").toInt(), 9);
    EXPECT_EQ(vBanco.Linhas("SELECT DESCRICAO, TIPO, PORTA FROM DESTINOS"), QStringList{"ZARV CLOUD SERVER|3|21"});
    // Numbering starts at 2 because the generator stands at 1 before the first insert.
    EXPECT_EQ(vBanco.Linhas("SELECT MIN(ID), COUNT(*) FROM FERIADOS"), QStringList{"2|12"});
    EXPECT_EQ(vBanco.Valor("SELECT COUNT(*) FROM PARALOGIN").toInt(), 1);
    EXPECT_EQ(vBanco.Valor("SELECT COUNT(*) FROM SCRIPTS").toInt(), 11);
    const QStringList configuracoes = vBanco.Linhas("SELECT NOMECONFIG, VALOR FROM CONFIGURACOES");
    for (const char* chave : {"CAMINHOGBAK|/usr/bin/gbak", "EMAIL_PORTA|587", "UPLOADHTTP|1", "ENVIAEMAILSUCESSO|1",
                              "ATUALIZA_FERIADO_NACIONAL|0", "ANO_FERIADO_NACIONAL|", "PERMITE_BKP_FERIADO|0",
                              "URLZARVCLOUD|http://127.0.0.1:2020/zarvcloud"})
        EXPECT_TRUE(configuracoes.contains(chave)) << chave;
    EXPECT_TRUE(configuracoes.contains("VERSAO_SISTEMA|" + VersaoSistema()));
    // The same question answered true before the update, so the run itself recorded the version.
    EXPECT_FALSE(TAtualizadorBDService::get().VerificaVersaoBD(vBanco.Conexao()));

    // the rules of the stored rows
    vBanco.Executa("INSERT INTO EMAILS_NOTIFICACAO (ID, NOME, EMAIL) VALUES (999, 'Ana', 'ana@x')");
    EXPECT_EQ(vBanco.Valor("SELECT ID FROM EMAILS_NOTIFICACAO").toInt(), 1); // the trigger overrides a given ID
    vBanco.Executa("INSERT INTO EMPRESA (NOME, CNPJ, SENHAINSTALACAO) VALUES ('A', '1', 'x')");
    // The same CNPJ goes in twice without an error, which confirms that the index on it isn't
    // unique.
    vBanco.Executa("INSERT INTO EMPRESA (NOME, CNPJ, SENHAINSTALACAO) VALUES ('B', '1', 'x')");
    // No company was seeded, yet GEN_EMPRESA stands at 1, so the first one gets 2. CODIGOZARV was
    // left out and becomes 0.
    EXPECT_EQ(vBanco.Linhas("SELECT ID, CODIGOZARV FROM EMPRESA ORDER BY ID"), (QStringList{"2|0", "3|0"}));
    vBanco.Executa("INSERT INTO BACKUPS (UNIQUEID, DESCRICAO, ORIGEM) VALUES ('u', 'plano', '/x.fdb')");
    // EMPRESAID takes the column's own default of 1, while ATIVO and TENTATIVAS end up as 0.
    EXPECT_EQ(vBanco.Linhas("SELECT ID, EMPRESAID, ATIVO, TENTATIVAS FROM BACKUPS"), QStringList{"1|1|0|0"});
    vBanco.Executa("INSERT INTO USUARIOS (NOME, SENHA) VALUES ('OPERADOR', 'x')");
    // The column's default of 1 wins over the 0 that the INTEIRO domain would give, so a new user
    // is active unless told otherwise.
    EXPECT_EQ(vBanco.Valor("SELECT ATIVO FROM USUARIOS WHERE NOME = 'OPERADOR'").toInt(), 1);
}

TEST_F(AtualizadorBDTest, ASecondRunChangesNothingAndLeavesForeignTablesAlone)
{
    // Created before the first update, so both runs meet a table the dictionary doesn't know.
    vBanco.Executa("CREATE TABLE EXTRA (X VARCHAR(10))");
    ASSERT_TRUE(vBanco.Atualiza().isEmpty());
    // The reference is taken after the first run. What that run changes is allowed, and only the
    // second one has to leave everything equal.
    const QStringList antes = Retrato(vBanco);
    const auto falhas = vBanco.Atualiza();
    EXPECT_TRUE(falhas.isEmpty()) << DescreveFalhas(falhas).toStdString();
    EXPECT_EQ(Retrato(vBanco), antes);
    // Proves that the foreign table is part of the picture, without which the equality above would
    // say nothing about it. Only the start of the row is compared, as its domain is a name
    // generated by the server.
    EXPECT_TRUE(antes.join(';').contains("EXTRA|X|"));
}

TEST_F(AtualizadorBDTest, ADamagedStructureIsRepaired)
{
    ASSERT_TRUE(vBanco.Atualiza().isEmpty());
    // Gives the repair a row to work around; the last check expects it back unchanged.
    vBanco.Executa("INSERT INTO EMAILS_NOTIFICACAO (NOME, EMAIL) VALUES ('Ana', 'ana@x')");
    vBanco.Executa("INSERT INTO USUARIOS (NOME, SENHA, ATIVO) VALUES ('SEM', 'x', NULL)");
    // wrong domain, missing column, missing and wrong indexes, wrong primary key, lost NOT NULL
    vBanco.Executa("ALTER TABLE DESTINOS DROP USUARIO");
    // The column comes back under the right name with VARCHAR15 where the dictionary wants
    // VARCHAR30, so a check for its existence alone would miss it.
    vBanco.Executa("ALTER TABLE DESTINOS ADD USUARIO VARCHAR15");
    vBanco.Executa("ALTER TABLE DESTINOS DROP DIRETORIOFTP");
    vBanco.Executa("DROP INDEX UNQ1_EMPRESA");
    vBanco.Executa("DROP INDEX USUARIOS_IDX1");
    // Same name as the wanted index but other columns, so the updater has to compare the contents
    // and rebuild it.
    vBanco.Executa("CREATE INDEX USUARIOS_IDX1 ON USUARIOS (SENHA, NOME)");
    vBanco.Executa("ALTER TABLE CONFIGURACOES DROP CONSTRAINT PK_CONFIGURACOES");
    // The reverse case: the right column under another constraint name. This key is accepted as it
    // is, while the one on BACKUPS_DESTINOS below has the right name but lacks ID_DESTINO and is
    // replaced.
    vBanco.Executa("ALTER TABLE CONFIGURACOES ADD CONSTRAINT PK_OUTRO_NOME PRIMARY KEY (NOMECONFIG)");
    vBanco.Executa("ALTER TABLE BACKUPS_DESTINOS DROP CONSTRAINT PK_BACKUPS_DESTINOS");
    vBanco.Executa("ALTER TABLE BACKUPS_DESTINOS ADD CONSTRAINT PK_BACKUPS_DESTINOS PRIMARY KEY (ID_BACKUP)");
    vBanco.Executa("ALTER TABLE EMAILS_NOTIFICACAO ALTER EMAIL DROP NOT NULL");

    const auto falhas = vBanco.Atualiza();
    ASSERT_TRUE(falhas.isEmpty()) << DescreveFalhas(falhas).toStdString();
    // Rows are looked up one by one and not compared as a whole list, because columns that were
    // dropped and added again now stand at the end of their table.
    const QStringList colunas = vBanco.Linhas(cColunas);
    EXPECT_TRUE(colunas.contains("DESTINOS|USUARIO|VARCHAR30|0|"));
    EXPECT_TRUE(colunas.contains("EMAILS_NOTIFICACAO|EMAIL|VARCHAR100|1|"));
    EXPECT_TRUE(colunas.contains("DESTINOS|DIRETORIOFTP|VARCHAR500|0|"));
    const QStringList indices = vBanco.Linhas(cIndices);
    EXPECT_TRUE(indices.contains("EMPRESA|UNQ1_EMPRESA|0||CNPJ"));
    EXPECT_TRUE(indices.contains("USUARIOS|USUARIOS_IDX1|0||NOME"));
    EXPECT_TRUE(indices.contains("CONFIGURACOES|PK_OUTRO_NOME|1|PRIMARY KEY|NOMECONFIG")); // keeps its name
    EXPECT_TRUE(indices.contains("BACKUPS_DESTINOS|PK_BACKUPS_DESTINOS|1|PRIMARY KEY|ID_BACKUP,ID_DESTINO"));
    EXPECT_EQ(vBanco.Linhas("SELECT NOME, EMAIL FROM EMAILS_NOTIFICACAO"), QStringList{"Ana|ana@x"});
}

TEST_F(AtualizadorBDTest, DuplicateKeysAreDescribedToTheOperator)
{
    ASSERT_TRUE(vBanco.Atualiza().isEmpty());
    // The key has to go first, or the server would refuse the repeated row inserted next. That
    // script name was already recorded by the first update.
    vBanco.Executa("ALTER TABLE SCRIPTS DROP CONSTRAINT PK_SCRIPTS");
    vBanco.Executa("INSERT INTO SCRIPTS VALUES ('ATUALIZANDO SCRIPT 2304')");
    const auto falhas = vBanco.Atualiza();
    // Looks for one failure in which both texts match, whatever its place in the list and whatever
    // else was reported.
    bool descrita = false;
    for (const auto& falha : falhas)
        descrita |= falha.FUNCAO == "fbAtualizaEstruturaConstraint TAB:SCRIPTS CAMP:PK_SCRIPTS"
            && falha.DESCRICAO == "Exceção: Existem registros duplicados em relação a chave primaria da tabela SCRIPTS";
    EXPECT_TRUE(descrita) << DescreveFalhas(falhas).toStdString();
    // the rows are kept as they were, and the scripts still ran
    EXPECT_EQ(vBanco.Valor("SELECT COUNT(*) FROM SCRIPTS WHERE SCRIPT = 'ATUALIZANDO SCRIPT 2304'").toInt(), 2);
    EXPECT_EQ(vBanco.Valor("SELECT COUNT(*) FROM CONFIGURACOES").toInt(), 29);
}

TEST(AtualizadorBDMigracao, OlderExecutionTablesAreMigratedKeepingTheirIdentifiers)
{
    TBancoTeste banco;
    // The old table uses plain types instead of domains and has no TENTATIVA or HORATENTATIVA, so
    // the migration has to supply both.
    const char* colunasBackup =
        "ID INTEGER NOT NULL, ID_BACKUP INTEGER, ID_DESTINO INTEGER, STATUS INTEGER, ID_AGENDAMENTO INTEGER, "
        "DATA_INICIO TIMESTAMP, DATA_CONCLUSAO TIMESTAMP, OBSERVACAO BLOB SUB_TYPE 1, NOMEARQUIVO VARCHAR(100), "
        "TAMANHO_ARQUIVO DOUBLE PRECISION, LINK_DIRETO VARCHAR(500), SENHA_CRIPTOGRAFIA VARCHAR(500), "
        "BACKUP_MANUAL INTEGER, STATUS_TRANSF INTEGER, ID_BACKUP_CLOUD INTEGER, UPLOAD_PARCIAL_PART INTEGER, "
        "UPLOAD_PARCIAL_TOTAL INTEGER, MD5 VARCHAR(32)";
    banco.Executa(QString("CREATE TABLE BACKUP_EXECUCAO (%1)").arg(colunasBackup));
    banco.Executa("CREATE TABLE RESTAURACOES (ID INTEGER NOT NULL, ID_BACKUP INTEGER, ID_RESTORE_CLOUD INTEGER, "
                  "STATUS INTEGER, STATUS_TRANSF INTEGER, DATA_INICIO TIMESTAMP, DATA_FIM TIMESTAMP, "
                  "NOME_ARQUIVO VARCHAR(100), NOME_BANCO VARCHAR(100), OBSERVACAO BLOB SUB_TYPE 1)");
    banco.Executa("CREATE GENERATOR GEN_BACKUP_EXECUCAO");
    banco.Executa("CREATE GENERATOR GEN_RESTAURACOES");
    // Both generators stand at the highest identifier of their table, 57 and 8. The numbering of
    // the new tables has to continue from there.
    banco.Executa("SET GENERATOR GEN_BACKUP_EXECUCAO TO 57");
    banco.Executa("SET GENERATOR GEN_RESTAURACOES TO 8");
    // The accented text sits in a text blob, so a copy that mishandles the character set would
    // show in the comparison below.
    banco.Executa("INSERT INTO BACKUP_EXECUCAO (ID, ID_BACKUP, ID_DESTINO, STATUS, OBSERVACAO, NOMEARQUIVO, MD5) "
                  "VALUES (3, 1, 1, 7, 'concluído com ação', 'BACKUP_1.zarv', 'abc')");
    banco.Executa("INSERT INTO BACKUP_EXECUCAO (ID, ID_BACKUP, ID_DESTINO, STATUS) VALUES (57, 1, 1, 6)");
    banco.Executa("INSERT INTO RESTAURACOES (ID, ID_BACKUP, ID_RESTORE_CLOUD, NOME_BANCO) VALUES (8, 1, 44, 'R.FB')");

    const auto falhas = banco.Atualiza();
    ASSERT_TRUE(falhas.isEmpty()) << DescreveFalhas(falhas).toStdString();
    // The final 0 and the blank come from the two columns that the old table lacked. Fields that
    // row 57 never had stay null and aren't turned into empty texts.
    EXPECT_EQ(banco.Linhas("SELECT ID, STATUS, OBSERVACAO, NOMEARQUIVO, MD5, TENTATIVA, HORATENTATIVA FROM "
                           "BACKUPS_EXECUCAO ORDER BY ID"),
              (QStringList{"3|7|concluído com ação|BACKUP_1.zarv|abc|0|", "57|6|<null>|<null>|<null>|0|"}));
    EXPECT_EQ(banco.Linhas("SELECT ID, ID_RESTORE_CLOUD, NOME_BANCO FROM RESTORES_EXECUCAO"), QStringList{"8|44|R.FB"});
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('BACKUP_EXECUCAO', "
                          "'RESTAURACOES')").toInt(), 0);
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME IN ('GEN_BACKUP_EXECUCAO', "
                          "'GEN_RESTAURACOES')").toInt(), 0);

    // new rows continue after the migrated ones, and a later update never wipes them
    banco.Executa("INSERT INTO BACKUPS_EXECUCAO (ID_BACKUP, ID_DESTINO, STATUS) VALUES (1, 1, 1)");
    banco.Executa("INSERT INTO RESTORES_EXECUCAO (ID_BACKUP, ID_RESTORE_CLOUD) VALUES (1, 45)");
    // 57 is followed by 58 and, in the other table, 8 by 9, so no new row can collide with a
    // migrated identifier.
    EXPECT_EQ(banco.Valor("SELECT MAX(ID) FROM BACKUPS_EXECUCAO").toInt(), 58);
    EXPECT_EQ(banco.Valor("SELECT MAX(ID) FROM RESTORES_EXECUCAO").toInt(), 9);
    // Forgetting the two migrations makes them due again, now without their old tables. The counts
    // of 3 and 2 afterwards show that running them once more doesn't empty the new tables.
    banco.Executa("DELETE FROM SCRIPTS WHERE SCRIPT STARTING WITH 'ATUALIZA TABELA'");
    ASSERT_TRUE(banco.Atualiza().isEmpty());
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM BACKUPS_EXECUCAO").toInt(), 3);
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM RESTORES_EXECUCAO").toInt(), 2);
}

TEST_F(AtualizadorBDTest, ARefusedChangeIsReportedAndTheRestIsStillBroughtUp)
{
    ASSERT_TRUE(vBanco.Atualiza().isEmpty());
    vBanco.Executa("INSERT INTO EMAILS_NOTIFICACAO (NOME, EMAIL) VALUES ('Ana', 'ana@x')");
    // Rows must exist before the columns are dropped, because a NOT NULL column is only a problem
    // when stored rows would be left without a value.
    vBanco.Executa("INSERT INTO BACKUPS_EXECUCAO (ID_BACKUP, ID_DESTINO, STATUS) VALUES (1, 1, 7)");
    // early tables: a narrowing change and a NOT NULL column without default over rows
    vBanco.Executa("ALTER TABLE CONFIGURACOES ALTER VALOR TYPE VARCHAR(600)");
    // NOME is required but has no default of its own or from its domain, so the stored row can't
    // satisfy NOT NULL. The column is expected back as nullable, together with a reported failure.
    vBanco.Executa("ALTER TABLE EMAILS_NOTIFICACAO DROP NOME");
    // later tables: a missing column, and a NOT NULL one whose domain gives the rows a value
    vBanco.Executa("ALTER TABLE BACKUPS_EXECUCAO DROP STATUS");
    vBanco.Executa("ALTER TABLE DESTINOS DROP DIRETORIOFTP");
    // The first update had recorded the version. Without this removal the last check couldn't show
    // that a run with failures doesn't record it.
    vBanco.Executa("DELETE FROM CONFIGURACOES WHERE NOMECONFIG = 'VERSAO_SISTEMA'");

    const auto falhas = vBanco.Atualiza();
    const QString descritas = DescreveFalhas(falhas);
    EXPECT_TRUE(descritas.contains("CONFIGURACOES CAMP:VALOR")) << descritas.toStdString();
    EXPECT_TRUE(descritas.contains("EMAILS_NOTIFICACAO CAMP:NOME")) << descritas.toStdString();
    // STATUS is required too, but its domain INTEIRO has a default of 0 that fills the stored row,
    // so bringing it back reports nothing.
    EXPECT_FALSE(descritas.contains("BACKUPS_EXECUCAO")) << descritas.toStdString();
    const QStringList colunas = vBanco.Linhas(cColunas);
    EXPECT_TRUE(colunas.contains("EMAILS_NOTIFICACAO|NOME|VARCHAR100|0|")); // added, left nullable
    EXPECT_TRUE(colunas.contains("BACKUPS_EXECUCAO|STATUS|INTEIRO|1|"));
    EXPECT_TRUE(colunas.contains("DESTINOS|DIRETORIOFTP|VARCHAR500|0|"));
    // The row had status 7, which was lost with the dropped column; the 0 is the domain's default.
    EXPECT_EQ(vBanco.Linhas("SELECT ID_BACKUP, STATUS FROM BACKUPS_EXECUCAO"), QStringList{"1|0"});
    // not complete: the next start updates again
    EXPECT_TRUE(TAtualizadorBDService::get().VerificaVersaoBD(vBanco.Conexao()));
}

TEST(AtualizadorBDMigracao, AMigrationWaitsForItsTablesAndTheirNumbering)
{
    TBancoTeste banco;
    banco.Executa("CREATE TABLE BACKUP_EXECUCAO (ID INTEGER NOT NULL, ID_BACKUP INTEGER, ID_DESTINO INTEGER, "
                  "STATUS INTEGER, ID_AGENDAMENTO INTEGER, DATA_INICIO TIMESTAMP, DATA_CONCLUSAO TIMESTAMP, "
                  "OBSERVACAO BLOB SUB_TYPE 1, NOMEARQUIVO VARCHAR(100), TAMANHO_ARQUIVO DOUBLE PRECISION, "
                  "LINK_DIRETO VARCHAR(500), SENHA_CRIPTOGRAFIA VARCHAR(500), BACKUP_MANUAL INTEGER, "
                  "STATUS_TRANSF INTEGER, ID_BACKUP_CLOUD INTEGER, UPLOAD_PARCIAL_PART INTEGER, "
                  "UPLOAD_PARCIAL_TOTAL INTEGER, MD5 VARCHAR(32))");
    banco.Executa("CREATE TABLE RESTAURACOES (ID INTEGER NOT NULL, ID_BACKUP INTEGER, ID_RESTORE_CLOUD INTEGER, "
                  "STATUS INTEGER, STATUS_TRANSF INTEGER, DATA_INICIO TIMESTAMP, DATA_FIM TIMESTAMP, "
                  "NOME_ARQUIVO VARCHAR(100), NOME_BANCO VARCHAR(100), OBSERVACAO BLOB SUB_TYPE 1)");
    // No generators are created for the old tables here, unlike in the test before, so the
    // numbering can only be taken from the stored identifiers 5 and 3.
    banco.Executa("INSERT INTO BACKUP_EXECUCAO (ID, ID_BACKUP, ID_DESTINO, STATUS) VALUES (5, 1, 1, 7)");
    banco.Executa("INSERT INTO RESTAURACOES (ID, ID_BACKUP, ID_RESTORE_CLOUD) VALUES (3, 1, 44)");
    // the first pass cannot create the two execution tables
    banco.Executa("CREATE EXCEPTION E_RECUSA 'tabela recusada'");
    // A DDL trigger fires before each CREATE TABLE and raises the exception only for the two
    // execution tables. The rest of the structure can still be built.
    banco.Executa("CREATE TRIGGER RECUSA_TABELAS ACTIVE BEFORE CREATE TABLE POSITION 0 AS BEGIN "
                  "IF (RDB$GET_CONTEXT('DDL_TRIGGER', 'OBJECT_NAME') IN ('BACKUPS_EXECUCAO', 'RESTORES_EXECUCAO')) "
                  "THEN EXCEPTION E_RECUSA; END");

    const QString primeira = DescreveFalhas(banco.Atualiza());
    EXPECT_TRUE(primeira.contains("Script atualiza tabela BACKUPS_EXECUCAO")) << primeira.toStdString();
    // Neither migration may be recorded while its target is missing, or the next run would skip it
    // and the old rows would stay behind.
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM SCRIPTS WHERE SCRIPT STARTING WITH 'ATUALIZA TABELA'").toInt(), 0);
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM BACKUP_EXECUCAO").toInt(), 1);
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM FERIADOS").toInt(), 12); // the other tables were brought up

    // With the obstacle gone, the same update must finish the job on its own: both migrations
    // recorded and the old tables removed.
    banco.Executa("DROP TRIGGER RECUSA_TABELAS");
    const auto segunda = banco.Atualiza();
    ASSERT_TRUE(segunda.isEmpty()) << DescreveFalhas(segunda).toStdString();
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM SCRIPTS WHERE SCRIPT STARTING WITH 'ATUALIZA TABELA'").toInt(), 2);
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('BACKUP_EXECUCAO', "
                          "'RESTAURACOES')").toInt(), 0);
    banco.Executa("INSERT INTO BACKUPS_EXECUCAO (ID_BACKUP, ID_DESTINO, STATUS) VALUES (1, 1, 1)");
    banco.Executa("INSERT INTO BACKUPS_EXECUCAO (ID_BACKUP, ID_DESTINO, STATUS) VALUES (1, 1, 1)");
    banco.Executa("INSERT INTO RESTORES_EXECUCAO (ID_BACKUP, ID_RESTORE_CLOUD) VALUES (1, 45)");
    // Row 5 is the migrated one, and 6 and 7 follow it. In the other table 3 is followed by 4.
    EXPECT_EQ(banco.Linhas("SELECT ID FROM BACKUPS_EXECUCAO ORDER BY ID"), (QStringList{"5", "6", "7"}));
    EXPECT_EQ(banco.Linhas("SELECT ID FROM RESTORES_EXECUCAO ORDER BY ID"), (QStringList{"3", "4"}));

    // a migration recorded without the numbering (as older programs left it) gets it back
    banco.Executa("DROP TRIGGER BACKUPS_EXECUCAO_BI0");
    // The insert trigger was dropped first because Firebird refuses to drop a sequence that
    // another object still uses.
    banco.Executa("DROP SEQUENCE GEN_BACKUPS_EXECUCAO");
    ASSERT_TRUE(banco.Atualiza().isEmpty());
    banco.Executa("INSERT INTO BACKUPS_EXECUCAO (ID_BACKUP, ID_DESTINO, STATUS) VALUES (1, 1, 1)");
    // The recreated generator starts from the highest stored identifier, 7, so this row gets 8
    // although the migration itself didn't run again.
    EXPECT_EQ(banco.Valor("SELECT MAX(ID) FROM BACKUPS_EXECUCAO").toInt(), 8);
}

TEST(AtualizadorBDScripts, AFailingScriptIsReportedUnrecordedAndTriedAgain)
{
    TBancoTeste banco;
    // The table is made by hand so that the refusing trigger can be attached before the first
    // update inserts a holiday.
    banco.Executa("CREATE TABLE FERIADOS (ID INTEGER NOT NULL, NOME VARCHAR(100) NOT NULL, DATA TIMESTAMP NOT NULL)");
    banco.Executa("CREATE EXCEPTION E_TESTE 'feriado recusado'");
    // Refuses a single holiday. Position 5 fires after the numbering trigger at position 0, so the
    // row already has its number when it is turned down.
    banco.Executa("CREATE TRIGGER FERIADOS_RECUSA FOR FERIADOS ACTIVE BEFORE INSERT POSITION 5 AS "
                  "BEGIN IF (NEW.NOME = 'Tiradentes') THEN EXCEPTION E_TESTE; END");

    const auto falhas = banco.Atualiza();
    // Both entries are indexed below, so a shorter list has to stop the test here.
    ASSERT_GE(falhas.size(), 2);
    // The failed insert comes first, with the server's reason, and the script it belongs to
    // follows as a second entry.
    EXPECT_EQ(falhas[0].FUNCAO, "Falha ao inserir Feriado de Tiradentes 2020");
    EXPECT_TRUE(falhas[0].DESCRICAO.startsWith("Exceção: ")) << falhas[0].DESCRICAO.toStdString();
    EXPECT_TRUE(falhas[0].DESCRICAO.contains("feriado recusado")) << falhas[0].DESCRICAO.toStdString();
    EXPECT_EQ(falhas[1].FUNCAO, "Script 2312");
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM SCRIPTS WHERE SCRIPT = 'ATUALIZANDO SCRIPT 2312'").toInt(), 0);
    // Script 2702 is recorded although 2312 failed before it, so one failing script doesn't hold
    // back the others.
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM SCRIPTS WHERE SCRIPT = 'ATUALIZANDO SCRIPT 2702'").toInt(), 1);
    // the version is not recorded, so the next start updates again
    EXPECT_TRUE(TAtualizadorBDService::get().VerificaVersaoBD(banco.Conexao()));

    banco.Executa("DROP TRIGGER FERIADOS_RECUSA");
    const auto segunda = banco.Atualiza();
    EXPECT_TRUE(segunda.isEmpty()) << DescreveFalhas(segunda).toStdString();
    // The second run repeats script 2312 from its beginning. Holidays stored by the first attempt
    // are recognised and not inserted again, which keeps the total at 12.
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM FERIADOS").toInt(), 12); // the four before the failure stay single
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM SCRIPTS WHERE SCRIPT = 'ATUALIZANDO SCRIPT 2312'").toInt(), 1);
    EXPECT_FALSE(TAtualizadorBDService::get().VerificaVersaoBD(banco.Conexao()));
}

// The cloud's ids of an older database's executions become 64-bit and keep their values.
TEST(AtualizadorBDVersao, CloudIdsOfAnOlderDatabaseBecome64Bit)
{
    TBancoTeste banco;
    banco.Executa("CREATE TABLE RESTORES_EXECUCAO (ID INTEGER NOT NULL, ID_BACKUP INTEGER, ID_RESTORE_CLOUD INTEGER NOT NULL)");
    // The highest value a 32-bit column can hold, so the addition further down only works if the
    // column has really become wider.
    banco.Executa("INSERT INTO RESTORES_EXECUCAO VALUES (1, 1, 2147483647)");
    const auto falhas = banco.Atualiza();
    ASSERT_TRUE(falhas.isEmpty()) << DescreveFalhas(falhas).toStdString();
    // Asks by column name across the whole database. Three tables have one of these columns, and
    // each must use the 64-bit domain.
    EXPECT_EQ(banco.Linhas("SELECT TRIM(RDB$FIELD_SOURCE) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME IN "
                           "('ID_BACKUP_CLOUD', 'ID_RESTORE_CLOUD') ORDER BY RDB$RELATION_NAME"),
              (QStringList{"INTEIRO64", "INTEIRO64", "INTEIRO64"}));
    banco.Executa("UPDATE RESTORES_EXECUCAO SET ID_RESTORE_CLOUD = ID_RESTORE_CLOUD + 1");
    // One more than 2147483647 doesn't fit in an int, which is why the value is read with
    // toLongLong.
    EXPECT_EQ(banco.Valor("SELECT ID_RESTORE_CLOUD FROM RESTORES_EXECUCAO").toLongLong(), 2147483648LL);
}

// A verification an earlier version left open names no process, which is long gone: it no longer
// holds its plan once the database is brought up; one that ended keeps its outcome.
TEST(AtualizadorBDScripts, AVerificationLeftOpenByAnEarlierVersionIsEnded)
{
    TBancoTeste banco;
    ASSERT_TRUE(banco.Atualiza().isEmpty());
    // the earlier version's table
    banco.Executa("ALTER TABLE VERIFICACOES_BACKUP DROP PID_PROCESSO, DROP HOST_PROCESSO, DROP INICIO_PROCESSO");
    // The first update has already recorded this script, so its row must go for the next run to
    // carry it out against the older table.
    banco.Executa("DELETE FROM SCRIPTS WHERE SCRIPT = 'ATUALIZANDO SCRIPT 2703'");
    // Without DATA_CONCLUSAO this verification is still open. The second row has an end date and a
    // result and serves as the control.
    banco.Executa("INSERT INTO VERIFICACOES_BACKUP (ID_BACKUP, DATA_INICIO) VALUES (1, '2026-01-01 10:00:00')");
    banco.Executa("INSERT INTO VERIFICACOES_BACKUP (ID_BACKUP, DATA_INICIO, DATA_CONCLUSAO, SUCESSO, MOTIVO) "
                  "VALUES (1, '2026-01-02 10:00:00', '2026-01-02 10:05:00', 1, 'ok')");
    const auto falhas = banco.Atualiza();
    ASSERT_TRUE(falhas.isEmpty()) << DescreveFalhas(falhas).toStdString();
    // The end time that the script writes can't be known beforehand, so only its presence is
    // compared. The open row gets SUCESSO 0 and a reason, while the finished one keeps 1 and "ok".
    EXPECT_EQ(banco.Linhas("SELECT ID, DATA_CONCLUSAO IS NOT NULL, SUCESSO, MOTIVO FROM VERIFICACOES_BACKUP ORDER BY ID"),
              (QStringList{"1|true|0|Verificação interrompida: o programa que a fazia terminou antes do fim.",
                           "2|true|1|ok"}));
}

TEST(AtualizadorBDVersao, ANewerOrEqualRecordedVersionIsLeftAlone)
{
    TBancoTeste banco;
    ASSERT_TRUE(banco.Atualiza().isEmpty());
    // The middle case only holds while the program's own version isn't above v.01.02.000, and the
    // first only while it is above v.01.01.000. These texts have to move along when that version
    // is raised.
    const std::pair<const char*, bool> casos[] = {
        {"v.01.01.000(RL)", true}, {"v.01.02.000(RL)", false}, {"v.02.00.000(RL)", false}};
    for (const auto& [versao, devida] : casos) {
        banco.Executa(QString("UPDATE CONFIGURACOES SET VALOR = '%1' WHERE NOMECONFIG = 'VERSAO_SISTEMA'").arg(versao));
        EXPECT_EQ(TAtualizadorBDService::get().VerificaVersaoBD(banco.Conexao()), devida) << versao;
    }
    // A missing row is treated like a missing table: the version is unknown, so an update is due.
    banco.Executa("DELETE FROM CONFIGURACOES WHERE NOMECONFIG = 'VERSAO_SISTEMA'");
    EXPECT_TRUE(TAtualizadorBDService::get().VerificaVersaoBD(banco.Conexao()));
}

TEST(DicionarioDados, AnInvalidDocumentGivesAClearError)
{
    QByteArray texto("<Outro><Tabelas/>");
    // QBuffer keeps a pointer to the byte array and no copy, so texto has to outlive it.
    QBuffer origem(&texto);
    origem.open(QIODevice::ReadOnly);
    try {
        TDicionarioDados::Le(origem);
        // Reached only when Le returns without throwing, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
        // Only the fixed beginning is compared, which leaves the detail after it free to change.
        EXPECT_TRUE(e.Message().startsWith("Dicionário de dados inválido: ")) << e.what();
    }
}
