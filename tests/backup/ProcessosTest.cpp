/*
 * Runs the backup and restore steps of TProcessosBO against the real Firebird tools, with shell
 * scripts in their place where a tool has to fail, hang or crawl. The fixture prepares a store
 * database, a source database and a plan row; a step then gets an execution that carries the
 * plan's ID. A backup flows as a stream from gbak into the archive and, when asked, into a proof
 * restore. Results are read from UltimoErro, the status flags, the ATIVIDADES rows and the files
 * left behind. Tool paths and the working folder must be stored before a step runs.
 */
#include "backup/BO.Processos.h"
#include "backup/Util.SaidaFirebird.h"
#include "BancoTeste.h"
#include "FerramentasTeste.h"
#include "store/DAO.Cadastros.h"
#include "store/DAO.Configuracoes.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "TestSupport.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.WindowsRegistry.h"
#include "store/Util.SessaoBkp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <cerrno>
#include <cstring>


namespace {
// Number, unique text and start time joined by underscores; the time reads ddMMyyyyHHmmss, here 13
// December 2026 at 08:30:00. The working files of an execution carry this identifier, which is how
// the clean-ups tell them from foreign files.
const QString cIdentificador = "42_6f1c2f1e-8b7a-4f55-9b1e-0a4b3c2d1e0f_13122026083000";
const QString cNomeBackup = "BACKUP_" + cIdentificador + ".FBK";

// A source database of a customer, made and filled by other processes and then left closed.
void CriaOrigem(const QString& pCaminho)
{
    TBancoTeste::CriaBanco(pCaminho);
    // The COMMIT makes the rows visible to gbak, which reads in a transaction of its own. The
    // accent in João also shows whether text survives the way through copy, archive and restore.
    Isql(pCaminho, "CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60));\n"
                   "INSERT INTO CLIENTES VALUES (1, 'Ana');\nINSERT INTO CLIENTES VALUES (2, 'João');\nCOMMIT;\n");
}

// Gives each test its own store database, working folder and source, so that the files and
// activities a test counts are its own. vOrigem is initialised from vPasta, so vPasta has to stay
// declared before it.
class ProcessosTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tables have to exist before the setting and the plan can be stored; without them the
        // rest of the setup has no meaning, hence ASSERT, which leaves SetUp at once.
        ASSERT_TRUE(vBanco.Estrutura());
        TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{"DIRETORIOTMP", vPasta.filePath("TMP")});
        // The session object outlives a single test, so it reloads after DIRETORIOTMP changes;
        // otherwise it could still point to the folder of an earlier test.
        TSessaoBkp::get().RecarregaDados();
        CriaOrigem(vOrigem);
        vPlano = PlanoLoja(vOrigem);
        // The plan holds the password in enciphered form. Destinos deciphers it to build the
        // cipher and passes the stored form along as well.
        vPlano.SenhaCriptografia = TCriptografia::get().encriptaString("cofre", 5);
        TPlanoBackupDAO(&vBanco.Conexao()).Insere(vPlano);
        // The execution refers to the plan by ID only. The steps take the source path from the
        // BACKUPS row, so a test that needs another source updates ORIGEM in the database and not
        // vPlano.
        vExecucao.ID_Backup = vPlano.ID;
        vExecucao.NomeBackup = cNomeBackup;
    }
    QString Tmp(const QString& pNome) const { return vPasta.filePath("TMP/" + pNome); }
    // Moves gfix too: the steps look for it in the folder of the configured gbak, as the
    // missing-tool test shows with /nao/existe/gfix. A script put in place of gbak in a folder of
    // its own therefore leaves the check without a gfix.
    void DefineGbak(const QString& pCaminho)
    {
        TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{"CAMINHOGBAK", pCaminho});
    }
    // The copy's destinations: the archive, enciphered with the plan's password or not, with or
    // without the proof restore.
    TDestinosCopia Destinos(bool pProva = false, bool pCifra = false) const
    {
        // The extension tells the two formats apart: .zip is the plain archive, .zarv the
        // enciphered one, which also needs the cipher and the stored password. RealizaRestore
        // accepts these two and refuses others.
        if (!pCifra)
            return {cIdentificador + ".zip", {}, {}, pProva, {}, {}};
        return {cIdentificador + ".zarv", TPacoteFluxo::CifraDaInstalacao(TCriptografia::get().decriptaString(vPlano.SenhaCriptografia)),
                vPlano.SenhaCriptografia, pProva, {}, {}};
    }
    // The backup file in the working folder as the source of a restore.
    TProcessosBO::TFonteRestauracao Fonte(const QString& pArquivo) const
    {
        // The path is captured by value, so the source stays usable after this call returns; the
        // file is read only when the restore asks for data. It goes out in pieces of 100000 bytes:
        // a file of 250000 gives 100000, 100000 and 50000, an empty one gives none. Returning true
        // says that the source delivered everything.
        return [caminho = Tmp(pArquivo)](const TSaidaFluxo& pSaida) {
            const QByteArray dados = LeArquivoBytes(caminho);
            for (qsizetype feito = 0; feito < dados.size(); feito += 100000)
                pSaida(dados.constData() + feito, std::min<qsizetype>(100000, dados.size() - feito));
            return true;
        };
    }
    // Restores the backup file into the restore folder; the rows of CLIENTES.
    QStringList RestauraPacote(TProcessosBO& pProcessos, const QString& pArquivo)
    {
        // The restored database ends up in the Restore folder under NomeBanco. Reading it back
        // through a connection proves that the archive holds usable data and not merely a file of
        // plausible size.
        TExecucaoRestore restore;
        restore.ID_Backup = vPlano.ID;
        restore.NomeArquivo = pArquivo;
        restore.TamanhoArquivoEmBytes = QFileInfo(Tmp(pArquivo)).size();
        restore.NomeBanco = "RESTORE_" + cIdentificador + ".FB";
        restore.Senha_Criptografia = vPlano.SenhaCriptografia;
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A failed
        // restore is recorded here and the reading below still runs.
        EXPECT_TRUE(pProcessos.RealizaRestore(restore, nullptr, Fonte(pArquivo))) << pProcessos.UltimoErro().toStdString();
        TSQLConnection restaurado(Tmp("Restore/" + restore.NomeBanco), "SYSDBA", "masterkey");
        QSqlQuery consulta(restaurado.Banco());
        EXPECT_TRUE(consulta.exec("SELECT ID, NOME FROM CLIENTES ORDER BY ID"));
        QStringList linhas;
        while (consulta.next())
            linhas << consulta.value(0).toString() + "|" + consulta.value(1).toString();
        return linhas;
    }
    // Looks at the working folder itself, hidden files included, but not into its Restore
    // subfolder, so restored databases do not show up here.
    QStringList ArquivosTmp() const { return QDir(vPasta.filePath("TMP")).entryList(QDir::Files | QDir::Hidden); }
    QStringList Atividades()
    {
        // Linhas joins the columns with a bar, so expectations read ACAO|OBSERVACAO. Ordering by
        // ID gives the order of recording, which some tests compare in full.
        return vBanco.Linhas(QString("SELECT ACAO, OBSERVACAO FROM ATIVIDADES WHERE ID_BACKUP = %1 ORDER BY ID").arg(vPlano.ID));
    }

    TBancoTeste vBanco;
    QTemporaryDir vPasta;
    QString vOrigem = vPasta.filePath("origem/LOJA.FDB");
    TPlanoBackup vPlano;
    TExecucaoBackup vExecucao;
};
} // namespace

