/*
 * Stores records through the DAO and BO classes and reads them back, turning to plain SQL where
 * the stored form itself matters. Each fixture test works on a TBancoTeste whose structure SetUp
 * has created, and rows already present there, such as holidays and settings, explain several
 * expected values. Conditions are given as SQL text with ? marks and a list of values. Some
 * database errors end in a false or absent result, while TEmpresaBO refuses bad company data with
 * an exception. The TResult conversions and the table of CNPJ cases use no database.
 */
#include "store/BO.Empresa.h"
#include "runtime/Util.Criptografia.h"
#include "BancoTeste.h"
#include "store/DAO.Cadastros.h"
#include "store/DAO.Configuracoes.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "store/Store.Conexao.h"
#include "TestSupport.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"

#include <gtest/gtest.h>

namespace {
class EntidadesDAOTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, which could not work without the
    // tables.
    void SetUp() override { ASSERT_TRUE(vBanco.Estrutura()); }
    TBancoTeste vBanco;
    // The pointer still belongs to vBanco, so a DAO built on it must not outlive the fixture.
    TSQLConnection* Conexao() { return &vBanco.Conexao(); }
};
} // namespace

TEST_F(EntidadesDAOTest, BackupExecutionsRoundTripWithEveryColumn)
{
    TExecucaoBackupDAO dao(Conexao());
    TExecucaoBackup execucao;
    execucao.ID_Backup = 4;
    execucao.ID_Destino = 1;
    execucao.Status = seFilaTransferencia;
    execucao.ID_Agendamento = 9;
    execucao.Inicio = QDateTime(QDate(2026, 12, 13), QTime(8, 15, 2));
    execucao.Conclusao = QDateTime(QDate(2026, 12, 13), QTime(9, 0, 0));
    // The carriage return, the accents and the en dash, which is outside Latin-1, must all come
    // back unchanged.
    execucao.Observacao = "Falha na compactação.\rMotivo: disco cheio – ação";
    execucao.NomeArquivo = "BACKUP_42_x_20261213.zarv";
    // One half is exact in binary, so a difference on reading would come from storage, such as a
    // column that keeps whole numbers only.
    execucao.Tamanho_Arquivo = 1234567.5;
    execucao.Link_Direto = "http://127.0.0.1/arquivo";
    execucao.Senha_Criptografia = "A1B2";
    execucao.Backup_Manual = true;
    execucao.Status_Transf = stEmTransferencia;
    execucao.ID_Backup_Cloud = 5000000077; // the cloud's ids are 64-bit
    execucao.Upload_Parcial_Part = 3;
    execucao.Upload_Parcial_Total = 8;
    execucao.MD5 = "d41d8cd98f00b204e9800998ecf8427e";
    execucao.Tentativa = 2;
    execucao.HoraTentativa = "08:30";
    ASSERT_TRUE(dao.Insere(execucao));
    // Insere writes the generated key back into the object, and the read below depends on it.
    EXPECT_EQ(execucao.ID, 1);

    const auto lida = dao.Retorna({" ID = ?", {execucao.ID}});
    ASSERT_TRUE(lida.has_value());
    EXPECT_EQ(lida->ID_Backup, 4);
    EXPECT_EQ(lida->Status, seFilaTransferencia);
    EXPECT_EQ(lida->ID_Agendamento, 9);
    EXPECT_EQ(lida->Inicio, execucao.Inicio);
    EXPECT_EQ(lida->Conclusao, execucao.Conclusao);
    EXPECT_EQ(lida->Observacao, execucao.Observacao);
    EXPECT_EQ(lida->NomeArquivo, execucao.NomeArquivo);
    EXPECT_DOUBLE_EQ(lida->Tamanho_Arquivo, 1234567.5);
    EXPECT_EQ(lida->Link_Direto, execucao.Link_Direto);
    EXPECT_TRUE(lida->Backup_Manual);
    EXPECT_EQ(lida->Status_Transf, stEmTransferencia);
    EXPECT_EQ(lida->ID_Backup_Cloud, 5000000077);
    EXPECT_EQ(lida->Upload_Parcial_Part, 3);
    EXPECT_EQ(lida->Upload_Parcial_Total, 8);
    EXPECT_EQ(lida->MD5, execucao.MD5);
    EXPECT_EQ(lida->Tentativa, 2);
    EXPECT_EQ(lida->HoraTentativa, "08:30");
    EXPECT_EQ(vBanco.Valor("SELECT RETORNADO_FILA_BACKUP FROM BACKUPS_EXECUCAO").toInt(), 0); // omitted: its default

    EXPECT_TRUE(dao.PossuiExecucoes(4));
    EXPECT_FALSE(dao.PossuiExecucoes(5));
    // A plan without executions gives an empty list, not five zeros, so callers must check before
    // they index it.
    EXPECT_TRUE(dao.RetornaNumerosExecucoes(5).isEmpty());
    TExecucaoBackup concluida;
    concluida.ID_Backup = 4;
    concluida.Status = seConcluido;
    concluida.Status_Transf = stConcluido;
    dao.Insere(concluida);
    // the first one still waits in the transfer queue: no failure yet
    EXPECT_EQ(dao.RetornaNumerosExecucoes(4), (QStringList{"2", "1", "0", "1", "1"}));
    EXPECT_EQ(dao.RetornaListaFirst({" ID_BACKUP = ? ORDER BY ID DESC", {4}}, 1)->front().ID, concluida.ID);
    EXPECT_FALSE(dao.RetornaListaFirst(" COLUNA_INEXISTENTE = 1", 1).has_value()); // logged, not raised
}

