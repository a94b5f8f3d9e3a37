/*
 * Runs the physical copy and restore against real Firebird databases, and judges both by comparing
 * rows read from the source with rows read from what was restored. A test builds a source, changes
 * it between levels, notes its rows just before each copy, collects manifest and file of each
 * level as a chain, and hands the chain to the restore. The order matters: rows noted after a
 * later change would no longer describe the copied point. Stop requests are process-wide, so they
 * are cleared after use. The parent choice and the chain check are tested from tables, without a
 * database.
 */
#include "backup/BO.CopiaFisica.h"
#include "backup/BO.HistoricoFisico.h"
#include "backup/BO.RestauracaoFisica.h"
#include "BancoTeste.h"
#include "TestSupport.h"
#include "platform/Platform.FuncoesBD.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Interrupcao.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
// The folder must hold the real nbackup, since most tests here run it; the broken-chain test
// passes its own folder with a substitute script instead.
const QString cFerramentas = "/usr/bin";
// All copies share this one identifier, and the output file and the server's folder are named from
// it, so anything a copy left behind could meet the next level's copy. That is why leftovers are
// looked for after each copy.
const QString cIdentificador = "42_6f1c2f1e-8b7a-4f55-9b1e-0a4b3c2d1e0f_04012027100000";
const char cGuidA[] = "{5DE24D70-7C3B-40B9-0E97-469875D47C79}";
const char cGuidB[] = "{ECDF0E58-74AB-4550-E794-BF0FC33491FE}";
const char cGuidC[] = "{56194A7D-1104-4613-BA9D-B8E950AF7115}";

// Each statement gets its own connection and is committed before returning: a table must be
// committed before rows can go into it, and nbackup and later connections see only committed
// changes. A failing statement marks the test as failed but does not stop it.
void Executa(const QString& pBanco, const QString& pSQL)
{
    TSQLConnection conexao(pBanco, "SYSDBA", "masterkey");
    conexao.StartTransaction();
    QSqlQuery consulta(conexao.Banco());
    if (!consulta.exec(pSQL))
        ADD_FAILURE() << pSQL.toStdString() << ": " << consulta.lastError().text().toStdString();
    conexao.Commit();
}

// What a point of the source holds: every customer, and the filler's count and sums.
QStringList Conteudo(const QString& pBanco)
{
    TSQLConnection conexao(pBanco, "SYSDBA", "masterkey");
    QSqlQuery consulta(conexao.Banco());
    QStringList linhas;
    EXPECT_TRUE(consulta.exec("SELECT ID, NOME FROM CLIENTES ORDER BY ID")) << consulta.lastError().text().toStdString();
    while (consulta.next())
        linhas << consulta.value(0).toString() + "|" + consulta.value(1).toString();
    // One row stands for the 100,000 filler rows. Any change made to them shows in the sums:
    // setting V to 'um' in 1,000 rows of 180 characters lowers the length sum from 18,000,000 to
    // 17,822,000, while the count stays the same.
    EXPECT_TRUE(consulta.exec("SELECT COUNT(*), SUM(ID), SUM(CHAR_LENGTH(V)), MIN(V) FROM ENCHIMENTO"));
    if (consulta.next())
        linhas << QString("%1|%2|%3|%4").arg(consulta.value(0).toString(), consulta.value(1).toString(),
                                             consulta.value(2).toString(), consulta.value(3).toString());
    return linhas;
}

// A source of about 24 MB, more than the copy's pipe and queues hold: a copy stopped at its first
// piece has not ended by itself.
void CriaOrigem(const QString& pArquivo, bool pServidor)
{
    TBancoTeste::CriaBanco(pArquivo, pServidor);
    // With the host prefix the statements go through the server; with the bare path the client
    // library opens the file itself.
    const QString banco = pServidor ? "localhost:" + pArquivo : pArquivo;
    Executa(banco, "CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60))");
    Executa(banco, "CREATE TABLE ENCHIMENTO (ID INTEGER NOT NULL, V VARCHAR(200))");
    Executa(banco, "INSERT INTO CLIENTES VALUES (1, 'Ana')");
    Executa(banco, "INSERT INTO CLIENTES VALUES (2, 'João')");
    // The loop runs inside the database, in one statement and one transaction, with IDs 0 to
    // 99999. LPAD on an empty text repeats the 36-character UUID until it fills 180 characters, so
    // the rows differ from each other and from one source to the next.
    Executa(banco, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 100000) DO BEGIN "
                   "INSERT INTO ENCHIMENTO VALUES (:I, LPAD('', 180, UUID_TO_CHAR(GEN_UUID()))); I = I + 1; END END");
}

