/*
 * Runs whole restores against a simulated cloud with real Firebird databases, and judges them by
 * the rows that come back, the stored execution and the files left in the restore folder. The base
 * fixture keeps one logical backup in the cloud; the controller turns a row of the cloud's list
 * into a recorded execution, and the restore thread carries it out once it has been given the
 * backup's MD5. A derived fixture adds a chain of three physical levels. Preparation takes the
 * newest row by default, so a test that adds a backup gives it a later date and keeps its MD5 in
 * the fixture.
 */
#include "backup/BO.CopiaFisica.h"
#include "backup/BO.Processos.h"
#include "backup/Service.BackupThread.h"
#include "backup/Util.ManifestoFisico.h"
#include "cloud/BO.ZarvCloud.h"
#include "cloud/Service.ZarvCloudAPI.h"
#include "NuvemTeste.h"
#include "platform/Platform.ProcessList.h"
#include "restore/Controller.Restore.h"
#include "restore/Service.RestoreThread.h"
#include "restore/Service.VerificacaoBackup.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.WindowsRegistry.h"
#include "SimuladorSmtp.h"
#include "store/DAO.Configuracoes.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.Verificacao.h"
#include "store/DAO.PlanoBackup.h"
#include "store/Util.ArquivosExecucao.h"
#include "store/Store.Conexao.h"
#include "store/Util.SessaoBkp.h"
#include "TestSupport.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.PacoteFluxo.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QThread>
#include <functional>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

using json = nlohmann::json;

// Lets gtest print a QVariant as its text when a check fails. It stands outside the unnamed
// namespace because gtest finds it through the namespace of the argument's type, which for
// QVariant is the global one.
void PrintTo(const QVariant& pValor, std::ostream* pSaida) { *pSaida << pValor.toString().toStdString(); }

namespace {
// Company code, plan identifier and moment, joined by underscores. The last part reads as day,
// month, year and time: 13122026083000 is 13/12/2026 08:30:00, the date under which the backup is
// listed.
const QString cIdentificador = "42_6f1c2f1e-8b7a-4f55-9b1e-0a4b3c2d1e0f_13122026083000";
// A restored database takes its name from the backup's file name and not from the entry inside the
// archive. Several tests rely on this to find the database again.
const QString cBancoRestaurado = "RESTORE_" + cIdentificador + ".FB";
const QString cSenhaBackup = "Pão&<Queijo>";

// The customers of a database, "ID|NOME" in order; the connection is closed on return.
QStringList Clientes(const QString& pBanco)
{
    // Declared before the query, so it is destroyed after it. A connection that stayed open would
    // keep the file in use, and the next restore of the same backup would refuse to replace it.
    auto conexao = TConexao::get().CreateConnection(pBanco, "SYSDBA", "");
    QSqlQuery consulta(conexao->Banco());
    EXPECT_TRUE(consulta.exec("SELECT ID, NOME FROM CLIENTES ORDER BY ID"));
    QStringList linhas;
    while (consulta.next())
        linhas << consulta.value(0).toString() + "|" + consulta.value(1).toString();
    return linhas;
}

// What the run showed, and the execution's stored status at each new message.
class TObservadorTeste : public IObservadorExecucao {
public:
    // Optional. When set, it is called at each message and once more at the end, so Status has one
    // entry more than Mensagens after a run that ended.
    std::function<int()> StatusGravado;
    // Lets a test act in the middle of a run, on the thread that shows the message.
    std::function<void(const QString&)> AoMostrar;
    QStringList Mensagens;
    QList<int> Status;
    QString Saidas;
    // A counter and not a flag, so that a run that announced its end twice would be noticed.
    int Finais = 0;
    bool Sucesso = false;
    QString MensagemFinal;

    void Mensagem(const QString& pTexto, bool) override
    {
        Mensagens << pTexto;
        if (StatusGravado)
            Status << StatusGravado();
        if (AoMostrar)
            AoMostrar(pTexto);
    }
    void Progresso(double) override {}
    void Saida(const QString& pTexto) override { Saidas += pTexto; }
    void Final(bool pSucesso, const QString& pMensagem, bool) override
    {
        ++Finais;
        Sucesso = pSucesso;
        MensagemFinal = pMensagem;
        if (StatusGravado)
            Status << StatusGravado();
    }
};

// A plan whose enciphered backup (a real database with accented text, through gbak, zip and
// .zarv) is kept in the cloud simulator.
class RestoreTest : public TNuvemTeste {
protected:
    void SetUp() override
    {
        TNuvemTeste::SetUp();
        // Done after the base fixture has made the plan and before it is saved, so the stored plan
        // carries the password in enciphered form, as the cloud record does.
        vPlano.SenhaCriptografia = TCriptografia::get().encriptaString(cSenhaBackup, cSenhaBackup.size());
        SalvaPlano();
        TBancoTeste::CriaBanco(vPlano.Origem);
        Isql(vPlano.Origem, "CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60));\n"
                            "INSERT INTO CLIENTES VALUES (1, 'Padaria São João');\n"
                            "INSERT INTO CLIENTES VALUES (2, 'Açougue Irmãos Ébano');\nCOMMIT;\n");
        // The source is committed by now, so the backup holds both customers. Tests that make a
        // newer backup must replace vMD5 with the new one's.
        vMD5 = EnviaBackup(cIdentificador, "2026-12-13 08:30:00");
    }

    // Makes the plan's backup under the identifier and keeps it in the cloud; its MD5.
    QString EnviaBackup(const QString& pIdentificador, const std::string& pData)
    {
        // Copia makes the bytes and Guarda puts them in the cloud. The two names share the
        // identifier, which ties the archive's entry to the plan as well as to the file.
        return Guarda(pIdentificador + ".zarv", Copia(vPlano.ID, "BACKUP_" + pIdentificador + ".FBK"), pData);
    }

    // The .zarv a backup of the plan pPlano makes, its copy named pNomeBackup in the archive.
    QByteArray Copia(int pPlano, const QString& pNomeBackup)
    {
        TProcessosBO processos(&vBanco.Conexao());
        TExecucaoBackup execucao;
        execucao.ID_Backup = pPlano;
        execucao.NomeBackup = pNomeBackup;
        TDestinosCopia destinos;
        destinos.Arquivo = "COPIA.zarv";
        // The cipher is built from the plain password, while the line below hands over its
        // enciphered form; both have to stem from the same text for the restore to open the file.
        destinos.Cifra = TPacoteFluxo::CifraDaInstalacao(cSenhaBackup);
        destinos.SenhaCriptografia = vPlano.SenhaCriptografia;
        EXPECT_TRUE(processos.RealizaBackup(execucao, nullptr, destinos)) << processos.UltimoErro().toStdString();
        const QByteArray dados = LeArquivoBytes(Tmp(execucao.NomeArquivo));
        // The bytes are kept in memory and the file goes, so that the checks for an empty
        // temporary folder later see what the restore left and not what the backup did.
        QFile::remove(Tmp(execucao.NomeArquivo));
        return dados;
    }

    // Keeps the .zarv in the cloud as a backup of the plan; its MD5.
    QString Guarda(const QString& pNomeArquivo, const QByteArray& pDados, const std::string& pData)
    {
        const httplib::MultipartFormDataItems campos = {
            {"file", pDados.toStdString(), pNomeArquivo.toStdString(), "application/octet-stream"}};
        // The bytes go up first, and the record that lists them is made next under the same file
        // name. Its answer carries the MD5 that a run needs to check the download.
        EXPECT_TRUE(vSimulador.Cliente()->Post("/zarvcloud/api/upload/" + vEmpresa.CNPJ.toStdString(), campos));
        const json backup = vSimulador.SemeiaBackup({{"cnpj", vEmpresa.CNPJ.toStdString()},
                                                     {"nomeArquivo", pNomeArquivo.toStdString()},
                                                     {"data", pData},
                                                     {"uniqueID", vPlano.UniqueID.toStdString()},
                                                     {"descricao", "Loja"},
                                                     {"senhaCripto", vPlano.SenhaCriptografia.toStdString()}});
        return QString::fromStdString(backup["md5"].get<std::string>());
    }

    // The newest backup of the list, prepared and recorded as the window does.
    TExecucaoRestore Prepara()
    {
        TRestoreController controlador;
        TTabelaMemoria tabela;
        QString erro;
        EXPECT_TRUE(controlador.CarregaCDSBackups(tabela, vEmpresa.ID, vPlano.UniqueID, &erro)) << erro.toStdString();
        // Row 0 is the newest backup. This also stores the execution as pending, and the
        // controller refuses a second one for the plan until the first has ended, so a prepared
        // execution has to be run before the next is prepared.
        const auto execucao = controlador.PreparaExecucao(tabela, 0, vPlano.ID, erro);
        EXPECT_TRUE(execucao) << erro.toStdString();
        // An empty execution is returned after a failed preparation, which the check above has
        // already reported, so that the caller does not read an optional without a value.
        return execucao.value_or(TExecucaoRestore{});
    }