TEST_F(EntidadesDAOTest, AnExecutionReadsItsPlanOnDemand)
{
    // An execution is given no connection of its own, so the shared TConexao has to point at this
    // test's database before Backup() looks for a plan.
    TConexao::get().DefineParametros(vBanco.Caminho(), "", "");
    TPlanoBackupDAO planos(Conexao());
    TPlanoBackup a, b;
    a.UniqueID = b.UniqueID = "u";
    a.Descricao = "A";
    b.Descricao = "B";
    a.Origem = b.Origem = "/x.fdb";
    planos.Insere(a);
    planos.Insere(b);

    TExecucaoBackup execucao;
    EXPECT_EQ(execucao.Backup(), nullptr);
    execucao.ID_Backup = a.ID;
    ASSERT_NE(execucao.Backup(), nullptr);
    EXPECT_EQ(execucao.Backup()->Descricao, "A");
    // Changing ID_Backup must bring the other plan. A plan kept from the earlier call without
    // comparing ids would still answer "A".
    execucao.ID_Backup = b.ID;
    EXPECT_EQ(execucao.Backup()->Descricao, "B");
    execucao.ID_Backup = 0;
    EXPECT_EQ(execucao.Backup(), nullptr);
}

TEST_F(EntidadesDAOTest, RestoreRecordsRoundTrip)
{
    TExecucaoRestoreDAO dao(Conexao());
    TExecucaoRestore restore;
    restore.ID_Backup = 3;
    // Larger than 4294967295, so a 32-bit field or column anywhere on the way would alter it.
    restore.ID_Restore_Cloud = 5000000055;
    restore.Status = seConcluido;
    restore.Status_Transf = stConcluido;
    restore.Inicio = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    restore.NomeArquivo = "BACKUP.zarv";
    restore.NomeBanco = "RESTORE_X.FB";
    restore.Observacao = "ok";
    ASSERT_TRUE(dao.Insere(restore));
    const auto lida = dao.Retorna({" ID = ?", {restore.ID}});
    ASSERT_TRUE(lida.has_value());
    EXPECT_EQ(lida->ID_Restore_Cloud, 5000000055);
    EXPECT_EQ(lida->Status, seConcluido);
    EXPECT_EQ(lida->Inicio, restore.Inicio);
    // A date that was never set must come back invalid, not as some default day, because that is
    // how an unfinished restore can be recognised.
    EXPECT_FALSE(lida->Conclusao.isValid());
    EXPECT_EQ(lida->NomeBanco, "RESTORE_X.FB");
    EXPECT_EQ(lida->Observacao, "ok");
}