// The changes made between two levels.
const char* const cMudancas[] = {
    "UPDATE CLIENTES SET NOME = 'Ana Maria' WHERE ID = 1",
    "INSERT INTO CLIENTES VALUES (3, 'Cláudio')",
    "UPDATE ENCHIMENTO SET V = 'um' WHERE MOD(ID, 100) = 0",
    "DELETE FROM CLIENTES WHERE ID = 2",
    "UPDATE ENCHIMENTO SET V = 'dois' WHERE MOD(ID, 100) = 1",
};

// A destination that writes the stream to a file; it may fail, or ask for a stop, on its first piece.
class TArquivoCopia : public IConsumidorFluxo {
public:
    enum TPrimeiroPedaco { ppRecebe, ppFalha, ppParada };
    // The file is opened, and so created or emptied, before any piece arrives. Tests can therefore
    // reuse a name, and a file that is gone afterwards was removed by Cancela.
    explicit TArquivoCopia(QString pCaminho, TPrimeiroPedaco pPrimeiro = ppRecebe) : vArquivo(pCaminho), vPrimeiro(pPrimeiro)
    {
        vArquivo.open(QIODevice::WriteOnly);
    }
    void Recebe(const QByteArray& pPedaco) override
    {
        // Thrown before the write, as a full disk would do; the text must come back in the copy's
        // UltimoErro.
        if (vPrimeiro == ppFalha)
            throw Exception("Disco cheio.");
        // The request is only noted here: the piece is still written and nothing is thrown, so the
        // copy has to notice the stop by itself.
        if (vPrimeiro == ppParada)
            TInterrupcao::Solicita();
        vArquivo.write(pPedaco);
    }
    // Closing flushes what QFile still holds in its buffer, so the file is whole when a restore or
    // a size check reads it.
    void Conclui() override { vArquivo.close(); }
    // QFile closes the file before removing it, and reports failure by its return value, which
    // keeps the noexcept promise.
    void Cancela() noexcept override { vArquivo.remove(); }
    QString Caminho() const { return vArquivo.fileName(); }

private:
    QFile vArquivo;
    TPrimeiroPedaco vPrimeiro;
};