// The copy goes from gbak, as it is made, to the proof restore and into the archive: nothing else
// is written, and the archive gives back the source's rows.
TEST_F(ProcessosTest, ABackupIsCheckedCopiedProvedAndPackedInOneStream)
{
    TProcessosBO processos(&vBanco.Conexao());
    QString saida;
    ASSERT_TRUE(processos.RealizaVerificacao(vExecucao, [&](const QString& pTexto) { saida += pTexto; }))
        << processos.UltimoErro().toStdString();
    ASSERT_TRUE(processos.RealizaBackup(vExecucao, [&](const QString& pTexto) { saida += pTexto; }, Destinos(true)))
        << processos.UltimoErro().toStdString();
    EXPECT_TRUE(saida.contains("writing data for table CLIENTES")) << saida.toStdString();
    EXPECT_TRUE(saida.contains("gbak:restoring data for table CLIENTES")) << saida.toStdString();
    EXPECT_EQ(ArquivosTmp(), QStringList{cIdentificador + ".zip"}); // no copy, no scratch database, no output
    EXPECT_EQ(vExecucao.NomeArquivo, cIdentificador + ".zip");
    EXPECT_EQ(vExecucao.TamanhoArquivoEmBytes, QFileInfo(Tmp(cIdentificador + ".zip")).size());
    // TamanhoArquivoEmBytes is the exact size and Tamanho_Arquivo the same size in units of 1024
    // bytes, so 1536 bytes are stored as 1.5. Dividing by 1024.0 keeps the fraction.
    EXPECT_DOUBLE_EQ(vExecucao.Tamanho_Arquivo, vExecucao.TamanhoArquivoEmBytes / 1024.0);
    // The checksum is that of the packed file and not of the copy inside it, since the packed file
    // is what remains on disk.
    EXPECT_EQ(vExecucao.MD5, TFilesUtil::get().CalculaMD5(Tmp(cIdentificador + ".zip")));
    // The copy, the packing and the proof overlap, which shows in the order: their three starts
    // come before the first of them is concluded. The copy is concluded first because the other
    // two live on its data. The attempt number in this record counts from 0.
    EXPECT_EQ(Atividades(), (QStringList{"Início|Iniciando processo de verificação GFIX.",
                                         "Conclusão|Processo de verificação GFIX concluído.",
                                         "Início|Iniciando processo de backup GBAK. Tentativa: 0.",
                                         "Início|Inicializado compactação de backup",
                                         "Início|Iniciando processo de restauração GBAK.",
                                         "Conclusão|Processo de backup GBAK concluído.",
                                         "Conclusão|Arquivo de backup compactado com sucesso.",
                                         "Conclusão|Processo de restauração GBAK concluído."}));
    EXPECT_EQ(RestauraPacote(processos, cIdentificador + ".zip"), (QStringList{"1|Ana", "2|João"}));

    // The log is waited for before its file is read, so that the lines of the steps above have
    // reached it.
    Log().Aguarda();
    const QString log = LeArquivo(Log().NomeLog());
    // The target stdout here and the source stdin below show that the copy does not pass through a
    // file of its own.
    EXPECT_TRUE(log.contains("Comando GBAK (Backup): /usr/bin/gbak -b -v -user SYSDBA " + vOrigem + " stdout"))
        << log.right(2000).toStdString();
    EXPECT_TRUE(log.contains("Comando GBAK (Restore): /usr/bin/gbak -r -v -FIX_FSS_M WIN1252 -user SYSDBA stdin "))
        << log.right(2000).toStdString();
    // the source is only read: no mend unless the installation asks for it
    EXPECT_TRUE(log.contains("Comando GFIX: /usr/bin/gfix -v -full -n -user SYSDBA " + vOrigem)) << log.right(2000).toStdString();
    EXPECT_FALSE(log.contains("-mend"));
    // The tools need the database password, yet it must not appear in the logged command lines.
    EXPECT_FALSE(log.contains("masterkey"));
}

namespace {
// The database's pages but the header, which every attachment rewrites.
QByteArray SemCabecalho(const QString& pBanco, int pTamanhoPagina)
{
    return LeArquivoBytes(pBanco).mid(pTamanhoPagina);
}

// Changes the first data page of a user table, as a failing disk would; the page size.
int DanificaPagina(const QString& pBanco, const std::function<void(char* pPagina, int pTamanho)>& pDano)
{
    QByteArray dados = LeArquivoBytes(pBanco);
    // Reads a 16-bit little-endian value. The casts to uchar stop bytes above 0x7F from being
    // sign-extended. The bytes 00 20 give 0x2000, which is 8192.
    const auto palavra = [&](qsizetype pPosicao) {
        return static_cast<int>(static_cast<uchar>(dados[pPosicao]) | static_cast<uchar>(dados[pPosicao + 1]) << 8);
    };
    constexpr int cPaginaDados = 5, cPrimeiraTabela = 128;
    // The header page stores the page size at offset 16. It has to be known first, as the pages
    // are found by stepping through the file in that size.
    const int tamanho = palavra(16);
    // Starts at the second page, since the first is the header, and stops before a page that is
    // not complete in the file.
    for (qsizetype pagina = tamanho; pagina + tamanho <= dados.size(); pagina += tamanho) {
        // Offset 0 of a page is its type, 20 the table it belongs to and 22 its number of records.
        // Tables below 128 are Firebird's own; damage there could break the attachment itself and
        // would not be a damaged user table. A page without records has no first slot to spoil.
        if (dados[pagina] != cPaginaDados || palavra(pagina + 20) < cPrimeiraTabela || palavra(pagina + 22) == 0)
            continue;
        // The damage is done in the buffer and the file is written back whole; only the first
        // matching page is touched.
        pDano(dados.data() + pagina, tamanho);
        GravaArquivo(pBanco, dados);
        return tamanho;
    }
    ADD_FAILURE() << "no data page of a user table in " << pBanco.toStdString();
    return tamanho;
}

// Its first record slot points past the page's end.
int DanificaPaginaDeDados(const QString& pBanco)
{
    // The record slots start at offset 24 as pairs of offset and length, two bytes each with the
    // low byte first. For a page of 8192 bytes the offset becomes 8176, stored as F0 1F, and the
    // length 200, so the record would end at 8376.
    return DanificaPagina(pBanco, [](char* pPagina, int pTamanho) {
        pPagina[24] = static_cast<char>((pTamanho - 16) & 0xFF);
        pPagina[25] = static_cast<char>((pTamanho - 16) >> 8);
        pPagina[26] = static_cast<char>(200);
        pPagina[27] = 0;
    });
}

// Its flags say it is enciphered, in a database that has no encryption.
int MarcaPaginaCifrada(const QString& pBanco)
{
    // Byte 1 of a page holds its flags. The OR adds one bit without clearing others, so the page
    // differs from the good one in this bit at most.
    return DanificaPagina(pBanco, [](char* pPagina, int) { pPagina[1] = static_cast<char>(pPagina[1] | 0x80); });
}
} // namespace

// A damaged source is reported with what the check found, and the check leaves it as it was; the
// mend runs only when the installation asks for it.
TEST_F(ProcessosTest, ADamagedSourceIsReportedAndMendedOnlyWhenTheInstallationAsks)
{
    const int pagina = DanificaPaginaDeDados(vOrigem);
    // Taken after the damage, so that it is the state the check must leave untouched. The header
    // page is left out, or merely attaching would count as a change.
    const QByteArray danificado = SemCabecalho(vOrigem, pagina);
    TProcessosBO processos(&vBanco.Conexao());
    EXPECT_FALSE(processos.RealizaVerificacao(vExecucao, nullptr));
    EXPECT_TRUE(processos.UltimoErro().startsWith("Falha no processo de verificação GFIX. Motivo: Não foi possível realizar "
                                                  "a verificação de dados (GFIX)."))
        << processos.UltimoErro().toStdString();
    EXPECT_TRUE(processos.UltimoErro().contains("Number of data page errors")) << processos.UltimoErro().toStdString();
    EXPECT_EQ(SemCabecalho(vOrigem, pagina), danificado);
    const QStringList atividades = Atividades();
    // One start and one failure: the check is not repeated, unlike a copy that fails.
    ASSERT_EQ(atividades.size(), 2);
    EXPECT_TRUE(atividades[1].contains("Number of data page errors")) << atividades[1].toStdString();

    // CorrigirBancoOrigem is a setting of the installation and not of the plan; S turns the mend
    // on. The result of the call below is not looked at, as what counts is that the pages changed.
    TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "CorrigirBancoOrigem", "S");
    TProcessosBO(&vBanco.Conexao()).RealizaVerificacao(vExecucao, nullptr);
    EXPECT_NE(SemCabecalho(vOrigem, pagina), danificado);
}