TEST_F(EntidadesDAOTest, ActivityDetailsAreCutAt500Characters)
{
    TAtividadeDAO dao(Conexao());
    const QString aviso = "Observação muito grande para ser salva na tabela de Atividades: \r";
    // The log is waited for before each reading, and the earlier count is subtracted at the end,
    // so only the warnings raised in between are counted.
    Log().Aguarda();
    const qsizetype avisosAntes = LeArquivo(Log().NomeLog()).count(aviso); // other tests share the log
    for (const int tamanho : {500, 501}) {
        TAtividadeModel atividade;
        atividade.Id_Backup = 1;
        atividade.Tipo = seBackup;
        atividade.Acao = TextoExibicao(taInicio);
        atividade.Data_Hora = QDateTime::currentDateTime();
        // Builds a text of exactly the wanted size: 499 letters plus "0" make 500, and 500 letters
        // plus "1" make 501. The second one loses its last character when stored.
        atividade.Observacao = QString(tamanho - 1, 'a') + QString::number(tamanho % 10);
        ASSERT_TRUE(dao.Insere(atividade));
        EXPECT_GT(atividade.Id, 0);
        EXPECT_EQ(dao.Retorna({" ID = ?", {atividade.Id}})->Observacao.size(), 500) << tamanho;
    }
    Log().Aguarda();
    const QString log = LeArquivo(Log().NomeLog());
    // Exactly 500 characters fit without a warning, so only the text of 501 adds one. A limit
    // tested with >= would give 2.
    EXPECT_EQ(log.count(aviso) - avisosAntes, 1);
    EXPECT_EQ(dao.RetornaLista(" ID_BACKUP = 1 ORDER BY ID DESC", 1)->size(), 1u);
    // A limit of 0 means no limit: both rows come back, where a limit of 1 gave one.
    EXPECT_EQ(dao.RetornaLista(" ID_BACKUP = 1", 0)->size(), 2u);
}

TEST_F(EntidadesDAOTest, CompaniesUsersAndPermissions)
{
    TEmpresaBO empresas(Conexao());
    EXPECT_FALSE(empresas.retornaFirst().has_value());
    TEmpresa empresa;
    empresa.Nome = "Padaria São João";
    empresa.CNPJ = "12.345.678/0001-95";
    empresa.CodigoZarv = 42;
    empresa.SenhaInstalacao = "texto opaco çã";
    empresa.ZARVCLOUD_Usuario = "padaria";
    empresa.ZARVCLOUD_Senha = "ABC123";
    ASSERT_TRUE(empresas.GravaEmpresa(&empresa));
    // The first company saved here gets ID 2, so code must not take for granted that numbering
    // starts at 1.
    EXPECT_EQ(empresa.ID, 2);
    EXPECT_TRUE(empresas.EmpresaExiste("12.345.678/0001-95"));
    // The whole text counts as a value that matches no company. Pasted into the SQL, its OR 1=1
    // would be true for the row just saved.
    EXPECT_FALSE(empresas.EmpresaExiste("' OR 1=1 --"));
    empresa.EmailSuporte = "suporte@x.com";
    // The object now carries ID 2, so the same call updates that row instead of adding one; the
    // read below finds the new address under ID 2.
    ASSERT_TRUE(empresas.GravaEmpresa(&empresa));
    const auto lida = empresas.RetornaEmpresa(2);
    ASSERT_TRUE(lida.has_value());
    EXPECT_EQ(lida->SenhaInstalacao, "texto opaco çã");
    EXPECT_EQ(lida->EmailSuporte, "suporte@x.com");
    EXPECT_EQ(empresas.retornaFirst()->ID, 2);
    // A null company is answered with false, but a null connection already fails in the
    // constructor with an exception.
    EXPECT_FALSE(empresas.GravaEmpresa(nullptr));
    EXPECT_TRUE(MensagemDe([] { TEmpresaBO semConexao(nullptr); }).startsWith("Não foi possível criar EmpresaBO."));

    TUsuarioDAO usuarios(Conexao());
    TUsuario usuario;
    usuario.Nome = "OPERADOR";
    usuario.Senha = "032";
    ASSERT_TRUE(usuarios.Insere(usuario));
    EXPECT_EQ(usuario.ID, 2);
    // A permission that was never written reads as 0, the same as one that was denied.
    EXPECT_EQ(usuarios.RetornaPermissao("ACESSO_LOG", usuario.ID), 0);
    usuarios.GravaPermissao(usuario.ID, "ACESSO_LOG", 1);
    usuarios.GravaPermissao(usuario.ID, "ACESSO_LOG", 0);
    EXPECT_EQ(usuarios.RetornaPermissao("ACESSO_LOG", usuario.ID), 0);
    usuarios.GravaPermissao(usuario.ID, "ACESSO_LOG", 1);
    EXPECT_EQ(usuarios.RetornaPermissao("ACESSO_LOG", usuario.ID), 1);
    // Three writes of the same permission leave one row, so GravaPermissao changes the existing
    // row instead of adding another.
    EXPECT_EQ(vBanco.Valor("SELECT COUNT(*) FROM USUARIOS_PERMISSOES WHERE ID_USUARIO = 2").toInt(), 1);
    EXPECT_EQ(usuarios.RetornaPermissao("ACESSO_LOG", 1), 1); // the administrator's seed

    TEmailNotificacaoDAO emails(Conexao());
    TEmailNotificacao email{-1, "Ana", "ana@x.com"};
    ASSERT_TRUE(emails.Insere(email));
    EXPECT_EQ(emails.Retorna({" EMAIL = ?", {"ana@x.com"}})->Nome, "Ana");
}