    // One whole run on this thread.
    bool Restaura(TObservadorTeste* pObservador = nullptr)
    {
        TRestoreThread restauracao(Prepara(), pObservador);
        // The fixture's MD5 has to belong to the newest backup, because that is the one Prepara
        // picks. Otherwise the run ends with an MD5 failure.
        restauracao.setMD5(vMD5);
        restauracao.Execute();
        // Copied out because the thread object ends with this call, while the tests look at the
        // execution and its message afterwards.
        vUltima = restauracao.ExecRestore();
        vMensagem = restauracao.Mensagem();
        return restauracao.Sucesso();
    }

    QString Restore(const QString& pNome = {}) const { return Tmp("Restore/" + pNome); }
    // Hidden files are listed too, so a partial file under a dotted name would not go unnoticed.
    QStringList ArquivosRestore() const { return QDir(Restore()).entryList(QDir::Files | QDir::Hidden); }
    std::optional<TExecucaoRestore> Gravada(int pID)
    {
        // Read from the database again and not taken from the run, so that the checks see what was
        // really stored.
        return TExecucaoRestoreDAO(&vBanco.Conexao()).Retorna({" ID = ?", {pID}});
    }

    QString vMD5;
    TExecucaoRestore vUltima;
    QString vMensagem;
};
} // namespace

TEST_F(RestoreTest, ABackupComesBackAsTheSameRowsAndOnlyTheDatabaseStays)
{
    const QStringList origem = Clientes(vPlano.Origem);
    ASSERT_EQ(origem, (QStringList{"1|Padaria São João", "2|Açougue Irmãos Ébano"}));

    TObservadorTeste observador;
    int id = 0;
    // Captures id by reference because the execution's ID is known only after the thread object
    // has been built. The query is put together anew at each call.
    observador.StatusGravado = [&] {
        return vBanco.Valor(QString("SELECT STATUS FROM RESTORES_EXECUCAO WHERE ID = %1").arg(id)).toInt();
    };
    TRestoreThread restauracao(Prepara(), &observador);
    id = restauracao.ExecRestore().ID;
    ASSERT_GT(id, 0);
    restauracao.setMD5(vMD5);
    restauracao.Inicia();
    // The run goes on apart from this thread until here, so the observer's lists may be read only
    // after the wait.
    restauracao.Aguarda();

    EXPECT_TRUE(restauracao.Sucesso()) << restauracao.Mensagem().toStdString();
    EXPECT_EQ(observador.Mensagens,
              (QStringList{"Iniciando processo...", "Realizando download do backup...", "Restauração finalizada com sucesso."}));
    // each message comes before its step's status is stored; download, cipher, archive and gbak are one step
    EXPECT_EQ(std::vector<int>(observador.Status.begin(), observador.Status.end()),
              (std::vector<int>{seAdicionado, seAdicionado, seTransferencia, seConcluido}));
    EXPECT_EQ(observador.Finais, 1);
    EXPECT_TRUE(observador.Sucesso);
    EXPECT_EQ(observador.MensagemFinal, "Restauração finalizada com sucesso.");
    EXPECT_TRUE(observador.Saidas.contains("gbak:"));

    const auto gravada = Gravada(id);
    ASSERT_TRUE(gravada);
    EXPECT_EQ(gravada->Status, seConcluido);
    EXPECT_EQ(gravada->Status_Transf, stConcluido);
    EXPECT_EQ(gravada->Observacao, "Processo de restauração concluído com sucesso.");
    EXPECT_EQ(gravada->NomeArquivo, cIdentificador + ".zarv");
    EXPECT_EQ(gravada->NomeBanco, cBancoRestaurado);
    EXPECT_TRUE(gravada->Conclusao.isValid());

    EXPECT_EQ(restauracao.ArquivoBanco(), Restore(cBancoRestaurado));
    // The downloaded .zarv and whatever was unpacked from it have to be gone; the restored
    // database is the one file left.
    EXPECT_EQ(ArquivosRestore(), QStringList{cBancoRestaurado});
    // Compared with the rows read from the source before the run. The accented names would show a
    // wrong character set on the way through gbak.
    EXPECT_EQ(Clientes(restauracao.ArquivoBanco()), origem);

    const json restauracoes = vSimulador.Estado()["restauracoes"];
    ASSERT_EQ(restauracoes.size(), 1u);
    EXPECT_EQ(restauracoes[0]["status"], "CONCLUIDO");
}

namespace {
// One fault for the restore and what must be seen of it. Restam has a default, so a case that
// leaves nothing behind does not mention it.
struct TCasoFalha {
    const char* Nome;
    // the fault, and the execution and the MD5 the run is given
    std::function<void(TSimuladorNuvem&, TExecucaoRestore&, QString&)> Prepara;
    QString Mensagem;  // the whole message, or its start when Inicio
    bool Inicio;
    bool Baixou;       // whether the download was asked for
    QStringList Restam = {}; // files left in the restore folder
};

class RestoreFalhaTest : public RestoreTest, public ::testing::WithParamInterface<TCasoFalha> {};
} // namespace

TEST_P(RestoreFalhaTest, AFailedStepEndsTheRunInErrorAndLeavesNoFileBehind)
{
    const TCasoFalha& caso = GetParam();
    TExecucaoRestore execucao = Prepara();
    // Runs after the execution has been recorded and before the run starts. It changes the copy
    // given to the run, and the stored row stays as the controller wrote it.
    caso.Prepara(vSimulador, execucao, vMD5);
    TObservadorTeste observador;
    TRestoreThread restauracao(execucao, &observador);
    restauracao.setMD5(vMD5);
    restauracao.Inicia();
    restauracao.Aguarda();

    EXPECT_FALSE(restauracao.Sucesso());
    const QString mensagem = restauracao.Mensagem();
    // Messages that end in text from a library or from the system are compared by their start
    // alone.
    if (caso.Inicio)
        EXPECT_TRUE(mensagem.startsWith(caso.Mensagem)) << mensagem.toStdString();
    else
        EXPECT_EQ(mensagem, caso.Mensagem);
    EXPECT_EQ(observador.Finais, 1);
    EXPECT_FALSE(observador.Sucesso);
    EXPECT_EQ(observador.MensagemFinal, mensagem);

    const auto gravada = Gravada(execucao.ID);
    ASSERT_TRUE(gravada);
    EXPECT_EQ(gravada->Status, seErro);
    EXPECT_EQ(gravada->Status_Transf, stErro);
    EXPECT_EQ(gravada->Observacao, mensagem);
    EXPECT_EQ(ArquivosRestore(), caso.Restam);

    bool baixou = false;
    // Kept in a variable of its own: looping straight over an element of the returned value would
    // leave the loop with a reference into a temporary that is already destroyed.
    const json estado = vSimulador.Estado();
    for (const json& pedido : estado["diario"])
        baixou = baixou || pedido["padrao"] == "/api/upload/download";
    EXPECT_EQ(baixou, caso.Baixou);
}

// The last flag is false for the cases that must stop before anything is transferred: a
// registration that the cloud refuses, and a file name that contains a folder.
INSTANTIATE_TEST_SUITE_P(
    Passos, RestoreFalhaTest,
    ::testing::Values(
        TCasoFalha{"CloudRefusesTheRestore", [](TSimuladorNuvem&, TExecucaoRestore& pExecucao, QString&) { pExecucao.ID_Backup_Cloud = 999; },
                   "Não foi possível registrar o restore no Zarv Cloud. Backup não encontrado.", false, false},
        TCasoFalha{"DownloadFails",
                   [](TSimuladorNuvem& pSimulador, TExecucaoRestore&, QString&) {
                       pSimulador.Falha({{"rota", "/api/upload/download"}, {"acao", "status"}, {"status", 503}});
                   },
                   "Ocorreu uma falha no download do backup. Falha no Download. O servidor respondeu 503 - Serviço "
                   "indisponível.",
                   false, true},
        TCasoFalha{"DownloadCut",
                   [](TSimuladorNuvem& pSimulador, TExecucaoRestore&, QString&) {
                       // The answer breaks off after 64 bytes, so the failure comes in the middle
                       // of the transfer and a begun file has to be removed.
                       pSimulador.Falha({{"rota", "/api/upload/download"}, {"acao", "cortar"}, {"aposBytes", 64}});
                   },
                   "Ocorreu uma falha no download do backup. Falha ao realizar download: ", true, true},
        TCasoFalha{"NotAnArchive",
                   [](TSimuladorNuvem& pSimulador, TExecucaoRestore& pExecucao, QString& pMD5) {
                       // Puts a file of 2048 bytes that is no archive in the cloud. The
                       // execution's name and size are set to match it, so that neither stops the
                       // run early.
                       pSimulador.SemeiaBackup({{"cnpj", "11222333000181"}, {"nomeArquivo", (cIdentificador + ".zip").toStdString()},
                                                {"bytes", 2048}});
                       pExecucao.NomeArquivo = cIdentificador + ".zip";
                       pExecucao.TamanhoArquivoEmBytes = 2048;
                       // With the expected MD5 cleared, the content gets past the download, and
                       // the failure comes from reading it as a ZIP, as the expected message says.
                       pMD5.clear();
                   },
                   "Ocorreu uma falha ao realizar restore. Falha no processo de restauração GBAK. Motivo: Arquivo ZIP inválido: ",
                   true, true},
        TCasoFalha{"MD5Differs", [](TSimuladorNuvem&, TExecucaoRestore&, QString& pMD5) { pMD5 = QString(32, 'A'); },
                   "Ocorreu uma falha no download do backup. Falha no Download. O arquivo recebido não confere com o backup "
                   "(MD5 diferente).",
                   false, true},
        TCasoFalha{"NameWithAFolder",
                   [](TSimuladorNuvem&, TExecucaoRestore& pExecucao, QString&) { pExecucao.NomeArquivo = "../" + cIdentificador + ".zarv"; },
                   "Nome de arquivo do backup inválido: \"../" + cIdentificador
                       + ".zarv\". Esperado um nome de arquivo sem pastas.",
                   false, false}),
    [](const ::testing::TestParamInfo<TCasoFalha>& pInfo) { return std::string(pInfo.param.Nome); });

