#include "backup/BO.Processos.h"
#include "BancoTeste.h"
#include "store/DAO.Cadastros.h"
#include "store/DAO.Configuracoes.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "TestSupport.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.WindowsRegistry.h"
#include "store/Util.SessaoBkp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>


namespace {
const QString cNomeBackup = "BACKUP_42_6f1c2f1e-8b7a-4f55-9b1e-0a4b3c2d1e0f_13122026083000.FBK";

// A source database of a customer, made and filled by other processes and then left closed.
void CriaOrigem(const QString& pCaminho)
{
    TBancoTeste::CriaBanco(pCaminho);
    Isql(pCaminho, "CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60));\n"
                   "INSERT INTO CLIENTES VALUES (1, 'Ana');\nINSERT INTO CLIENTES VALUES (2, 'João');\nCOMMIT;\n");
}

class ProcessosTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vBanco.Estrutura());
        TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{"DIRETORIOTMP", vPasta.filePath("TMP")});
        TSessaoBkp::get().RecarregaDados();
        CriaOrigem(vOrigem);
        vPlano = PlanoLoja(vOrigem);
        TPlanoBackupDAO(&vBanco.Conexao()).Insere(vPlano);
        vExecucao.ID_Backup = vPlano.ID;
        vExecucao.NomeBackup = cNomeBackup;
    }
    QString Tmp(const QString& pNome) const { return vPasta.filePath("TMP/" + pNome); }
    void DefineGbak(const QString& pCaminho)
    {
        TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{"CAMINHOGBAK", pCaminho});
    }
    QStringList Atividades()
    {
        return vBanco.Linhas(QString("SELECT ACAO, OBSERVACAO FROM ATIVIDADES WHERE ID_BACKUP = %1 ORDER BY ID").arg(vPlano.ID));
    }

    TBancoTeste vBanco;
    QTemporaryDir vPasta;
    QString vOrigem = vPasta.filePath("origem/LOJA.FDB");
    TPlanoBackup vPlano;
    TExecucaoBackup vExecucao;
};
} // namespace

TEST_F(ProcessosTest, ABackupIsCheckedCopiedAndRestoresToTheSameRows)
{
    TProcessosBO processos(&vBanco.Conexao());
    QString saida;
    ASSERT_TRUE(processos.RealizaVerificacao(vExecucao, [&](const QString& pTexto) { saida += pTexto; }))
        << processos.UltimoErro().toStdString();
    ASSERT_TRUE(processos.RealizaBackup(vExecucao, [&](const QString& pTexto) { saida += pTexto; }))
        << processos.UltimoErro().toStdString();
    EXPECT_TRUE(saida.contains("gbak:"));
    EXPECT_GT(QFileInfo(Tmp(cNomeBackup)).size(), 0);
    EXPECT_EQ(QDir(vPasta.filePath("TMP")).entryList({"output_*"}, QDir::Files), QStringList{}); // removed on success

    TExecucaoRestore restore;
    restore.ID_Backup = vPlano.ID;
    restore.NomeBackup = cNomeBackup;
    restore.NomeBanco = "RESTORE_TMP_42_x_13122026083000.FB";
    ASSERT_TRUE(processos.RealizaRestore(restore, nullptr, true)) << processos.UltimoErro().toStdString();
    TSQLConnection restaurado(Tmp(restore.NomeBanco), "SYSDBA", "masterkey");
    QSqlQuery consulta(restaurado.Banco());
    ASSERT_TRUE(consulta.exec("SELECT ID, NOME FROM CLIENTES ORDER BY ID"));
    QStringList linhas;
    while (consulta.next())
        linhas << consulta.value(0).toString() + "|" + consulta.value(1).toString();
    EXPECT_EQ(linhas, (QStringList{"1|Ana", "2|João"}));

    EXPECT_EQ(Atividades(), (QStringList{"Início|Iniciando processo de verificação GFIX.",
                                         "Conclusão|Processo de verificação GFIX concluído.",
                                         "Início|Iniciando processo de backup GBAK. Tentativa: 0.",
                                         "Conclusão|Processo de backup GBAK concluído.",
                                         "Início|Iniciando processo de restauração GBAK.",
                                         "Conclusão|Processo de restauração GBAK concluído."}));
    Log().Aguarda();
    const QString log = LeArquivo(Log().NomeLog());
    EXPECT_TRUE(log.contains("Comando GBAK (Backup): /usr/bin/gbak -b -v -user SYSDBA " + vOrigem)) << log.right(2000).toStdString();
    // the source is only read: no mend unless the installation asks for it
    EXPECT_TRUE(log.contains("Comando GFIX: /usr/bin/gfix -v -full -user SYSDBA " + vOrigem)) << log.right(2000).toStdString();
    EXPECT_FALSE(log.contains("-mend"));
    EXPECT_FALSE(log.contains("masterkey"));
}

