#include "backup/Service.BackupThread.h"
#include "NuvemTeste.h"
#include "CertificadoTeste.h"
#include "FerramentasTeste.h"
#include "ServidorHttpTeste.h"
#include "ServidorMudo.h"
#include "SimuladorSmtp.h"
#include "TestSupport.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.WindowsRegistry.h"
#include "store/DAO.Configuracoes.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "store/Util.ArquivosExecucao.h"
#include "store/Util.SessaoBkp.h"

#include <QDir>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <mutex>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace {
// What a run showed, in order.
struct TObservadorTeste : IObservadorExecucao {
    void Mensagem(const QString& pTexto, bool) override { Mensagens << pTexto; }
    void Progresso(double pPercentual) override
    {
        Ultimo = pPercentual;
        if (AoProgredir)
            AoProgredir(pPercentual);
    }
    void Saida(const QString&) override { ++Saidas; }
    void Final(bool pSucesso, const QString& pMensagem, bool pTransferir) override
    {
        Finais << QString("%1|%2|%3").arg(pSucesso).arg(pMensagem).arg(pTransferir);
    }
    QStringList Mensagens, Finais;
    int Saidas = 0;
    double Ultimo = -1; // the bar's last value
    std::function<void(double)> AoProgredir;
};

class BackupThreadTest : public TNuvemTeste {
protected:
    void SetUp() override
    {
        TNuvemTeste::SetUp();
        CriaOrigemCifrada();
        vPlano.Descricao = "Diário <Loja>";
        vPlano.VerificaDados = vPlano.RealizaRestore = true;
        SalvaPlano();
        ConfiguraEmail(vSmtp);
    }

    // Runs the plan's backup on a worker thread, as the window and the command line do.
    TBackupThread& Executa(TExecucaoBackup pExecucao, bool pApenasTransferir = false)
    {
        vRotina = std::make_unique<TBackupThread>(std::move(pExecucao), &vObservador);
        vRotina->setApenasTransferir(pApenasTransferir);
        vRotina->Inicia();
        vRotina->Aguarda();
        return *vRotina;
    }
    TBackupThread& Executa() { return Executa(TBackupThread::NovaExecucao(vPlano.ID)); }

    QStringList Registros()
    {
        return vBanco.Linhas("SELECT STATUS, STATUS_TRANSF, EM_EXECUCAO FROM BACKUPS_EXECUCAO ORDER BY ID");
    }
    // The statuses the run sent to the cloud's log, in order.
    QStringList StatusNaNuvem()
    {
        QStringList status;
        const auto estado = vSimulador.Estado();
        for (const auto& entrada : estado.at("diario"))
            if (QString::fromStdString(entrada.value("padrao", std::string())) == QLatin1String("/api/registrarLog"))
                status << QString::fromStdString(entrada.at("corpo").at("log").value("tipo", ""));
        return status;
    }
    QStringList BackupsNaNuvem()
    {
        QStringList nomes;
        const auto estado = vSimulador.Estado();
        for (const auto& backup : estado.at("backups").value(vEmpresa.CNPJ.toStdString(), nlohmann::json::array()))
            nomes << QString::fromStdString(backup.at("nomeArquivo").get<std::string>());
        nomes.sort();
        return nomes;
    }
    void SemeiaAntigo(const std::string& pNome, const std::string& pData)
    {
        vSimulador.SemeiaBackup({{"cnpj", vEmpresa.CNPJ.toStdString()}, {"nomeArquivo", pNome},
                                 {"uniqueID", vPlano.UniqueID.toStdString()}, {"data", pData}, {"bytes", 10}});
    }
    QStringList ArquivosTmp() const { return QDir(Tmp("")).entryList(QDir::Files); }
    // Names of the company's files in the cloud that no registered backup names.
    QStringList NaoRegistrados() { return vSimulador.NaoRegistrados(vEmpresa.CNPJ.toStdString()); }
    // The names the cloud deleted, in order.
    QStringList Excluidos()
    {
        QStringList nomes;
        const auto estado = vSimulador.Estado();
        for (const auto& excluido : estado.at("excluidos"))
            nomes << QString::fromStdString(excluido.at("nomeArquivo").get<std::string>());
        return nomes;
    }
    // Rows of random bytes in the source, about 6 KB each: a copy that does not compress.
    void InsereRuido(int pLinhas)
    {
        Isql(vPlano.Origem, QString("CREATE TABLE RUIDO (DADO VARCHAR(8000));\nSET TERM ^;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; "
                                    "BEGIN WHILE (I < %1) DO BEGIN INSERT INTO RUIDO SELECT LIST(GEN_UUID(), '') FROM RDB$TYPES "
                                    "ROWS 400; I = I + 1; END END^\nSET TERM ;^\nCOMMIT;\n")
                                .arg(pLinhas)
                                .toUtf8());
    }

    TSimuladorSmtp vSmtp{ComSenhaSmtp()};
    TObservadorTeste vObservador;
    std::unique_ptr<TBackupThread> vRotina;
};
} // namespace