// GoogleTest builds a new fixture for each test, so every test has its own folder, its own source
// and an empty backup history.
class CopiaFisicaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CriaOrigem(vOrigem, false);
        vPlano = PlanoLoja(vOrigem);
    }
    // A stop request left standing would end the next test's copy, because it belongs to the
    // process and not to the fixture.
    void TearDown() override { TInterrupcao::Limpa(); }

    // Copies the level into a file of the folder; its place in a chain.
    TNivelCadeia CopiaNivel(int pNivel, TCopiaFisica::TVia pVia = TCopiaFisica::cvAutomatica)
    {
        TArquivoCopia arquivo(vPasta.filePath(QString("nivel%1.nbk").arg(pNivel)));
        TManifestoFisico lido;
        TCopiaFisica copia(vPlano, cFerramentas, vPasta.path(), cIdentificador, pVia);
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning a TNivelCadeia does not allow. The callback keeps the manifest as it was
        // announced, to be compared below with the final one.
        EXPECT_TRUE(copia.Copia(pNivel, {&arquivo}, [&](const TManifestoFisico& pManifesto) { lido = pManifesto; }, nullptr))
            << copia.UltimoErro().toStdString();
        // The source is a plain path that this program can open, so the automatic way must not
        // turn to the server.
        EXPECT_EQ(copia.PeloServidor(), pVia == TCopiaFisica::cvServidor);
        EXPECT_EQ(lido.Json(), copia.Manifesto().Json()); // what the caller had first is what the history confirmed
        EXPECT_FALSE(QFile::exists(TCopiaFisica::ArquivoSaida(vPasta.path(), cIdentificador)));
        // The destination object ends here but its file stays, since only Cancela removes it.
        return {copia.Manifesto(), arquivo.Caminho()};
    }
    // 0 means the source is in normal use, 1 that it is in backup mode with its changes going to
    // the delta file. The fresh connection makes the answer current.
    int EstadoBackup()
    {
        TSQLConnection conexao(vPlano.Origem, "SYSDBA", "masterkey");
        return THistoricoFisico(conexao).EstadoBackup();
    }
    // Tests compare this before and after a copy: an unchanged number means that no backup was
    // added to the source's history.
    qint64 UltimoId()
    {
        TSQLConnection conexao(vPlano.Origem, "SYSDBA", "masterkey");
        return THistoricoFisico(conexao).UltimoId();
    }
    // Restores the chain into a new database of the folder; what it holds.
    QStringList Restaura(const QList<TNivelCadeia>& pCadeia, const QString& pNome)
    {
        TRestauracaoFisica restauracao(vPlano, cFerramentas);
        const QString banco = vPasta.filePath(pNome);
        EXPECT_TRUE(restauracao.Restaura(pCadeia, banco, vPasta.filePath("output_nbackup_restore.tmp"), nullptr))
            << restauracao.UltimoErro().toStdString();
        // The restore works under the ".parcial" name; after a success only the final name may
        // exist.
        EXPECT_FALSE(QFile::exists(banco + ".parcial"));
        return Conteudo(banco);
    }

    // This must stay the first member: vOrigem's initializer uses it, and members are initialized
    // in the order of their declaration. It is also destroyed last, taking the databases and
    // copies with it.
    QTemporaryDir vPasta;
    QString vOrigem = vPasta.filePath("origem/LOJA.FDB");
    TPlanoBackup vPlano;
};
} // namespace

// Level 0, changes, level 1, changes, level 2: each level continues the one before it, as the
// source's history has them, and each point of the chain restores to what the source held then.
TEST_F(CopiaFisicaTest, ThreeLevelsRestoreEachToTheRowsItsPointHad)
{
    QList<TNivelCadeia> cadeia;
    QList<QStringList> pontos;
    for (int nivel = 0; nivel < 3; ++nivel) {
        if (nivel > 0) {
            // Each level after the first takes two changes: level 1 takes entries 0 and 1, level 2
            // takes entries 2 and 3.
            Executa(vOrigem, cMudancas[2 * nivel - 2]);
            Executa(vOrigem, cMudancas[2 * nivel - 1]);
        }
        // The rows are noted before the copy, with no change in between, so they are exactly what
        // this level has to bring back.
        pontos << Conteudo(vOrigem);
        cadeia << CopiaNivel(nivel);
        // The reference holds only until the next level is appended, which may move the list's
        // elements.
        const TManifestoFisico& manifesto = cadeia.last().Manifesto;
        EXPECT_EQ(manifesto.Nivel, nivel);
        // Level 0 has no parent, so its field is empty; level 2 must name level 1's GUID and not
        // level 0's.
        EXPECT_EQ(manifesto.GuidPai, nivel == 0 ? QString() : cadeia[nivel - 1].Manifesto.Guid);
        EXPECT_EQ(manifesto.Plano, vPlano.UniqueID);
        EXPECT_EQ(manifesto.VersaoFirebird, TManifestoFisico::MaiorMenor(TFuncoesBD::RetornaVersaoFB()));
        EXPECT_EQ(manifesto.TamanhoPagina, 8192);
        EXPECT_EQ(TManifestoFisico::Le(manifesto.Json()).Json(), manifesto.Json());
    }
    // nbackup copies whole pages changed since the parent. Level 1 follows one updated and one
    // inserted customer, so few pages changed; a file near level 0's size would mean that it was
    // not incremental.
    EXPECT_LT(QFileInfo(cadeia[1].Arquivo).size(), QFileInfo(cadeia[0].Arquivo).size() / 4);
    EXPECT_EQ(EstadoBackup(), 0);
    {
        TSQLConnection conexao(vOrigem, "SYSDBA", "masterkey");
        EXPECT_EQ(THistoricoFisico(conexao).UltimosGuids(),
                  (QMap<int, QString>{{0, cadeia[0].Manifesto.Guid}, {1, cadeia[1].Manifesto.Guid}, {2, cadeia[2].Manifesto.Guid}}));
    }
    // Point n needs levels 0 to n: point 1 restores the first two files and must not show the
    // changes made before level 2. Each point goes to a new database name.
    for (int ponto = 0; ponto < 3; ++ponto)
        EXPECT_EQ(Restaura(cadeia.mid(0, ponto + 1), QString("PONTO%1.FB").arg(ponto)), pontos[ponto]) << "ponto " << ponto;
}