TEST_F(EntidadesDAOTest, HolidaysAndTheProxyRow)
{
    TFeriadoDAO feriados(Conexao());
    EXPECT_EQ(feriados.retornaFeriado(QDate(2020, 4, 21))->Nome, "Tiradentes");
    EXPECT_FALSE(feriados.retornaFeriado(QDate(2020, 4, 22)).has_value());
    // The list holds 2027-04-21 twice. The repeated date must not make the update fail, and the
    // later entry is the one found afterwards.
    feriados.AtualizaFeriadosNacionais({{"2027-01-01", "Confraternização", "nacional"},
                                        {"2027-04-21", "Tiradentes", "nacional"},
                                        {"2027-04-21", "Tiradentes (último)", "nacional"}});
    EXPECT_EQ(feriados.retornaFeriado(QDate(2027, 4, 21))->Nome, "Tiradentes (último)");
    EXPECT_EQ(feriados.retornaFeriado(QDate(2027, 1, 1))->Nome, "Confraternização");
    // a bad date rolls the whole list back
    feriados.AtualizaFeriadosNacionais({{"2028-01-01", "Ano novo", ""}, {"não é data", "x", ""}});
    EXPECT_FALSE(feriados.retornaFeriado(QDate(2028, 1, 1)).has_value());
    // The failed list must also end its transaction, or the proxy update below would run inside
    // it.
    EXPECT_FALSE(vBanco.Conexao().InTransaction());

    TParaLoginDAO paralogin(Conexao());
    auto linha = paralogin.Retorna();
    ASSERT_TRUE(linha.has_value());
    linha->UTILIZAPROXY = "S";
    linha->PROXY = "proxy.local";
    linha->PORTA = 3128;
    ASSERT_TRUE(paralogin.Atualiza(*linha, {}));
    EXPECT_EQ(paralogin.Retorna()->PROXY, "proxy.local");
    EXPECT_EQ(vBanco.Valor("SELECT WSZARVVERSAOCLIENTE FROM PARALOGIN").toString().left(7), "http://"); // untouched
}

TEST_F(EntidadesDAOTest, SettingsRowsAndTheFailedMailCounter)
{
    TConfiguracoesDAO dao(Conexao());
    EXPECT_EQ(dao.RetornaCampoValor("EMAIL_PORTA"), "587");
    // A blank name and an unknown one both give an empty text, so the result does not tell a
    // missing setting from an empty one.
    EXPECT_EQ(dao.RetornaCampoValor("  "), "");
    EXPECT_EQ(dao.RetornaCampoValor("NAO_EXISTE"), "");
    dao.Atualiza(TConfiguracoes{"DIRETORIOTMP", "/srv/tmp"});
    dao.Atualiza(TConfiguracoes{"DIRETORIOTMP", "/srv/tmp2"});
    EXPECT_EQ(dao.RetornaCampoValor("DIRETORIOTMP"), "/srv/tmp2");
    // Only the year of the date is kept: 2031-05-01 is stored as "2031".
    dao.AtualizaParamFeriadoNacional(QDate(2031, 5, 1));
    EXPECT_EQ(dao.RetornaCampoValor("ANO_FERIADO_NACIONAL"), "2031");
    // The total also guards the writes above: a second row for DIRETORIOTMP would raise it.
    EXPECT_EQ(dao.RetornaConfiguracoes().size(), 30u);

    EXPECT_EQ(dao.IncrementaEmailsNaoEnviados(), 0); // missing: inserted with 1
    // The first call returned 0 although it stored 1. This one returns the new total, 1 + 1 = 2,
    // so the two results do not mean the same thing.
    EXPECT_EQ(dao.IncrementaEmailsNaoEnviados(), 2);
    EXPECT_EQ(dao.RetornaEmailsNaoEnviados(), 2);
    EXPECT_TRUE(dao.ZeraEmailsNaoEnviados());
    EXPECT_EQ(dao.RetornaEmailsNaoEnviados(), 0);
}