namespace {
// The database's pages but the header, which every attachment rewrites.
QByteArray SemCabecalho(const QString& pBanco, int pTamanhoPagina)
{
    return LeArquivoBytes(pBanco).mid(pTamanhoPagina);
}

// Breaks the first record slot of a data page of a user table (it points past the page's end), as
// a failing disk would; the page size.
int DanificaPaginaDeDados(const QString& pBanco)
{
    QByteArray dados = LeArquivoBytes(pBanco);
    const auto palavra = [&](qsizetype pPosicao) {
        return static_cast<int>(static_cast<uchar>(dados[pPosicao]) | static_cast<uchar>(dados[pPosicao + 1]) << 8);
    };
    constexpr int cPaginaDados = 5, cPrimeiraTabela = 128;
    const int tamanho = palavra(16);
    for (qsizetype pagina = tamanho; pagina + tamanho <= dados.size(); pagina += tamanho) {
        if (dados[pagina] != cPaginaDados || palavra(pagina + 20) < cPrimeiraTabela || palavra(pagina + 22) == 0)
            continue;
        dados[pagina + 24] = static_cast<char>((tamanho - 16) & 0xFF);
        dados[pagina + 25] = static_cast<char>((tamanho - 16) >> 8);
        dados[pagina + 26] = static_cast<char>(200);
        dados[pagina + 27] = 0;
        GravaArquivo(pBanco, dados);
        return tamanho;
    }
    ADD_FAILURE() << "no data page of a user table in " << pBanco.toStdString();
    return tamanho;
}
} // namespace

// A damaged source is reported with what the check found, and the check leaves it as it was; the
// mend runs only when the installation asks for it.
TEST_F(ProcessosTest, ADamagedSourceIsReportedAndMendedOnlyWhenTheInstallationAsks)
{
    const int pagina = DanificaPaginaDeDados(vOrigem);
    const QByteArray danificado = SemCabecalho(vOrigem, pagina);
    TProcessosBO processos(&vBanco.Conexao());
    EXPECT_FALSE(processos.RealizaVerificacao(vExecucao, nullptr));
    EXPECT_TRUE(processos.UltimoErro().startsWith("Falha no processo de verificação GFIX. Motivo: Não foi possível realizar "
                                                  "a verificação de dados (GFIX)."))
        << processos.UltimoErro().toStdString();
    EXPECT_TRUE(processos.UltimoErro().contains("Number of data page errors")) << processos.UltimoErro().toStdString();
    EXPECT_EQ(SemCabecalho(vOrigem, pagina), danificado);
    const QStringList atividades = Atividades();
    ASSERT_EQ(atividades.size(), 2);
    EXPECT_TRUE(atividades[1].contains("Number of data page errors")) << atividades[1].toStdString();

    TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "CorrigirBancoOrigem", "S");
    TProcessosBO(&vBanco.Conexao()).RealizaVerificacao(vExecucao, nullptr);
    EXPECT_NE(SemCabecalho(vOrigem, pagina), danificado);
}

TEST_F(ProcessosTest, AMissingToolOrSourceFailsBeforeAnyRun)
{
    TProcessosBO processos(&vBanco.Conexao());
    DefineGbak("/nao/existe/gbak");
    EXPECT_FALSE(processos.RealizaBackup(vExecucao, nullptr));
    EXPECT_EQ(processos.UltimoErro(), "Biblioteca GBAK não encontrada no caminho configurado. Verifique nas configurações "
                                      "do sistema.\r/nao/existe/gbak");
    EXPECT_FALSE(processos.RealizaVerificacao(vExecucao, nullptr));
    EXPECT_EQ(processos.UltimoErro(), "Biblioteca GFIX não encontrada no caminho configurado. Verifique nas configurações "
                                      "do sistema.\r/nao/existe/gfix");
    EXPECT_EQ(Atividades().filter("Erro|").size(), 0); // found before the tool runs: no error activity

    TProcessosBO outro(&vBanco.Conexao());
    vBanco.Executa(QString("UPDATE BACKUPS SET ORIGEM = '%1' WHERE ID = %2").arg(vPasta.filePath("nao-existe.fdb")).arg(vPlano.ID));
    EXPECT_FALSE(outro.RealizaVerificacao(vExecucao, nullptr));
    EXPECT_TRUE(outro.UltimoErro().startsWith("O arquivo de banco de dados, \"nao-existe.fdb\", não foi encontrado no "
                                              "caminho configurado. Verifique nas configurações do sistema.\r"))
        << outro.UltimoErro().toStdString();
    EXPECT_TRUE(outro.UltimoErro().contains("nao-existe.fdb\"")) << outro.UltimoErro().toStdString(); // Firebird's reason
}

