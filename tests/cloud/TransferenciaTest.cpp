/*
 * Checks backup transfers to a folder and over HTTP, downloads, the upload speed test, and the
 * cleanup of files an upload left in the cloud. The cloud tests share one path: seed the
 * simulator, arm a fault where the case needs one, run the transfer, then compare its last error
 * with what the simulator received and what the activity table logged. Plan, execution record,
 * simulator and database are fixture state shared by helpers and tests, so setup order matters:
 * retention first, then the backup file, then any marks of an interrupted run. Request counts
 * build up within a test, so later phases compare running totals or differences.
 */
#include "NuvemTeste.h"
#include "TestSupport.h"
#include "cloud/BO.Transferencia.h"
#include "cloud/Service.TesteUpload.h"
#include "cloud/Util.ExtractResource.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.WindowsRegistry.h"
#include "store/DAO.Execucao.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include "runtime/Util.Excecao.h"
#include <gtest/gtest.h>

using nlohmann::json;

namespace {
// The registry section in which the join test shortens the wait between two checks.
const QString cSecaoAjustes = QStringLiteral("Velmor Salvex\\Parametros");
// Used both in seeded backups and in upload paths, so that both land in the same account; a
// different value in one place would make the tests look at two accounts.
const std::string cCnpj = "11222333000181";
constexpr qint64 cMiB = 1048576;

// The size is also the seed, so a given size yields the same bytes on every run and a failure can
// be reproduced. Two files of equal size are therefore identical: a test that must tell files
// apart by content needs different sizes.
QByteArray Aleatorios(qint64 pTamanho)
{
    // The buffer starts with indeterminate content, which is fine because the loop below writes
    // every byte. A size of zero skips the loop and gives an empty array.
    QByteArray dados(pTamanho, Qt::Uninitialized);
    QRandomGenerator gerador(static_cast<quint32>(pTamanho));
    for (qint64 i = 0; i < pTamanho; ++i)
        dados[i] = static_cast<char>(gerador.bounded(256));
    return dados;
}

// Helpers for the transfer tests. They work on the record vExecucao and the plan vPlano, and the
// tests pass both on to the transfer, so a helper called late can wipe what an earlier one
// prepared.
class TransferenciaTest : public TNuvemTeste {
protected:
    // A backup file of random bytes in the working folder, ready for the execution record.
    QByteArray CriaBackup(const QString& pNome, qint64 pTamanho)
    {
        const QByteArray dados = Aleatorios(pTamanho);
        GravaArquivo(Tmp(pNome), dados);
        vExecucao.NomeArquivo = pNome;
        vExecucao.TamanhoArquivoEmBytes = pTamanho;
        // Zero marks mean no upload in parts was under way. A test that resumes one must set its
        // own marks after this call, or they are lost here.
        vExecucao.Upload_Parcial_Part = 0;
        vExecucao.Upload_Parcial_Total = 0;
        return dados;
    }
    // The names keep the simulator's order, so comparing the list checks the order of deletion as
    // well as the names.
    QStringList Excluidos()
    {
        QStringList nomes;
        // The state is kept in a local so that the array outlives the loop; looping directly over
        // a subscript of a returned temporary could leave a dangling reference. Subscripting a
        // const json also requires the key to exist, since it cannot insert a missing one.
        const json estado = vSimulador.Estado();
        for (const json& excluido : estado["excluidos"])
            nomes << QString::fromStdString(excluido["nomeArquivo"].get<std::string>());
        return nomes;
    }
    // Saves the plan with the new retention and starts a blank execution record for it. Call it
    // before CriaBackup: the blank record drops the file name and size that CriaBackup fills in.
    void DefineRetencao(TQuantidadeBackups pQuantidade)
    {
        vPlano.QtdBackupsAntigos = pQuantidade;
        SalvaPlano();
        vExecucao = TExecucaoBackup{};
        vExecucao.ID_Backup = vPlano.ID;
    }
    // Each row comes back as "ACAO|OBSERVACAO", in ID order, so last() is the newest entry.
    // Calling last() is valid only once something has been logged.
    QStringList Atividades()
    {
        return vBanco.Linhas(QString("SELECT ACAO, OBSERVACAO FROM ATIVIDADES WHERE ID_BACKUP = %1 ORDER BY ID").arg(vPlano.ID));
    }
};

struct TCasoErroConexao {
    // Becomes the suffix of the test's name, so it has to be unique in the suite and hold only
    // characters GoogleTest accepts there.
    const char* Nome;
    QString Erro;
    QString Esperado;
};

class ErroConexao : public ::testing::TestWithParam<TCasoErroConexao> {};
} // namespace

// The whole text is compared, punctuation included. A text without a known socket number must come
// back unchanged, so that server errors keep their own wording.
TEST_P(ErroConexao, KnownSocketErrorsAreToldInWords)
{
    EXPECT_EQ(TTransferenciaBO::TrataErroConexao(GetParam().Erro), GetParam().Esperado);
}