namespace {
struct TCasoConfirmacao {
    const char* Nome;
    nlohmann::json Falha; // the fault of every confirmation
    bool Aviso = true;    // a late answer is an answer: no warning then
};
// Prints the case's name, where gtest would otherwise print the contents of the structure.
void PrintTo(const TCasoConfirmacao& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }
class ConfirmacaoRestore : public RestoreTest, public ::testing::WithParamInterface<TCasoConfirmacao> {};
} // namespace

// The new database takes the earlier one's place before the cloud is told: a confirmation the
// cloud does not take leaves the restore concluded, with the warning on record, never a failure.
TEST_P(ConfirmacaoRestore, ARestoreTheCloudDoesNotConfirmIsConcludedWithAWarning)
{
    // Sets the limit for requests to 1000 ms. The case named Held answers the confirmation after
    // 1500 ms, later than that, and still counts as confirmed.
    TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "TempoLimiteRequisicaoMs", "1000");
    ASSERT_TRUE(Restaura()) << vMensagem.toStdString();
    // The third customer exists in the newer backup alone, so the three rows counted at the end
    // prove that this backup was restored and not the earlier one.
    Isql(vPlano.Origem, "INSERT INTO CLIENTES VALUES (3, 'Mercearia Três');\nCOMMIT;\n");
    // A day later than the first backup, so it becomes row 0 of the list, and the MD5 is replaced
    // with it.
    vMD5 = EnviaBackup("42_6f1c2f1e-8b7a-4f55-9b1e-0a4b3c2d1e0f_14122026083000", "2026-12-14 08:30:00");
    json falha = GetParam().Falha;
    falha["rota"] = "/api/confirmaRestore";
    // Keeps the fault in force for every confirmation, so asking again does not get past it.
    falha["vezes"] = -1;
    vSimulador.Falha(falha);

    TObservadorTeste observador;
    TRestoreThread restauracao(Prepara(), &observador);
    restauracao.setMD5(vMD5);
    restauracao.Execute();

    EXPECT_TRUE(restauracao.Sucesso()) << restauracao.Mensagem().toStdString();
    EXPECT_TRUE(observador.Sucesso);
    const auto gravada = Gravada(restauracao.ExecRestore().ID);
    ASSERT_TRUE(gravada);
    EXPECT_EQ(gravada->Status, seConcluido);
    EXPECT_EQ(gravada->Status_Transf, stConcluido);
    const QString aviso = "Atenção: a Zarv Cloud não confirmou a restauração.";
    // The warning has to appear in the stored observation, after the usual sentence of success,
    // and in the run's own message. The status stays concluded with or without it.
    if (GetParam().Aviso) {
        EXPECT_TRUE(gravada->Observacao.startsWith("Processo de restauração concluído com sucesso. " + aviso))
            << gravada->Observacao.toStdString();
        EXPECT_TRUE(restauracao.Mensagem().contains(aviso));
    } else {
        EXPECT_EQ(gravada->Observacao, "Processo de restauração concluído com sucesso.");
    }
    EXPECT_EQ(Clientes(restauracao.ArquivoBanco()).size(), 3);
}

// Two of the cases answer with status 200, one with an HTML page and one with a refusal in JSON.
// The status code alone therefore does not make a confirmation; the body has to say so.
INSTANTIATE_TEST_SUITE_P(
    Falhas, ConfirmacaoRestore,
    ::testing::Values(TCasoConfirmacao{"Status500", {{"acao", "status"}, {"status", 500}}},
                      TCasoConfirmacao{"Dropped", {{"acao", "derrubar"}}},
                      TCasoConfirmacao{"Held", {{"acao", "atrasar"}, {"atrasoMs", 1500}}, false},
                      TCasoConfirmacao{"HtmlPage", {{"acao", "status"}, {"status", 200}, {"corpo", "<html><body>Erro</body></html>"}}},
                      TCasoConfirmacao{"Refused",
                                       {{"acao", "status"},
                                        {"status", 200},
                                        {"corpo", R"({"retornoValidacao":{"sucesso":false,"mensagens":["Restauração não encontrada."]}})"}}}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

namespace {
struct TFalhaNuvemRestore {
    const char* Rota;
    const char* Acao; // "status" (500), "derrubar" (no answer), "atrasar" (past the requests' time limit)
};
void PrintTo(const TFalhaNuvemRestore& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Rota << ' ' << pCaso.Acao; }

class FalhaNuvemRestore : public RestoreTest, public ::testing::WithParamInterface<TFalhaNuvemRestore> {};

// Pairs each of the three ways to fail with each of the four routes a restore uses, which gives 3
// x 4 = 12 cases.
std::vector<TFalhaNuvemRestore> CasosFalhaNuvemRestore()
{
    std::vector<TFalhaNuvemRestore> casos;
    for (const char* acao : {"status", "derrubar", "atrasar"})
        for (const char* rota : {"/oauth/token", "/api/registrarRestore", "/api/upload/download", "/api/confirmaRestore"})
            casos.push_back({rota, acao});
    return casos;
}
} // namespace

// One step of the cloud fails once: the run ends on record (the reason kept), its mark is released,
// nothing but a restored database stays, and the next restore of the plan concludes.
TEST_P(FalhaNuvemRestore, TheRunEndsOnRecordAndTheNextRestoreConcludes)
{
    TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "TempoLimiteRequisicaoMs", "1000");
    TExecucaoRestore execucao = Prepara();
    // Prepara has already talked to the cloud. With its token still held, the run might not ask
    // for a new one, and the fault on the token route would go unserved.
    TZarvCloudAPI::LimpaTokens(); // the run asks for its own
    // Set after Prepara, so that the requests made for the list cannot use up the single fault.
    // The status and the delay are both given, and the chosen action decides which of them
    // matters.
    vSimulador.Falha({{"rota", GetParam().Rota}, {"acao", GetParam().Acao}, {"status", 500}, {"atrasoMs", 1500}, {"vezes", 1}});
    TObservadorTeste observador;
    TRestoreThread restauracao(execucao, &observador);
    restauracao.setMD5(vMD5);
    restauracao.Execute();

    // A fault that has been served its one time leaves the simulator's list. If the route is still
    // there, the run never reached that step and the case would prove nothing.
    bool servida = true;
    const json estado = vSimulador.Estado();
    for (const json& falha : estado["falhas"])
        servida = servida && QString::fromStdString(falha.value("rota", std::string())) != QLatin1String(GetParam().Rota);
    ASSERT_TRUE(servida) << "the step was never asked for";
    EXPECT_EQ(observador.Finais, 1);
    const auto gravada = Gravada(execucao.ID);
    ASSERT_TRUE(gravada);
    // Either ending is accepted, since a single failure need not be fatal: a confirmation that is
    // lost, for one, leaves the restore concluded. What matters is that the stored execution
    // agrees with the run.
    if (restauracao.Sucesso()) {
        EXPECT_EQ(gravada->Status, seConcluido);
        EXPECT_EQ(gravada->Status_Transf, stConcluido);
    } else {
        EXPECT_EQ(gravada->Status, seErro);
        EXPECT_EQ(gravada->Status_Transf, stErro);
        EXPECT_EQ(gravada->Observacao, restauracao.Mensagem());
        EXPECT_FALSE(gravada->Observacao.isEmpty());
    }
    // A mark that stayed behind would make the controller refuse every later restore of the plan.
    EXPECT_FALSE(TExecucaoRestoreDAO(&vBanco.Conexao()).EmAndamento(vPlano.ID));
    const QStringList restam = ArquivosRestore();
    // A restored database may stay when only a later step failed. Anything else in the folder
    // would be a leftover of the broken run.
    EXPECT_TRUE(restam.isEmpty() || restam == QStringList{cBancoRestaurado}) << restam.join(' ').toStdString();
    EXPECT_EQ(QDir(Tmp("")).entryList(QDir::Files | QDir::Hidden), QStringList{});

    // Goes through preparation again, so it also proves that the plan is no longer held by the
    // first run.
    EXPECT_TRUE(Restaura()) << vMensagem.toStdString();
    EXPECT_EQ(Clientes(Restore(cBancoRestaurado)), (QStringList{"1|Padaria São João", "2|Açougue Irmãos Ébano"}));
}

// Test names in gtest may hold letters, digits and underscores, so the leading slash is dropped
// and the others are replaced: "/api/upload/download" with "status" becomes
// api_upload_download_status.
INSTANTIATE_TEST_SUITE_P(Passos, FalhaNuvemRestore, ::testing::ValuesIn(CasosFalhaNuvemRestore()), [](const auto& pInfo) {
    return (QString(pInfo.param.Rota).mid(1).replace('/', '_') + '_' + pInfo.param.Acao).toStdString();
});

// A backup whose archive names its entry like a database restored earlier: the run writes the copy
// under a name of its own, and the earlier database stays as it was.
// The file is enciphered with a key from the plan's password by default, in the older layout
// (the installation's key) with FormatoZarvLegado=S; both come back as the source's rows, and the
// older one is what openssl alone deciphers with the installation's key.
TEST_F(RestoreTest, BothLayoutsOfTheCipherComeBackAsTheSameRows)
{
    const QStringList origem = Clientes(vPlano.Origem);
    for (const char* legado : {"N", "S"}) {
        TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "FormatoZarvLegado", legado);
        // The last digit differs between the two passes, 0 for the default layout and 1 for the
        // older one. Each pass thus has its own file name and its own restored database.
        const QString identificador = QString("42_%1_1512202608300%2").arg(vPlano.UniqueID).arg(legado == QString("S") ? 1 : 0);
        TProcessosBO processos(&vBanco.Conexao());
        TExecucaoBackup execucao;
        execucao.ID_Backup = vPlano.ID;
        execucao.NomeBackup = "BACKUP_" + identificador + ".FBK";
        ASSERT_TRUE(processos.RealizaBackup(execucao, nullptr,
                                            {identificador + ".zarv",
                                             TPacoteFluxo::CifraDaInstalacao(cSenhaBackup), vPlano.SenhaCriptografia, false, {}, {}}))
            << processos.UltimoErro().toStdString();
        const QByteArray dados = LeArquivoBytes(Tmp(execucao.NomeArquivo));
        QProcess openssl;
        openssl.start("openssl", {"enc", "-d", "-aes-128-ecb", "-nopad", "-K", QString(32, '0')});
        openssl.write(dados);
        openssl.closeWriteChannel();
        ASSERT_TRUE(openssl.waitForFinished());
        // A ZIP file begins with PK 03 04. The older layout has to show these bytes after openssl
        // alone, and the default one must not, which proves that the setting changed how the file
        // was enciphered.
        EXPECT_EQ(openssl.readAllStandardOutput().startsWith("PK\x03\x04"), legado == QString("S")) << legado;
        QFile::remove(Tmp(execucao.NomeArquivo));
        // The older layout is listed one second after the default one, so in each pass the file
        // just made is the newest and the one that is restored.
        vMD5 = Guarda(execucao.NomeArquivo, dados, legado == QString("S") ? "2026-12-15 08:30:01" : "2026-12-15 08:30:00");
        ASSERT_TRUE(Restaura()) << legado << ": " << vMensagem.toStdString();
        EXPECT_EQ(Clientes(Restore("RESTORE_" + identificador + ".FB")), origem) << legado;
    }
    // Removed again so that backups made by later tests use the default layout.
    TWindowsRegistryUtil::get().DeleteValue(TAjustesInstalacao::NomeChave(), "FormatoZarvLegado");
}