TEST_F(ProcessosTest, AnUnreadableSourceIsTriedFourTimes)
{
    GravaArquivo(vOrigem, QByteArray(8192, 'x'));
    TProcessosBO processos(&vBanco.Conexao());
    EXPECT_FALSE(processos.RealizaBackup(vExecucao, nullptr));
    EXPECT_TRUE(processos.UltimoErro().startsWith("Falha no processo de backup GBAK. Tentativa: 4. Motivo: Não foi "
                                                  "possível realizar o backup do banco de dados (GBAK).\rNão foi possível "
                                                  "obter informações sobre o banco de dados.\r"))
        << processos.UltimoErro().toStdString();
    EXPECT_TRUE(processos.UltimoErro().contains("is not a valid database"));
    const QStringList atividades = Atividades();
    ASSERT_EQ(atividades.size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(atividades[i], QString("Início|Iniciando processo de backup GBAK. Tentativa: %1.").arg(i));
    EXPECT_TRUE(atividades[4].startsWith("Erro|Falha no processo de backup GBAK. Tentativa: 4."));
    EXPECT_EQ(QDir(vPasta.filePath("TMP")).entryList({"output_gbak_backup_*"}, QDir::Files).size(), 1); // kept
}

TEST_F(ProcessosTest, ASourceInUseAndAnEmptyCopyAreReported)
{
    {
        TSQLConnection emUso(vOrigem, "SYSDBA", "masterkey"); // held by this process's embedded engine
        TProcessosBO processos(&vBanco.Conexao());
        EXPECT_FALSE(processos.RealizaBackup(vExecucao, nullptr));
        EXPECT_TRUE(processos.ArquivoBancoIndisponivel());
        EXPECT_TRUE(processos.UltimoErro().endsWith(", está sendo utilizado por outro aplicativo/processo."))
            << processos.UltimoErro().toStdString();
    }
    // a tool that exits 0 but leaves an empty .FBK
    const QString falso = vPasta.filePath("ferramentas/gbak");
    QDir().mkpath(vPasta.filePath("ferramentas"));
    GravaArquivo(falso, "#!/bin/sh\nfor a; do ultimo=$a; done\n: > \"$ultimo\"\n");
    QFile::setPermissions(falso, QFile::permissions(falso) | QFile::ExeOwner);
    DefineGbak(falso);
    TProcessosBO processos(&vBanco.Conexao());
    EXPECT_FALSE(processos.RealizaBackup(vExecucao, nullptr));
    EXPECT_EQ(processos.UltimoErro(), "Falha no processo de backup GBAK. Tentativa: 4. Motivo: Tamanho do arquivo de "
                                      "backup (.FBK) inválido.");
}

TEST(Processos, ToolOutputAndIdentifiers)
{
    TBancoTeste banco;
    ASSERT_TRUE(banco.Estrutura());
    TProcessosBO processos(&banco.Conexao());
    TExecucaoRestore restore; // sets the step to restore
    processos.RealizaRestore(restore, nullptr, true);
    processos.VerificaSaidaComando("ERROR: cannot OPEN file");
    EXPECT_FALSE(processos.ArquivoBackupIndisponivel()); // upper case only sets nothing
    processos.VerificaSaidaComando("gbak: ERROR: cannot open file | gbak: exiting due to errors");
    EXPECT_TRUE(processos.ArquivoBackupIndisponivel());

    const std::pair<const char*, const char*> nomes[] = {
        {"BACKUP_42_abc_13122026083000.FBK", "42_abc_13122026083000"},
        {"RESTORE_TMP_42_abc_13122026083000.FB", "42_abc_13122026083000"},
        {"A_B_C", "A_B_C_"},
        {"SEM_PARTES", ""},
        {"", ""},
    };
    for (const auto& [nome, identificador] : nomes)
        EXPECT_EQ(TProcessosBO::RetornaIdentificadorUnicoNome(nome), identificador) << nome;
}

TEST_F(ProcessosTest, PackingAndUnpackingKeepTheBackupAndItsRecords)
{
    TProcessosBO processos(&vBanco.Conexao());
    ASSERT_TRUE(processos.RealizaBackup(vExecucao, nullptr));
    const QString identificador = "42_6f1c2f1e-8b7a-4f55-9b1e-0a4b3c2d1e0f_13122026083000";
    vExecucao.NomeArquivo = identificador + ".zip";
    const QByteArray fbk = LeArquivoBytes(Tmp(cNomeBackup));
    ASSERT_TRUE(processos.CompactaArquivo(vExecucao)) << processos.UltimoErro().toStdString();
    EXPECT_FALSE(QFile::exists(Tmp(cNomeBackup))); // the .FBK goes once the archive is made
    EXPECT_EQ(vExecucao.TamanhoArquivoEmBytes, QFileInfo(Tmp(identificador + ".zip")).size());
    EXPECT_DOUBLE_EQ(vExecucao.Tamanho_Arquivo, vExecucao.TamanhoArquivoEmBytes / 1024.0);
    ASSERT_TRUE(processos.CriptografaArquivo(vExecucao)) << processos.UltimoErro().toStdString();
    EXPECT_FALSE(QFile::exists(Tmp(identificador + ".zip")));
    EXPECT_EQ(vExecucao.Senha_Criptografia, vPlano.SenhaCriptografia);

    // the restore side, in the restore folder
    QDir().mkpath(vPasta.filePath("TMP/Restore"));
    QFile::copy(Tmp(identificador + ".zarv"), Tmp("Restore/" + identificador + ".zarv"));
    TExecucaoRestore restore;
    restore.ID_Backup = vPlano.ID;
    restore.NomeArquivo = identificador + ".zarv";
    ASSERT_TRUE(processos.DescriptografaArquivo(restore)) << processos.UltimoErro().toStdString();
    restore.NomeArquivo = identificador + ".zip";
    ASSERT_TRUE(processos.DescompactaArquivo(restore)) << processos.UltimoErro().toStdString();
    EXPECT_EQ(restore.NomeBackup, cNomeBackup);
    EXPECT_EQ(LeArquivoBytes(Tmp("Restore/" + cNomeBackup)), fbk);

    restore.NomeArquivo = "../fora.zarv";
    EXPECT_FALSE(processos.DescriptografaArquivo(restore));
    EXPECT_TRUE(processos.UltimoErro().contains("Nome de arquivo inválido")) << processos.UltimoErro().toStdString();
    restore.NomeArquivo = identificador + ".rar";
    EXPECT_FALSE(processos.DescompactaArquivo(restore));
    EXPECT_EQ(processos.UltimoErro(), "Arquivo com extensão diferente da esperada: " + restore.NomeArquivo
                                          + ". Extensão esperada: (.zip)");

    // the execution record: inserted once, then updated
    TExecucaoBackup vazia;
    EXPECT_FALSE(processos.RegistraExecucaoBackup(vazia)); // no status: no record
    vExecucao.Status = seCriptografia;
    int enviados = 0;
    processos.setRegistroLogNuvem([&](const TExecucaoBackup&) { ++enviados; });
    ASSERT_TRUE(processos.RegistraExecucaoBackup(vExecucao));
    EXPECT_GT(vExecucao.ID, 0);
    vExecucao.Status = seConcluido;
    ASSERT_TRUE(processos.RegistraExecucaoBackup(vExecucao));
    EXPECT_EQ(vBanco.Linhas("SELECT COUNT(*), MAX(STATUS) FROM BACKUPS_EXECUCAO"), QStringList{"1|7"});
    EXPECT_EQ(enviados, 2);
}

TEST_F(ProcessosTest, CleanUpsKeepRunningExecutionsForeignFilesAndRestoredDatabases)
{
    const QString pasta = vPasta.filePath("TMP/");
    QDir().mkpath(pasta + "Restore");
    const QString antigo = "42_" + vPlano.UniqueID + "_01122026080000";
    const QString emCurso = "42_" + vPlano.UniqueID + "_12122026235900"; // started before midnight, still running
    const QStringList arquivos = {antigo + ".zarv", "BACKUP_" + antigo + ".FBK", antigo + ".001",
                                  "output_gbak_backup_" + antigo + ".tmp", "BACKUP_" + emCurso + ".FBK",
                                  "planilha.xlsx", "notas.zip",
                                  // names of files being written when a run was killed
                                  "BACKUP_" + antigo + ".FBK.parcial", "RESTORE_TMP_" + antigo + ".FB.parcial",
                                  antigo + ".zip.parcial.a1B2c3", antigo + ".zarv.Qw3rTy", antigo + ".002.zZ9yY8",
                                  "BACKUP_" + emCurso + ".FBK.parcial", "notas.zip.parcial.a1B2c3"};
    for (const QString& nome : arquivos)
        GravaArquivo(pasta + nome, "x");
    GravaArquivo(pasta + "Restore/RESTORE_" + antigo + ".FB", "x");
    GravaArquivo(pasta + "Restore/" + antigo + ".zip", "x");

    const TEmpresa empresa = InsereEmpresaLoja(vBanco.Conexao());
    vBanco.Executa(QString("UPDATE BACKUPS SET EMPRESAID = %1").arg(empresa.ID));
    TExecucaoBackup execucao;
    execucao.ID_Backup = vPlano.ID;
    execucao.Status = seBackup;
    execucao.Inicio = QDateTime(QDate(2026, 12, 12), QTime(23, 59, 0));
    TExecucaoBackupDAO(&vBanco.Conexao()).Insere(execucao);

    TProcessosBO processos(&vBanco.Conexao());
    processos.LimpaArquivosAntigosPastaTMP(QDate::currentDate().addDays(1)); // everything is from an earlier day
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files),
              (QStringList{"BACKUP_" + emCurso + ".FBK", "BACKUP_" + emCurso + ".FBK.parcial", "notas.zip",
                           "notas.zip.parcial.a1B2c3", "planilha.xlsx"}));
    EXPECT_EQ(QDir(pasta + "Restore").entryList(QDir::Files), QStringList{"RESTORE_" + antigo + ".FB"});
    QFile::remove(pasta + "BACKUP_" + emCurso + ".FBK.parcial");
    QFile::remove(pasta + "notas.zip.parcial.a1B2c3");

    // the files of one execution, after its transfer was confirmed
    for (const QString& nome : {emCurso + ".zarv", emCurso + ".002", "RESTORE_TMP_" + emCurso + ".FB"})
        GravaArquivo(pasta + nome, "x");
    TExecucaoBackup concluida;
    concluida.NomeArquivo = emCurso + ".zarv";
    processos.LimpaArquivosExecucaoBackupPastaTMP(concluida);
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files), (QStringList{"notas.zip", "planilha.xlsx"}));
    processos.LimpaArquivosExecucaoBackupPastaTMP(TExecucaoBackup{}); // no name: nothing at all
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files).size(), 2);

    TExecucaoRestore restore;
    restore.NomeArquivo = antigo + ".zarv";
    GravaArquivo(pasta + "Restore/" + antigo + ".zarv", "x");
    processos.LimpaArquivosExecucaoRestorePastaTMP(restore, false);
    EXPECT_EQ(QDir(pasta + "Restore").entryList(QDir::Files), QStringList{"RESTORE_" + antigo + ".FB"});
}