// The digits case works because 13122026100540 contains 10054 inside it: a plain substring search
// would take the file name for a connection reset, so the number must stand on its own. In the
// last case 10060 comes first in the text and still wins over 10053, which shows that position in
// the text does not decide.
INSTANTIATE_TEST_SUITE_P(
    Transferencia, ErroConexao,
    ::testing::Values(
        TCasoErroConexao{"Unknown", "Falha ao realizar upload: 500 - Erro interno do servidor. ",
                         "Falha ao realizar upload: 500 - Erro interno do servidor. "},
        TCasoErroConexao{"ResetByPeer", "Falha ao realizar upload: Socket Error # 10054",
                         "Não foi possível realizar upload: Conexão interrompida pelo servidor por inatividade do cliente, "
                         "verifique a estabilidade da conexão."},
        TCasoErroConexao{"Aborted", "erro 10053", "Não foi possível realizar upload: Conexão interrompida pelo cliente, "
                                                  "verifique a estabilidade da conexão."},
        TCasoErroConexao{"TimedOut", "erro 10060", "Não foi possível realizar upload: Tempo limite de conexão excedido, "
                                                   "verifique a estabilidade da conexão."},
        TCasoErroConexao{"HostNotFound", "erro 11004", "Não foi possível conectar ao sevidor.Reconfigure o módulo Backup "
                                                       "para revalidação da disponibilidade dos links obrigatórios."},
        // the digits inside a longer number (a file's date and time) are no socket error
        TCasoErroConexao{"DigitsOfAFileName", "Falha ao realizar upload: 500 - 42_x_13122026100540.zarv",
                         "Falha ao realizar upload: 500 - 42_x_13122026100540.zarv"},
        // several numbers: the later row of the rule wins
        TCasoErroConexao{"LaterRowWins", "10060 depois de 10053", "Não foi possível realizar upload: Tempo limite de "
                                                                  "conexão excedido, verifique a estabilidade da conexão."}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

// Amounts are in KB and durations in whole seconds: 2048 KB in 4 seconds is 512 KB/s, and 5125 KB
// in 3 seconds is 1708.33.
TEST(TesteUpload, AmountAndSpeedTexts)
{
    EXPECT_EQ(TTesteUpload::TextoMensagem(2048, 4), "Quantidade transferida: 2048 KB. Duração: 4 segundos");
    // Brazilian Portuguese whatever the machine's locale
    EXPECT_EQ(TTesteUpload::TextoVelocidade(2048, 4), "512,00 KB/s");
    EXPECT_EQ(TTesteUpload::TextoVelocidade(5125, 3), "1708,33 KB/s"); // no thousands separator
    EXPECT_EQ(TTesteUpload::TextoVelocidade(300, 0), "");               // under a second: no speed yet
    // Nothing sent gives an empty text too, rather than "0,00 KB/s".
    EXPECT_EQ(TTesteUpload::TextoVelocidade(0, 5), "");
    // 2562 of 5125 is 49.99 percent and must read 49: the value is cut, not rounded, so 100 is not
    // shown before the last KB has gone.
    EXPECT_EQ(TTesteUpload::Percentual(2562, 5125), 49);
    EXPECT_EQ(TTesteUpload::Percentual(5125, 5125), 100);
}

TEST(TesteUpload, TheTestFileIsWrittenInTheWorkingFolderReplacingAReadOnlyOne)
{
    QTemporaryDir pasta;
    // Declared after pasta and so destroyed before it: the working folder is given up before the
    // temporary folder is deleted.
    TPastaAtual atual(pasta.path());
    const QString arquivo = pasta.filePath("UPLOAD_TEST_FILE.zarv");
    GravaArquivo(arquivo, "velho");
    // Without write permission the old file cannot simply be opened and overwritten, so the
    // extraction has to cope with that as well as with the file already being there.
    QFile::setPermissions(arquivo, QFile::ReadOwner);

    EXPECT_EQ(TExtractResource::get().ExtrairRecurso(), arquivo);
    const QByteArray dados = LeArquivoBytes(arquivo);
    ASSERT_EQ(dados.size(), 5248000);
    // One line is 1022 letters plus CR and LF, that is 1024 bytes; 5125 such lines make the
    // 5248000 bytes checked above, exactly 5125 KB.
    const QByteArray linha = QByteArray(1022, 'X') + "\r\n";
    EXPECT_EQ(dados, linha.repeated(5125));
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files), QStringList{"UPLOAD_TEST_FILE.zarv"}); // no temporary left
}

TEST_F(TransferenciaTest, AFolderCopyPutsTheNewestBackupFileInPlace)
{
    QTemporaryDir destinoPasta;
    TDestino destino;
    destino.ID = 7;
    // The trailing slash is deliberate: the returned path must not have a doubled separator, and
    // the logged destination must come out without the slash.
    destino.Caminho = destinoPasta.path() + "/";
    TTransferenciaBO transferencia(&vBanco.Conexao());

    // A null destination is no error: the call returns an empty path and leaves the last error
    // empty.
    EXPECT_EQ(transferencia.TransfereArquivoLocal(vPlano.ID, "BKP", nullptr), "");
    EXPECT_EQ(transferencia.UltimoErro(), "");

    // The backup is named without an extension, so the transfer has to find the file itself. With
    // just the zip present it takes that; once the zarv is written after it, both match and the
    // zarv is copied.
    GravaArquivo(Tmp("BKP.zip"), "zip");
    EXPECT_EQ(transferencia.TransfereArquivoLocal(vPlano.ID, "BKP", &destino), destinoPasta.filePath("BKP.zip"));
    GravaArquivo(Tmp("BKP.zarv"), "zarv");
    EXPECT_EQ(transferencia.TransfereArquivoLocal(vPlano.ID, "BKP", &destino), destinoPasta.filePath("BKP.zarv"));
    EXPECT_EQ(transferencia.UltimoErro(), "");
    EXPECT_EQ(LeArquivo(destinoPasta.filePath("BKP.zarv")), "zarv");
    // The second copy leaves the first one in place. The list is in QDir's default name order,
    // hence zarv before zip.
    EXPECT_EQ(QDir(destinoPasta.path()).entryList(QDir::Files), (QStringList{"BKP.zarv", "BKP.zip"}));
    EXPECT_EQ(Atividades().last(), "Conclusão|Transferência de backup Local/Rede concluída. Destino: " + destinoPasta.path());
}