TEST_F(EntidadesDAOTest, InMemoryListsForScreens)
{
    TConexao::get().DefineParametros(vBanco.Caminho(), "", "");
    TFeriadoDAO feriados(Conexao());
    // A valid date with an empty QTime becomes midnight, so a holiday on November 1 itself would
    // be included. The ordering by DATA is what puts Finados, November 2, in row 0.
    const TTabelaMemoria tabela = feriados.CarregaLista({" DATA >= ? ORDER BY DATA", {QDateTime(QDate(2020, 11, 1), QTime())}});
    EXPECT_EQ(tabela.Colunas, (QStringList{"ID", "NOME", "DATA"}));
    ASSERT_EQ(tabela.Linhas.size(), 3);
    EXPECT_EQ(tabela.Valor(0, "NOME").toString(), "Finados");
    // Both tables have a column named ID, so the caller writes the column list with the table
    // names in front.
    const TTabelaMemoria juncao = TPlanoBackupDAO(Conexao()).CarregaLista(
        "BACKUPS.ID, EMPRESA.NOME", "JOIN EMPRESA ON EMPRESA.ID = BACKUPS.EMPRESAID", {});
    // No plan has been stored in this test, yet the column names are filled in: a screen can draw
    // its headings for an empty result.
    EXPECT_EQ(juncao.Colunas.size(), 2);
    EXPECT_TRUE(juncao.Linhas.isEmpty());
}

TEST_F(EntidadesDAOTest, TheSummaryStatusIsWrittenIntoTheSourceDatabase)
{
    TBancoTeste origem;
    origem.Executa("CREATE TABLE PARADIV (ID_DESCRICAO VARCHAR(60) NOT NULL PRIMARY KEY, TIPO CHAR(1), "
                   "CAMPOINTEGER INTEGER)");
    TExecucaoBackupDAO dao(Conexao());
    EXPECT_TRUE(dao.AtualizaStatusBackupNoBancoDeOrigem(3, origem.Conexao()));
    // The key column is the primary key, so a second plain insert would fail. The call has to
    // update the row, which leaves a single line with 5 in place of 3.
    EXPECT_TRUE(dao.AtualizaStatusBackupNoBancoDeOrigem(5, origem.Conexao()));
    EXPECT_EQ(origem.Linhas("SELECT ID_DESCRICAO, TIPO, CAMPOINTEGER FROM PARADIV"),
              QStringList{"SALVEX_STATUSBACKUP|I|5"});
    TBancoTeste semTabela;
    EXPECT_FALSE(dao.AtualizaStatusBackupNoBancoDeOrigem(1, semTabela.Conexao())); // logged, not raised
    // A failed write must not leave a transaction open in the source database.
    EXPECT_FALSE(semTabela.Conexao().InTransaction());
}

TEST_F(EntidadesDAOTest, ADeleteWithoutConditionEmptiesTheTable)
{
    TEmailNotificacaoDAO emails(Conexao());
    TEmailNotificacao a{-1, "A", "a@x.com"}, b{-1, "B", "b@x.com"};
    emails.Insere(a);
    emails.Insere(b);
    EXPECT_EQ(emails.Retorna()->Nome, "A");
    // An empty condition is not refused: it removes every row, so a caller that builds its
    // condition must make sure that it is filled.
    ASSERT_TRUE(emails.Deleta({}));
    // An empty table gives no value at all, not an empty list, so the result must be tested before
    // it is dereferenced.
    EXPECT_FALSE(emails.RetornaLista().has_value());
}