// Through the server, so that another program can attach to the source at the same time.
TEST(ProcessosUsuarios, AnotherProgramAttachedToTheSourceIsSeen)
{
    TBancoTeste banco;
    ASSERT_TRUE(banco.Estrutura());
    QTemporaryDir pasta;
    QFile::setPermissions(pasta.path(), QFile::permissions(pasta.path()) | QFile::ExeOther | QFile::ExeGroup);
    const QString arquivo = pasta.filePath("origem/LOJA.FDB");
    TBancoTeste::CriaBanco(arquivo, true);
    const TPlanoBackup plano = PlanoLoja("localhost:" + arquivo);
    TProcessosBO processos(&banco.Conexao());
    EXPECT_FALSE(processos.VerificaUsuariosConectadosBancoOrigem(&plano, nullptr)); // only this program

    QProcess isql; // another program holding the database open
    isql.start("isql-fb", {"-q", "-user", "SYSDBA", "-password", "masterkey", "localhost:" + arquivo});
    ASSERT_TRUE(isql.waitForStarted());
    isql.write("SELECT 1 FROM RDB$DATABASE;\n");
    ASSERT_TRUE(isql.waitForReadyRead(10000));
    EXPECT_TRUE(processos.VerificaUsuariosConectadosBancoOrigem(&plano, nullptr));
    isql.closeWriteChannel();
    isql.waitForFinished();
    EXPECT_FALSE(processos.VerificaUsuariosConectadosBancoOrigem(&plano, nullptr));
}