TEST_F(TransferenciaTest, AFolderCopyRefusesWhatItCannotDo)
{
    QTemporaryDir destinoPasta;
    TTransferenciaBO transferencia(&vBanco.Conexao());
    GravaArquivo(Tmp("BKP.zarv"), "zarv");
    struct TCaso {
        QString Caminho, Nome, Erro;
    };
    // Each case breaks one condition and keeps the others valid: a path of spaces counts as blank,
    // then a folder that does not exist, a backup with no file, and a name that would climb out of
    // the folder. BKP.zarv does exist, so the first two fail because of the destination alone.
    const TCaso casos[] = {
        {" ", "BKP", "Destino 7 com caminho em branco."},
        {vPasta.filePath("nao-existe"), "BKP", "Caminho do destino id 7 não existe ou não está acessível."},
        {destinoPasta.path(), "OUTRO", "Arquivo de backup " + Tmp("OUTRO.zarv") + " não localizado na pasta temporária: " + Tmp("")},
        {destinoPasta.path(), "../BKP", "Nome de arquivo inválido: \"../BKP\". Esperado um nome de arquivo sem pastas."},
    };
    for (const TCaso& caso : casos) {
        TDestino destino;
        destino.ID = 7;
        destino.Caminho = caso.Caminho;
        // The same object serves all the cases, so each call must replace the error of the one
        // before. A failure shows in three places: an empty path, the last error, and an activity
        // row with the same text.
        EXPECT_EQ(transferencia.TransfereArquivoLocal(vPlano.ID, caso.Nome, &destino), "");
        EXPECT_EQ(transferencia.UltimoErro(), caso.Erro);
        EXPECT_EQ(Atividades().last(), "Erro|" + caso.Erro);
    }
    EXPECT_EQ(QDir(destinoPasta.path()).entryList(QDir::Files), QStringList{});
}

TEST_F(TransferenciaTest, AWholeUploadArrivesIntactAfterAFailedAttemptIsRemoved)
{
    const QByteArray dados = CriaBackup("BKP_42.zarv", 300000);
    // No "vezes" is given, and the fault hits a single request: the statuses expected below are
    // one 500 and then a 200.
    vSimulador.Falha({{"rota", "/api/upload"}, {"acao", "status"}, {"status", 500}, {"corpo", "Falha interna"}});
    TTransferenciaBO transferencia(&vBanco.Conexao());
    qint64 enviados = 0;
    // The callback overwrites instead of adding up, so the last report must itself cover the whole
    // file.
    transferencia.TransfereArquivoHTTP(vPlano.ID, vExecucao, [&](qint64 pBytes) { enviados = pBytes; });

    EXPECT_EQ(transferencia.UltimoErro(), "");
    const json arquivo = ArquivoNuvem("BKP_42.zarv");
    ASSERT_FALSE(arquivo.is_null());
    EXPECT_EQ(arquivo["tamanho"], 300000);
    EXPECT_EQ(QString::fromStdString(arquivo["md5"]).toUpper(), TFilesUtil::get().CalculaMD5(Tmp("BKP_42.zarv")));
    EXPECT_GE(enviados, 300000); // the file and its form
    EXPECT_EQ(StatusPedidos("/api/upload"), (std::vector<int>{500, 200}));
    EXPECT_FALSE(StatusPedidos("/api/excluiArquivo").empty()); // the failed upload is removed before the next try
    // An attempt that fails and is then made good leaves no error row: the log holds just the
    // start and the end.
    EXPECT_EQ(Atividades(), (QStringList{"Início|Iniciado transferência para Zarv Cloud",
                                         "Conclusão|Transferência para Zarv Cloud concluída."}));
}

TEST_F(TransferenciaTest, AWholeUploadGivesUpAfterFourFailedAttempts)
{
    CriaBackup("BKP_42.zarv", 1000);
    // With "vezes" at -1 the fault never wears out, so the number of requests counted below is the
    // transfer's own limit.
    vSimulador.Falha({{"rota", "/api/upload"}, {"acao", "status"}, {"status", 503}, {"corpo", "Em manutenção"}, {"vezes", -1}});
    TTransferenciaBO transferencia(&vBanco.Conexao());
    transferencia.TransfereArquivoHTTP(vPlano.ID, vExecucao, nullptr);

    // The error joins the status, its standard wording and the body the server sent, so the
    // server's own reason reaches the user.
    const QString erro = "Falha ao realizar upload: 503 - Serviço indisponível. Em manutenção";
    EXPECT_EQ(transferencia.UltimoErro(), erro);
    EXPECT_EQ(StatusPedidos("/api/upload").size(), 4u);
    EXPECT_EQ(Atividades().last(), "Erro|" + erro);
    EXPECT_TRUE(ArquivoNuvem("BKP_42.zarv").is_null());
}