TEST_F(RestoreTest, AnArchiveEntryNeverReplacesARestoredDatabase)
{
    ASSERT_TRUE(Restaura()) << vMensagem.toStdString();
    // The whole content is kept, because a database overwritten in place would still have the
    // right name and could have the right size.
    const QByteArray restaurado = LeArquivoBytes(Restore(cBancoRestaurado));
    ASSERT_FALSE(restaurado.isEmpty());

    const QString hostil = "42_" + vPlano.UniqueID + "_14122026083000";
    QProcess python;
    // Builds a valid archive whose one entry bears the name of the database already restored, with
    // content that is no backup.
    python.start("python3", {"-c", "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\nz.writestr(sys.argv[2], b'nada')\nz.close()",
                             Tmp(hostil + ".zip"), cBancoRestaurado});
    ASSERT_TRUE(python.waitForFinished());
    ASSERT_EQ(python.exitCode(), 0);
    const QByteArray zip = LeArquivoBytes(Tmp(hostil + ".zip"));
    QFile::remove(Tmp(hostil + ".zip"));
    QByteArray zarv;
    // The cipher hands its output over in pieces through the callback, which collects them. The
    // bytes in zarv are complete only after Conclui.
    TCifraZarv cifra(TFilesUtil::ChaveZarv(), true,
                     [&zarv](const char* pDados, qsizetype pTamanho) { zarv.append(pDados, pTamanho); });
    cifra.Escreve(zip.constData(), zip.size());
    cifra.Conclui();
    // Listed a day later under a name of its own, so the next run takes this file while the
    // earlier database stays in the folder.
    vMD5 = Guarda(hostil + ".zarv", zarv, "2026-12-14 08:30:00");

    // The entry's content is not a backup, so the run must fail. Had it been unpacked under the
    // entry's own name, the earlier database would be gone by then, which the comparison below
    // would show.
    EXPECT_FALSE(Restaura());
    EXPECT_TRUE(vMensagem.startsWith("Ocorreu uma falha ao realizar restore.")) << vMensagem.toStdString();
    EXPECT_EQ(LeArquivoBytes(Restore(cBancoRestaurado)), restaurado);
    EXPECT_EQ(ArquivosRestore(), QStringList{cBancoRestaurado});
}

// The copy inside a backup's archive is named after the plan that made it. What the cloud serves
// under the name of the plan's backup, with a matching MD5 and the same password, is restored
// only when that name is the plan's, or tells no plan at all; another plan's file is refused
// before gbak gets any of it, and the database restored earlier under that name stays as it was.
TEST_F(RestoreTest, OnlyAnArchiveOfThePlanTakesThePlaceOfItsRestoredDatabase)
{
    // Copied from the fixture's plan, so it shares the password. A refusal of its file therefore
    // cannot come from the deciphering and has to come from the plan's identifier.
    TPlanoBackup outro = vPlano;
    outro.ID = 0;
    outro.UniqueID = "9a8b7c6d_0000-4000-8000-00000000abcd"; // an underscore as well: a typed identifier may have one
    outro.Descricao = "Filial";
    outro.Origem = vPasta.filePath("FILIAL.FDB");
    TBancoTeste::CriaBanco(outro.Origem);
    Isql(outro.Origem, "CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60));\n"
                       "INSERT INTO CLIENTES VALUES (7, 'Filial');\nCOMMIT;\n");
    // Has to come before the table of cases, which reads outro.ID to make backups of the second
    // plan.
    TPlanoBackupDAO(&vBanco.Conexao()).Insere(outro);
    const QStringList origem = Clientes(vPlano.Origem);
    const QString semPlano = "O arquivo de backup \"" + cIdentificador + ".zarv\" não informa o plano que o fez";

    const struct {
        const char* Nome;
        int Plano;          // whose source the file is made of
        QString NomeBackup; // the copy's name inside its archive
        bool Restaura;
        bool SemPlano;      // the log tells that the file could not be checked
    } casos[] = {
        {"the plan's own", vPlano.ID, "BACKUP_42_" + vPlano.UniqueID + "_14122026083000.FBK", true, false},
        {"another plan's", outro.ID, "BACKUP_42_" + outro.UniqueID + "_14122026083000.FBK", false, false},
        {"another plan's, the identifier in other letters", outro.ID, "BACKUP_42_" + outro.UniqueID.toUpper() + "_14122026083000.FBK",
         false, false},
        {"one that names no plan", vPlano.ID, "LOJA.FBK", true, true},
    };
    ASSERT_TRUE(Restaura()) << vMensagem.toStdString();
    // Each case adds one day, from 14 to 17 December, so the file it serves is the newest listing
    // and is the one picked.
    int dia = 14;
    for (const auto& caso : casos) {
        // Taken before each case, because the accepted cases replace the database, and a refused
        // one must leave it as the case before left it.
        const QByteArray anterior = LeArquivoBytes(Restore(cBancoRestaurado));
        // served under the name of the backup restored, as its newest listing
        vMD5 = Guarda(cIdentificador + ".zarv", Copia(caso.Plano, caso.NomeBackup), QString("2026-12-%1 08:30:00").arg(dia++).toStdString());
        Log().Aguarda();
        // Remembers how long the log was before the run, so that only lines added by this case are
        // searched. The wait before it lets earlier lines reach the file first.
        const qsizetype inicioLog = LeArquivo(Log().NomeLog()).size();

        EXPECT_EQ(Restaura(), caso.Restaura) << caso.Nome << ": " << vMensagem.toStdString();
        Log().Aguarda();
        // The remark is expected once when the archive names no plan and not at all otherwise:
        // such a file is restored, but the log tells that it could not be checked.
        EXPECT_EQ(LeArquivo(Log().NomeLog()).mid(inicioLog).count(semPlano), caso.SemPlano ? 1 : 0) << caso.Nome;
        EXPECT_EQ(ArquivosRestore(), QStringList{cBancoRestaurado}) << caso.Nome;
        if (caso.Restaura) {
            EXPECT_EQ(vUltima.Status, seConcluido) << caso.Nome;
            EXPECT_EQ(Clientes(Restore(cBancoRestaurado)), origem) << caso.Nome;
            continue;
        }
        // The message quotes the identifier as PlanoDaCopia reads it from the copy's name, so the
        // case written in capitals is quoted in capitals as well.
        EXPECT_EQ(vMensagem, "Ocorreu uma falha ao realizar restore. Falha no processo de restauração GBAK. Motivo: O arquivo de "
                             "backup pertence a outro plano: \""
                                 + cIdentificador + ".zarv\" foi feito pelo plano de identificador \""
                                 + TArquivosExecucao::PlanoDaCopia(caso.NomeBackup) + "\", e não pelo plano Loja (identificador \""
                                 + vPlano.UniqueID + "\"). Nada foi restaurado.")
            << caso.Nome;
        const auto gravada = Gravada(vUltima.ID);
        ASSERT_TRUE(gravada) << caso.Nome;
        EXPECT_EQ(gravada->Status, seErro) << caso.Nome;
        EXPECT_EQ(gravada->Observacao, vMensagem) << caso.Nome;
        // Compared byte for byte, since a refused file must not have touched the database, not
        // even to rewrite it with the same rows.
        EXPECT_EQ(LeArquivoBytes(Restore(cBancoRestaurado)), anterior) << caso.Nome;
    }
}