TEST(ResultBD, Conversions)
{
    EXPECT_TRUE(TResult(QString("S")).AsBoolean());
    EXPECT_TRUE(TResult(QString("1")).AsBoolean());
    EXPECT_TRUE(TResult(QString("True")).AsBoolean());
    // The comparison is case-sensitive: "S" and "True" count as true, but "s" and "true" do not.
    for (const char* falso : {"s", "true", "0", "", "N"})
        EXPECT_FALSE(TResult(QString(falso)).AsBoolean()) << falso;
    EXPECT_EQ(TResult(QString("12")).AsInteger(), 12);
    // Text is converted as a whole or not at all: "12a" gives 0 instead of 12. A result of 0 can
    // therefore also mean text that is not a number, or a null.
    EXPECT_EQ(TResult(QString("12a")).AsInteger(), 0);
    EXPECT_EQ(TResult(QVariant()).AsInteger(), 0);
    EXPECT_DOUBLE_EQ(TResult(QVariant(2.5)).AsFloat(), 2.5);
    EXPECT_DOUBLE_EQ(TResult(QString("x")).AsFloat(), 0);
    EXPECT_FALSE(TResult(QString("não é data")).AsDateTime().isValid());
    EXPECT_EQ(TResult(QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4)))).AsDate(), QDate(2026, 1, 2));
}

TEST_F(EntidadesDAOTest, CompaniesAreStoredInOneFormAndCheckedBeforeWriting)
{
    // a row written before the stored form was fixed, with punctuation
    TEmpresaDAO dao(Conexao());
    // Written through the DAO, which stores the CNPJ as given. TEmpresaBO would have reduced it to
    // digits, and the old form could not be tested.
    TEmpresa antiga;
    antiga.Nome = "Loja Antiga";
    antiga.CNPJ = "11.222.333/0001-81";
    ASSERT_TRUE(dao.Insere(antiga));

    TEmpresaBO empresas(Conexao());
    // The stored row has punctuation and the texts searched for differ from it, so the lookup has
    // to match the number and not its spelling. If nothing is found, value_or supplies a fresh
    // company whose ID does not match, and the check fails without reading an empty optional.
    for (const char* grafia : {"11222333000181", " 11.222.333/0001-81", "11 222 333 0001 81"})
        EXPECT_EQ(empresas.RetornaEmpresa(QString(grafia)).value_or(TEmpresa{}).ID, antiga.ID) << grafia;
    EXPECT_FALSE(empresas.EmpresaExiste("12.345.678/0001-95"));

    TEmpresa nova;
    nova.Nome = "  Padaria São João  ";
    nova.CNPJ = "12.345.678/0001-95";
    ASSERT_TRUE(empresas.GravaEmpresa(&nova));
    // Read with SQL because a lookup through TEmpresaBO accepts several spellings and would hide
    // the stored one. The bar between the fields makes leftover blanks at the end of the name
    // visible.
    EXPECT_EQ(vBanco.Valor(QString("SELECT NOME || '|' || CNPJ FROM EMPRESA WHERE ID = %1").arg(nova.ID)).toString(),
              "Padaria São João|12345678000195");
    EXPECT_TRUE(empresas.EmpresaExiste("12.345.678/0001-95"));
    const int guardadas = vBanco.Valor("SELECT COUNT(*) FROM EMPRESA").toInt();

    // refused before anything is written, naming the field
    const std::tuple<const char*, std::function<void(TEmpresa&)>, const char*> recusas[] = {
        {"emoji", [](TEmpresa& e) { e.Nome = QString::fromUtf8("Padaria 😀"); }, "O nome da empresa tem o caractere \"😀\""},
        {"cjk", [](TEmpresa& e) { e.ZARVCLOUD_Usuario = QString::fromUtf8("日本"); }, "O usuário da nuvem tem o caractere \"日\""},
        {"longo", [](TEmpresa& e) { e.ZARVCLOUD_Usuario = QString(31, 'u'); }, "O usuário da nuvem pode ter até 30 caracteres"},
        {"branco", [](TEmpresa& e) { e.Nome = "   "; }, "Informe o nome da empresa."},
        {"cnpj", [](TEmpresa& e) { e.CNPJ = "12.345.678/0001-95.000"; }, "CNPJ inválido: 12.345.678/0001-95.000"},
    };
    for (const auto& [caso, altera, mensagem] : recusas) {
        // Each case starts from a company that is acceptable and spoils one field, so the message
        // can have only one cause.
        TEmpresa empresa;
        empresa.Nome = "Outra";
        empresa.CNPJ = "52998224725";
        altera(empresa);
        const QString recusa = MensagemDe([&] { empresas.GravaEmpresa(&empresa); });
        EXPECT_TRUE(recusa.startsWith(QString::fromUtf8(mensagem))) << caso << ": " << recusa.toStdString();
    }
    // A refusal that came after the insert would show up here as a higher count.
    EXPECT_EQ(vBanco.Valor("SELECT COUNT(*) FROM EMPRESA").toInt(), guardadas);

    // Only the first 44 characters are compared, which end inside the word "números", so the rest
    // of the sentence can change freely. The é is not what gets refused, as the last check of this
    // test accepts it.
    EXPECT_EQ(MensagemDe([] { TEmpresaBO::SenhaNuvemGuardada(QString::fromUtf8("sé€日x")); }).left(44),
              "A senha da nuvem aceita somente letras, núme");
    EXPECT_TRUE(MensagemDe([] { TEmpresaBO::SenhaNuvemGuardada(QString(31, 'x')); })
                    .startsWith("A senha da nuvem pode ter até 30 caracteres"));
    // The guarded form is encrypted, so it is decrypted before comparing. The blank inside must
    // survive, and so must ÿ, the last character of Latin-1.
    EXPECT_EQ(TCriptografia::get().decriptaString(TEmpresaBO::SenhaNuvemGuardada(QString::fromUtf8("sé ÿ"))),
              QString::fromUtf8("sé ÿ"));
}