namespace {
bool SoDoDono(const QString& pCaminho)
{
    return (QFile::permissions(pCaminho) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                           | QFile::WriteOther | QFile::ExeOther))
        == 0;
}

} // namespace

// Words in table names and paths are not the tools' verdict.
TEST_F(ProcessosTest, NamesAndPathsWithAlarmingWordsDoNotFailAGoodBackup)
{
    const QString origem = vPasta.filePath("corrupt inactive error open/CLIENTES_INACTIVE.FDB");
    TBancoTeste::CriaBanco(origem);
    Isql(origem, "CREATE TABLE CLIENTES_INACTIVE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60));\n"
                 "CREATE TABLE \"corrupt error open\" (ID INTEGER);\n"
                 "CREATE INDEX IDX_INACTIVE ON CLIENTES_INACTIVE (NOME);\n"
                 "INSERT INTO CLIENTES_INACTIVE VALUES (1, 'inactive corrupt');\nCOMMIT;\n");
    vBanco.Executa(QString("UPDATE BACKUPS SET ORIGEM = '%1' WHERE ID = %2").arg(origem).arg(vPlano.ID));
    TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{"DIRETORIOTMP", vPasta.filePath("TMP corrupt inactive")});
    TSessaoBkp::get().RecarregaDados();

    TProcessosBO processos(&vBanco.Conexao());
    QString saida;
    ASSERT_TRUE(processos.RealizaVerificacao(vExecucao, nullptr)) << processos.UltimoErro().toStdString();
    ASSERT_TRUE(processos.RealizaBackup(vExecucao, [&](const QString& pTexto) { saida += pTexto; }))
        << processos.UltimoErro().toStdString();
    EXPECT_TRUE(saida.contains("CLIENTES_INACTIVE")) << saida.toStdString();
    TExecucaoRestore restore;
    restore.ID_Backup = vPlano.ID;
    restore.NomeBackup = cNomeBackup;
    restore.NomeBanco = "RESTORE_TMP_42_x_13122026083000.FB";
    ASSERT_TRUE(processos.RealizaRestore(restore, nullptr, true)) << processos.UltimoErro().toStdString();
    EXPECT_EQ(Atividades().filter("Início|Iniciando processo de backup GBAK").size(), 1);

    // a damaged source in such a folder is tried four times: the path does not make it "corrupt"
    const QString ruim = vPasta.filePath("corrupt inactive error open/RUIM.FDB");
    GravaArquivo(ruim, QByteArray(8192, 'x'));
    vBanco.Executa(QString("UPDATE BACKUPS SET ORIGEM = '%1' WHERE ID = %2").arg(ruim).arg(vPlano.ID));
    TProcessosBO outro(&vBanco.Conexao());
    EXPECT_FALSE(outro.RealizaBackup(vExecucao, nullptr));
    EXPECT_FALSE(outro.ArquivoBancoCorrompido());
    EXPECT_TRUE(outro.UltimoErro().startsWith("Falha no processo de backup GBAK. Tentativa: 4.")) << outro.UltimoErro().toStdString();
}