// The whole road: checked, copied, proved, packed, uploaded, confirmed, registered; every status
// on record and in the cloud's log; the success mail over STARTTLS with its values escaped; the
// file in the cloud gives back the source's rows.
TEST_F(BackupThreadTest, ACompleteRunEndsConfirmedRegisteredAndMailed)
{
    TBackupThread& rotina = Executa();
    ASSERT_TRUE(rotina.Sucesso()) << rotina.Mensagem().toStdString();
    const TExecucaoBackup& execucao = rotina.ExecBackup();
    EXPECT_EQ(vObservador.Finais, QStringList{"1|Backup finalizado com sucesso.|0"});
    // the texts follow the stream's parts as they end; the upload made beside the proof shows
    // its bar once the proof is over
    EXPECT_EQ(vObservador.Mensagens,
              (QStringList{"Iniciando processo.", "Verificando Dados - Aguarde", "Processando backup GBAK - Aguarde",
                           "Compactando arquivo", "Realizando restore temporário - Aguarde",
                           "Realizando Upload para a Zarv Cloud"}));
    EXPECT_EQ(vObservador.Ultimo, 100);
    EXPECT_EQ(Registros(), QStringList{"7|3|<null>"});
    // the parts went beside the proof restore: the run records them once it goes on
    EXPECT_EQ(StatusNaNuvem(), (QStringList{"BACKUP", "COMPACTACAO", "TRANSFERENCIA", "CONCLUIDO"}));
    const QString identificador = "42_" + vPlano.UniqueID + "_" + execucao.Inicio.toString("ddMMyyyyHHmmss");
    EXPECT_EQ(execucao.NomeArquivo, identificador + ".zarv");
    EXPECT_GT(execucao.ID_Backup_Cloud, 0);
    EXPECT_EQ(BackupsNaNuvem(), QStringList{identificador + ".zarv"});
    EXPECT_EQ(ArquivosTmp(), QStringList{}); // nothing left behind

    const auto mensagens = vSmtp.Mensagens();
    ASSERT_FALSE(mensagens.empty());
    EXPECT_EQ(mensagens.front().Assunto, "Salvex: Conclusão de backup");
    EXPECT_TRUE(mensagens.front().Tls);
    EXPECT_TRUE(mensagens.front().Html.contains("Diário &lt;Loja&gt;")) << mensagens.front().Html.toStdString();
    EXPECT_FALSE(mensagens.front().Html.contains("<Loja>"));

    const auto arquivo = vSimulador.Estado().at("arquivos").at(vEmpresa.CNPJ.toStdString()).at(0);
    EXPECT_EQ(QString::fromStdString(arquivo.at("md5")), execucao.MD5);
}

// Refused by the cloud before its first step, the run touches nothing but is on record as failed,
// and the failure is mailed.
TEST_F(BackupThreadTest, ACloudThatCannotTakeTheBackupEndsTheRunOnRecordBeforeAnyTool)
{
    vSimulador.Falha({{"rota", "/api/consultarStatus"}, {"acao", "status"}, {"status", 503}, {"vezes", -1}});
    TBackupThread& rotina = Executa();
    EXPECT_FALSE(rotina.Sucesso());
    EXPECT_TRUE(rotina.Mensagem().startsWith("Não foi possível realizar o backup. ")) << rotina.Mensagem().toStdString();
    EXPECT_EQ(Registros(), QStringList{"6|4|<null>"});
    EXPECT_EQ(vBanco.Valor("SELECT OBSERVACAO FROM BACKUPS_EXECUCAO").toString(), rotina.Mensagem());
    EXPECT_EQ(vObservador.Saidas, 0);
    EXPECT_EQ(ArquivosTmp(), QStringList{});
    const auto mensagens = vSmtp.Mensagens();
    ASSERT_FALSE(mensagens.empty());
    EXPECT_EQ(mensagens.front().Assunto, "Salvex: Alerta de Falha");
}

namespace {
enum TFalhaLocal { flOrigemAusente, flOrigemCorrompida, flProvaNaoCabe, flPacoteNaoCabe };
struct TCasoLocal {
    const char* Nome;
    TFalhaLocal Falha;
    const char* Inicio; // of the run's message
};
void PrintTo(const TCasoLocal& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }
class FalhaLocal : public BackupThreadTest, public ::testing::WithParamInterface<TCasoLocal> {};
} // namespace