// Whatever the damage, the check and the copy both report the damaged database, not the tool's
// last line, and the copy is not tried again.
TEST_F(ProcessosTest, ADamagedPageIsReportedAsADamagedDatabaseByTheCheckAndTheCopy)
{
    const std::pair<const char*, int (*)(const QString&)> danos[] = {{"record slot", DanificaPaginaDeDados},
                                                                      {"page that looks enciphered", MarcaPaginaCifrada}};
    // Put back before each kind of damage, so that a case meets its own damage and not the sum of
    // both.
    const QByteArray intacto = LeArquivoBytes(vOrigem);
    for (const auto& [nome, danifica] : danos) {
        GravaArquivo(vOrigem, intacto);
        danifica(vOrigem);
        TProcessosBO processos(&vBanco.Conexao());
        EXPECT_FALSE(processos.RealizaVerificacao(vExecucao, nullptr)) << nome;
        // The message has two parts with a carriage return between them: the step that failed,
        // then the finding, which names the file without its folder.
        EXPECT_TRUE(processos.UltimoErro().contains("Não foi possível realizar a verificação de dados (GFIX).\rO arquivo de "
                                                    "banco de dados, \"LOJA.FDB\", está corrompido."))
            << nome << ": " << processos.UltimoErro().toStdString();
        EXPECT_TRUE(processos.ArquivoBancoCorrompido()) << nome;
    }
    // the page that looks enciphered stops gbak too
    TProcessosBO processos(&vBanco.Conexao());
    // The source still has the damage of the last loop pass, the page flagged as enciphered. A
    // damaged database is final, so the message stops at attempt 1, whereas a source that merely
    // cannot be read goes on to 4.
    EXPECT_FALSE(processos.RealizaBackup(vExecucao, nullptr, Destinos()));
    EXPECT_TRUE(processos.UltimoErro().endsWith("Não foi possível realizar o backup do banco de dados (GBAK).\rO arquivo de "
                                                "banco de dados, \"LOJA.FDB\", está corrompido."))
        << processos.UltimoErro().toStdString();
    EXPECT_TRUE(processos.UltimoErro().contains("Tentativa: 1.")) << processos.UltimoErro().toStdString();
}

TEST_F(ProcessosTest, AMissingToolOrSourceFailsBeforeAnyRun)
{
    TProcessosBO processos(&vBanco.Conexao());
    DefineGbak("/nao/existe/gbak");
    EXPECT_FALSE(processos.RealizaBackup(vExecucao, nullptr, Destinos()));
    EXPECT_EQ(processos.UltimoErro(), "Biblioteca GBAK não encontrada no caminho configurado. Verifique nas configurações "
                                      "do sistema.\r/nao/existe/gbak");
    EXPECT_FALSE(processos.RealizaVerificacao(vExecucao, nullptr));
    EXPECT_EQ(processos.UltimoErro(), "Biblioteca GFIX não encontrada no caminho configurado. Verifique nas configurações "
                                      "do sistema.\r/nao/existe/gfix");
    EXPECT_EQ(Atividades().filter("Erro|").size(), 0); // found before the tool runs: no error activity

    TProcessosBO outro(&vBanco.Conexao());
    vBanco.Executa(QString("UPDATE BACKUPS SET ORIGEM = '%1' WHERE ID = %2").arg(vPasta.filePath("nao-existe.fdb")).arg(vPlano.ID));
    // The configured tools are still the missing ones, yet the message is about the source: the
    // source is examined before the path of the tool.
    EXPECT_FALSE(outro.RealizaVerificacao(vExecucao, nullptr));
    EXPECT_TRUE(outro.UltimoErro().startsWith("O arquivo de banco de dados, \"nao-existe.fdb\", não foi encontrado no "
                                              "caminho configurado. Verifique nas configurações do sistema.\r"))
        << outro.UltimoErro().toStdString();
    EXPECT_TRUE(outro.UltimoErro().contains("nao-existe.fdb\"")) << outro.UltimoErro().toStdString(); // Firebird's reason
}

TEST_F(ProcessosTest, AnUnreadableSourceIsTriedFourTimes)
{
    // A file of plausible size without a valid header, so gbak starts and refuses the content.
    // This counts as a source that cannot be read and not as a damaged database, which is why the
    // copy is tried again.
    GravaArquivo(vOrigem, QByteArray(8192, 'x'));
    TProcessosBO processos(&vBanco.Conexao());
    EXPECT_FALSE(processos.RealizaBackup(vExecucao, nullptr, Destinos()));
    EXPECT_TRUE(processos.UltimoErro().startsWith("Falha no processo de backup GBAK. Tentativa: 4. Motivo: Não foi "
                                                  "possível realizar o backup do banco de dados (GBAK).\rNão foi possível "
                                                  "obter informações sobre o banco de dados.\r"))
        << processos.UltimoErro().toStdString();
    EXPECT_TRUE(processos.UltimoErro().contains("is not a valid database"));
    // each attempt starts the packing anew
    const QStringList atividades = Atividades();
    // Four attempts with two starts each, plus one closing error: 4 * 2 + 1 = 9. An attempt that
    // is followed by another leaves no error of its own. The records number the attempts 0 to 3,
    // while the final message gives their count, 4.
    ASSERT_EQ(atividades.size(), 9);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(atividades[2 * i], QString("Início|Iniciando processo de backup GBAK. Tentativa: %1.").arg(i));
        EXPECT_EQ(atividades[2 * i + 1], "Início|Inicializado compactação de backup");
    }
    EXPECT_TRUE(atividades[8].startsWith("Erro|Falha no processo de backup GBAK. Tentativa: 4."));
    EXPECT_EQ(ArquivosTmp(), QStringList{"output_gbak_backup_" + cIdentificador + ".tmp"}); // kept to be read
}

TEST_F(ProcessosTest, ASourceInUseAndAnEmptyCopyAreReported)
{
    {
        // While this connection is open gbak cannot attach, and the step reports that through
        // ArquivoBancoIndisponivel. The block closes it again before the second half works with
        // the same source.
        TSQLConnection emUso(vOrigem, "SYSDBA", "masterkey"); // held by this process's embedded engine
        TProcessosBO processos(&vBanco.Conexao());
        EXPECT_FALSE(processos.RealizaBackup(vExecucao, nullptr, Destinos()));
        EXPECT_TRUE(processos.ArquivoBancoIndisponivel());
        EXPECT_TRUE(processos.UltimoErro().endsWith(", está sendo utilizado por outro aplicativo/processo."))
            << processos.UltimoErro().toStdString();
    }
    // a tool that exits 0 but gives no copy
    const QString falso = vPasta.filePath("ferramentas/gbak");
    QDir().mkpath(vPasta.filePath("ferramentas"));
    GravaArquivo(falso, "#!/bin/sh\nexit 0\n");
    // Without the execute bit the script could not be started, and the test would meet a start
    // failure in place of an empty copy.
    QFile::setPermissions(falso, QFile::permissions(falso) | QFile::ExeOwner);
    DefineGbak(falso);
    TProcessosBO processos(&vBanco.Conexao());
    // Exit code 0 is not enough: the step also looks at the size of what came through the stream.
    // Nothing came, so the copy is invalid, and it is tried as often as one that gbak itself
    // refuses.
    EXPECT_FALSE(processos.RealizaBackup(vExecucao, nullptr, Destinos()));
    EXPECT_EQ(processos.UltimoErro(), "Falha no processo de backup GBAK. Tentativa: 4. Motivo: Tamanho do arquivo de "
                                      "backup (.FBK) inválido.");
}