TEST_F(TransferenciaTest, WithoutRoomAPlanThatKeepsAFewBackupsFailsAndOneThatKeepsAllFreesTheOldest)
{
    // The account holds 10 MiB and the two seeded backups take 8 + 1, leaving 1 free for a file of
    // 3. Dropping the older one alone frees 8, which is enough, so RECENTE.zarv has to survive.
    CriaConta("loja", vEmpresa.CNPJ, {{"id", 1}, {"tamanho", 10}});
    vSimulador.SemeiaBackup({{"cnpj", cCnpj}, {"nomeArquivo", "ANTIGO.zarv"}, {"data", "2026-01-01 10:00:00"},
                         {"uniqueID", vPlano.UniqueID.toStdString()}, {"bytes", 8 * cMiB}});
    vSimulador.SemeiaBackup({{"cnpj", cCnpj}, {"nomeArquivo", "RECENTE.zarv"}, {"data", "2026-02-01 10:00:00"},
                         {"uniqueID", vPlano.UniqueID.toStdString()}, {"bytes", cMiB}});

    DefineRetencao(qb3);
    CriaBackup("BKP_42.zarv", 3 * cMiB);
    TTransferenciaBO limitado(&vBanco.Conexao());
    limitado.TransfereArquivoHTTP(vPlano.ID, vExecucao, nullptr);
    EXPECT_EQ(limitado.UltimoErro(), "Sem espaço diponível no Zarv Cloud para o backup Loja. Tamanho necessário: "
                                         + TFuncoes::get().TamanhoArquivoFromBytesToString(false, 3 * cMiB));
    EXPECT_EQ(Excluidos(), QStringList{});
    // The lack of room is found before any upload request is made, so no bytes are sent in vain.
    EXPECT_TRUE(StatusPedidos("/api/upload").empty());

    // This also blanks the record, so the backup has to be created again before the second
    // transfer.
    DefineRetencao(qbTodos);
    CriaBackup("BKP_42.zarv", 3 * cMiB);
    TTransferenciaBO todos(&vBanco.Conexao());
    todos.TransfereArquivoHTTP(vPlano.ID, vExecucao, nullptr);
    EXPECT_EQ(todos.UltimoErro(), "");
    EXPECT_EQ(Excluidos(), QStringList{"ANTIGO.zarv"});
    EXPECT_FALSE(ArquivoNuvem("BKP_42.zarv").is_null());
}

TEST_F(TransferenciaTest, AnUploadInPartsIsJoinedOnTheServerOnceTheJoinEnds)
{
    // a join that takes a while: the check finds it still running ("MERGE.") and asks again
    TWindowsRegistryUtil::get().WriteString(cSecaoAjustes, "EsperaVerificaJuncaoMs", "50");
    // The join takes 1500 ms and the checks are 50 ms apart, so the transfer is bound to find it
    // unfinished at least once.
    vSimulador.Config({{"atrasoJuncaoMs", 1500}});
    // The 3 odd bytes spill into an eleventh part: ten parts of 2.5 MiB carry the 25 MiB and the
    // last one holds the rest.
    CriaBackup("BKP_42.zarv", 25 * cMiB + 3);
    QList<QPair<int, int>> partes;
    QStringList registros;
    TTransferenciaBO transferencia(&vBanco.Conexao());
    // The note is copied at the moment of each report, because the transfer clears it in the
    // record by the end, as checked below.
    transferencia.setRegistroExecucao([&](TExecucaoBackup& pExecucao) { registros << pExecucao.Observacao; });
    transferencia.TransfereArquivoHTTPPartial(vPlano.ID, vExecucao, [&](int q, int p) { partes.append({q, p}); }, nullptr);

    ASSERT_EQ(transferencia.UltimoErro(), "");
    ASSERT_EQ(partes.size(), 11);
    EXPECT_EQ(partes.first(), qMakePair(1, 11));
    EXPECT_EQ(partes.last(), qMakePair(11, 11));
    EXPECT_EQ(registros.last(), "Realizando upload parcial: 11/11");
    EXPECT_EQ(vExecucao.Observacao, "");
    // The part files are still in the working folder after a successful upload; the transfer does
    // not remove them.
    EXPECT_EQ(QFileInfo(Tmp("BKP_42.011")).size(), 3);
    EXPECT_EQ(StatusPedidos("/api/upload/partial").size(), 11u);
    EXPECT_GE(StatusPedidos("/api/arquivoExiste").size(), 11u + 2u); // each part, then the join until done
    const json arquivo = ArquivoNuvem("BKP_42.zarv");
    ASSERT_FALSE(arquivo.is_null());
    EXPECT_EQ(QString::fromStdString(arquivo["md5"]).toUpper(), TFilesUtil::get().CalculaMD5(Tmp("BKP_42.zarv")));
    EXPECT_EQ(Atividades().last(), "Conclusão|Transferência para Zarv Cloud concluída.");
}

TEST_F(TransferenciaTest, APartCutOffOrNotConfirmedIsRemovedAndSentAgainWithinTheBudget)
{
    CriaBackup("BKP_42.zarv", 3 * cMiB + cMiB / 2); // four parts of 1 MiB, the last of half
    // The connection is dropped 100000 bytes into one request, so four parts take five requests:
    // one cut, four complete.
    vSimulador.Falha({{"rota", "/api/upload/partial"}, {"acao", "cortar"}, {"aposBytes", 100000}});
    TTransferenciaBO transferencia(&vBanco.Conexao());
    transferencia.TransfereArquivoHTTPPartial(vPlano.ID, vExecucao, nullptr, nullptr);
    EXPECT_EQ(transferencia.UltimoErro(), "");
    EXPECT_EQ(StatusPedidos("/api/upload/partial").size(), 5u);

    // the first part arrives but its check fails: it goes before it is sent again
    CriaBackup("BKP_43.zarv", 3 * cMiB + cMiB / 2);
    // The upload itself succeeds here and the check that follows gets a 500. An unconfirmed part
    // counts as not sent, so it is deleted and sent again: five more requests for four parts.
    vSimulador.Falha({{"rota", "/api/arquivoExiste"}, {"acao", "status"}, {"status", 500}, {"vezes", 1}});
    TTransferenciaBO outra(&vBanco.Conexao());
    outra.TransfereArquivoHTTPPartial(vPlano.ID, vExecucao, nullptr, nullptr);
    EXPECT_EQ(outra.UltimoErro(), "") << outra.UltimoErro().toStdString();
    EXPECT_EQ(Excluidos(), QStringList{"BKP_43.001"});
    EXPECT_EQ(StatusPedidos("/api/upload/partial").size(), 5u + 5u);
    EXPECT_FALSE(ArquivoNuvem("BKP_43.zarv").is_null());

    // four failures over the whole upload end it with the last one
    CriaBackup("BKP_44.zarv", 3 * cMiB + cMiB / 2);
    vSimulador.Falha({{"rota", "/api/upload/partial"}, {"acao", "status"}, {"status", 500}, {"corpo", "Disco cheio"}, {"vezes", -1}});
    TTransferenciaBO falha(&vBanco.Conexao());
    falha.TransfereArquivoHTTPPartial(vPlano.ID, vExecucao, nullptr, nullptr);
    EXPECT_EQ(falha.UltimoErro(), "Falha ao realizar upload: 500 - Erro interno do servidor. Disco cheio");
    // The budget belongs to the whole upload and not to a part. Here the first part uses up all
    // four tries, so parts 2 to 4 are never sent.
    EXPECT_EQ(StatusPedidos("/api/upload/partial").size(), 10u + 4u);
    // The mark stays at the part that did not get through, which is where a later run has to
    // begin.
    EXPECT_EQ(vExecucao.Upload_Parcial_Part, 1);
    EXPECT_EQ(Atividades().last(), "Erro|" + falha.UltimoErro());
}

TEST_F(TransferenciaTest, AnInterruptedUploadInPartsGoesOnWhereTheServerStopped)
{
    struct TCaso {
        QString Nome;
        QList<int> NoServidor;  // parts sent before the interruption
        int ParteLocalAusente;  // 0: every part file is still here
        int Enviadas;           // parts sent now
    };
    // With eleven parts, five on the server leave 11 - 5 = 6 to send. When part 3 is missing,
    // parts 3 to 11 go, nine in all, although 4 and 5 are already there. A missing local part
    // makes the division start over, so all eleven are sent.
    const TCaso casos[] = {
        {"RETOMA_1", {1, 2, 3, 4, 5}, 0, 6},        // from part 6 on
        {"RETOMA_2", {1, 2, 4, 5}, 0, 9},           // the server lost part 3: from there
        {"RETOMA_3", {1, 2, 3, 4, 5}, 2, 11},       // a part file is gone: divided again, from part 1
    };
    const auto cliente = vSimulador.Cliente();
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Nome.toStdString());
        const QString nome = caso.Nome + ".zarv";
        CriaBackup(nome, 10 * cMiB + 3); // eleven parts of 1 MiB, the last of 3 bytes
        // The split is made here with the 1 MiB size the transfer uses for this file, so that the
        // parts sent beforehand match the ones it goes on with.
        ASSERT_EQ(TFilesUtil::get().SplitFile(Tmp(nome), cMiB), 11);
        for (int parte : caso.NoServidor) {
            // The part number is padded to three digits: part 1 of RETOMA_1 is RETOMA_1.001.
            const QString arquivoParte = QString("%1.%2").arg(caso.Nome).arg(parte, 3, 10, QChar('0'));
            const httplib::MultipartFormDataItems campos = {
                {"file", LeArquivoBytes(Tmp(arquivoParte)).toStdString(), arquivoParte.toStdString(), "application/octet-stream"}};
            ASSERT_TRUE(cliente->Post("/zarvcloud/api/upload/" + cCnpj + "/partial", campos));
        }
        // Removed only after the parts were posted: the server still has its copy of part 2 while
        // the local one is gone.
        if (caso.ParteLocalAusente)
            QFile::remove(Tmp(QString("%1.%2").arg(caso.Nome).arg(caso.ParteLocalAusente, 3, 10, QChar('0'))));
        // Set after CriaBackup, which zeroes both marks. The record says part 6 in all the cases,
        // so in RETOMA_2 what the server holds must outweigh it.
        vExecucao.Upload_Parcial_Part = 6; // as the interrupted run left its record
        vExecucao.Upload_Parcial_Total = 11;

        // The parts posted by hand above went through the same route, as did those of earlier
        // cases, so just the difference counts the transfer's own requests.
        const size_t antes = StatusPedidos("/api/upload/partial").size();
        TTransferenciaBO transferencia(&vBanco.Conexao());
        transferencia.TransfereArquivoHTTPPartial(vPlano.ID, vExecucao, nullptr, nullptr);
        EXPECT_EQ(transferencia.UltimoErro(), "");
        EXPECT_EQ(StatusPedidos("/api/upload/partial").size() - antes, static_cast<size_t>(caso.Enviadas));
        const json arquivo = ArquivoNuvem(nome);
        ASSERT_FALSE(arquivo.is_null());
        EXPECT_EQ(QString::fromStdString(arquivo["md5"]).toUpper(), TFilesUtil::get().CalculaMD5(Tmp(nome)));
    }
}

// The download streams its bytes on; their MD5 or size is judged at their end.
TEST_F(TransferenciaTest, ADownloadStreamsItsBytesAndIsCheckedAtTheirEnd)
{
    // 10540 bytes: 10 whole KB and 300 bytes over, so the size in KB passed below is cut and not
    // exact.
    const QByteArray dados = Aleatorios(10 * 1024 + 300);
    const auto cliente = vSimulador.Cliente();
    const httplib::MultipartFormDataItems campos = {{"file", dados.toStdString(), "DL.zarv", "application/octet-stream"}};
    ASSERT_TRUE(cliente->Post("/zarvcloud/api/upload/" + cCnpj, campos));
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(dados, QCryptographicHash::Md5).toHex().toUpper());
    TTransferenciaBO transferencia(&vBanco.Conexao());
    QByteArray recebidos;
    const TSaidaFluxo recebe = [&](const char* pDados, qsizetype pTamanho) { recebidos.append(pDados, pTamanho); };

    QList<int> percentuais;
    transferencia.DownloadArquivoHTTP(vPlano.ID, "DL.zarv", 10, [&](int p) { percentuais << p; }, md5, recebe);
    EXPECT_EQ(transferencia.UltimoErro(), "");
    EXPECT_EQ(recebidos, dados);
    EXPECT_EQ(QDir(Tmp("")).entryList(QDir::Files), QStringList{}); // nothing written
    ASSERT_FALSE(percentuais.isEmpty());
    EXPECT_EQ(percentuais.last(), 100);
    // Progress may repeat a value but must not go back.
    EXPECT_TRUE(std::is_sorted(percentuais.begin(), percentuais.end()));
    // A good download logs its start alone; the transfer adds no closing row.
    EXPECT_EQ(Atividades(), QStringList{"Início|Iniciado download para restauração: DL.zarv"});

    struct TCaso {
        const char* Nome;
        // A null value means the case arms no fault in the simulator.
        json Falha;
        QString Arquivo;
        qint64 TamanhoKB;
        QString MD5;
        QString Erro; // start of the error
    };
    // "Cut" stops after 4096 of the 10540 bytes. An MD5, when given, is what the content is
    // checked against; "WrongSize" leaves it empty, so the size decides, and 10540 bytes are short
    // of 12 KB, or 12288. "PathInName" must fail on the name itself, even with the right MD5.
    const TCaso casos[] = {
        {"Cut", {{"rota", "/api/upload/download"}, {"acao", "cortar"}, {"aposBytes", 4096}}, "DL.zarv", 10, md5,
         "Falha ao realizar download: "},
        {"ErrorStatus", {{"rota", "/api/upload/download"}, {"acao", "status"}, {"status", 503}}, "DL.zarv", 10, md5,
         "Falha no Download. O servidor respondeu 503 - Serviço indisponível."},
        {"Missing", nullptr, "OUTRO.zarv", 10, "", "Falha no Download. O servidor respondeu 404 - Endereço não encontrado."},
        {"WrongMD5", nullptr, "DL.zarv", 10, QString(32, 'A'),
         "Falha no Download. O arquivo recebido não confere com o backup (MD5 diferente)."},
        {"WrongSize", nullptr, "DL.zarv", 12, "", "Falha no Download. Recebidos 10540 bytes de 12 KB esperados."},
        {"PathInName", nullptr, "../DL.zarv", 10, md5, "Falha ao realizar download: Nome de arquivo inválido"},
        {"ReaderGivesUp", nullptr, "DL.zarv", 10, md5, "Falha ao realizar download: o leitor desistiu"},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        if (!caso.Falha.is_null())
            vSimulador.Falha(caso.Falha);
        const bool desiste = QString(caso.Nome) == "ReaderGivesUp";
        // The receiver's exception must not escape the call: it has to end the download and turn
        // up in the last error like any other failure.
        transferencia.DownloadArquivoHTTP(vPlano.ID, caso.Arquivo, caso.TamanhoKB, nullptr, caso.MD5, [&](const char*, qsizetype) {
            if (desiste)
                throw Exception("o leitor desistiu");
        });
        // Only the start is compared, because some of the errors go on with details the table does
        // not spell out.
        EXPECT_TRUE(transferencia.UltimoErro().startsWith(caso.Erro)) << transferencia.UltimoErro().toStdString();
        EXPECT_EQ(Atividades().last(), "Erro|" + transferencia.UltimoErro());
    }
}

TEST_F(TransferenciaTest, TheSpeedTestSendsTheTestFile)
{
    QTemporaryDir pasta;
    // The speed test writes its file in the working folder, so it is pointed at a temporary one.
    TPastaAtual atual(pasta.path());
    qint64 enviados = 0, tamanhoKB = 0;
    TTesteUpload teste([&](qint64 pBytes, qint64, qint64 pTamanhoKB) {
        enviados = pBytes;
        tamanhoKB = pTamanhoKB;
    });
    teste.Executa();
    EXPECT_EQ(teste.Mensagem(), "Teste finalizado com sucesso.");
    EXPECT_FALSE(teste.Erro());
    EXPECT_EQ(tamanhoKB, 5125);
    // The bytes sent include the form around the file, so they may exceed its 5248000 bytes, while
    // the size reported in KB is that of the file alone: 5248000 / 1024 = 5125.
    EXPECT_GE(enviados, 5248000);
    const json arquivo = ArquivoNuvem("UPLOAD_TEST_FILE.zarv");
    ASSERT_FALSE(arquivo.is_null());
    EXPECT_EQ(arquivo["tamanho"], 5248000);

    vSimulador.Falha({{"rota", "/api/upload"}, {"acao", "status"}, {"status", 500}, {"corpo", "Recusado"}, {"vezes", -1}});
    // The same object runs again, so its message and error flag must be set anew and not keep the
    // earlier success.
    teste.Executa();
    EXPECT_EQ(teste.Mensagem(), "Ocorreu uma falha ao realizar upload para Zarv Cloud. Falha ao realizar upload: 500 - "
                                "Erro interno do servidor. Recusado");
    EXPECT_TRUE(teste.Erro());
    // One 200 from the first run, then five refused requests: the speed test tries five times, one
    // more than a backup upload.
    EXPECT_EQ(StatusPedidos("/api/upload"), (std::vector<int>{200, 500, 500, 500, 500, 500}));
}

namespace {
struct TCasoEspacoAlheio {
    const char* Nome;
    bool Parcial;          // upload in parts
    bool PlanoTemAntigos;  // the plan has backups of its own besides its newest
};
// WithParamInterface and not TestWithParam, because the fixture already derives from GoogleTest's
// Test class and a second such base would be ambiguous.
class EspacoAlheio : public TransferenciaTest, public ::testing::WithParamInterface<TCasoEspacoAlheio> {};
} // namespace

// A full account whose backups are mostly another plan's: making room for a failing upload takes
// only this plan's oldest, only as many as the file needs, never its newest, never the other plan's.
TEST_P(EspacoAlheio, RoomIsMadeOnlyWithThePlansOwnOldestBackups)
{
    const TCasoEspacoAlheio& caso = GetParam();
    // The 2 makes up for the 2 MiB that A_1 and A_2 would occupy, so both variants begin with 9
    // MiB in use: 6 of the other plan, 1 of the newest backup, and these 2.
    CriaConta("loja", vEmpresa.CNPJ, {{"id", 1}, {"tamanho", 10}}, caso.PlanoTemAntigos ? 0 : 2);
    // These are older than all of this plan's backups, so choosing the oldest of the whole account
    // would pick B_1 and fail the test.
    for (const auto& [nome, data] : {std::pair{"B_1.zarv", "2025-01-01 10:00:00"}, {"B_2.zarv", "2025-01-02 10:00:00"},
                                     {"B_3.zarv", "2025-01-03 10:00:00"}})
        vSimulador.SemeiaBackup({{"cnpj", cCnpj}, {"nomeArquivo", nome}, {"data", data}, {"uniqueID", "plano-b"},
                                 {"bytes", 2 * cMiB}});
    QStringList doPlano{"A_RECENTE.zarv"};
    vSimulador.SemeiaBackup({{"cnpj", cCnpj}, {"nomeArquivo", "A_RECENTE.zarv"}, {"data", "2026-03-01 10:00:00"},
                             {"uniqueID", vPlano.UniqueID.toStdString()}, {"bytes", cMiB}});
    // With 1 MiB free and 2 needed, deleting A_1 alone is enough; A_2 going as well would be one
    // too many.
    if (caso.PlanoTemAntigos)
        for (const auto& [nome, data] : {std::pair{"A_1.zarv", "2026-01-01 10:00:00"}, {"A_2.zarv", "2026-02-01 10:00:00"}}) {
            vSimulador.SemeiaBackup({{"cnpj", cCnpj}, {"nomeArquivo", nome}, {"data", data},
                                     {"uniqueID", vPlano.UniqueID.toStdString()}, {"bytes", cMiB}});
            doPlano << nome;
        }
    DefineRetencao(qbTodos);
    // 9 MiB of 10 used: 2 MiB need one of the plan's old backups to go, or cannot be had
    CriaBackup("BKP_42.zarv", 2 * cMiB);
    // The upload is made to fail for good, so the test sees what was deleted to make room for a
    // file that never arrived.
    vSimulador.Falha({{"rota", caso.Parcial ? "/api/upload/partial" : "/api/upload"}, {"acao", "status"}, {"status", 500},
                      {"vezes", -1}});
    TTransferenciaBO transferencia(&vBanco.Conexao());
    if (caso.Parcial)
        transferencia.TransfereArquivoHTTPPartial(vPlano.ID, vExecucao, nullptr, nullptr);
    else
        transferencia.TransfereArquivoHTTP(vPlano.ID, vExecucao, nullptr);

    EXPECT_FALSE(transferencia.UltimoErro().isEmpty());
    // Keeps the whole files and drops part names such as BKP_42.001. The upload's own file is
    // taken out next, since cleaning up after a failed attempt may delete it and that is not
    // making room.
    QStringList excluidos = Excluidos().filter(".zarv");
    excluidos.removeAll("BKP_42.zarv");
    EXPECT_EQ(excluidos, caso.PlanoTemAntigos ? QStringList{"A_1.zarv"} : QStringList{});
    const json estado = vSimulador.Estado();
    QStringList restantes;
    for (const json& backup : estado["backups"][cCnpj])
        restantes << QString::fromStdString(backup["nomeArquivo"].get<std::string>());
    for (const char* nome : {"B_1.zarv", "B_2.zarv", "B_3.zarv", "A_RECENTE.zarv"})
        EXPECT_TRUE(restantes.contains(nome)) << nome;
}

INSTANTIATE_TEST_SUITE_P(Transferencia, EspacoAlheio,
                         ::testing::Values(TCasoEspacoAlheio{"Whole", false, true}, TCasoEspacoAlheio{"InParts", true, true},
                                           TCasoEspacoAlheio{"WholeOnlyTheNewest", false, false},
                                           TCasoEspacoAlheio{"InPartsOnlyTheNewest", true, false}),
                         [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

namespace {
// The situations set up before the cleanup runs: the run's own files, the whole file registered as
// a backup, a second record with the same names, names built with another plan's id, and a server
// that fails to list its backups.
enum TEnvioDeixado { edDaRotina, edRegistrado, edNomesDeOutroRegistro, edNomeDeOutraRotina, edSemLista };
struct TCasoEnvioDeixado {
    const char* Nome;
    TEnvioDeixado Caso;
    int Restam;      // of the upload's files left unregistered: 0 none, 1 the whole file, 4 all
    bool Resultado;
    int Marca;       // the record's mark afterwards
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const TCasoEnvioDeixado& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }
class EnvioDeixado : public TransferenciaTest, public ::testing::WithParamInterface<TCasoEnvioDeixado> {};
} // namespace

// What a finished execution's upload left in the cloud goes, and only that: never a file a backup
// is registered under, nothing under names another record carries or its own run did not make;
// while the cloud cannot tell what is registered the whole file stays, and the mark with it.
TEST_P(EnvioDeixado, OnlyTheRunsOwnUnregisteredFilesGo)
{
    const TCasoEnvioDeixado& caso = GetParam();
    TExecucaoBackup execucao;
    execucao.ID_Backup = vPlano.ID;
    execucao.Inicio = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    // The name ends in the start time set above: 01032026100000 is 1 March 2026, 10:00:00. With
    // another plan's id in the middle it no longer fits this record, even though the time does.
    const QString identificador = caso.Caso == edNomeDeOutraRotina ? "42_outro-plano_01032026100000"
                                                                     : "42_" + vPlano.UniqueID + "_01032026100000";
    execucao.NomeArquivo = identificador + ".zarv";
    execucao.Status = seTransferencia;
    execucao.Status_Transf = stErro;
    // The cleanup is given just the record's ID, so this total is what tells it that parts 001 to
    // 003 may exist.
    execucao.Upload_Parcial_Total = 3;
    execucao.Limpeza_Nuvem = true;
    TExecucaoBackupDAO execucoes(&vBanco.Conexao());
    // Must come before the cleanup and the final query, as both look the record up by its ID.
    execucoes.Insere(execucao);
    // The parts come first and the whole file last; the list is compared in this order when
    // everything is expected to stay.
    const QStringList enviados{identificador + ".001", identificador + ".002", identificador + ".003", execucao.NomeArquivo};
    const auto cliente = vSimulador.Cliente();
    for (const QString& nome : enviados) {
        const httplib::MultipartFormDataItems campos = {
            {"file", Aleatorios(1000).toStdString(), nome.toStdString(), "application/octet-stream"}};
        ASSERT_TRUE(cliente->Post("/zarvcloud/api/upload/" + cCnpj, campos));
    }
    switch (caso.Caso) {
    case edRegistrado:
        // under another plan's id: registered all the same
        vSimulador.SemeiaBackup({{"cnpj", cCnpj}, {"nomeArquivo", execucao.NomeArquivo.toStdString()}, {"uniqueID", "outro-plano"}});
        break;
    // The second record differs in its extension, yet its parts would have the same names, 001 to
    // 003. The files can no longer be tied to one run, so all four stay.
    case edNomesDeOutroRegistro: {
        TExecucaoBackup outra = execucao;
        outra.NomeArquivo = identificador + ".zip";
        outra.Limpeza_Nuvem = false;
        execucoes.Insere(outra);
        break;
    }
    // Without the list nobody can say whether the whole file is registered. The three parts still
    // go, the whole file stays, the call reports failure, and the mark stays at 1 so that the
    // cleanup can be run again.
    case edSemLista: vSimulador.Falha({{"rota", "/api/listaBackups"}, {"acao", "status"}, {"status", 500}}); break;
    case edDaRotina:
    case edNomeDeOutraRotina: break;
    }

    TTransferenciaBO transferencia(&vBanco.Conexao());
    // Leaving files alone because they are not the run's own counts as success: the result is
    // true, the error is empty and the mark is cleared.
    EXPECT_EQ(transferencia.ExcluiEnvioNaoRegistrado(execucao.ID), caso.Resultado) << transferencia.UltimoErro().toStdString();
    EXPECT_EQ(transferencia.UltimoErro().isEmpty(), caso.Resultado);
    const QStringList restam = caso.Restam == 0 ? QStringList{} : caso.Restam == 1 ? QStringList{execucao.NomeArquivo} : enviados;
    EXPECT_EQ(vSimulador.NaoRegistrados(cCnpj), restam);
    // A registered file does not show among the unregistered ones, so the empty list above would
    // look the same if it had been deleted; this tells the two apart.
    if (caso.Caso == edRegistrado) {
        EXPECT_FALSE(ArquivoNuvem(execucao.NomeArquivo).is_null()) << "a registered backup's file stays";
    }
    // Read from the database, because the cleanup works from the ID and does not touch the local
    // record.
    EXPECT_EQ(vBanco.Valor(QString("SELECT LIMPEZA_NUVEM FROM BACKUPS_EXECUCAO WHERE ID = %1").arg(execucao.ID)).toInt(), caso.Marca);
}

INSTANTIATE_TEST_SUITE_P(Transferencia, EnvioDeixado,
                         ::testing::Values(TCasoEnvioDeixado{"TheRunsOwn", edDaRotina, 0, true, 0},
                                           TCasoEnvioDeixado{"WholeFileRegistered", edRegistrado, 0, true, 0},
                                           TCasoEnvioDeixado{"NamesAnotherRecordCarries", edNomesDeOutroRegistro, 4, true, 0},
                                           TCasoEnvioDeixado{"NamesItsRunDidNotMake", edNomeDeOutraRotina, 4, true, 0},
                                           TCasoEnvioDeixado{"RegisteredOnesUnknown", edSemLista, 1, false, 1}),
                         [](const auto& pInfo) { return std::string(pInfo.param.Nome); });