// A failure of the local half ends the run in error with its step's sentence, deletes nothing in
// the cloud, uploads nothing and leaves no file behind.
TEST_P(FalhaLocal, EndsInErrorWithNothingUploadedOrLeftBehind)
{
    SemeiaAntigo("42_antigo_01012026000000.zarv", "2026-01-01 00:00:00");
    vPlano.QtdBackupsAntigos = qb3;
    QString pasta = Tmp("");
    QTemporaryDir disco;
    switch (GetParam().Falha) {
    case flOrigemAusente: QFile::remove(vPlano.Origem); break;
    case flOrigemCorrompida: {
        // the header page wiped: gbak reads no database there
        vPlano.VerificaDados = false;
        QFile origem(vPlano.Origem);
        ASSERT_TRUE(origem.open(QIODevice::ReadWrite));
        origem.write(QByteArray(1024, '\0'));
        break;
    }
    case flPacoteNaoCabe:
        // without a proof, a copy that does not compress meets the full disk in the packing
        vPlano.RealizaRestore = false;
        InsereRuido(400);
        [[fallthrough]];
    case flProvaNaoCabe:
        // the working folder on a 1 MB tmpfs (needs root, as CI runs): the copy fits, its proof does not
        if (::mount("tmpfs", QFile::encodeName(disco.path()).constData(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "tmpfs indisponível: " << std::strerror(errno);
        pasta = disco.path() + "/";
        TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{"DIRETORIOTMP", disco.path()});
        TSessaoBkp::get().RecarregaDados();
        break;
    }
    SalvaPlano();
    TBackupThread& rotina = Executa();
    const QStringList restantes = QDir(pasta).entryList(QDir::Files);
    const bool naTmpfs = GetParam().Falha == flProvaNaoCabe || GetParam().Falha == flPacoteNaoCabe;
    if (naTmpfs)
        ::umount(QFile::encodeName(disco.path()).constData());
    EXPECT_FALSE(rotina.Sucesso());
    EXPECT_TRUE(rotina.Mensagem().startsWith(GetParam().Inicio)) << rotina.Mensagem().toStdString();
    if (naTmpfs) {
        EXPECT_TRUE(rotina.Mensagem().contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << rotina.Mensagem().toStdString();
    }
    EXPECT_EQ(Registros(), QStringList{"6|0|<null>"});
    EXPECT_EQ(BackupsNaNuvem(), QStringList{"42_antigo_01012026000000.zarv"});
    EXPECT_EQ(restantes, QStringList{});
    const auto mensagens = vSmtp.Mensagens();
    ASSERT_FALSE(mensagens.empty());
    EXPECT_EQ(mensagens.front().Assunto, "Salvex: Alerta de Falha");
}

INSTANTIATE_TEST_SUITE_P(
    Casos, FalhaLocal,
    ::testing::Values(TCasoLocal{"SourceMissing", flOrigemAusente, "Ocorreu uma falha ao realizar a verificação do banco de dados. "},
                      TCasoLocal{"SourceCorrupt", flOrigemCorrompida, "Ocorreu uma falha ao realizar o backup do banco de dados. "},
                      TCasoLocal{"PackingDoesNotFit", flPacoteNaoCabe, "Ocorreu uma falha ao realizar a compactação do backup. "},
                      TCasoLocal{"ProofRestoreDoesNotFit", flProvaNaoCabe,
                                 "Ocorreu uma falha ao realizar o restore temporário do banco de dados. "}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

// A proof restore whose gbak writes its last line and then never ends (an engine stalled on its
// shared memory) is ended 1 s later: the run ends in error on record with a text that names gbak
// and the wait, nothing stays in the cloud or the working folder, and the next run concludes.
TEST_F(BackupThreadTest, AProofRestoreThatHangsAfterItsLastLineEndsTheRunAndTheNextConcludes)
{
    TFerramentasTeste ferramentas(1, 1);
    ferramentas.Substitui("gbak", "if [ \"$1\" = -r ]; then @REAL@ \"$@\"; @SONO@; fi; exec @REAL@ \"$@\"");
    Ajusta("CAMINHOGBAK", ferramentas.Gbak());
    TBackupThread& rotina = Executa();
    const QString espera = "O gbak não terminou 1 segundo depois de sua última linha e foi encerrado.";
    EXPECT_FALSE(rotina.Sucesso());
    EXPECT_TRUE(rotina.Mensagem().startsWith("Ocorreu uma falha ao realizar o restore temporário do banco de dados. "))
        << rotina.Mensagem().toStdString();
    EXPECT_TRUE(rotina.Mensagem().contains(espera)) << rotina.Mensagem().toStdString();
    EXPECT_EQ(Registros(), QStringList{"6|0|<null>"});
    EXPECT_TRUE(vBanco.Valor("SELECT OBSERVACAO FROM BACKUPS_EXECUCAO").toString().contains(espera));
    EXPECT_FALSE(ferramentas.FilhoVivo());
    EXPECT_EQ(BackupsNaNuvem(), QStringList{});
    EXPECT_EQ(ArquivosTmp(), QStringList{});
    const auto mensagens = vSmtp.Mensagens();
    ASSERT_FALSE(mensagens.empty());
    EXPECT_EQ(mensagens.front().Assunto, "Salvex: Alerta de Falha");

    ferramentas.Substitui("gbak", "exec @REAL@ \"$@\"");
    TBackupThread& proxima = Executa();
    EXPECT_TRUE(proxima.Sucesso()) << proxima.Mensagem().toStdString();
    EXPECT_EQ(Registros(), (QStringList{"6|0|<null>", "7|3|<null>"}));
}

// The plan keeps three backups in the cloud: the new one and the two newest of before.
TEST_F(BackupThreadTest, RetentionTrimsTheOldestOnlyOnceTheNewBackupIsRegistered)
{
    for (const auto& [nome, data] : {std::pair{"42_a_01012026000000.zarv", "2026-01-01 00:00:00"},
                                     {"42_b_02012026000000.zarv", "2026-01-02 00:00:00"},
                                     {"42_c_03012026000000.zarv", "2026-01-03 00:00:00"}})
        SemeiaAntigo(nome, data);
    vPlano.QtdBackupsAntigos = qb3;
    SalvaPlano();
    TBackupThread& rotina = Executa();
    ASSERT_TRUE(rotina.Sucesso()) << rotina.Mensagem().toStdString();
    QStringList esperados{"42_b_02012026000000.zarv", "42_c_03012026000000.zarv", rotina.ExecBackup().NomeArquivo};
    esperados.sort();
    EXPECT_EQ(BackupsNaNuvem(), esperados);
}

// An upload that fails keeps the packed file and offers the transfer again; the transfer alone
// then sends that file on the same execution without running any tool again.
TEST_F(BackupThreadTest, AFailedTransferIsTriedAgainOnTheSameExecutionAndFile)
{
    Ajusta("UPLOADHTTP", "0");
    vSimulador.Falha({{"rota", "/api/upload"}, {"acao", "status"}, {"status", 500}, {"vezes", 4}});
    TBackupThread& primeira = Executa();
    EXPECT_FALSE(primeira.Sucesso());
    EXPECT_TRUE(primeira.TransferirNovamente());
    EXPECT_TRUE(primeira.Mensagem().startsWith("Ocorreu uma falha ao realizar upload para Zarv Cloud. "))
        << primeira.Mensagem().toStdString();
    const TExecucaoBackup execucao = primeira.ExecBackup();
    EXPECT_EQ(Registros(), QStringList{"5|4|<null>"});
    EXPECT_EQ(ArquivosTmp(), QStringList{execucao.NomeArquivo});
    EXPECT_EQ(BackupsNaNuvem(), QStringList{});
    ASSERT_FALSE(vSmtp.Mensagens().empty());
    EXPECT_EQ(vSmtp.Mensagens().front().Assunto, "Salvex: Alerta de Falha");

    QString erro;
    const auto transferir = TBackupThread::ExecucaoParaTransferir(vBanco.Conexao(), vPlano.ID, execucao.ID, erro);
    ASSERT_TRUE(transferir) << erro.toStdString();
    vObservador = {};
    TBackupThread& segunda = Executa(*transferir, true);
    ASSERT_TRUE(segunda.Sucesso()) << segunda.Mensagem().toStdString();
    EXPECT_EQ(segunda.ExecBackup().ID, execucao.ID);
    EXPECT_EQ(vObservador.Saidas, 0); // no tool ran
    EXPECT_EQ(vObservador.Mensagens, (QStringList{"Iniciando processo.", "Realizando Upload para a Zarv Cloud"}));
    EXPECT_EQ(Registros(), QStringList{"7|3|<null>"});
    EXPECT_EQ(BackupsNaNuvem(), QStringList{execucao.NomeArquivo});
    EXPECT_EQ(ArquivosTmp(), QStringList{});

    // a concluded execution has nothing left to transfer
    EXPECT_FALSE(TBackupThread::ExecucaoParaTransferir(vBanco.Conexao(), vPlano.ID, execucao.ID, erro));
    EXPECT_TRUE(erro.contains("não terminou numa falha de transferência")) << erro.toStdString();
}

// An upload the cloud does not confirm is not registered and trims nothing; its file waits to be sent again.
TEST_F(BackupThreadTest, AnUnconfirmedUploadIsNotRegisteredAndItsFileWaitsToBeSentAgain)
{
    Ajusta("UPLOADHTTP", "0");
    SemeiaAntigo("42_a_01012026000000.zarv", "2026-01-01 00:00:00");
    vPlano.QtdBackupsAntigos = qb3;
    SalvaPlano();
    vSimulador.Falha({{"rota", "/api/arquivoExiste"}, {"acao", "status"}, {"status", 404}, {"vezes", -1}});
    TBackupThread& rotina = Executa();
    EXPECT_FALSE(rotina.Sucesso());
    EXPECT_TRUE(rotina.TransferirNovamente());
    EXPECT_TRUE(rotina.Mensagem().startsWith("Ocorreu uma falha ao realizar upload para Zarv Cloud. ")) << rotina.Mensagem().toStdString();
    EXPECT_EQ(Registros(), QStringList{"5|4|<null>"});
    EXPECT_EQ(BackupsNaNuvem(), QStringList{"42_a_01012026000000.zarv"});
    EXPECT_EQ(ArquivosTmp(), QStringList{rotina.ExecBackup().NomeArquivo});
}

namespace {
struct TCasoNaoRegistrado {
    const char* Nome;
    bool Parcial;           // upload in parts
    nlohmann::json Falha;
    const char* Motivo;     // in the run's message
    int Partes;             // what the cloud held of the run: 0 its whole file, -1 every part, else its first parts
};
void PrintTo(const TCasoNaoRegistrado& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }
class EnvioNaoRegistrado : public BackupThreadTest, public ::testing::WithParamInterface<TCasoNaoRegistrado> {};
} // namespace

// An upload the cloud took but did not confirm, join or register, and one whose fifth part failed
// for good: the run ends as one to send again with its cause, and takes out of the cloud what it
// put there (the registered backups, its plan's and another's, stay); "transfer only" then sends
// the kept file and registers it, and nothing stays in the cloud that no backup names.
TEST_P(EnvioNaoRegistrado, NothingOfTheRunStaysInTheCloudUnregistered)
{
    const TCasoNaoRegistrado& caso = GetParam();
    Ajusta("UPLOADHTTP", caso.Parcial ? "1" : "0");
    vPlano.VerificaDados = vPlano.RealizaRestore = false;
    SalvaPlano();
    InsereRuido(1200); // over 4 MiB: five parts of 1 MiB or more
    SemeiaAntigo("42_antigo_01012026000000.zarv", "2026-01-01 00:00:00");
    vSimulador.SemeiaBackup({{"cnpj", vEmpresa.CNPJ.toStdString()}, {"nomeArquivo", "42_semanal-0001_01012026000000.zarv"},
                             {"uniqueID", "semanal-0001"}, {"data", "2026-01-01 00:00:00"}, {"bytes", 10}});
    vSimulador.Falha(caso.Falha);
    TBackupThread& rotina = Executa();
    const TExecucaoBackup execucao = rotina.ExecBackup();
    EXPECT_FALSE(rotina.Sucesso());
    EXPECT_TRUE(rotina.TransferirNovamente());
    EXPECT_TRUE(rotina.Mensagem().startsWith("Ocorreu uma falha ao realizar upload para Zarv Cloud. ")) << rotina.Mensagem().toStdString();
    EXPECT_TRUE(rotina.Mensagem().contains(caso.Motivo)) << rotina.Mensagem().toStdString();
    EXPECT_EQ(vBanco.Linhas("SELECT STATUS, STATUS_TRANSF, LIMPEZA_NUVEM FROM BACKUPS_EXECUCAO"), QStringList{"5|4|0"});
    ASSERT_GE(execucao.Upload_Parcial_Total, caso.Parcial ? 5 : 0);
    QStringList enviados;
    const int partes = caso.Partes < 0 ? execucao.Upload_Parcial_Total : caso.Partes;
    for (int parte = 1; parte <= partes; ++parte)
        enviados << TArquivosExecucao::Identificador(execucao.NomeArquivo) + QString(".%1").arg(parte, 3, 10, QChar('0'));
    if (caso.Partes == 0)
        enviados << execucao.NomeArquivo;
    EXPECT_EQ(Excluidos(), enviados);
    EXPECT_EQ(NaoRegistrados(), QStringList{});
    EXPECT_EQ(BackupsNaNuvem(), (QStringList{"42_antigo_01012026000000.zarv", "42_semanal-0001_01012026000000.zarv"}));
    EXPECT_TRUE(ArquivosTmp().contains(execucao.NomeArquivo)) << "kept to be sent again";

    QString erro;
    const auto transferir = TBackupThread::ExecucaoParaTransferir(vBanco.Conexao(), vPlano.ID, execucao.ID, erro);
    ASSERT_TRUE(transferir) << erro.toStdString();
    ASSERT_TRUE(Executa(*transferir, true).Sucesso()) << vRotina->Mensagem().toStdString();
    QStringList registrados{"42_antigo_01012026000000.zarv", "42_semanal-0001_01012026000000.zarv", execucao.NomeArquivo};
    registrados.sort();
    EXPECT_EQ(BackupsNaNuvem(), registrados);
    EXPECT_EQ(NaoRegistrados(), QStringList{});
    EXPECT_EQ(vBanco.Linhas("SELECT STATUS, STATUS_TRANSF, LIMPEZA_NUVEM FROM BACKUPS_EXECUCAO"), QStringList{"7|3|0"});
}

INSTANTIATE_TEST_SUITE_P(
    Casos, EnvioNaoRegistrado,
    ::testing::Values(
        TCasoNaoRegistrado{"ConfirmationFails", false,
                           {{"rota", "/api/arquivoExiste"}, {"acao", "status"}, {"status", 500}},
                           "Falha ao consultar API: Verifique a conectividade com a internet.", 0},
        TCasoNaoRegistrado{"RegistrationRefused", false,
                           {{"rota", "/api/registrarBackup"}, {"acao", "status"}, {"status", 200},
                            {"corpo", R"({"retornoValidacao":{"sucesso":false,"mensagens":["Recusado pelo servidor."]}})"}},
                           "Recusado pelo servidor.", 0},
        TCasoNaoRegistrado{"JoinFails", true, {{"rota", "/api/upload/joint"}, {"acao", "status"}, {"status", 500}},
                           "Falha ao unificar arquivo: Verifique a conectividade com a internet.", -1},
        TCasoNaoRegistrado{"FifthPartFailsForGood", true,
                           {{"rota", "/api/upload/partial"}, {"acao", "status"}, {"status", 500}, {"corpo", "Disco cheio"},
                            {"depois", 4}, {"vezes", 4}},
                           "Falha ao realizar upload: 500 - Erro interno do servidor. Disco cheio", 4}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

// The removal of an unregistered upload fails too: the run's outcome keeps its first cause, the
// record keeps the mark, and the next run of the plan removes the file.
TEST_F(BackupThreadTest, AnUploadThatCannotBeRemovedIsRemovedByTheNextRun)
{
    Ajusta("UPLOADHTTP", "0");
    vPlano.VerificaDados = vPlano.RealizaRestore = false;
    SalvaPlano();
    vSimulador.Falha({{"rota", "/api/registrarBackup"}, {"acao", "status"}, {"status", 200},
                      {"corpo", R"({"retornoValidacao":{"sucesso":false,"mensagens":["Recusado pelo servidor."]}})"}});
    vSimulador.Falha({{"rota", "/api/excluiArquivo"}, {"acao", "status"}, {"status", 500}});
    TBackupThread& primeira = Executa();
    const TExecucaoBackup falha = primeira.ExecBackup();
    const QString motivo = "Ocorreu uma falha ao realizar upload para Zarv Cloud. \rRecusado pelo servidor.";
    EXPECT_EQ(primeira.Mensagem(), motivo);
    const QString registro = QString("SELECT STATUS, STATUS_TRANSF, LIMPEZA_NUVEM, OBSERVACAO FROM BACKUPS_EXECUCAO WHERE ID = %1").arg(falha.ID);
    EXPECT_EQ(vBanco.Linhas(registro), QStringList{"5|4|1|" + motivo});
    EXPECT_EQ(NaoRegistrados(), QStringList{falha.NomeArquivo});

    TBackupThread& segunda = Executa();
    ASSERT_TRUE(segunda.Sucesso()) << segunda.Mensagem().toStdString();
    EXPECT_EQ(BackupsNaNuvem(), QStringList{segunda.ExecBackup().NomeArquivo});
    EXPECT_EQ(NaoRegistrados(), QStringList{});
    // its outcome stays as it was: still a transfer to send again, its file kept
    EXPECT_EQ(vBanco.Linhas(registro), QStringList{"5|4|0|" + motivo});
    EXPECT_EQ(ArquivosTmp(), QStringList{falha.NomeArquivo});
    EXPECT_EQ(StatusPedidos("/api/excluiArquivo"), (std::vector<int>{500, 200}));
}

// A stop asked for during the upload ends it as a failed transfer: nothing registered, the file
// kept for another try, the execution not left in progress.
TEST_F(BackupThreadTest, AStopDuringTheUploadRegistersNothingAndKeepsTheFile)
{
    Ajusta("UPLOADHTTP", "0");
    // without a proof restore the upload follows the packing
    vPlano.RealizaRestore = false;
    SalvaPlano();
    struct TPara : TObservadorTeste {
        void Mensagem(const QString& pTexto, bool pOcupado) override
        {
            TObservadorTeste::Mensagem(pTexto, pOcupado);
            if (pTexto == "Realizando Upload para a Zarv Cloud")
                TInterrupcao::Solicita();
        }
    } observador;
    TBackupThread rotina(TBackupThread::NovaExecucao(vPlano.ID), &observador);
    rotina.Execute();
    EXPECT_FALSE(rotina.Sucesso());
    EXPECT_TRUE(rotina.TransferirNovamente());
    EXPECT_TRUE(rotina.Mensagem().startsWith("Ocorreu uma falha ao realizar upload para Zarv Cloud. ")) << rotina.Mensagem().toStdString();
    EXPECT_FALSE(TInterrupcao::Solicitada()); // served by the run
    EXPECT_EQ(Registros(), QStringList{"5|4|<null>"});
    EXPECT_EQ(BackupsNaNuvem(), QStringList{});
    EXPECT_EQ(ArquivosTmp(), QStringList{rotina.ExecBackup().NomeArquivo});
}

namespace {
enum TEnvioDuranteProva { epProvaBoa, epProvaFalha, epNuvemCheia };
struct TCasoEnvioDuranteProva {
    const char* Nome;
    TEnvioDuranteProva Caso;
    bool Parcial; // upload in parts
};
void PrintTo(const TCasoEnvioDuranteProva& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }
class EnvioDuranteProva : public BackupThreadTest, public ::testing::WithParamInterface<TCasoEnvioDuranteProva> {};
} // namespace

// The file goes to the cloud while the proof restore still runs (here it waits 3 s before reading
// its first byte), but is confirmed and registered only once the proof succeeded; a backup whose
// proof fails is taken out of the cloud again, and a cloud without room is made room in only after
// the proof.
TEST_P(EnvioDuranteProva, TheUploadRunsBesideTheProofButNothingIsKeptOrFreedBeforeIt)
{
    const TCasoEnvioDuranteProva& caso = GetParam();
    Ajusta("UPLOADHTTP", caso.Parcial ? "1" : "0");
    vPlano.VerificaDados = false;
    vPlano.QtdBackupsAntigos = qbTodos; // room may be made by deleting older backups
    SalvaPlano();
    const QString falso = Tmp("../ferramentas/gbak");
    QDir().mkpath(QFileInfo(falso).path());
    GravaArquivo(falso, caso.Caso == epProvaFalha
                            ? "#!/bin/sh\nif [ \"$1\" = -r ]; then sleep 3; cat > /dev/null; echo 'gbak: ERROR:prova falhou' >&2; "
                              "exit 1; fi\nexec /usr/bin/gbak \"$@\"\n"
                            : "#!/bin/sh\nif [ \"$1\" = -r ]; then sleep 3; fi\nexec /usr/bin/gbak \"$@\"\n");
    QFile::setPermissions(falso, QFile::permissions(falso) | QFile::ExeOwner);
    Ajusta("CAMINHOGBAK", falso);
    if (caso.Caso == epNuvemCheia) {
        // a plan of 1 MiB that the oldest backup fills: only deleting it makes room
        CriaConta("loja", vEmpresa.CNPJ, {{"id", 7}, {"tamanho", 1}});
        vSimulador.SemeiaBackup({{"cnpj", vEmpresa.CNPJ.toStdString()}, {"nomeArquivo", "42_antigo_01012026000000.zarv"},
                                 {"uniqueID", vPlano.UniqueID.toStdString()}, {"data", "2026-01-01 00:00:00"},
                                 {"bytes", 1048576}});
        SemeiaAntigo("42_recente_01022026000000.zarv", "2026-02-01 00:00:00");
    }
    TBackupThread& rotina = Executa();
    const QStringList atividades = vBanco.Linhas(
        QString("SELECT OBSERVACAO FROM ATIVIDADES WHERE ID_BACKUP = %1 ORDER BY ID").arg(vPlano.ID));
    const auto posicao = [&](const QString& pTexto) { return atividades.indexOf(pTexto); };
    switch (caso.Caso) {
    case epProvaBoa:
        ASSERT_TRUE(rotina.Sucesso()) << rotina.Mensagem().toStdString();
        EXPECT_LT(posicao("Transferência para Zarv Cloud concluída."), posicao("Processo de restauração GBAK concluído."))
            << atividades.join('\n').toStdString();
        EXPECT_EQ(BackupsNaNuvem(), QStringList{rotina.ExecBackup().NomeArquivo});
        EXPECT_EQ(Registros(), QStringList{"7|3|<null>"});
        break;
    case epProvaFalha:
        EXPECT_FALSE(rotina.Sucesso());
        EXPECT_TRUE(rotina.Mensagem().startsWith("Ocorreu uma falha ao realizar o restore temporário do banco de dados. "))
            << rotina.Mensagem().toStdString();
        EXPECT_GE(posicao("Transferência para Zarv Cloud concluída."), 0) << atividades.join('\n').toStdString();
        EXPECT_EQ(BackupsNaNuvem(), QStringList{});
        EXPECT_TRUE(vSimulador.Estado().at("arquivos").value(vEmpresa.CNPJ.toStdString(), nlohmann::json::array()).empty())
            << vSimulador.Estado().at("arquivos").dump();
        EXPECT_EQ(Registros(), QStringList{"6|0|<null>"});
        break;
    case epNuvemCheia:
        ASSERT_TRUE(rotina.Sucesso()) << rotina.Mensagem().toStdString();
        // the oldest backup went only after the proof, for the new one
        EXPECT_EQ(BackupsNaNuvem(), (QStringList{rotina.ExecBackup().NomeArquivo, "42_recente_01022026000000.zarv"}));
        EXPECT_EQ(atividades.filter("Iniciado transferência para Zarv Cloud").size(), 2);
        break;
    }
    EXPECT_EQ(ArquivosTmp(), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Casos, EnvioDuranteProva,
                         ::testing::Values(TCasoEnvioDuranteProva{"ProofSucceeds", epProvaBoa, false},
                                           TCasoEnvioDuranteProva{"ProofSucceedsInParts", epProvaBoa, true},
                                           TCasoEnvioDuranteProva{"ProofFails", epProvaFalha, false},
                                           TCasoEnvioDuranteProva{"ProofFailsInParts", epProvaFalha, true},
                                           TCasoEnvioDuranteProva{"CloudFullUntilTheProof", epNuvemCheia, false}),
                         [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

// While another run is in progress (here, uploading) a run is refused and records nothing.
TEST_F(BackupThreadTest, ARunIsRefusedWhileAnotherIsUploading)
{
    TExecucaoBackup outra = TBackupThread::NovaExecucao(vPlano.ID);
    outra.Inicio = outra.Inicio.addDays(-1);
    outra.Status = seTransferencia;
    outra.Status_Transf = stEmTransferencia;
    DeOutroProcesso(outra);
    ASSERT_TRUE(TExecucaoBackupDAO(&vBanco.Conexao()).InsereEmExecucao(outra));
    TBackupThread& rotina = Executa();
    EXPECT_FALSE(rotina.Sucesso());
    EXPECT_EQ(rotina.Mensagem(), "Existe um backup em execução. Aguarde a sua conclusão.");
    EXPECT_EQ(Registros(), QStringList{"5|2|S"});
    EXPECT_EQ(vObservador.Finais, QStringList{"0|Existe um backup em execução. Aguarde a sua conclusão.|0"});
}

namespace {
struct TFalhaNuvem {
    const char* Rota;
    const char* Acao;  // "status" (500), "derrubar" (no answer), "atrasar" (past the requests' time limit),
                       // "html" (an error page with 200), "recusa" (200 with the request refused)
    bool Parcial;      // upload in parts
};
void PrintTo(const TFalhaNuvem& pCaso, std::ostream* pSaida)
{
    *pSaida << pCaso.Rota << ' ' << pCaso.Acao << (pCaso.Parcial ? " parcial" : "");
}

class FalhaNuvem : public BackupThreadTest, public ::testing::WithParamInterface<TFalhaNuvem> {
protected:
    // The fault was taken by a request of its step (it no longer waits among the simulator's faults).
    bool FalhaServida()
    {
        const auto estado = vSimulador.Estado();
        for (const auto& falha : estado.at("falhas"))
            if (QString::fromStdString(falha.value("rota", std::string())) == QLatin1String(GetParam().Rota))
                return false;
        return true;
    }
};
} // namespace

// One step of the cloud fails once, in a long-lived process: the run ends on record with its
// reason and releases its mark, the cloud keeps no file that "transfer only" cannot finish, and the
// next run, of another plan, concludes.
TEST_P(FalhaNuvem, TheRunEndsOnRecordAndTheNextRunConcludes)
{
    TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "TempoLimiteRequisicaoMs", "1000");
    Ajusta("UPLOADHTTP", GetParam().Parcial ? "1" : "0");
    vPlano.VerificaDados = vPlano.RealizaRestore = false;
    vPlano.QtdBackupsAntigos = qb3;
    SalvaPlano();
    for (const auto& [nome, data] : {std::pair{"42_a_01012026000000.zarv", "2026-01-01 00:00:00"},
                                     {"42_b_02012026000000.zarv", "2026-01-02 00:00:00"},
                                     {"42_c_03012026000000.zarv", "2026-01-03 00:00:00"}})
        SemeiaAntigo(nome, data);
    TPlanoBackup outro = vPlano;
    outro.Descricao = "Semanal";
    outro.UniqueID = "semanal-0001";
    outro.Origem = vPasta.filePath("SEMANAL.FDB");
    ASSERT_TRUE(QFile::copy(vPlano.Origem, outro.Origem));
    TPlanoBackupDAO(&vBanco.Conexao()).Insere(outro);

    const std::string acao = GetParam().Acao;
    if (acao == "html")
        vSimulador.Falha({{"rota", GetParam().Rota}, {"acao", "status"}, {"status", 200},
                          {"corpo", "<html><body><h1>Proxy Error</h1></body></html>"}});
    else if (acao == "recusa")
        vSimulador.Falha({{"rota", GetParam().Rota}, {"acao", "status"}, {"status", 200},
                          {"corpo", R"({"retornoValidacao":{"sucesso":false,"mensagens":["Recusado pelo servidor."]}})"}});
    else
        vSimulador.Falha({{"rota", GetParam().Rota}, {"acao", acao}, {"status", 500}, {"atrasoMs", 2500}, {"vezes", 1}});
    TBackupThread& rotina = Executa();
    ASSERT_TRUE(FalhaServida()) << "the step was never asked for";
    const TExecucaoBackup execucao = rotina.ExecBackup();
    const QStringList registro =
        vBanco.Linhas(QString("SELECT STATUS, STATUS_TRANSF, EM_EXECUCAO, OBSERVACAO FROM BACKUPS_EXECUCAO WHERE ID = %1").arg(execucao.ID));
    ASSERT_EQ(registro.size(), 1);
    const QStringList campos = registro.front().split('|');
    EXPECT_EQ(campos.value(2), "<null>") << registro.front().toStdString();
    EXPECT_FALSE(EmExecucao(TStatusExecucao(campos.value(0).toInt()), TStatusTransferencia(campos.value(1).toInt())));
    if (!rotina.Sucesso()) {
        EXPECT_FALSE(campos.value(3).isEmpty() || campos.value(3) == "<null>") << "the reason is on record";
    }

    // a record that says "send again" and only that keeps the packed file; "transfer only" finishes it
    const bool reenviar = campos.mid(0, 2) == QStringList{"5", "4"};
    EXPECT_EQ(rotina.TransferirNovamente(), reenviar);
    if (reenviar)
        EXPECT_TRUE(ArquivosTmp().contains(execucao.NomeArquivo)) << ArquivosTmp().join(' ').toStdString();
    else
        EXPECT_EQ(ArquivosTmp(), QStringList{});
    if (reenviar) {
        QString erro;
        const auto transferir = TBackupThread::ExecucaoParaTransferir(vBanco.Conexao(), vPlano.ID, execucao.ID, erro);
        ASSERT_TRUE(transferir) << erro.toStdString();
        EXPECT_TRUE(Executa(*transferir, true).Sucesso()) << vRotina->Mensagem().toStdString();
    }
    EXPECT_EQ(NaoRegistrados(), QStringList{});

    TBackupThread& proxima = Executa(TBackupThread::NovaExecucao(outro.ID));
    EXPECT_TRUE(proxima.Sucesso()) << proxima.Mensagem().toStdString();
    EXPECT_EQ(vBanco.Valor("SELECT COUNT(*) FROM BACKUPS_EXECUCAO WHERE EM_EXECUCAO IS NOT NULL").toInt(), 0);

    // what went to and came from the cloud is in the log, its secrets are not: the scrambled
    // encryption password can be unscrambled
    Log().Aguarda();
    const QString log = LeArquivo(Log().NomeLog());
    EXPECT_TRUE(log.contains("\"senhaCripto\":\"***\"")) << "the registration's body is logged";
    for (const QString& segredo : {vPlano.SenhaCriptografia, QString("cofre"), QString("segredo")})
        EXPECT_FALSE(log.contains(segredo)) << segredo.toStdString();
}

namespace {
std::vector<TFalhaNuvem> CasosFalhaNuvem()
{
    std::vector<TFalhaNuvem> casos;
    for (const char* acao : {"status", "derrubar", "atrasar", "html", "recusa"}) {
        for (const char* rota : {"/oauth/token", "/api/consultarStatus", "/api/upload", "/api/arquivoExiste",
                                 "/api/registrarBackup", "/api/listaBackups", "/api/excluiArquivo", "/api/registrarLog"})
            casos.push_back({rota, acao, false});
        for (const char* rota : {"/api/upload/partial", "/api/upload/joint"})
            casos.push_back({rota, acao, true});
    }
    return casos;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Passos, FalhaNuvem, ::testing::ValuesIn(CasosFalhaNuvem()), [](const auto& pInfo) {
    QString nome = QString(pInfo.param.Rota).mid(1).replace('/', '_') + '_' + pInfo.param.Acao;
    return nome.toStdString();
});

// A stop asked for once the last byte of the upload went out does not cost the backup: the cloud
// confirms and registers the file it holds.
TEST_F(BackupThreadTest, AStopAfterTheLastByteOfTheUploadStillRegistersTheBackup)
{
    Ajusta("UPLOADHTTP", "0");
    vPlano.RealizaRestore = false;
    SalvaPlano();
    // the cloud stores the file, then holds its answer: the stop comes once the file is there
    vSimulador.Falha({{"rota", "/api/upload"}, {"acao", "atrasar"}, {"atrasoMs", 1500}});
    std::atomic<bool> fim{false};
    std::thread vigia([&] {
        while (!fim) {
            const auto estado = vSimulador.Estado();
            const auto arquivos = estado.at("arquivos").value(vEmpresa.CNPJ.toStdString(), nlohmann::json::array());
            if (!arquivos.empty()) {
                TInterrupcao::Solicita();
                return;
            }
            QThread::msleep(20);
        }
    });
    TBackupThread& rotina = Executa();
    fim = true;
    vigia.join();
    EXPECT_TRUE(rotina.Sucesso()) << rotina.Mensagem().toStdString();
    EXPECT_EQ(Registros(), QStringList{"7|3|<null>"});
    EXPECT_EQ(BackupsNaNuvem(), QStringList{rotina.ExecBackup().NomeArquivo});
    EXPECT_FALSE(TInterrupcao::Solicitada());
}

// A mail server that takes the connection and never speaks: the outcome is on record (and the
// mark free) while the mail still waits; the mail gives up at its time limit and that is kept
// among the plan's activities.
TEST_F(BackupThreadTest, TheOutcomeIsOnRecordBeforeTheMailAndASilentMailServerIsGivenUp)
{
    const TServidorMudo mudo;
    Ajusta("EMAIL_PORTA", QString::number(mudo.Porta()));
    TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "TempoLimiteEnvioEmail", "3");
    vPlano.VerificaDados = vPlano.RealizaRestore = false;
    SalvaPlano();

    TBackupThread rotina(TBackupThread::NovaExecucao(vPlano.ID), &vObservador);
    rotina.Inicia();
    QStringList registro;
    for (int i = 0; i < 3000 && registro != QStringList{"7|3|<null>"}; ++i) {
        QThread::msleep(10);
        registro = Registros();
    }
    EXPECT_EQ(registro, QStringList{"7|3|<null>"});
    EXPECT_EQ(vObservador.Finais, QStringList{}) << "the run still waits for the mail";
    rotina.Aguarda();
    EXPECT_TRUE(rotina.Sucesso()) << rotina.Mensagem().toStdString();
    EXPECT_EQ(vBanco.Linhas("SELECT ACAO, OBSERVACAO FROM ATIVIDADES WHERE OBSERVACAO STARTING WITH 'O Email'"),
              QStringList{"Erro|O Email não foi enviado: Falha no envio do e-mail: O servidor não respondeu no tempo limite."});
}

// Two runs that take up one failed transfer at once: the database lets exactly one have it.
TEST_F(BackupThreadTest, TwoTransferOnlyRunsOfOneExecutionRaceAndOneWins)
{
    TExecucaoBackup falha = TBackupThread::NovaExecucao(vPlano.ID);
    falha.Status = seTransferencia;
    falha.Status_Transf = stErro;
    falha.NomeArquivo = "42_x_01012026000000.zarv";
    TExecucaoBackupDAO(&vBanco.Conexao()).Insere(falha);
    for (int tentativa = 0; tentativa < 20; ++tentativa) {
        std::atomic<int> prontos{0}, vencedores{0};
        std::vector<std::thread> rotinas;
        for (int i = 0; i < 2; ++i)
            rotinas.emplace_back([&] {
                auto conexao = NovaConexao();
                TExecucaoBackup execucao = falha;
                execucao.Status_Transf = stEmTransferencia;
                ++prontos;
                while (prontos < 2)
                    std::this_thread::yield();
                if (TExecucaoBackupDAO(conexao.get()).AtualizaEmExecucao(execucao))
                    ++vencedores;
            });
        for (auto& rotina : rotinas)
            rotina.join();
        EXPECT_EQ(vencedores, 1) << "try " << tentativa;
        vBanco.Executa(QString("UPDATE BACKUPS_EXECUCAO SET STATUS = 5, STATUS_TRANSF = 4, EM_EXECUCAO = NULL WHERE ID = %1").arg(falha.ID));
    }
}

// An outside monitor hears of each run's start and outcome at the address the installation names
// (https only, the plan's id in it); a monitor that is down or refused never changes the run.
TEST_F(BackupThreadTest, AnOutsideMonitorHearsOfTheStartAndTheOutcomeAndNeverFailsARun)
{
    QTemporaryDir pasta;
    const QString certificado = pasta.filePath("monitor.pem"), chave = pasta.filePath("monitor-chave.pem");
    CriaCertificadoTeste(pasta.path(), certificado, chave);
    TServidorHttpsTeste monitor(certificado.toStdString().c_str(), chave.toStdString().c_str());
    ASSERT_TRUE(monitor.Servidor.is_valid());
    std::mutex trava;
    QStringList pedidos;
    monitor.Servidor.Get(R"(/ping/.*)", [&](const httplib::Request& pPedido, httplib::Response& pResposta) {
        const std::lock_guard<std::mutex> guarda(trava);
        pedidos << QString::fromStdString(pPedido.path);
        pResposta.set_content("OK", "text/plain");
    });
    monitor.Inicia();
    // the mail peer's certificate and the monitor's, in one bundle the installation trusts
    const QString pacote = pasta.filePath("autoridades.pem");
    GravaArquivo(pacote, LeArquivoBytes(vSmtp.ArquivoCertificado()) + LeArquivoBytes(certificado));
    const auto& registro = TWindowsRegistryUtil::get();
    registro.WriteString(TAjustesInstalacao::NomeChave(), "ArquivoCertificadosCA", pacote);
    registro.WriteString(TAjustesInstalacao::NomeChave(), "UrlMonitoramento", monitor.Url("/ping/{plano}/"));
    const QString ping = "/ping/" + vPlano.UniqueID;
    const auto recebidos = [&] {
        const std::lock_guard<std::mutex> guarda(trava);
        return std::exchange(pedidos, QStringList());
    };

    ASSERT_TRUE(Executa().Sucesso()) << vRotina->Mensagem().toStdString();
    EXPECT_EQ(recebidos(), (QStringList{ping + "/start", ping}));
    FalhaUpload();
    EXPECT_FALSE(Executa().Sucesso());
    EXPECT_EQ(recebidos(), (QStringList{ping + "/start", ping + "/fail"}));

    monitor.Para();
    EXPECT_TRUE(Executa().Sucesso()) << vRotina->Mensagem().toStdString();
    registro.WriteString(TAjustesInstalacao::NomeChave(), "UrlMonitoramento", "http://127.0.0.1:9/ping/{plano}");
    EXPECT_TRUE(Executa().Sucesso()) << vRotina->Mensagem().toStdString();
    EXPECT_TRUE(recebidos().isEmpty());
    registro.DeleteValue(TAjustesInstalacao::NomeChave(), "UrlMonitoramento");
}