namespace {
struct TCasoSaida {
    const char* Nome;
    TSaidaFirebird::TFerramenta Ferramenta;
    QStringList Linhas;
    int CodigoSaida;
    bool Falha;
    bool Corrompido, Indisponivel; // the flags of the backup step
};
// a case prints as its name in the test listings
void PrintTo(const TCasoSaida& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }
class SaidaFirebird : public ::testing::TestWithParam<TCasoSaida> {};
} // namespace

TEST_P(SaidaFirebird, OnlyTheToolsOwnLinesAndExitCodeJudge)
{
    const TCasoSaida& caso = GetParam();
    TSaidaFirebird saida(caso.Ferramenta, {"/dados/corrupt/LOJA.FDB", "localhost:/dados/open error/B.FBK"});
    for (const QString& linha : caso.Linhas)
        saida.Linha(linha);
    TResultadoProcesso resultado;
    resultado.Iniciado = true;
    resultado.CodigoSaida = caso.CodigoSaida;
    EXPECT_EQ(!saida.Falha(resultado).isEmpty(), caso.Falha) << saida.Falha(resultado).toStdString();

    TBancoTeste banco;
    ASSERT_TRUE(banco.Estrutura());
    TProcessosBO processos(&banco.Conexao());
    TExecucaoBackup execucao; // sets the step to backup
    processos.RealizaBackup(execucao, nullptr);
    processos.VerificaSaidaComando(saida.LinhasDeErro());
    EXPECT_EQ(processos.ArquivoBancoCorrompido(), caso.Corrompido) << saida.LinhasDeErro().toStdString();
    EXPECT_EQ(processos.ArquivoBancoIndisponivel(), caso.Indisponivel) << saida.LinhasDeErro().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Casos, SaidaFirebird,
    ::testing::Values(
        TCasoSaida{"GbakEchoedNamesAreNotErrors", TSaidaFirebird::sfGbak,
                   {"gbak:writing data for table CLIENTES_INACTIVE", "gbak:writing data for table \"corrupt error open\"",
                    "gbak:    index inactive_open_error", "gbak:closing file, committing, and finishing. 1024 bytes written"},
                   0, false, false, false},
        TCasoSaida{"GbakWarningFailsDespiteExitZero", TSaidaFirebird::sfGbak,
                   {"gbak:restoring index IDX", "gbak: WARNING:index IDX failed to activate"}, 0, true, false, false},
        TCasoSaida{"GbakErrorFailsDespiteExitZero", TSaidaFirebird::sfGbak, {"gbak: ERROR:unsuccessful metadata update"}, 0,
                   true, false, false},
        TCasoSaida{"GbakExitCode", TSaidaFirebird::sfGbak, {"gbak:writing data for table CORRUPT_ERROR"}, 1, true, false, false},
        TCasoSaida{"GbakPathWordsAreNotTheVerdict", TSaidaFirebird::sfGbak,
                   {"gbak: ERROR:file /dados/corrupt/LOJA.FDB is not a valid database",
                    "gbak:Exiting before completion due to errors"},
                   1, true, false, false},
        TCasoSaida{"GbakCorruptDatabase", TSaidaFirebird::sfGbak,
                   {"gbak: ERROR:database file appears corrupt (/dados/corrupt/LOJA.FDB)",
                    "gbak:Exiting before completion due to errors"},
                   1, true, true, false},
        TCasoSaida{"GbakDatabaseInUse", TSaidaFirebird::sfGbak,
                   {"gbak: ERROR:I/O error during \"open\" operation for file \"/dados/corrupt/LOJA.FDB\"",
                    "gbak:Exiting before completion due to errors"},
                   1, true, false, true},
        TCasoSaida{"GfixValidationSummary", TSaidaFirebird::sfGfix,
                   {"Summary of validation errors", "Number of record level errors\t: 1"}, 0, true, false, false},
        TCasoSaida{"GfixCleanCheck", TSaidaFirebird::sfGfix, {}, 0, false, false, false},
        TCasoSaida{"GfixServerPathWordsAreNotTheVerdict", TSaidaFirebird::sfGfix,
                   {"Error while trying to read /dados/open error/B.FBK"}, 1, true, false, false}),
    [](const ::testing::TestParamInfo<TCasoSaida>& pInfo) { return std::string(pInfo.param.Nome); });