// A copy that fails or is stopped once nbackup has put the source in backup mode takes it out
// again: nothing of the copy is registered, and no delta file stays.
TEST_F(CopiaFisicaTest, ACopyEndedMidWayLeavesTheSourceOutOfBackupMode)
{
    // The starting number is kept instead of assuming one, and no case may move it.
    const qint64 antes = UltimoId();
    const struct {
        const char* Nome;
        TArquivoCopia::TPrimeiroPedaco Primeiro;
        bool Recusa;
        TCopiaFisica::TFalha Falha;
        const char* Motivo;
    } casos[] = {
        {"destination fails", TArquivoCopia::ppFalha, false, TCopiaFisica::cfDestino, "Disco cheio."},
        {"manifest refused", TArquivoCopia::ppRecebe, true, TCopiaFisica::cfRecusa, "Outro pai."},
        {"stop request", TArquivoCopia::ppParada, false, TCopiaFisica::cfCopia, "Execução de nbackup interrompida."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        TArquivoCopia arquivo(vPasta.filePath("nivel0.nbk"), caso.Primeiro);
        TCopiaFisica copia(vPlano, cFerramentas, vPasta.path(), cIdentificador);
        // It stands for a caller that rejects the manifest, for instance because the parent is not
        // the expected one; in the other two cases it accepts.
        const auto recusa = [&](const TManifestoFisico&) {
            if (caso.Recusa)
                throw Exception("Outro pai.");
        };
        EXPECT_FALSE(copia.Copia(0, {&arquivo}, recusa, nullptr));
        // The request is cleared only after Copia returns, so the source had to leave backup mode
        // while the stop was still standing. Left in place, it would also end the next case.
        TInterrupcao::Limpa();
        EXPECT_EQ(copia.Falha(), caso.Falha);
        // The number is the destination's position in the list given to Copia, here 0 for the only
        // one; -1 says that no destination was at fault.
        EXPECT_EQ(copia.DestinoQueFalhou(), caso.Falha == TCopiaFisica::cfDestino ? 0 : -1);
        EXPECT_TRUE(copia.UltimoErro().contains(QString::fromUtf8(caso.Motivo))) << copia.UltimoErro().toStdString();
        EXPECT_EQ(EstadoBackup(), 0);
        EXPECT_FALSE(QFile::exists(vOrigem + ".delta"));
        EXPECT_EQ(UltimoId(), antes);
        // The constructor created the file, so its absence shows that the copy called Cancela,
        // even where the destination itself had not failed.
        EXPECT_FALSE(QFile::exists(arquivo.Caminho()));
    }
}

// nbackup killed mid-stream leaves the source in backup mode, its changes in the delta file: the
// next copy ends the mode first, and the changes are merged back and copied with the rest.
TEST_F(CopiaFisicaTest, ABackupModeLeftByAKilledCopyIsEndedAndItsDeltaMerged)
{
    QProcess nbackup;
    // With "stdout" as the file name nbackup writes the copy to its standard output. Nobody drains
    // the pipe after the first bytes, so a source of this size keeps nbackup waiting in the middle
    // of the copy.
    nbackup.start(cFerramentas + "/nbackup", {"-B", "0", vOrigem, "stdout"});
    ASSERT_TRUE(nbackup.waitForReadyRead(30000));
    // A kill gives nbackup no chance to end the backup mode, unlike an error or a stop it could
    // handle.
    nbackup.kill();
    nbackup.waitForFinished(30000);
    // Without this state the rest would prove nothing, so the test ends here if it is not reached.
    ASSERT_EQ(EstadoBackup(), 1);
    // Committed during backup mode, this row is in the delta file and not yet in the main one.
    Executa(vOrigem, "INSERT INTO CLIENTES VALUES (9, 'Durante a cópia')");
    ASSERT_TRUE(QFile::exists(vOrigem + ".delta"));
    const QStringList ponto = Conteudo(vOrigem);

    const TNivelCadeia nivel0 = CopiaNivel(0);
    EXPECT_EQ(EstadoBackup(), 0);
    EXPECT_FALSE(QFile::exists(vOrigem + ".delta"));
    EXPECT_EQ(Conteudo(vOrigem), ponto);
    EXPECT_EQ(Restaura({nivel0}, "PONTO0.FB"), ponto);
    // The comparisons above would also pass if the row were absent on both sides; this shows that
    // it was there to be merged.
    EXPECT_TRUE(ponto.contains("9|Durante a cópia"));
}

// A database this program cannot read as a file is copied by the server into a folder of its
// user, and read from there; the folder goes once the copy is read.
TEST(CopiaFisicaServidor, TheServerCopiesWhatTheProgramCannotReadAndTheChainRestores)
{
    QTemporaryDir pasta;
    // QTemporaryDir gives access to its owner alone. The server runs as another user and needs
    // execute permission on the folder to reach the database inside it.
    QFile::setPermissions(pasta.path(), QFile::permissions(pasta.path()) | QFile::ExeGroup | QFile::ExeOther);
    const QString arquivo = pasta.filePath("servidor/LOJA.FDB");
    CriaOrigem(arquivo, true);
    const TPlanoBackup plano = PlanoLoja("localhost:" + arquivo);
    QList<TNivelCadeia> cadeia;
    QList<QStringList> pontos;
    for (int nivel = 0; nivel < 2; ++nivel) {
        if (nivel > 0)
            Executa(plano.Origem, cMudancas[0]);
        pontos << Conteudo(plano.Origem);
        TArquivoCopia destino(pasta.filePath(QString("nivel%1.nbk").arg(nivel)));
        TCopiaFisica copia(plano, cFerramentas, pasta.path(), cIdentificador, TCopiaFisica::cvServidor);
        ASSERT_TRUE(copia.Copia(nivel, {&destino}, {}, nullptr)) << copia.UltimoErro().toStdString();
        EXPECT_TRUE(copia.PeloServidor());
        cadeia << TNivelCadeia{copia.Manifesto(), destino.Caminho()};
        // Checked after each level, because both use the same identifier. The listing includes
        // hidden and special entries, so a leftover of any kind would show.
        EXPECT_EQ(QDir(QDir::tempPath()).entryList({QFileInfo(TCopiaFisica::PrefixoPastaServidor()).fileName() + cIdentificador + "*"},
                                                   QDir::AllEntries | QDir::System | QDir::Hidden),
                  QStringList());
    }
    EXPECT_EQ(cadeia[1].Manifesto.GuidPai, cadeia[0].Manifesto.Guid);
    TRestauracaoFisica restauracao(plano, cFerramentas);
    // The chain made by the server is restored into a plain local path, which Conteudo then opens
    // without the host prefix.
    ASSERT_TRUE(restauracao.Restaura(cadeia, pasta.filePath("PONTO1.FB"), pasta.filePath("saida.tmp"), nullptr))
        << restauracao.UltimoErro().toStdString();
    EXPECT_EQ(Conteudo(pasta.filePath("PONTO1.FB")), pontos[1]);
}

// The choice goes down from the level asked for until the newest backup just below is one of the
// plan's own, or until level 0. Asked for 2 with level 1 = B and level 0 = C, and only A
// registered, B rules out level 2 and C rules out level 1, which leaves 0. The reason names only
// the first obstacle, B.
TEST(CopiaFisicaPai, ALevelStandsOnlyOnTheNewestLowerLevelWhenItIsOneOfThePlansOwn)
{
    // Ultimos has the newest GUID of each level in the source's history, Proprios the GUIDs
    // registered for the plan. An empty Motivo means that the level asked for is kept.
    const struct {
        const char* Nome;
        int Pedido;
        QMap<int, QString> Ultimos;
        QSet<QString> Proprios;
        int Nivel;
        const char* Motivo;
    } casos[] = {
        {"level 0 needs no parent", 0, {}, {}, 0, ""},
        {"own parent", 1, {{0, cGuidA}}, {cGuidA}, 1, ""},
        {"own parent in other letters", 1, {{0, QString(cGuidA).toLower()}}, {cGuidA}, 1, ""},
        {"no level 0 in the history", 1, {}, {}, 0, "Foi pedido o nível 1, mas o banco não tem backup de nível 0: será feito o nível 0."},
        {"level 0 made by hand or not registered", 1, {{0, cGuidB}}, {cGuidA}, 0,
         "Foi pedido o nível 1, mas o backup de nível 0 mais recente do banco, {ECDF0E58-74AB-4550-E794-BF0FC33491FE}, não é um "
         "backup registrado deste plano: será feito o nível 0."},
        {"level 2 on own chain", 2, {{0, cGuidA}, {1, cGuidB}}, {cGuidA, cGuidB}, 2, ""},
        {"level 1 failed its upload", 2, {{0, cGuidA}, {1, cGuidC}}, {cGuidA, cGuidB}, 1,
         "Foi pedido o nível 2, mas o backup de nível 1 mais recente do banco, {56194A7D-1104-4613-BA9D-B8E950AF7115}, não é um "
         "backup registrado deste plano: será feito o nível 1."},
        {"down to 0 when neither is own", 2, {{0, cGuidC}, {1, cGuidB}}, {cGuidA}, 0,
         "Foi pedido o nível 2, mas o backup de nível 1 mais recente do banco, {ECDF0E58-74AB-4550-E794-BF0FC33491FE}, não é um "
         "backup registrado deste plano: será feito o nível 0."},
        {"a level higher than the asked one does not matter", 1, {{0, cGuidA}, {1, cGuidC}, {2, cGuidB}}, {cGuidA}, 1, ""},
    };
    for (const auto& caso : casos) {
        const TNivelEscolhido escolhido = THistoricoFisico::NivelComPai(caso.Pedido, caso.Ultimos, caso.Proprios);
        EXPECT_EQ(escolhido.Nivel, caso.Nivel) << caso.Nome;
        EXPECT_EQ(escolhido.Motivo, QString::fromUtf8(caso.Motivo)) << caso.Nome;
    }
}

// A chain is valid when position n holds level n, each level names the GUID before it as parent,
// plan and page size agree, and the Firebird major version is the installed one. Each faulty case
// breaks one of these rules and expects the message for it.
TEST(CopiaFisicaCadeia, AChainThatDoesNotLinkIsRefusedWithItsBreakBeforeNbackupRuns)
{
    const QString plano = "p1";
    const TManifestoFisico n0{0, cGuidA, {}, 0, "3.0", 8192, plano};
    const TManifestoFisico n1{1, cGuidB, cGuidA, 3, "3.0", 8192, plano};
    const TManifestoFisico n2{2, cGuidC, cGuidB, 6, "3.0", 8192, plano};
    // The manifest is taken by value, so a case changes its own copy and n0, n1 and n2 stay valid
    // for the others.
    const auto com = [](TManifestoFisico pManifesto, const std::function<void(TManifestoFisico&)>& pMuda) {
        pMuda(pManifesto);
        return pManifesto;
    };
    const struct {
        const char* Nome;
        QList<TManifestoFisico> Cadeia;
        const char* Motivo;
    } casos[] = {
        {"whole", {n0, n1, n2}, ""},
        {"empty", {}, "A cadeia do backup físico está vazia."},
        {"missing middle level", {n0, n2},
         "A cadeia do backup físico está quebrada: falta o backup de nível 1 (em seu lugar está um de nível 2)."},
        {"no level 0", {n1}, "A cadeia do backup físico está quebrada: falta o backup de nível 0 (em seu lugar está um de nível 1)."},
        {"another parent", {n0, n1, com(n2, [](TManifestoFisico& m) { m.GuidPai = cGuidA; })},
         "A cadeia do backup físico está quebrada: o backup de nível 2 continua o backup {5DE24D70-7C3B-40B9-0E97-469875D47C79}, e "
         "o de nível 1 da cadeia é o {ECDF0E58-74AB-4550-E794-BF0FC33491FE}."},
        {"another plan", {n0, com(n1, [](TManifestoFisico& m) { m.Plano = "outro"; })},
         "A cadeia do backup físico mistura planos: o backup de nível 1 é do plano outro, e o de nível 0 do plano p1."},
        {"another page size", {n0, com(n1, [](TManifestoFisico& m) { m.TamanhoPagina = 16384; })},
         "A cadeia do backup físico mistura bancos de dados: o backup de nível 1 tem páginas de 16384 bytes, e o de nível 0 de 8192."},
        {"another Firebird", {com(n0, [](TManifestoFisico& m) { m.VersaoFirebird = "4.0"; })},
         "O backup físico de nível 0 foi feito pelo Firebird 4.0, e este computador tem o Firebird 3: um backup físico só é "
         "restaurado pela mesma versão principal do Firebird que o fez."},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(TRestauracaoFisica::MotivoCadeiaInvalida(caso.Cadeia, 3), QString::fromUtf8(caso.Motivo)) << caso.Nome;

    // the restore says why, and nbackup never runs: no database, whole or partial
    QTemporaryDir pasta;
    GravaArquivo(pasta.filePath("nbackup"), "#!/bin/sh\ntouch \"$0.executado\"\n");
    QFile::setPermissions(pasta.filePath("nbackup"), QFile::ReadOwner | QFile::ExeOwner);
    // Both files exist, so the refusal can only come from the gap between levels 0 and 2.
    for (const char* nome : {"n0.nbk", "n2.nbk"})
        GravaArquivo(pasta.filePath(nome), "dados");
    TRestauracaoFisica restauracao(PlanoLoja("/nada.fdb"), pasta.path());
    EXPECT_FALSE(restauracao.Restaura({{n0, pasta.filePath("n0.nbk")}, {n2, pasta.filePath("n2.nbk")}}, pasta.filePath("NOVO.FB"),
                                      pasta.filePath("saida.tmp"), nullptr));
    EXPECT_EQ(restauracao.UltimoErro(), "A cadeia do backup físico está quebrada: falta o backup de nível 1 (em seu lugar está um de nível 2).");
    EXPECT_FALSE(QFile::exists(pasta.filePath("nbackup.executado")));
    EXPECT_FALSE(QFile::exists(pasta.filePath("NOVO.FB")));
    EXPECT_FALSE(QFile::exists(pasta.filePath("NOVO.FB.parcial")));
}

// nbackup failing half-way (here a level whose file ends inside its header; nbackup has made
// the database by then) leaves nothing under the new name, nor under the temporary one.
TEST_F(CopiaFisicaTest, ARestoreThatFailsLeavesNothingHalfMade)
{
    const TNivelCadeia nivel0 = CopiaNivel(0);
    Executa(vOrigem, cMudancas[0]);
    const TNivelCadeia nivel1 = CopiaNivel(1);
    // Only the file is cut to 30 bytes. The manifest stays whole, so the chain passes the check
    // and nbackup itself meets the damage, after it has restored level 0.
    GravaArquivo(vPasta.filePath("danificado.nbk"), LeArquivoBytes(nivel1.Arquivo).left(30));
    TRestauracaoFisica restauracao(vPlano, cFerramentas);
    const QString banco = vPasta.filePath("NOVO.FB");
    EXPECT_FALSE(restauracao.Restaura({nivel0, {nivel1.Manifesto, vPasta.filePath("danificado.nbk")}}, banco,
                                      vPasta.filePath("saida.tmp"), nullptr));
    // The program's own sentence comes first, then a carriage return, then nbackup's output, which
    // is checked next.
    EXPECT_TRUE(restauracao.UltimoErro().startsWith("Não foi possível restaurar o backup físico (NBACKUP).\r"))
        << restauracao.UltimoErro().toStdString();
    EXPECT_TRUE(restauracao.UltimoErro().contains("Unexpected end of file when reading header of backup file"))
        << restauracao.UltimoErro().toStdString();
    EXPECT_FALSE(QFile::exists(banco));
    EXPECT_FALSE(QFile::exists(banco + ".parcial"));
}