TEST(Processos, ToolOutputAndIdentifiers)
{
    TBancoTeste banco;
    ASSERT_TRUE(banco.Estrutura());
    TProcessosBO processos(&banco.Conexao());
    TExecucaoRestore restore; // sets the step to restore
    // The result is ignored: the call is made for the step it leaves behind, which decides how
    // VerificaSaidaComando reads the output.
    processos.RealizaRestore(restore, nullptr, {});
    TSaidaFirebird ecoada(TSaidaFirebird::sfGbak, {});
    ecoada.Linha("gbak:restoring data for table \"cannot open backup file\"");
    processos.VerificaSaidaComando(ecoada);
    EXPECT_FALSE(processos.ArquivoBackupIndisponivel()); // a table's name is no verdict
    // Here the same words stand in a line that gbak marks with ERROR, so they are the tool's own
    // statement and set the flag. The path is handed to the object, which lets it tell the words
    // of a path from those of the message.
    TSaidaFirebird fechada(TSaidaFirebird::sfGbak, {"/dados/B.FBK"});
    fechada.Linha("gbak: ERROR:cannot open backup file /dados/B.FBK");
    fechada.Linha("gbak:Exiting before completion due to errors");
    processos.VerificaSaidaComando(fechada);
    EXPECT_TRUE(processos.ArquivoBackupIndisponivel());

    // BACKUP_ and RESTORE_TMP_ fall away with the extension, so the copy and the scratch database
    // of an execution lead to the same identifier. A name with fewer than three parts, like
    // SEM_PARTES, gives an empty one.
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
    ASSERT_TRUE(processos.RealizaBackup(vExecucao, nullptr, Destinos(false, true))) << processos.UltimoErro().toStdString();
    const QString identificador = cIdentificador;
    EXPECT_EQ(ArquivosTmp(), QStringList{identificador + ".zarv"});
    EXPECT_EQ(vExecucao.TamanhoArquivoEmBytes, QFileInfo(Tmp(identificador + ".zarv")).size());
    EXPECT_EQ(vExecucao.MD5, TFilesUtil::get().CalculaMD5(Tmp(identificador + ".zarv")));
    // The record keeps the password in its stored, enciphered form, the same one that a restore
    // later receives in Senha_Criptografia.
    EXPECT_EQ(vExecucao.Senha_Criptografia, vPlano.SenhaCriptografia);
    EXPECT_EQ(Atividades().filter("criptografia", Qt::CaseInsensitive),
              (QStringList{"Início|Iniciado processo de criptografia do backup.", "Conclusão|Criptografia de backup concluída."}));

    // the restore side, in the restore folder
    EXPECT_EQ(RestauraPacote(processos, identificador + ".zarv"), (QStringList{"1|Ana", "2|João"}));
    TExecucaoRestore restore;
    restore.ID_Backup = vPlano.ID;
    restore.NomeArquivo = identificador + ".rar";
    // The content offered is a good .zarv; only the name is wrong. The extension alone leads to
    // the refusal.
    EXPECT_FALSE(processos.RealizaRestore(restore, nullptr, Fonte(identificador + ".zarv")));
    EXPECT_EQ(processos.UltimoErro(), "Arquivo com extensão diferente da esperada: " + restore.NomeArquivo
                                          + ". Extensão esperada: (.zarv) ou (.zip)");

    // the execution record: inserted once, then updated
    TExecucaoBackup vazia;
    EXPECT_FALSE(processos.RegistraExecucaoBackup(vazia)); // no status: no record
    vExecucao.Status = seCriptografia;
    int enviados = 0;
    // Set after the refused call above, so the count covers the two records that succeed, the
    // insert and the update.
    processos.setRegistroLogNuvem([&](const TExecucaoBackup&) { ++enviados; });
    ASSERT_TRUE(processos.RegistraExecucaoBackup(vExecucao));
    EXPECT_GT(vExecucao.ID, 0);
    vExecucao.Status = seConcluido;
    // The ID from the insert is still in vExecucao, which turns this call into an update. The
    // table then has one row, and its status is 7, the stored value of seConcluido.
    ASSERT_TRUE(processos.RegistraExecucaoBackup(vExecucao));
    EXPECT_EQ(vBanco.Linhas("SELECT COUNT(*), MAX(STATUS) FROM BACKUPS_EXECUCAO"), QStringList{"1|7"});
    EXPECT_EQ(enviados, 2);
}

// Whatever breaks the stream of a restore (the source, the cipher, the archive or gbak), no database
// is put in place and the one restored earlier stays as it was.
TEST_F(ProcessosTest, ADamagedOrCutRestoreStreamLeavesNoDatabase)
{
    TProcessosBO processos(&vBanco.Conexao());
    ASSERT_TRUE(processos.RealizaBackup(vExecucao, nullptr, Destinos(false, true))) << processos.UltimoErro().toStdString();
    // Puts a good database in place first. The cases below restore to the same name, so they can
    // show that a failed restore does not replace it.
    ASSERT_EQ(RestauraPacote(processos, cIdentificador + ".zarv").size(), 2);
    const QString restaurado = Tmp("Restore/RESTORE_" + cIdentificador + ".FB");
    const QByteArray antes = LeArquivoBytes(restaurado);
    const QByteArray zarv = LeArquivoBytes(Tmp(cIdentificador + ".zarv"));
    // Makes a source that hands over the given bytes in one piece and then reports pResultado. The
    // bytes are captured by value, as the source outlives the temporaries it is built from. With
    // false the source itself says that it failed; with true it claims success, and the damage has
    // to be found in the data.
    const auto entrega = [](const QByteArray& pDados, bool pResultado) {
        return [pDados, pResultado](const TSaidaFluxo& pSaida) {
            pSaida(pDados.constData(), pDados.size());
            return pResultado;
        };
    };
    // The copy shares its data with zarv until the write below detaches it, so zarv stays intact
    // for the last case. A single changed bit in the middle of the package must be enough to
    // refuse it.
    QByteArray trocado = zarv;
    trocado[trocado.size() / 2] = static_cast<char>(trocado[trocado.size() / 2] ^ 0x01);
    const QString senha = vPlano.SenhaCriptografia;
    const struct {
        const char* Nome;
        TProcessosBO::TFonteRestauracao Fonte;
        const char* Motivo; // a piece of the reason; empty: the source's own
        QString Senha;
    } casos[] = {
        {"source fails", entrega(zarv.left(zarv.size() / 2), false), "", senha},
        {"cut short", entrega(zarv.left(zarv.size() / 2), true), "Falha no processo de descriptografia: O arquivo .zarv está incompleto", senha},
        {"cut off a few bytes", entrega(zarv.left(zarv.size() - 5), true), "Falha no processo de descriptografia: O arquivo .zarv está incompleto", senha},
        {"one bit flipped", entrega(trocado, true), "Falha no processo de descriptografia: O arquivo .zarv está incompleto ou danificado", senha},
        {"another password", entrega(zarv, true), "A senha de criptografia não confere com a utilizada neste backup.",
         TCriptografia::get().encriptaString("outra", 5)},
    };
    for (const auto& caso : casos) {
        TExecucaoRestore restore;
        restore.ID_Backup = vPlano.ID;
        restore.NomeArquivo = cIdentificador + ".zarv";
        restore.NomeBanco = "RESTORE_" + cIdentificador + ".FB";
        restore.Senha_Criptografia = caso.Senha;
        EXPECT_FALSE(processos.RealizaRestore(restore, nullptr, caso.Fonte)) << caso.Nome;
        // An empty Motivo is contained in any text, so this line says nothing about the failing
        // source. The next one does: it demands an empty UltimoErro in that case and a filled one
        // in the others.
        EXPECT_TRUE(processos.UltimoErro().contains(caso.Motivo)) << caso.Nome << ": " << processos.UltimoErro().toStdString();
        EXPECT_EQ(processos.UltimoErro().isEmpty(), QString(caso.Motivo).isEmpty()) << caso.Nome;
        // The second pattern would catch a partial file, such as a name ending in .FB.parcial. The
        // one entry allowed is the database restored before the loop.
        EXPECT_EQ(QDir(Tmp("Restore")).entryList({"*.FB", "*.FB.*"}, QDir::Files), QStringList{restore.NomeBanco}) << caso.Nome;
        EXPECT_EQ(LeArquivoBytes(restaurado), antes) << caso.Nome;
    }
}

TEST_F(ProcessosTest, CleanUpsKeepRunningExecutionsForeignFilesAndRestoredDatabases)
{
    const QString pasta = vPasta.filePath("TMP/");
    QDir().mkpath(pasta + "Restore");
    // Same plan, two executions: one of 1 December at 08:00 and one of 12 December at 23:59. Their
    // identifiers differ in the time part alone, so the clean-up has to tell them apart by it.
    const QString antigo = "42_" + vPlano.UniqueID + "_01122026080000";
    const QString emCurso = "42_" + vPlano.UniqueID + "_12122026235900"; // started before midnight, still running
    // Names of the old execution, which must go, stand beside those of the running one and foreign
    // ones, which must stay. notas.zip and its partial file show that neither the extension nor
    // the .parcial in a name is reason enough to delete it.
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
    // what a physical restore killed half-way leaves: its levels' files, nbackup's database and text
    for (const QString& nome : {"RESTORE_" + antigo + "_N1.NBK", "RESTORE_" + antigo + "_N2.NBK.a1B2c3",
                                "RESTORE_" + antigo + "_N2.FB.parcial", "output_nbackup_restore_" + antigo + ".tmp"})
        GravaArquivo(pasta + "Restore/" + nome, "x");

    const TEmpresa empresa = InsereEmpresaLoja(vBanco.Conexao());
    vBanco.Executa(QString("UPDATE BACKUPS SET EMPRESAID = %1").arg(empresa.ID));
    TExecucaoBackup execucao;
    execucao.ID_Backup = vPlano.ID;
    execucao.Status = seBackup;
    // This start equals the time in emCurso, 12122026235900, and the status seBackup marks the
    // execution as not finished. That record is what keeps the files of emCurso from the clean-up.
    execucao.Inicio = QDateTime(QDate(2026, 12, 12), QTime(23, 59, 0));
    TExecucaoBackupDAO(&vBanco.Conexao()).Insere(execucao);

    TProcessosBO processos(&vBanco.Conexao());
    processos.LimpaArquivosAntigosPastaTMP(QDate::currentDate().addDays(1)); // everything is from an earlier day
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files),
              (QStringList{"BACKUP_" + emCurso + ".FBK", "BACKUP_" + emCurso + ".FBK.parcial", "notas.zip",
                           "notas.zip.parcial.a1B2c3", "planilha.xlsx"}));
    // A restored database stays even though its execution is old; the package beside it and the
    // leftovers of the physical restore go.
    EXPECT_EQ(QDir(pasta + "Restore").entryList(QDir::Files), QStringList{"RESTORE_" + antigo + ".FB"});
    // Taken away by hand, so that the next listing shows what the clean-up of a single execution
    // does with files under their finished names.
    QFile::remove(pasta + "BACKUP_" + emCurso + ".FBK.parcial");
    QFile::remove(pasta + "notas.zip.parcial.a1B2c3");

    // the files of one execution, after its transfer was confirmed
    for (const QString& nome : {emCurso + ".zarv", emCurso + ".002", "RESTORE_TMP_" + emCurso + ".FB"})
        GravaArquivo(pasta + nome, "x");
    // Only the file name is given. The identifier in it leads to the related files: the copy, the
    // numbered part and the scratch database go together with the .zarv.
    TExecucaoBackup concluida;
    concluida.NomeArquivo = emCurso + ".zarv";
    processos.LimpaArquivosExecucaoBackupPastaTMP(concluida);
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files), (QStringList{"notas.zip", "planilha.xlsx"}));
    // Without a name there is no identifier, and an empty one must not turn into a match for the
    // whole folder.
    processos.LimpaArquivosExecucaoBackupPastaTMP(TExecucaoBackup{}); // no name: nothing at all
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files).size(), 2);

    TExecucaoRestore restore;
    restore.NomeArquivo = antigo + ".zarv";
    GravaArquivo(pasta + "Restore/" + antigo + ".zarv", "x");
    // Removes the package that was restored from; with false as the last argument the restored
    // database is kept.
    processos.LimpaArquivosExecucaoRestorePastaTMP(restore, false);
    EXPECT_EQ(QDir(pasta + "Restore").entryList(QDir::Files), QStringList{"RESTORE_" + antigo + ".FB"});
}

// Through the server, so that another program can attach to the source at the same time.
TEST(ProcessosUsuarios, AnotherProgramAttachedToTheSourceIsSeen)
{
    TBancoTeste banco;
    ASSERT_TRUE(banco.Estrutura());
    QTemporaryDir pasta;
    // QTemporaryDir creates its folder for the owner alone. The server usually runs under another
    // account and needs the execute bit to pass through to the database file.
    QFile::setPermissions(pasta.path(), QFile::permissions(pasta.path()) | QFile::ExeOther | QFile::ExeGroup);
    const QString arquivo = pasta.filePath("origem/LOJA.FDB");
    TBancoTeste::CriaBanco(arquivo, true);
    // The localhost prefix sends attachments through the server. Opened directly, the file could
    // be held by one process's engine and isql might not be able to join.
    const TPlanoBackup plano = PlanoLoja("localhost:" + arquivo);
    TProcessosBO processos(&banco.Conexao());
    EXPECT_FALSE(processos.VerificaUsuariosConectadosBancoOrigem(&plano, nullptr)); // only this program

    QProcess isql; // another program holding the database open
    isql.start("isql-fb", {"-q", "-user", "SYSDBA", "-password", "masterkey", "localhost:" + arquivo});
    ASSERT_TRUE(isql.waitForStarted());
    isql.write("SELECT 1 FROM RDB$DATABASE;\n");
    // Output from the query proves that isql is attached; without this wait the check could run
    // too early and see nobody. isql then stays attached as long as its input is open.
    ASSERT_TRUE(isql.waitForReadyRead(10000));
    EXPECT_TRUE(processos.VerificaUsuariosConectadosBancoOrigem(&plano, nullptr));
    // The end of its input makes isql quit, and waiting for the exit lets its attachment disappear
    // before the last check.
    isql.closeWriteChannel();
    isql.waitForFinished();
    EXPECT_FALSE(processos.VerificaUsuariosConectadosBancoOrigem(&plano, nullptr));
}

namespace {
bool SoDoDono(const QString& pCaminho)
{
    // Looks at group and others only: mode 0600 passes, 0640 fails through ReadGroup. The owner's
    // own bits do not matter here.
    return (QFile::permissions(pCaminho) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                           | QFile::WriteOther | QFile::ExeOther))
        == 0;
}

} // namespace

// Words in table names and paths are not the tools' verdict.
TEST_F(ProcessosTest, NamesAndPathsWithAlarmingWordsDoNotFailAGoodBackup)
{
    // The folder, the tables and an index carry words that also occur in the tools' error
    // messages. gbak echoes such names in its verbose output, so a plain search for the words
    // would fail this good backup.
    const QString origem = vPasta.filePath("corrupt inactive error open/CLIENTES_INACTIVE.FDB");
    TBancoTeste::CriaBanco(origem);
    Isql(origem, "CREATE TABLE CLIENTES_INACTIVE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60));\n"
                 "CREATE TABLE \"corrupt error open\" (ID INTEGER);\n"
                 "CREATE INDEX IDX_INACTIVE ON CLIENTES_INACTIVE (NOME);\n"
                 "INSERT INTO CLIENTES_INACTIVE VALUES (1, 'inactive corrupt');\nCOMMIT;\n");
    vBanco.Executa(QString("UPDATE BACKUPS SET ORIGEM = '%1' WHERE ID = %2").arg(origem).arg(vPlano.ID));
    // The working folder gets such words too, because the scratch database of the proof and the
    // tools' output live there.
    TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{"DIRETORIOTMP", vPasta.filePath("TMP corrupt inactive")});
    TSessaoBkp::get().RecarregaDados();

    TProcessosBO processos(&vBanco.Conexao());
    QString saida;
    ASSERT_TRUE(processos.RealizaVerificacao(vExecucao, nullptr)) << processos.UltimoErro().toStdString();
    ASSERT_TRUE(processos.RealizaBackup(vExecucao, [&](const QString& pTexto) { saida += pTexto; }, Destinos(true)))
        << processos.UltimoErro().toStdString();
    EXPECT_TRUE(saida.contains("CLIENTES_INACTIVE")) << saida.toStdString();
    // A single start means that the copy was not taken for a failure and repeated.
    EXPECT_EQ(Atividades().filter("Início|Iniciando processo de backup GBAK").size(), 1);

    // a relative path that begins with "-" reaches the tools as a path, not as a switch
    const QString anterior = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QFileInfo(origem).path()));
    // The name starts like the -v switch that the tools are called with, and could be read as one
    // if it were passed on unchanged.
    ASSERT_TRUE(QFile::copy(origem, "-v.fdb"));
    vBanco.Executa(QString("UPDATE BACKUPS SET ORIGEM = '-v.fdb' WHERE ID = %1").arg(vPlano.ID));
    TProcessosBO relativo(&vBanco.Conexao());
    const bool verificado = relativo.RealizaVerificacao(vExecucao, nullptr);
    const bool copiado = relativo.RealizaBackup(vExecucao, nullptr, Destinos(true));
    QDir::setCurrent(anterior);
    EXPECT_TRUE(verificado) << relativo.UltimoErro().toStdString();
    EXPECT_TRUE(copiado) << relativo.UltimoErro().toStdString();

    // a damaged source in such a folder is tried four times: the path does not make it "corrupt"
    const QString ruim = vPasta.filePath("corrupt inactive error open/RUIM.FDB");
    GravaArquivo(ruim, QByteArray(8192, 'x'));
    vBanco.Executa(QString("UPDATE BACKUPS SET ORIGEM = '%1' WHERE ID = %2").arg(ruim).arg(vPlano.ID));
    TProcessosBO outro(&vBanco.Conexao());
    EXPECT_FALSE(outro.RealizaBackup(vExecucao, nullptr, Destinos()));
    // The file is no database at all, and its folder name contains the word corrupt. The flag must
    // stay off, or the copy would stop after one attempt as it does for a damaged database.
    EXPECT_FALSE(outro.ArquivoBancoCorrompido());
    EXPECT_TRUE(outro.UltimoErro().startsWith("Falha no processo de backup GBAK. Tentativa: 4.")) << outro.UltimoErro().toStdString();
}

namespace {
// The lines and the exit code of a tool, and the judgement expected from them. Falha is the
// overall result; a case may fail with both flags off, when the reason is neither damage nor a
// source that cannot be opened.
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
    // The paths of the run are handed over so that words inside them do not count. These contain
    // corrupt and open error to put that to the test.
    TSaidaFirebird saida(caso.Ferramenta, {"/dados/corrupt/LOJA.FDB", "localhost:/dados/open error/B.FBK"});
    for (const QString& linha : caso.Linhas)
        saida.Linha(linha);
    TResultadoProcesso resultado;
    // Left unset, the result would describe a tool that did not start, and the lines and the exit
    // code could not be judged on their own.
    resultado.Iniciado = true;
    resultado.CodigoSaida = caso.CodigoSaida;
    // Falha returns the reason as text; an empty text means that the tool succeeded.
    EXPECT_EQ(!saida.Falha(resultado).isEmpty(), caso.Falha) << saida.Falha(resultado).toStdString();

    TBancoTeste banco;
    ASSERT_TRUE(banco.Estrutura());
    TProcessosBO processos(&banco.Conexao());
    TExecucaoBackup execucao; // sets the step to backup
    // Called for the step it leaves behind; its result is not used. The two flags below speak of
    // the source database, whereas in a restore the same kind of error can concern the backup
    // file.
    processos.RealizaBackup(execucao, nullptr, {});
    processos.VerificaSaidaComando(saida);
    EXPECT_EQ(processos.ArquivoBancoCorrompido(), caso.Corrompido) << saida.LinhasDeErro().toStdString();
    EXPECT_EQ(processos.ArquivoBancoIndisponivel(), caso.Indisponivel) << saida.LinhasDeErro().toStdString();
}

// Exit code and lines are judged together: a WARNING or ERROR line fails gbak even with exit code
// 0, and exit code 1 fails it without such a line. gfix can list damage in its summary and still
// exit with 0, so there the line decides. In GfixServerPathWordsAreNotTheVerdict the tool names
// the path without the host it was handed over with, and the path has to be recognised all the
// same.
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
        TCasoSaida{"GbakPageThatLooksEnciphered", TSaidaFirebird::sfGbak,
                   {"gbak:writing packages", "gbak: ERROR:Missing crypt plugin, but page appears encrypted",
                    "gbak: ERROR:gds_$compile_request failed", "gbak:Exiting before completion due to errors"},
                   1, true, true, false},
        TCasoSaida{"GbakEchoedDamageWordsAreNotTheVerdict", TSaidaFirebird::sfGbak,
                   {"gbak:writing data for table \"database file appears corrupt\""}, 0, false, false, false},
        TCasoSaida{"GfixValidationSummary", TSaidaFirebird::sfGfix,
                   {"Summary of validation errors", "Number of record level errors\t: 1"}, 0, true, true, false},
        TCasoSaida{"GfixPageThatLooksEnciphered", TSaidaFirebird::sfGfix,
                   {"Missing crypt plugin, but page appears encrypted"}, 1, true, true, false},
        TCasoSaida{"GfixCannotOpen", TSaidaFirebird::sfGfix,
                   {"I/O error during \"open\" operation for file \"/dados/corrupt/LOJA.FDB\"",
                    "-Error while trying to open file"}, 1, true, false, true},
        TCasoSaida{"GfixCleanCheck", TSaidaFirebird::sfGfix, {}, 0, false, false, false},
        TCasoSaida{"GfixServerPathWordsAreNotTheVerdict", TSaidaFirebird::sfGfix,
                   {"Error while trying to read /dados/open error/B.FBK"}, 1, true, false, false}),
    [](const ::testing::TestParamInfo<TCasoSaida>& pInfo) { return std::string(pInfo.param.Nome); });

// A table's name goes into the sentence as gbak wrote it, also when it holds what looks like a
// placeholder of the sentence.
TEST(SaidaFirebirdContagem, TheDifferencesNameEachTableAsItIs)
{
    TSaidaFirebird copia(TSaidaFirebird::sfGbak, {});
    // A%1 has 7 records in the copy and 6 in the restore, B%2 %0 is not restored, and C%3 is
    // restored without being in the copy and without a line of records, so it counts as 0. That
    // gives one sentence of each kind.
    for (const char* linha : {"gbak:writing data for table \"A%1\"", "gbak:   7 records written",
                              "gbak:writing data for table \"B%2 %0\"", "gbak:   5 records written"})
        copia.Linha(linha);
    TSaidaFirebird restauracao(TSaidaFirebird::sfGbak, {});
    for (const char* linha : {"gbak:restoring data for table \"A%1\"", "gbak:   6 records restored", "gbak:restoring table \"C%3\""})
        restauracao.Linha(linha);
    // The names hold what QString::arg takes for placeholders. If a name were put in first and the
    // numbers by a later arg call, the 7 would land inside A%1 and the sentence would speak of a
    // table A7.
    EXPECT_EQ(TContagemTabelas::Diferencas(copia.Contagem().Registros(), restauracao.Contagem().Registros()),
              (QStringList{"A tabela \"A%1\" tem 7 registros na cópia e 6 na restauração.",
                           "A tabela \"B%2 %0\" (5 registros na cópia) não foi restaurada.",
                           "A tabela \"C%3\" (0 registros) não consta da cópia."}));
}

// The files of the stream appear under their final names only when the step succeeds; a failed
// restore keeps the earlier one whole.
TEST_F(ProcessosTest, ToolsWriteUnderATemporaryNameAndFailuresLeaveNoPartialFile)
{
    TProcessosBO processos(&vBanco.Conexao());
    const QString zip = Tmp(cIdentificador + ".zip");
    // while gbak still copies, the archive has no final name
    bool finalDuranteCopia = false;
    // The callback runs while gbak is still giving lines, so it can look at the folder in the
    // middle of the copy. The |= keeps a finding through the later calls.
    ASSERT_TRUE(processos.RealizaBackup(
        vExecucao, [&](const QString& pTexto) { finalDuranteCopia |= pTexto.contains("writing") && QFile::exists(zip); },
        Destinos(true)))
        << processos.UltimoErro().toStdString();
    EXPECT_FALSE(finalDuranteCopia);
    // working folder and files for this user only
    EXPECT_TRUE(SoDoDono(vPasta.filePath("TMP")));
    EXPECT_TRUE(SoDoDono(zip));
    ASSERT_EQ(RestauraPacote(processos, cIdentificador + ".zip").size(), 2);
    TExecucaoRestore restore;
    restore.ID_Backup = vPlano.ID;
    restore.NomeBackup = cNomeBackup;
    restore.NomeBanco = "RESTORE_" + cIdentificador + ".FB";
    const QString restaurado = Tmp("Restore/" + restore.NomeBanco);
    EXPECT_TRUE(SoDoDono(restaurado));

    // a tool that writes part of its file and fails
    const QString falso = vPasta.filePath("ferramentas/gbak");
    QDir().mkpath(vPasta.filePath("ferramentas"));
    // The script takes its last argument as the target: for a copy that is stdout, for a restore
    // the path of the database. Either way it writes 5000 bytes before it fails, so there is
    // something partial to get rid of.
    GravaArquivo(falso, "#!/bin/sh\nfor a; do ultimo=$a; done\nif [ \"$ultimo\" = stdout ]; then head -c 5000 /dev/zero; "
                        "else head -c 5000 /dev/zero > \"$ultimo\"; fi\necho 'gbak: ERROR:sem espaço' >&2\nexit 1\n");
    QFile::setPermissions(falso, QFile::permissions(falso) | QFile::ExeOwner);
    DefineGbak(falso);
    const QByteArray restauradoAntes = LeArquivoBytes(restaurado);
    TProcessosBO falha(&vBanco.Conexao());
    restore.NomeArquivo = cIdentificador + ".zip";
    EXPECT_FALSE(falha.RealizaRestore(restore, nullptr, Fonte(restore.NomeArquivo)));
    EXPECT_EQ(LeArquivoBytes(restaurado), restauradoAntes); // the earlier restore stays whole
    // Taken away so that an archive found below could only come from the failed run.
    QFile::remove(zip);
    EXPECT_FALSE(falha.RealizaBackup(vExecucao, nullptr, Destinos(true)));
    EXPECT_TRUE(falha.UltimoErro().contains("gbak: ERROR:sem espaço")) << falha.UltimoErro().toStdString();
    // The pattern leaves out the tool's output file, which is kept after a failure.
    EXPECT_EQ(ArquivosTmp().filter(QRegularExpression("zip|FB")), QStringList{});
    EXPECT_EQ(QDir(Tmp("Restore")).entryList({"*.FB", "*.FB.*"}, QDir::Files), QStringList{restore.NomeBanco});
}

namespace {
// The parts of the stream that can break: the copy by gbak, the proof restore and the packing. The
// first two are broken by a script, the last by a full disk.
enum TParteQueFalha { pfCopia, pfProva, pfPacote };
struct TCasoFluxo {
    const char* Nome;
    TParteQueFalha Parte;
    TProcessosBO::TEtapaCopia Etapa;
    // How often the copy is started: 4 times if the copy itself fails, once if the packing or the
    // proof does.
    int Tentativas;
    const char* Inicio; // of the step's reason
    const char* Motivo; // a piece of it
};
void PrintTo(const TCasoFluxo& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }
// Takes the plan and the source from the fixture of the plain tests. WithParamInterface adds the
// parameter without bringing in a second Test base, which TestWithParam would do.
class FalhaNoFluxo : public ProcessosTest, public ::testing::WithParamInterface<TCasoFluxo> {};
} // namespace

// Whichever part of the stream fails mid-way stops the others: the copy is tried again with all
// of them anew, a failure of the packing or of the proof ends the step at once; nothing is left.
TEST_P(FalhaNoFluxo, StopsEveryPartAndLeavesNothing)
{
    const TCasoFluxo& caso = GetParam();
    TDestinosCopia destinos = Destinos(true);
    QTemporaryDir disco;
    if (caso.Parte == pfPacote) {
        // a copy that does not compress, and a working folder that cannot hold it (needs root, as CI runs)
        Isql(vOrigem, "CREATE TABLE RUIDO (DADO VARCHAR(8000));\nSET TERM ^;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
                      "WHILE (I < 400) DO BEGIN INSERT INTO RUIDO SELECT LIST(GEN_UUID(), '') FROM RDB$TYPES ROWS 400; "
                      "I = I + 1; END END^\nSET TERM ;^\nCOMMIT;\n");
        // A mount needs privileges, so a refusal skips the test and does not fail it. The random
        // UUIDs hardly compress, so the archive outgrows the 512 KB and the packing runs out of
        // space in the middle of the stream.
        if (::mount("tmpfs", QFile::encodeName(disco.path()).constData(), "tmpfs", 0, "size=512k") != 0)
            GTEST_SKIP() << "tmpfs indisponível: " << std::strerror(errno);
        // From here on the step writes its archive onto the small disk; the reload below makes the
        // session take up the changed folder.
        TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{"DIRETORIOTMP", disco.path()});
        TSessaoBkp::get().RecarregaDados();
        // The scratch database of a proof would fill the same disk, and the failure could then be
        // the proof's and not the packing's.
        destinos.ProvaRestauracao = false;
    } else {
        // the real gbak, but the copy or the proof breaks off after some data
        const QString falso = vPasta.filePath("ferramentas/gbak");
        QDir().mkpath(vPasta.filePath("ferramentas"));
        // Only the part under test is replaced; other calls go on to the real gbak through exec.
        // The copy variant passes up to 3000 real bytes on before it fails. The proof variant
        // reads that much and leaves, so the copy can still be producing when one of its readers
        // disappears.
        GravaArquivo(falso, caso.Parte == pfCopia
                                ? "#!/bin/sh\nif [ \"$1\" = -b ]; then /usr/bin/gbak \"$@\" | head -c 3000; "
                                  "echo 'gbak: ERROR:cópia interrompida' >&2; exit 1; fi\nexec /usr/bin/gbak \"$@\"\n"
                                : "#!/bin/sh\nif [ \"$1\" = -r ]; then head -c 3000 > /dev/null; "
                                  "echo 'gbak: ERROR:prova interrompida' >&2; exit 1; fi\nexec /usr/bin/gbak \"$@\"\n");
        QFile::setPermissions(falso, QFile::permissions(falso) | QFile::ExeOwner);
        DefineGbak(falso);
    }
    TProcessosBO processos(&vBanco.Conexao());
    const bool copiado = processos.RealizaBackup(vExecucao, nullptr, destinos);
    // Listed before the unmount, since the files on the tmpfs vanish with it. The tools' output
    // files lie outside these patterns.
    const QStringList restantes = QDir(TSessaoBkp::get().DiretorioTMP(vBanco.Conexao())).entryList({"*.zip*", "*.FB*"}, QDir::Files);
    // Unmounted before the expectations; as long as the mount is there, QTemporaryDir cannot
    // remove its folder.
    if (caso.Parte == pfPacote)
        ::umount(QFile::encodeName(disco.path()).constData());
    EXPECT_FALSE(copiado);
    // Has to name the part that broke first and not one that stopped because of it, for instance a
    // copy whose reader went away.
    EXPECT_EQ(processos.EtapaQueFalhou(), caso.Etapa);
    EXPECT_TRUE(processos.UltimoErro().startsWith(caso.Inicio)) << processos.UltimoErro().toStdString();
    EXPECT_TRUE(processos.UltimoErro().contains(caso.Motivo)) << processos.UltimoErro().toStdString();
    EXPECT_EQ(Atividades().filter("Iniciando processo de backup GBAK").size(), caso.Tentativas);
    EXPECT_EQ(restantes, QStringList{});
}