// A tool writes under a temporary name; its final name appears only when the step succeeds, and a
// failed step leaves nothing of its output.
TEST_F(ProcessosTest, ToolsWriteUnderATemporaryNameAndFailuresLeaveNoPartialFile)
{
    TProcessosBO processos(&vBanco.Conexao());
    bool finalDuranteBackup = false;
    ASSERT_TRUE(processos.RealizaBackup(vExecucao, [&](const QString&) { finalDuranteBackup |= QFile::exists(Tmp(cNomeBackup)); }))
        << processos.UltimoErro().toStdString();
    EXPECT_FALSE(finalDuranteBackup);
    TExecucaoRestore restore;
    restore.ID_Backup = vPlano.ID;
    restore.NomeBackup = cNomeBackup;
    restore.NomeBanco = "RESTORE_TMP_42_x_13122026083000.FB";
    bool finalDuranteRestore = false;
    ASSERT_TRUE(processos.RealizaRestore(restore, [&](const QString&) { finalDuranteRestore |= QFile::exists(Tmp(restore.NomeBanco)); },
                                         true))
        << processos.UltimoErro().toStdString();
    EXPECT_FALSE(finalDuranteRestore);
    // working folder and files for this user only (the .FBK is a plain copy of the database)
    EXPECT_TRUE(SoDoDono(vPasta.filePath("TMP")));
    EXPECT_TRUE(SoDoDono(Tmp(cNomeBackup)));
    EXPECT_TRUE(SoDoDono(Tmp(restore.NomeBanco)));
    EXPECT_EQ(QDir(vPasta.filePath("TMP")).entryList(QDir::Files), (QStringList{cNomeBackup, restore.NomeBanco}));

    // a tool that writes part of its file and fails
    const QString falso = vPasta.filePath("ferramentas/gbak");
    QDir().mkpath(vPasta.filePath("ferramentas"));
    GravaArquivo(falso, "#!/bin/sh\nfor a; do ultimo=$a; done\nhead -c 5000 /dev/zero > \"$ultimo\"\necho 'gbak: ERROR:sem espaço'\nexit 1\n");
    QFile::setPermissions(falso, QFile::permissions(falso) | QFile::ExeOwner);
    DefineGbak(falso);
    const QByteArray restauradoAntes = LeArquivoBytes(Tmp(restore.NomeBanco));
    TProcessosBO falha(&vBanco.Conexao());
    EXPECT_FALSE(falha.RealizaRestore(restore, nullptr, true));
    EXPECT_EQ(LeArquivoBytes(Tmp(restore.NomeBanco)), restauradoAntes); // the earlier restore stays whole
    QFile::remove(Tmp(cNomeBackup));
    EXPECT_FALSE(falha.RealizaBackup(vExecucao, nullptr));
    EXPECT_TRUE(falha.UltimoErro().contains("gbak: ERROR:sem espaço")) << falha.UltimoErro().toStdString();
    EXPECT_EQ(QDir(vPasta.filePath("TMP")).entryList({"*.FBK*", "*.FB.*"}, QDir::Files), QStringList{});
}