TEST_F(RestoreTest, AStopRequestDuringTheDownloadEndsTheRunInError)
{
    TObservadorTeste observador;
    // what SIGTERM does while a run holds its scope
    observador.AoMostrar = [](const QString& pTexto) {
        // The request is made when this message is shown, which is before the transfer begins, so
        // the run has to notice it during the download step.
        if (pTexto == "Realizando download do backup...")
            TInterrupcao::Solicita();
    };
    EXPECT_FALSE(Restaura(&observador));
    EXPECT_EQ(vMensagem, "Ocorreu uma falha no download do backup. Operação interrompida.");
    const auto gravada = Gravada(vUltima.ID);
    ASSERT_TRUE(gravada);
    EXPECT_EQ(gravada->Status, seErro);
    EXPECT_EQ(gravada->Status_Transf, stErro);
    EXPECT_EQ(gravada->Observacao, vMensagem);
    EXPECT_EQ(ArquivosRestore(), QStringList{});
    // The start and the download were announced and no step after them, so the run stopped where
    // it was asked to.
    EXPECT_EQ(observador.Mensagens.size(), 2);
    EXPECT_FALSE(TInterrupcao::Solicitada()); // served: the next run starts without it
}

TEST_F(RestoreTest, ARestoreReplacesTheEarlierOneUnlessAProgramHasItOpen)
{
    ASSERT_TRUE(Restaura()) << vMensagem.toStdString();
    const QString banco = Restore(cBancoRestaurado);
    // A row that no backup contains marks this restored database. If it is gone after the next
    // run, the file was really replaced.
    Isql(banco, "INSERT INTO CLIENTES VALUES (3, 'Marca da primeira restauração');\nCOMMIT;\n");
    ASSERT_EQ(Clientes(banco).size(), 3);

    // a second restore of the same backup takes the place of the first
    ASSERT_TRUE(Restaura()) << vMensagem.toStdString();
    EXPECT_EQ(Clientes(banco), (QStringList{"1|Padaria São João", "2|Açougue Irmãos Ébano"}));
    Isql(banco, "INSERT INTO CLIENTES VALUES (3, 'Marca da segunda restauração');\nCOMMIT;\n");

    // the database server may open it, and another program holds it open through the server
    for (const QString& pasta : {vPasta.path(), Tmp(""), Restore()})
        ::chmod(QFile::encodeName(pasta).constData(), 0711);
    ::chmod(QFile::encodeName(banco).constData(), 0666);
    // Connects through the server and not straight to the file, so the process that holds the
    // database open is the server, and the program under test has to detect that.
    QProcess isql;
    isql.start("isql-fb", {"-q", "-user", "SYSDBA", "-password", "masterkey", "localhost:" + banco});
    ASSERT_TRUE(isql.waitForStarted());
    isql.write("SELECT COUNT(*) FROM CLIENTES;\n");
    // Waits for the answer to the query, which proves that the attachment is open before the
    // restore is tried.
    ASSERT_TRUE(isql.waitForReadyRead(30000));

    EXPECT_FALSE(Restaura());
    EXPECT_EQ(vMensagem, "Ocorreu uma falha ao realizar restore. Falha no processo de restauração GBAK. Motivo: O banco "
                         "restaurado anteriormente, \""
                             + cBancoRestaurado + "\", está em uso por outro programa. Feche-o e tente novamente.");
    EXPECT_EQ(vUltima.Status, seErro);
    EXPECT_EQ(ArquivosRestore(), QStringList{cBancoRestaurado}); // the old one only: no partial, no download
    // End of input makes isql finish and drop its attachment. The server may keep the file open a
    // little longer, hence the polling below, at most 600 x 50 ms = 30 seconds.
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished());
    // the server lets the file go once its last attachment is gone
    for (int vez = 0; vez < 600 && TProcessList::UsoArquivo(banco) != TProcessList::uaLivre; ++vez)
        QThread::msleep(50);
    // The mark of the second restored database is still there, so the refused run did not alter
    // it.
    EXPECT_EQ(Clientes(banco).last(), "3|Marca da segunda restauração");

    // closed, it gives way again
    ASSERT_TRUE(Restaura()) << vMensagem.toStdString();
    EXPECT_EQ(Clientes(banco).size(), 2);
}

TEST_F(RestoreTest, TheListShowsThePlansBackupsNewestFirst)
{
    vSimulador.SemeiaBackup({{"cnpj", vEmpresa.CNPJ.toStdString()}, {"nomeArquivo", "42_A_01012026000000.zarv"},
                             {"data", "2026-01-01 00:00:00"}, {"uniqueID", vPlano.UniqueID.toStdString()},
                             {"descricao", "Loja"}, {"bytes", 16}, {"tamanhoArquivo", 1536.5}, {"senhaCripto", "S1"},
                             {"md5", "ABC"}});
    // The newest of the three by date but of another plan, so it would come first in the list if
    // the plan were not taken into account.
    vSimulador.SemeiaBackup({{"cnpj", vEmpresa.CNPJ.toStdString()}, {"nomeArquivo", "42_B_01012026000000.zarv"},
                             {"data", "2026-12-24 18:00:00"}, {"uniqueID", "outro-plano"}, {"bytes", 16}});
    TRestoreController controlador;
    TTabelaMemoria tabela;
    // A row that was there before the load, so the count of two below also proves that the table
    // is emptied first.
    tabela.Linhas.append(QVariantList{1, 2, 3}); // emptied first
    ASSERT_TRUE(controlador.CarregaCDSBackups(tabela, vEmpresa.ID, vPlano.UniqueID));

    EXPECT_EQ(tabela.Colunas, (QStringList{"ID_ZARVCLOUD", "UNIQUEID", "DESCRICAO", "DATAORDER", "DATA", "NOMEARQUIVO",
                                           "TAMANHOARQUIVO", "TAMANHOARQFLOAT", "SENHA_CRIPTO", "MD5", "PONTO"}));
    ASSERT_EQ(tabela.Linhas.size(), 2);
    EXPECT_EQ(tabela.Valor(0, "NOMEARQUIVO").toString(), cIdentificador + ".zarv");
    EXPECT_EQ(tabela.Valor(0, "DATA").toString(), "13/12/2026 08:30:00");
    EXPECT_EQ(tabela.Valor(0, "MD5").toString(), vMD5);
    EXPECT_EQ(tabela.Valor(0, "SENHA_CRIPTO").toString(), vPlano.SenhaCriptografia);
    // A copy, because the test changes this row in the table further down and still needs the
    // original ID.
    const QVariantList antigo = tabela.Linhas[1];
    // The ID is given by the simulator and cannot be known beforehand, so it is checked apart and
    // left out of the comparison below.
    EXPECT_GT(antigo[0].toInt(), 0);
    EXPECT_EQ(antigo.mid(1), (QVariantList{vPlano.UniqueID, "Loja", QDateTime(QDate(2026, 1, 1), QTime(0, 0)),
                                           "01/01/2026 00:00:00", "42_A_01012026000000.zarv", "1,50 MB", 1536.5, "S1",
                                           "ABC", "Loja"}));

    // its row becomes the restore execution, recorded
    QString erro;
    const auto execucao = controlador.PreparaExecucao(tabela, 1, vPlano.ID, erro);
    ASSERT_TRUE(execucao) << erro.toStdString();
    const auto gravada = Gravada(execucao->ID);
    ASSERT_TRUE(gravada);
    EXPECT_EQ(gravada->ID_Backup, vPlano.ID);
    EXPECT_EQ(gravada->Status, seAdicionado);
    EXPECT_EQ(gravada->NomeArquivo, "42_A_01012026000000.zarv");
    EXPECT_EQ(gravada->Observacao, "Iniciando restauração...");
    EXPECT_TRUE(gravada->Inicio.isValid());
    EXPECT_EQ(execucao->TamanhoArquivoEmBytes, 1573376); // 1536.5 KB, truncated
    EXPECT_EQ(execucao->Senha_Criptografia, "S1");
    EXPECT_EQ(execucao->ID_Backup_Cloud, antigo[0].toLongLong());

    // names from the cloud are bare file names; a row must exist
    for (const char* nome : {"../42_A_01012026000000.zarv", "pasta/42.zarv", "..", ""}) {
        // Column 5 is NOMEARQUIVO in the order checked above.
        tabela.Linhas[1][5] = QString(nome);
        EXPECT_FALSE(controlador.PreparaExecucao(tabela, 1, vPlano.ID, erro)) << nome;
        EXPECT_EQ(erro, QString("Nome de arquivo do backup inválido: \"%1\". Esperado um nome de arquivo sem pastas.").arg(nome));
    }
    // The table has rows 0 and 1, so 2 is the first index past the end.
    EXPECT_FALSE(controlador.PreparaExecucao(tabela, 2, vPlano.ID, erro));
    EXPECT_EQ(erro, "Nenhum backup disponível para restauração.");
    // The one row is that of the accepted preparation: the five refusals above must record
    // nothing.
    EXPECT_EQ(vBanco.Valor("SELECT COUNT(*) FROM RESTORES_EXECUCAO").toInt(), 1);

    // one restore of a plan at a time, and none while a backup runs
    tabela.Linhas[1][5] = QString("42_A_01012026000000.zarv");
    EXPECT_FALSE(controlador.PreparaExecucao(tabela, 1, vPlano.ID, erro));
    EXPECT_EQ(erro, "Existe uma restauração deste plano em execução. Aguarde a sua conclusão.");
    // Takes the recorded restore out of its pending state, so that the next refusal can come only
    // from the backup put in below.
    vBanco.Executa("UPDATE RESTORES_EXECUCAO SET STATUS = 7");
    TExecucaoBackup backup;
    backup.ID_Backup = vPlano.ID;
    backup.Inicio = QDateTime(QDate(2026, 12, 13), QTime(8, 0));
    backup.Status = seBackup;
    DeOutroProcesso(backup);
    ASSERT_TRUE(TExecucaoBackupDAO(&vBanco.Conexao()).InsereEmExecucao(backup));
    EXPECT_FALSE(controlador.PreparaExecucao(tabela, 1, vPlano.ID, erro));
    EXPECT_EQ(erro, "Existe um backup em execução. Aguarde a sua conclusão.");

    // a company the cloud does not know
    EXPECT_FALSE(controlador.CarregaCDSBackups(tabela, 9999, vPlano.UniqueID, &erro));
    // The list is emptied even when the load fails, so rows of the company shown before are not
    // offered for the wrong one.
    EXPECT_TRUE(tabela.Linhas.isEmpty());
    EXPECT_FALSE(erro.isEmpty());
}

namespace {
struct TCasoSenha {
    const char* Nome;
    QString Digitada;
    bool Confere;
};
class SenhaRestoreTest : public ::testing::TestWithParam<TCasoSenha> {};
} // namespace

TEST_P(SenhaRestoreTest, OnlyTheBackupsOwnPasswordIsAccepted)
{
    // The stored form is enciphered, so the typed password cannot be compared with it directly;
    // SenhaConfere receives both as they are.
    const QString guardada = TCriptografia::get().encriptaString(cSenhaBackup, cSenhaBackup.size());
    EXPECT_EQ(TRestoreController::SenhaConfere(GetParam().Digitada, guardada), GetParam().Confere);
    EXPECT_FALSE(TRestoreController::SenhaConfere(GetParam().Digitada, "")); // none registered
}

INSTANTIATE_TEST_SUITE_P(Senhas, SenhaRestoreTest,
                         ::testing::Values(TCasoSenha{"Right", cSenhaBackup, true}, TCasoSenha{"Wrong", "Pão&<Queijo!", false},
                                           TCasoSenha{"CaseDiffers", "pão&<queijo>", false},
                                           TCasoSenha{"Blank", "   ", false}, TCasoSenha{"Empty", "", false},
                                           TCasoSenha{"Longer", cSenhaBackup + "x", false}),
                         [](const ::testing::TestParamInfo<TCasoSenha>& pInfo) { return std::string(pInfo.param.Nome); });

TEST_F(RestoreTest, AForgottenPasswordIsMailedToTheRecoveryAddressOnly)
{
    TSimuladorSmtp servidor;
    const auto ajusta = [&](const QString& pNome, const QString& pValor) {
        TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{pNome, pValor});
    };
    ajusta("EMAIL_EMAILREMENTE", "salvex@loja.com.br");
    ajusta("EMAIL_SERVIDORSMTP", "127.0.0.1");
    ajusta("EMAIL_PORTA", QString::number(servidor.Porta()));
    ajusta("EMAIL_CRIPTOGRAFIASSL", "0");
    // The sender upgrades to TLS when the peer offers it, even with the SSL setting off, so the
    // peer's certificate has to be trusted here too.
    TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "ArquivoCertificadosCA",
                                            servidor.ArquivoCertificado());
    const auto recuperacao = [&](const QString& pEmail) {
        // The recovery address is stored enciphered like the passwords, unlike the plain settings
        // above.
        ajusta("EMAIL_RESTAURACAO", TCriptografia::get().encriptaString(pEmail, pEmail.size()));
    };
    TRestoreController controlador;
    const auto recupera = [&](const QString& pUniqueID) {
        return controlador.RecuperaSenha(pUniqueID, "Loja", "13/12/2026 08:30:00", vPlano.SenhaCriptografia, "Operador").Texto;
    };

    ajusta("EMAIL_RESTAURACAO", "");
    EXPECT_EQ(recupera(vPlano.UniqueID),
              "E-mail para recuperação de senha não foi informado nas configurações. Favor informar um e-mail válido. "
              "Lembrando que apenas o usuário ADMIM tem permissão para modificar este e-mail.");
    // The last of these is a valid address followed by a line break and a second header, which
    // must be refused as a whole and not cut down to its valid part.
    for (const QString invalido : {"dono@loja", "dono@@loja.com.br", "dono@loja.com.br\r\nBcc: x@y.com"}) {
        recuperacao(invalido);
        EXPECT_EQ(recupera(vPlano.UniqueID),
                  "E-mail para recuperação de senha informado nas configurações é inválido. Favor informar um e-mail "
                  "válido. Lembrando que apenas o usuário ADMIM tem permissão para modificar este e-mail.")
            << invalido.toStdString();
    }
    recuperacao("dono@loja.com.br");
    // With the address now valid, the unknown plan is the next obstacle, and it has a message of
    // its own.
    EXPECT_EQ(recupera("plano-apagado"), "Não foi possível identificar o backup associado a esta restauração. Entre em "
                                         "contato com o suporte técnico.");
    // None of the refusals above may have sent anything, as the message carries the password in
    // readable form.
    EXPECT_TRUE(servidor.Mensagens().empty());

    EXPECT_EQ(recupera(vPlano.UniqueID), "Um e-mail foi enviado para dono@loja.com.br com as informações de recuperação.");
    const auto mensagens = servidor.Mensagens();
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_EQ(mensagens[0].Destinatarios, QStringList{"dono@loja.com.br"});
    EXPECT_TRUE(mensagens[0].Html.contains("Senha para restauração:Pão&amp;&lt;Queijo&gt;</h1>")) << mensagens[0].Html.toStdString();
    EXPECT_TRUE(mensagens[0].Html.contains("<b>Operador</b>"));

    // This fixture is not the one of the mail tests, whose teardown deletes the entry, so the test
    // does it here.
    TWindowsRegistryUtil::get().DeleteValue(TAjustesInstalacao::NomeChave(), "ArquivoCertificadosCA");
}

namespace {
// The changes made to the source between two levels.
const char* const cMudancas[] = {
    "UPDATE CLIENTES SET NOME = 'Padaria São João Batista' WHERE ID = 1;\nINSERT INTO CLIENTES VALUES (3, 'Mercearia Três');\nCOMMIT;\n",
    "DELETE FROM CLIENTES WHERE ID = 2;\nINSERT INTO CLIENTES VALUES (4, 'Quitanda Quatro');\nCOMMIT;\n",
};

// A physical plan's chain in the cloud beside its logical backup: level 0, changes, level 1,
// changes, level 2, each made by a run of the plan, with the source's rows at each level.
class RestoreFisicoTest : public RestoreTest {
protected:
    void SetUp() override
    {
        RestoreTest::SetUp();
        vPlano.TipoCopia = tcFisica;
        vPlano.Niveis = "semana,dia,execucao";
        vPlano.Criptografar = true;
        vPlano.RealizaRestore = true; // the proof counts each table's records
        // The plan becomes physical only after the base fixture has made its backup, so the cloud
        // holds one logical backup beside the chain.
        SalvaPlano();
        // An assertion that fails inside a called function returns from that function alone.
        // Without this test the loop would go on making levels over a broken one.
        for (int nivel = 0; nivel < 3 && !HasFatalFailure(); ++nivel) {
            if (nivel > 0)
                Isql(vPlano.Origem, cMudancas[nivel - 1]);
            // Taken before the run, so entry n holds the rows of level n: customers 1 and 2 at
            // level 0, then 1, 2 and 3, then 1, 3 and 4.
            vPontos << Clientes(vPlano.Origem);
            TBackupThread rotina(TBackupThread::NovaExecucao(vPlano.ID));
            // Sets the level for this run, so that the chain does not depend on when the tests are
            // run.
            rotina.setNivel(nivel);
            rotina.Execute();
            ASSERT_TRUE(rotina.Sucesso()) << rotina.Mensagem().toStdString();
            ASSERT_EQ(rotina.ExecBackup().Nivel, nivel);
            // vPontos, vNomes and vIds grow together by one entry for each level, and the tests
            // use the level as the index into them.
            vNomes << rotina.ExecBackup().NomeArquivo;
            vIds << rotina.ExecBackup().ID_Backup_Cloud;
        }
    }