struct TCasoCNPJ {
    // Also becomes part of the gtest test name, so it must be unique in the table and hold only
    // letters and digits or underscores.
    const char* Nome;
    QString Digitado;
    QString Guardado; // empty: refused
};
// a case prints as its name in the test listings
void PrintTo(const TCasoCNPJ& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }

class CNPJ : public ::testing::TestWithParam<TCasoCNPJ> {};

TEST_P(CNPJ, StoredFormOrClearRefusal)
{
    const auto& caso = GetParam();
    if (caso.Guardado.isEmpty()) {
        // The message repeats the number as it was typed, not the form left after removing
        // punctuation.
        EXPECT_TRUE(MensagemDe([&] { TEmpresaBO::CNPJCanonico(caso.Digitado); }).startsWith("CNPJ inválido: " + caso.Digitado));
        // Without this return, the call below would raise again for a refused number and fail the
        // test.
        return;
    }
    // Having the right digits is not enough: those in "../12345678000195" form a valid number, yet
    // the text is refused for its shape.
    EXPECT_EQ(TEmpresaBO::CNPJCanonico(caso.Digitado), caso.Guardado);
}

// The check digits of 12.345.678/0001 are 9 and 5: the weighted sum 222 leaves 2 when divided by
// 11, and 11 - 2 = 9; then 237 leaves 6, and 11 - 6 = 5. The endings 90 and 00 are therefore
// wrong. 111.111.111-11 and the row of zeros satisfy this arithmetic, so they need a rule of their
// own to be refused. A CPF, with 11 digits, is accepted in the same field.
INSTANTIATE_TEST_SUITE_P(
    Empresa, CNPJ,
    ::testing::Values(TCasoCNPJ{"Formatado", "12.345.678/0001-95", "12345678000195"},
                      TCasoCNPJ{"SoDigitos", "11222333000181", "11222333000181"},
                      TCasoCNPJ{"ComBrancos", " 11.222.333/0001-81 ", "11222333000181"},
                      TCasoCNPJ{"CPF", "529.982.247-25", "52998224725"},
                      TCasoCNPJ{"DigitoErrado", "12.345.678/0001-90", ""},
                      TCasoCNPJ{"DigitosZerados", "12.345.678/0001-00", ""},
                      TCasoCNPJ{"Zeros", "00000000000000", ""},
                      TCasoCNPJ{"CPFRepetido", "111.111.111-11", ""},
                      TCasoCNPJ{"CPFErrado", "529.982.247-52", ""},
                      TCasoCNPJ{"Caminho", "../12345678000195", ""},
                      TCasoCNPJ{"Letras", "12.345.678/0001-9X", ""},
                      TCasoCNPJ{"Curto", "123", ""},
                      TCasoCNPJ{"Longo", "12.345.678/0001-95.000", ""},
                      TCasoCNPJ{"Vazio", "", ""}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });
