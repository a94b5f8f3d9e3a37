#include "backup/Service.BackupThread.h"
#include "NuvemTeste.h"
#include "SimuladorSmtp.h"
#include "TestSupport.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Interrupcao.h"
#include "store/DAO.Configuracoes.h"
#include "store/DAO.Execucao.h"
#include "store/Util.SessaoBkp.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace {
// What a run showed, in order.
struct TObservadorTeste : IObservadorExecucao {
    void Mensagem(const QString& pTexto, bool) override { Mensagens << pTexto; }
    void Progresso(double pPercentual) override
    {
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
            if (entrada.value("padrao", std::string()) == "/api/registrarLog")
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
    EXPECT_EQ(vObservador.Mensagens,
              (QStringList{"Iniciando processo.", "Verificando Dados - Aguarde", "Processando backup GBAK - Aguarde",
                           "Realizando restore temporário - Aguarde", "Realizando Upload para a Zarv Cloud"}));
    EXPECT_EQ(Registros(), QStringList{"7|3|<null>"});
    EXPECT_EQ(StatusNaNuvem(), (QStringList{"BACKUP", "COMPACTACAO", "TRANSFERENCIA", "TRANSFERENCIA", "CONCLUIDO"}));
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
enum TFalhaLocal { flOrigemAusente, flOrigemCorrompida, flProvaNaoCabe };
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
    if (GetParam().Falha == flProvaNaoCabe)
        ::umount(QFile::encodeName(disco.path()).constData());
    EXPECT_FALSE(rotina.Sucesso());
    EXPECT_TRUE(rotina.Mensagem().startsWith(GetParam().Inicio)) << rotina.Mensagem().toStdString();
    if (GetParam().Falha == flProvaNaoCabe) {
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
                      TCasoLocal{"ProofRestoreDoesNotFit", flProvaNaoCabe,
                                 "Ocorreu uma falha ao realizar o restore temporário do banco de dados. "}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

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

// An upload the cloud does not confirm is not registered, trims nothing and offers no transfer again.
TEST_F(BackupThreadTest, AnUnconfirmedUploadIsNeitherRegisteredNorOfferedAgain)
{
    Ajusta("UPLOADHTTP", "0");
    SemeiaAntigo("42_a_01012026000000.zarv", "2026-01-01 00:00:00");
    vPlano.QtdBackupsAntigos = qb3;
    SalvaPlano();
    vSimulador.Falha({{"rota", "/api/arquivoExiste"}, {"acao", "status"}, {"status", 404}, {"vezes", -1}});
    TBackupThread& rotina = Executa();
    EXPECT_FALSE(rotina.Sucesso());
    EXPECT_FALSE(rotina.TransferirNovamente());
    EXPECT_TRUE(rotina.Mensagem().startsWith("Ocorreu uma falha ao realizar upload para Zarv Cloud. ")) << rotina.Mensagem().toStdString();
    EXPECT_EQ(Registros(), QStringList{"5|4|<null>"});
    EXPECT_EQ(BackupsNaNuvem(), QStringList{"42_a_01012026000000.zarv"});
}

// A stop asked for during the upload ends it as a failed transfer: nothing registered, the file
// kept for another try, the execution not left in progress.
TEST_F(BackupThreadTest, AStopDuringTheUploadRegistersNothingAndKeepsTheFile)
{
    Ajusta("UPLOADHTTP", "0");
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

// While another run is in progress (here, uploading) a run is refused and records nothing.
TEST_F(BackupThreadTest, ARunIsRefusedWhileAnotherIsUploading)
{
    TExecucaoBackup outra = TBackupThread::NovaExecucao(vPlano.ID);
    outra.Inicio = outra.Inicio.addDays(-1);
    outra.Status = seTransferencia;
    outra.Status_Transf = stEmTransferencia;
    ASSERT_TRUE(TExecucaoBackupDAO(&vBanco.Conexao()).InsereEmExecucao(outra));
    TBackupThread& rotina = Executa();
    EXPECT_FALSE(rotina.Sucesso());
    EXPECT_EQ(rotina.Mensagem(), "Existe um backup em execução. Aguarde a sua conclusão.");
    EXPECT_EQ(Registros(), QStringList{"5|2|S"});
    EXPECT_EQ(vObservador.Finais, QStringList{"0|Existe um backup em execução. Aguarde a sua conclusão.|0"});
}