namespace {
struct TCasoOrigem {
    const char* Nome;
    const char* Origem;
    const char* Senha;
    const char* Motivo; // a piece of Firebird's reason
};
// a case prints as its name in the test listings
void PrintTo(const TCasoOrigem& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }
class OrigemInacessivel : public ProcessosTest, public ::testing::WithParamInterface<TCasoOrigem> {};
} // namespace

TEST_P(OrigemInacessivel, TheSpecifiedTextIsKeptAndTheRealReasonFollows)
{
    vBanco.Executa(QString("UPDATE BACKUPS SET ORIGEM = '%1', SENHA_BD = '%2' WHERE ID = %3")
                       .arg(GetParam().Origem, TCriptografia::get().encriptaString(GetParam().Senha, 9))
                       .arg(vPlano.ID));
    TProcessosBO processos(&vBanco.Conexao());
    EXPECT_FALSE(processos.RealizaVerificacao(vExecucao, nullptr));
    EXPECT_TRUE(processos.UltimoErro().startsWith("O arquivo de banco de dados, \"" + QFileInfo(GetParam().Origem).fileName()
                                                  + "\", não foi encontrado no caminho configurado. Verifique nas "
                                                    "configurações do sistema.\r"))
        << processos.UltimoErro().toStdString();
    EXPECT_TRUE(processos.UltimoErro().contains(GetParam().Motivo)) << processos.UltimoErro().toStdString();
    EXPECT_FALSE(processos.UltimoErro().contains(GetParam().Senha));
}

INSTANTIATE_TEST_SUITE_P(Casos, OrigemInacessivel,
                         ::testing::Values(TCasoOrigem{"WrongPassword", "localhost:/tmp/velmor-nao-existe/LOJA.FDB",
                                                       "senhaErrada", "password"},
                                           TCasoOrigem{"UnreachableServer", "127.0.0.1/1:/dados/LOJA.FDB", "masterkey",
                                                       "network"}),
                         [](const ::testing::TestParamInfo<TCasoOrigem>& pInfo) { return std::string(pInfo.param.Nome); });