    // The .zarv of a level of the source made by nbackup and packed as a run packs it (the
    // manifest first), the manifest changed by pForja when given.
    QByteArray CopiaFisica(int pNivel, const QString& pNome, const std::function<void(TManifestoFisico&)>& pForja = {})
    {
        const QString identificador = TArquivosExecucao::Identificador(pNome);
        // The entry carries the identifier of the file's own name, so a copy made here for a level
        // fits the name under which it is served.
        TPacoteFluxo pacote(Tmp(pNome), "BACKUP_" + identificador + ".NBK", 1, TPacoteFluxo::CifraDaInstalacao(cSenhaBackup));
        TCopiaFisica copia(vPlano, "/usr/bin", Tmp(""), identificador);
        EXPECT_TRUE(copia.Copia(pNivel, {&pacote},
                                [&](const TManifestoFisico& pManifesto) {
                                    // The manifest arrives as const, so a copy is what pForja
                                    // changes and what goes into the archive.
                                    TManifestoFisico manifesto = pManifesto;
                                    if (pForja)
                                        pForja(manifesto);
                                    pacote.PoeEntradaInicial(TManifestoFisico::NomeEntrada(), manifesto.Json());
                                },
                                nullptr))
            << copia.UltimoErro().toStdString();
        const QByteArray dados = LeArquivoBytes(Tmp(pNome));
        QFile::remove(Tmp(pNome));
        return dados;
    }

    // pDados served under the name of the chain's level, its MD5 listed with it.
    void Serve(int pNivel, const QByteArray& pDados)
    {
        const httplib::MultipartFormDataItems campos = {{"file", pDados.toStdString(), "substituto.zarv", "application/octet-stream"}};
        // Uploaded under a name of its own first, then copied over the level's file. The level
        // keeps its listed name and its place in the chain while the content changes.
        ASSERT_TRUE(vSimulador.Cliente()->Post("/zarvcloud/api/upload/" + vEmpresa.CNPJ.toStdString(), campos));
        vSimulador.Arquivo({{"cnpj", vEmpresa.CNPJ.toStdString()}, {"nomeArquivo", vNomes[pNivel].toStdString()},
                            {"copiaDe", "substituto.zarv"}});
    }

    // A whole run of the backup of that name, prepared from the list as the window does.
    bool RestauraPonto(const QString& pNome, TObservadorTeste* pObservador = nullptr)
    {
        TRestoreController controlador;
        TTabelaMemoria tabela;
        QString erro;
        EXPECT_TRUE(controlador.CarregaCDSBackups(tabela, vEmpresa.ID, vPlano.UniqueID, &erro)) << erro.toStdString();
        // When no row has the name, the index ends just past the last row, and PreparaExecucao
        // refuses it with a message instead of reading outside the table.
        qsizetype linha = 0;
        while (linha < tabela.Linhas.size() && tabela.Valor(linha, "NOMEARQUIVO").toString() != pNome)
            ++linha;
        const auto execucao = controlador.PreparaExecucao(tabela, linha, vPlano.ID, erro);
        EXPECT_TRUE(execucao) << erro.toStdString();
        TRestoreThread restauracao(execucao.value_or(TExecucaoRestore{}), pObservador);
        // Takes the MD5 from the row itself, because vMD5 belongs to the logical backup and not to
        // a level of the chain.
        restauracao.setMD5(tabela.Valor(linha, "MD5").toString());
        restauracao.Execute();
        vUltima = restauracao.ExecRestore();
        vMensagem = restauracao.Mensagem();
        return restauracao.Sucesso();
    }

    // Counts over the simulator's whole journal, so a test that wants the downloads of one run
    // subtracts the number it had before.
    int Downloads()
    {
        int downloads = 0;
        const json estado = vSimulador.Estado();
        for (const json& pedido : estado["diario"])
            downloads += pedido["padrao"] == "/api/upload/download" ? 1 : 0;
        return downloads;
    }

    QList<QStringList> vPontos;
    QStringList vNomes;
    QList<qint64> vIds;
};
} // namespace

// Each point of the chain comes back with the rows its level had, on an installation that knows
// nothing of the plan's runs: the levels are found from the cloud's list alone, and only the
// restored databases stay. The list shows each point with its level.
TEST_F(RestoreFisicoTest, EachPointComesBackWithItsRowsFromTheCloudAlone)
{
    ASSERT_FALSE(HasFailure());
    // The table counts go before the executions they belong to. With both gone and the temporary
    // folder emptied, the installation keeps no trace of how the chain was made.
    vBanco.Executa("DELETE FROM BACKUPS_EXECUCAO_TABELAS");
    vBanco.Executa("DELETE FROM BACKUPS_EXECUCAO");
    ASSERT_TRUE(QDir(Tmp("")).removeRecursively());
    QDir().mkpath(Tmp(""));

    TRestoreController controlador;
    TTabelaMemoria tabela;
    ASSERT_TRUE(controlador.CarregaCDSBackups(tabela, vEmpresa.ID, vPlano.UniqueID));
    QStringList pontos;
    for (qsizetype linha = 0; linha < tabela.Linhas.size(); ++linha)
        pontos << tabela.Valor(linha, "PONTO").toString();
    EXPECT_EQ(pontos, (QStringList{"Loja (Nível 2)", "Loja (Nível 1)", "Loja (Nível 0)", "Loja"}));

    QStringList restaurados;
    for (int nivel = 0; nivel < 3; ++nivel) {
        TObservadorTeste observador;
        ASSERT_TRUE(RestauraPonto(vNomes[nivel], &observador)) << nivel << ": " << vMensagem.toStdString();
        const QString banco = "RESTORE_" + QFileInfo(vNomes[nivel]).completeBaseName() + ".FB";
        EXPECT_EQ(vUltima.NomeBanco, banco);
        EXPECT_EQ(Clientes(Restore(banco)), vPontos[nivel]) << nivel;
        // A physical level is put back by nbackup, so no line of gbak may appear in the output.
        EXPECT_TRUE(observador.Saidas.isEmpty() || !observador.Saidas.contains("gbak:")) << nivel;
        restaurados << banco;
        // The folder is listed by name, so the expected names are sorted in the same way before
        // the comparison.
        restaurados.sort();
        EXPECT_EQ(ArquivosRestore(), restaurados) << nivel;
    }
    EXPECT_EQ(Gravada(vUltima.ID)->Status, seConcluido);
    // One confirmed restore for each of the three points, although restoring a higher level also
    // downloads the levels below it.
    EXPECT_EQ(vSimulador.Estado()["restauracoes"].size(), 3u);

    // a point restored again gives way only when nothing has its database open; refused, it
    // downloads nothing
    QFile aberto(Restore(restaurados.last()));
    const QByteArray anterior = LeArquivoBytes(aberto.fileName());
    // Opened by this very process, which counts as a use of the file just as another program's
    // would.
    ASSERT_TRUE(aberto.open(QIODevice::ReadOnly));
    const int downloads = Downloads();
    EXPECT_FALSE(RestauraPonto(vNomes[2]));
    EXPECT_EQ(vMensagem, "Ocorreu uma falha ao realizar restore. Falha no processo de restauração física (NBACKUP). Motivo: O banco "
                         "restaurado anteriormente, \"" + restaurados.last() + "\", está em uso por outro programa. Feche-o e tente novamente.");
    // The same number as before, so the open database is detected ahead of the transfer and not
    // after the levels have come down.
    EXPECT_EQ(Downloads(), downloads);
    EXPECT_EQ(ArquivosRestore(), restaurados);
    EXPECT_EQ(LeArquivoBytes(aberto.fileName()), anterior);
}

namespace {
// Declared ahead because the case holds a function that takes the fixture, while the fixture in
// turn is built on the type of the case.
class RestoreFisicoFalhaTest;
struct TCasoFalhaFisica {
    const char* Nome;
    // the fault, given the fixture
    std::function<void(RestoreFisicoFalhaTest&)> Prepara;
    const char* Inicio;  // of the run's message
    const char* Motivo;  // a piece of it
    int Downloads;       // asked for
};
void PrintTo(const TCasoFalhaFisica& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }

// The functions of the cases stand outside the class, so the members they need, protected in the
// base fixtures, are made public here.
class RestoreFisicoFalhaTest : public RestoreFisicoTest, public ::testing::WithParamInterface<TCasoFalhaFisica> {
public:
    using RestoreFisicoTest::ArquivoNuvem;
    using RestoreFisicoTest::CopiaFisica;
    using RestoreFisicoTest::Restore;
    using RestoreFisicoTest::Serve;
    using RestoreFisicoTest::vBanco;
    using RestoreFisicoTest::vEmpresa;
    using RestoreFisicoTest::vNomes;
    using RestoreFisicoTest::vPlano;
    using RestoreFisicoTest::vSimulador;
};
} // namespace

// Whatever stops the restore of a level 2, nothing of the chain stays in the restore folder, the
// run ends on record with the reason, and a refusal that the list or a manifest tells downloads
// nothing more than it must.
TEST_P(RestoreFisicoFalhaTest, AChainThatCannotComeBackLeavesNothing)
{
    ASSERT_FALSE(HasFailure());
    const TCasoFalhaFisica& caso = GetParam();
    caso.Prepara(*this);
    // An assertion or a skip inside the case's function leaves that function only. The test has to
    // look for it here, or it would run without its fault in place.
    if (HasFatalFailure() || IsSkipped())
        return;
    // Counted after the fault is set up, so that the difference below covers the restore alone.
    const int antes = Downloads();
    EXPECT_FALSE(RestauraPonto(vNomes[2]));
    // Listed before the unmounting, since the files of a tmpfs vanish with it and the check would
    // then pass in any case. For cases that mounted nothing, the unmounting simply fails and its
    // result is not used.
    const QStringList restam = ArquivosRestore();
    ::umount(QFile::encodeName(Restore()).constData());

    EXPECT_TRUE(vMensagem.startsWith(QString::fromUtf8(caso.Inicio))) << vMensagem.toStdString();
    EXPECT_TRUE(vMensagem.contains(QString::fromUtf8(caso.Motivo))) << vMensagem.toStdString();
    const auto gravada = Gravada(vUltima.ID);
    ASSERT_TRUE(gravada);
    EXPECT_EQ(gravada->Status, seErro);
    EXPECT_EQ(gravada->Observacao, vMensagem);
    EXPECT_EQ(restam, QStringList{});
    // The chain comes down from level 0 upwards: a fault in level 0 shows after 1 download, one in
    // level 1 after 2, and one in nbackup itself after all 3. A gap that the list already tells
    // costs none.
    EXPECT_EQ(Downloads() - antes, caso.Downloads);
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, RestoreFisicoFalhaTest,
    ::testing::Values(
        TCasoFalhaFisica{"MissingMiddleLevel",
                         [](RestoreFisicoFalhaTest& pTeste) {
                             TZarvCloudBO nuvem(&pTeste.vBanco.Conexao());
                             // Deletes level 1 from the cloud, so level 2 is left without the
                             // level it builds on, and the list is enough to see it.
                             ASSERT_TRUE(nuvem.ExcluiAquivoServidor(pTeste.vEmpresa.ID, pTeste.vNomes[1], {}, {}, false));
                         },
                         "A cadeia do backup físico \"42_6f1c2f1e-8b7a-4f55-9b1e-0a4b3c2d1e0f_",
                         "_N2.zarv\" está incompleta na Zarv Cloud: falta o backup de nível 1 em que se baseia", 0},
        // the last of a .zarv's blocks authenticates once the file has come whole, after its MD5
        TCasoFalhaFisica{"DamagedLevelFailsItsMD5",
                         [](RestoreFisicoFalhaTest& pTeste) {
                             // Changes the stored bytes and leaves the listed MD5 as it was, so
                             // the download check is what finds the damage.
                             pTeste.vSimulador.Arquivo({{"cnpj", pTeste.vEmpresa.CNPJ.toStdString()},
                                                        {"nomeArquivo", pTeste.vNomes[1].toStdString()},
                                                        {"inverteByte", pTeste.ArquivoNuvem(pTeste.vNomes[1])["tamanho"].get<qint64>() - 10}});
                         },
                         "Ocorreu uma falha no download do backup. Falha no Download. O arquivo recebido não confere com o backup "
                         "(MD5 diferente).",
                         "", 2},
        TCasoFalhaFisica{"DamagedLevelFailsItsAuthentication",
                         [](RestoreFisicoFalhaTest& pTeste) {
                             QByteArray dados = pTeste.CopiaFisica(1, pTeste.vNomes[1]);
                             // The same kind of damage, but done before the file is served. Its
                             // MD5 is then that of the damaged bytes, the download check passes,
                             // and the cipher's own authentication has to find it.
                             dados[dados.size() - 10] = static_cast<char>(dados[dados.size() - 10] ^ 1);
                             pTeste.Serve(1, dados);
                         },
                         "Ocorreu uma falha ao realizar restore. Falha no processo de descriptografia: ",
                         "danificado: o último bloco", 2},
        TCasoFalhaFisica{"FullDiskWhileUnpacking",
                         [](RestoreFisicoFalhaTest& pTeste) {
                             // The folder has to exist before a file system can be mounted on it,
                             // and no restore may have made it yet.
                             QDir().mkpath(pTeste.Restore());
                             if (::mount("tmpfs", QFile::encodeName(pTeste.Restore()).constData(), "tmpfs", 0, "size=256k") != 0)
                                 GTEST_SKIP() << "tmpfs indisponível: " << std::strerror(errno);
                         },
                         "Ocorreu uma falha ao realizar restore. Falha no processo de restauração física (NBACKUP). Motivo: ",
                         "espaço", 1},
        // room for the levels' files, none for the database nbackup makes of them
        TCasoFalhaFisica{"FullDiskWhileNbackupRestores",
                         [](RestoreFisicoFalhaTest& pTeste) {
                             QDir().mkpath(pTeste.Restore());
                             // The room is measured from the source database plus 400 KB, so the
                             // shortage depends on its real size and comes after the three levels
                             // have been fetched.
                             const QByteArray tamanho = "size=" + QByteArray::number(QFileInfo(pTeste.vPlano.Origem).size() + 400 * 1024);
                             if (::mount("tmpfs", QFile::encodeName(pTeste.Restore()).constData(), "tmpfs", 0, tamanho.constData()) != 0)
                                 GTEST_SKIP() << "tmpfs indisponível: " << std::strerror(errno);
                         },
                         "Ocorreu uma falha ao realizar restore. Falha no processo de restauração física (NBACKUP). Motivo: Não foi "
                         "possível restaurar o backup físico (NBACKUP).",
                         "", 3},
        TCasoFalhaFisica{"LevelZeroOfAnotherFirebird",
                         [](RestoreFisicoFalhaTest& pTeste) {
                             // A true copy of level 0 in which only the version in the manifest is
                             // changed, so nothing but that version can be the reason for the
                             // refusal.
                             pTeste.Serve(0, pTeste.CopiaFisica(0, pTeste.vNomes[0], [](TManifestoFisico& pManifesto) {
                                 pManifesto.VersaoFirebird = "4.0";
                             }));
                         },
                         "Ocorreu uma falha ao realizar restore. Falha no processo de restauração física (NBACKUP). Motivo: O backup "
                         "físico de nível 0 foi feito pelo Firebird 4.0, e este computador tem o Firebird 3: um backup físico só é "
                         "restaurado pela mesma versão principal do Firebird que o fez. Nada foi restaurado.",
                         "", 1}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

// A level 2 is verified as it is restored, then proved as its run proved it: gfix finds no damage,
// and each table has the records the run counted; a count that differs fails the verification,
// naming the table. The scratch database and the chain's files never stay.
TEST_F(RestoreFisicoTest, VerifyingALevelComparesTheRecordsItsRunCounted)
{
    ASSERT_FALSE(HasFailure());
    const auto execucao = TExecucaoBackupDAO(&vBanco.Conexao()).Retorna({" NOMEARQUIVO = ?", {vNomes[2]}});
    ASSERT_TRUE(execucao);
    // The run of level 2 counted 3 customers: of the 3 at level 1, one was deleted and one was
    // added.
    ASSERT_EQ(TContagemTabelaDAO(&vBanco.Conexao()).Registros(execucao->ID), (TContagemTabelas::TRegistros{{"CLIENTES", 3}}));

    // The case without a count comes first and uses what the run stored. The second overwrites
    // that count with 4, so the order of the two matters.
    const struct {
        std::optional<qint64> Registros; // of CLIENTES, in place of what the run counted
        bool Confere;
        QString Motivo;
    } casos[] = {
        {std::nullopt, true, "Restaurado sem falhas: 1 tabelas e 3 registros conferem com a cópia."},
        {4, false, "Os registros restaurados diferem dos da cópia. A tabela CLIENTES tem 4 registros na cópia e 3 na restauração."},
    };
    for (const auto& caso : casos) {
        // Changes the stored count and not the backup, so the restored database still has 3
        // customers and the comparison has to fail on CLIENTES.
        if (caso.Registros)
            TContagemTabelaDAO(&vBanco.Conexao()).Grava(execucao->ID, {{"CLIENTES", *caso.Registros}});
        TVerificacaoBackupService verificacao(vPlano.ID, vIds[2]);
        EXPECT_EQ(verificacao.Executa(), caso.Confere) << verificacao.Mensagem().toStdString();
        EXPECT_EQ(verificacao.Verificacao().Motivo, caso.Motivo);
        // Looked for after the failed verification as well as after the good one, since a
        // difference found in the count must not leave the scratch database behind.
        EXPECT_EQ(QDir(Tmp("")).entryList({"RESTORE_*", "output_*"}, QDir::Files | QDir::Hidden), QStringList{});
        EXPECT_EQ(ArquivosRestore(), QStringList{});
    }
}