// The reason for the full disk is the system's own text for ENOSPC, so it is taken from strerror
// and not spelled out.
INSTANTIATE_TEST_SUITE_P(
    Casos, FalhaNoFluxo,
    ::testing::Values(TCasoFluxo{"CopyBreaksOff", pfCopia, TProcessosBO::ecCopia, 4,
                                 "Falha no processo de backup GBAK. Tentativa: 4. Motivo: ", "cópia interrompida"},
                      TCasoFluxo{"ProofRestoreBreaksOff", pfProva, TProcessosBO::ecRestauracao, 1,
                                 "Falha no processo de restauração GBAK. Motivo: ", "prova interrompida"},
                      TCasoFluxo{"PackingMeetsAFullDisk", pfPacote, TProcessosBO::ecEmpacotamento, 1,
                                 "Falha no processo de compactação: ", std::strerror(ENOSPC)}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

// A stop request ends the copy, the proof and the packing at once, and is not tried again.
TEST_F(ProcessosTest, AStopRequestEndsTheWholeStreamAtOnce)
{
    TProcessosBO processos(&vBanco.Conexao());
    // The stop is requested from inside the run, as soon as the step passes on its first text, so
    // the stream is already under way.
    const bool copiado = processos.RealizaBackup(vExecucao, [](const QString&) { TInterrupcao::Solicita(); }, Destinos(true));
    const QString erro = processos.UltimoErro();
    // The request holds for the whole process. It is cleared before the expectations, or the steps
    // of later tests would be stopped as well.
    TInterrupcao::Limpa();
    EXPECT_FALSE(copiado);
    EXPECT_TRUE(erro.contains("interrompida")) << erro.toStdString();
    // An interrupted copy counts as failed, but must not lead to the further attempts that an
    // ordinary failure gets.
    EXPECT_EQ(Atividades().filter("Iniciando processo de backup GBAK").size(), 1);
    EXPECT_EQ(ArquivosTmp().filter(QRegularExpression("zip|FB")), QStringList{});
    // No tool may outlive the step, neither the gbak of the copy nor that of the proof.
    EXPECT_TRUE(TFuncoes::get().ProcessosEmExecucao().isEmpty());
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
    // The change goes to the plan's row, where the step reads it. The password is stored
    // enciphered, the form in which the step expects it.
    vBanco.Executa(QString("UPDATE BACKUPS SET ORIGEM = '%1', SENHA_BD = '%2' WHERE ID = %3")
                       .arg(GetParam().Origem, TCriptografia::get().encriptaString(GetParam().Senha, 9))
                       .arg(vPlano.ID));
    TProcessosBO processos(&vBanco.Conexao());
    EXPECT_FALSE(processos.RealizaVerificacao(vExecucao, nullptr));
    // The first sentence is the same whatever the cause; Firebird's own reason comes after the
    // carriage return. Host and folders are dropped from the origin, which leaves LOJA.FDB as the
    // name in the message.
    EXPECT_TRUE(processos.UltimoErro().startsWith("O arquivo de banco de dados, \"" + QFileInfo(GetParam().Origem).fileName()
                                                  + "\", não foi encontrado no caminho configurado. Verifique nas "
                                                    "configurações do sistema.\r"))
        << processos.UltimoErro().toStdString();
    EXPECT_TRUE(processos.UltimoErro().contains(GetParam().Motivo)) << processos.UltimoErro().toStdString();
    // Firebird's reason is passed on, but the password that was tried must not be in it.
    EXPECT_FALSE(processos.UltimoErro().contains(GetParam().Senha));
}

// The file of the first case is not there either, yet the login is refused first, so the reason
// speaks of the password. The second case names port 1 in Firebird's host/port form, where no
// server is expected to answer.
INSTANTIATE_TEST_SUITE_P(Casos, OrigemInacessivel,
                         ::testing::Values(TCasoOrigem{"WrongPassword", "localhost:/tmp/velmor-nao-existe/LOJA.FDB",
                                                       "senhaErrada", "password"},
                                           TCasoOrigem{"UnreachableServer", "127.0.0.1/1:/dados/LOJA.FDB", "masterkey",
                                                       "network"}),
                         [](const ::testing::TestParamInfo<TCasoOrigem>& pInfo) { return std::string(pInfo.param.Nome); });

namespace {
// pfProvaRestauracao and pfRestauracao both lead to gbak -r, the first as part of a backup, the
// second from a finished archive.
enum TPassoFerramenta { pfVerificacao, pfBackup, pfProvaRestauracao, pfRestauracao };
struct TCasoProgresso {
    const char* Nome;
    const char* Ferramenta;
    const char* Corpo; // of the script in its place (see TFerramentasTeste)
    TPassoFerramenta Passo;
    const char* Motivo; // a piece of the step's reason; empty: the step succeeds
    // Counts the copies started by the step under test; it stays 0 for a check or a restore, which
    // start none.
    int Tentativas = 0;  // of the copy
};
void PrintTo(const TCasoProgresso& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }
class ProgressoFerramenta : public ProcessosTest, public ::testing::WithParamInterface<TCasoProgresso> {};
} // namespace

// A tool step whose tool stops making progress (1 s without a line or a byte, 1 s after its final
// line) ends with the tool and what it started, a reason naming the tool and the wait, and nothing
// of its files left; a tool that is slow but keeps going is never ended.
TEST_P(ProgressoFerramenta, AToolWithoutProgressIsEndedAndTheStepFailsOnRecord)
{
    const TCasoProgresso& caso = GetParam();
    // Shortens both limits to 1 second, the silence allowed during a run and the wait after the
    // final line, so that a hanging tool is found quickly.
    TFerramentasTeste ferramentas(1, 1);
    DefineGbak(ferramentas.Gbak());
    const QString zip = cIdentificador + ".zip";
    // A restore needs an archive, and it has to be made while the real tools are still in place,
    // so the script is put in after it. The activities of this preparation are left out of the
    // checks through antes.
    if (caso.Passo == pfRestauracao) {
        ASSERT_TRUE(TProcessosBO(&vBanco.Conexao()).RealizaBackup(vExecucao, nullptr, Destinos()));
    }
    ferramentas.Substitui(caso.Ferramenta, caso.Corpo);
    const qsizetype antes = Atividades().size();
    TProcessosBO processos(&vBanco.Conexao());
    TExecucaoRestore restore;
    restore.ID_Backup = vPlano.ID;
    restore.NomeArquivo = zip;
    // Gives 0 in the other steps, where no archive has been made yet; the record is used by the
    // restore alone.
    restore.TamanhoArquivoEmBytes = QFileInfo(Tmp(zip)).size();
    restore.NomeBanco = "RESTORE_" + cIdentificador + ".FB";
    bool concluido = false;
    switch (caso.Passo) {
    case pfVerificacao: concluido = processos.RealizaVerificacao(vExecucao, nullptr); break;
    case pfBackup: concluido = processos.RealizaBackup(vExecucao, nullptr, Destinos()); break;
    case pfProvaRestauracao: concluido = processos.RealizaBackup(vExecucao, nullptr, Destinos(true)); break;
    case pfRestauracao: concluido = processos.RealizaRestore(restore, nullptr, Fonte(zip)); break;
    }
    const QString motivo = QString::fromUtf8(caso.Motivo);
    // An empty Motivo stands for success, so one expectation serves both the tools that hang and
    // those that are merely slow.
    EXPECT_EQ(concluido, motivo.isEmpty()) << processos.UltimoErro().toStdString();
    EXPECT_TRUE(processos.UltimoErro().contains(motivo)) << processos.UltimoErro().toStdString();
    // The script's wait can be a child of its shell. Ending the shell alone would leave that child
    // running, so what the tool started has to end with it.
    EXPECT_FALSE(ferramentas.FilhoVivo()) << "what the tool started was left running";
    EXPECT_TRUE(TFuncoes::get().ProcessosEmExecucao().isEmpty());
    if (motivo.isEmpty())
        return;
    // the failure is on record with its reason; no scratch, partial or restored database stays
    const QStringList atividades = Atividades().mid(antes);
    const QStringList erros = atividades.filter(QRegularExpression("^Erro\\|"));
    // One error even where the copy ran four times, because an attempt that is followed by another
    // leaves no Erro activity.
    ASSERT_EQ(erros.size(), 1) << atividades.join('\n').toStdString();
    EXPECT_TRUE(erros.front().contains(motivo)) << erros.front().toStdString();
    EXPECT_EQ(atividades.filter("Iniciando processo de backup GBAK").size(), caso.Tentativas);
    EXPECT_EQ(ArquivosTmp().filter(QRegularExpression("\\.FB")), QStringList{});
    // No restore succeeded earlier in this test, so not a single database may be there, whether
    // finished or partial.
    EXPECT_EQ(QDir(Tmp("Restore")).entryList({"*.FB*"}, QDir::Files), QStringList{});
}

// @SONO@ and @REAL@ are filled in when the script is put in place: a long wait and the real tool.
// In SlowButSteadyCheck eight lines come 0.3 s apart, about 2.4 s in total: more than the limit of
// 1 s, but no single gap reaches it. The slow proof holds back each line by 0.05 s in the same
// way. The AfterItsFinalLine cases let the real tool finish and then keep the script alive, so the
// final line is there but the exit is not.
INSTANTIATE_TEST_SUITE_P(
    Casos, ProgressoFerramenta,
    ::testing::Values(
        TCasoProgresso{"CheckSilentMidWay", "gfix", "echo 'validando...'; @SONO@", pfVerificacao,
                       "Não foi possível realizar a verificação de dados (GFIX).\rO gfix não apresentou progresso por 1 "
                       "segundo e foi encerrado.\rvalidando... |"},
        TCasoProgresso{"CopySilentMidStream", "gbak",
                       "if [ \"$1\" = -b ]; then echo 'gbak:writing data for table CLIENTES' >&2; head -c 3000 /dev/zero; "
                       "@SONO@; fi; exec @REAL@ \"$@\"",
                       pfBackup,
                       "Tentativa: 4. Motivo: Não foi possível realizar o backup do banco de dados (GBAK).\rO gbak não "
                       "apresentou progresso por 1 segundo e foi encerrado.",
                       4},
        TCasoProgresso{"ProofRestoreHangsAfterItsFinalLine", "gbak",
                       "if [ \"$1\" = -r ]; then @REAL@ \"$@\"; @SONO@; fi; exec @REAL@ \"$@\"", pfProvaRestauracao,
                       "Falha no processo de restauração GBAK. Motivo: Não foi possível realizar o restore do banco de dados "
                       "(GBAK).\rO gbak não terminou 1 segundo depois de sua última linha e foi encerrado.\rgbak:",
                       1},
        TCasoProgresso{"RestoreHangsAfterItsFinalLine", "gbak",
                       "if [ \"$1\" = -r ]; then @REAL@ \"$@\"; @SONO@; fi; exec @REAL@ \"$@\"", pfRestauracao,
                       "O gbak não terminou 1 segundo depois de sua última linha e foi encerrado.\r"},
        TCasoProgresso{"SlowButSteadyCheck", "gfix",
                       "i=0; while [ $i -lt 8 ]; do echo \"validando $i\"; sleep 0.3; i=$((i+1)); done; exec @REAL@ \"$@\"",
                       pfVerificacao, ""},
        TCasoProgresso{"SlowButSteadyProofRestore", "gbak",
                       "if [ \"$1\" = -r ]; then @REAL@ \"$@\" | while IFS= read -r l; do echo \"$l\"; sleep 0.05; done; "
                       "exit 0; fi; exec @REAL@ \"$@\"",
                       pfProvaRestauracao, "", 1}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });
