#include "BancoTeste.h"
#include "TestSupport.h"
#include "cloud/BO.Transferencia.h"
#include "cloud/Service.TesteUpload.h"
#include "cloud/Util.ExtractResource.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.WindowsRegistry.h"
#include "store/DAO.Cadastros.h"
#include "store/DAO.Configuracoes.h"
#include "store/DAO.PlanoBackup.h"
#include "store/Util.SessaoBkp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
const QString cSecaoAjustes = QStringLiteral("Velmor Salvex\\Parametros");

// The working folder moved for the length of a test, and back.
class TPastaAtual {
public:
    explicit TPastaAtual(const QString& pPasta) : vAnterior(QDir::currentPath()) { QDir::setCurrent(pPasta); }
    ~TPastaAtual() { QDir::setCurrent(vAnterior); }

private:
    QString vAnterior;
};

// A program database with a company, its plan and a working folder; the cloud's waits set to 0.
class TransferenciaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vBanco.Atualiza().isEmpty());
        const auto& registro = TWindowsRegistryUtil::get();
        for (const char* espera : {"EsperaAposRequisicaoMs", "EsperaAntesParteMs", "EsperaEntreExclusoesMs",
                                   "EsperaVerificaJuncaoMs", "EsperaConsultaMs", "EsperaPlanoMs"})
            registro.WriteString(cSecaoAjustes, espera, "0");
        TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{"DIRETORIOTMP", vPasta.filePath("TMP")});
        TSessaoBkp::get().RecarregaDados();
        QDir().mkpath(Tmp(""));

        vEmpresa.Nome = "Loja";
        vEmpresa.RazaoSocial = "Loja Ltda";
        vEmpresa.CNPJ = "11222333000181";
        vEmpresa.CodigoZarv = 42;
        vEmpresa.ZARVCLOUD_Usuario = "loja";
        vEmpresa.ZARVCLOUD_Senha = TEmpresaBO::SenhaNuvemGuardada("segredo");
        TEmpresaDAO(&vBanco.Conexao()).Insere(vEmpresa);
        vPlano = PlanoLoja(vPasta.filePath("LOJA.FDB"));
        vPlano.EmpresaID = vEmpresa.ID;
        TPlanoBackupDAO(&vBanco.Conexao()).Insere(vPlano);
        vExecucao.ID_Backup = vPlano.ID;
    }
    void TearDown() override { TWindowsRegistryUtil::get().DeleteKey(cSecaoAjustes); }

    QString Tmp(const QString& pNome) const { return vPasta.filePath("TMP/" + pNome); }
    QStringList Atividades()
    {
        return vBanco.Linhas(QString("SELECT ACAO, OBSERVACAO FROM ATIVIDADES WHERE ID_BACKUP = %1 ORDER BY ID").arg(vPlano.ID));
    }

    TBancoTeste vBanco;
    QTemporaryDir vPasta;
    TEmpresa vEmpresa;
    TPlanoBackup vPlano;
    TExecucaoBackup vExecucao;
};

struct TCasoErroConexao {
    const char* Nome;
    QString Erro;
    QString Esperado;
};

class ErroConexao : public ::testing::TestWithParam<TCasoErroConexao> {};
} // namespace

TEST_P(ErroConexao, KnownSocketErrorsAreToldInWords)
{
    EXPECT_EQ(TTransferenciaBO::TrataErroConexao(GetParam().Erro), GetParam().Esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Transferencia, ErroConexao,
    ::testing::Values(
        TCasoErroConexao{"Unknown", "Falha ao realizar upload: 500 - Internal Server Error. ",
                         "Falha ao realizar upload: 500 - Internal Server Error. "},
        TCasoErroConexao{"ResetByPeer", "Falha ao realizar upload: Socket Error # 10054",
                         "Não foi possível realizar upload: Conexão interrompida pelo servidor por inatividade do cliente, "
                         "verifique a estabilidade da conexão."},
        TCasoErroConexao{"Aborted", "erro 10053", "Não foi possível realizar upload: Conexão interrompida pelo cliente, "
                                                  "verifique a estabilidade da conexão."},
        TCasoErroConexao{"TimedOut", "erro 10060", "Não foi possível realizar upload: Tempo limite de conexão excedido, "
                                                   "verifique a estabilidade da conexão."},
        TCasoErroConexao{"HostNotFound", "erro 11004", "Não foi possível conectar ao sevidor.Reconfigure o módulo Backup "
                                                       "para revalidação da disponibilidade dos links obrigatórios."},
        // several numbers: the later row of the rule wins
        TCasoErroConexao{"LaterRowWins", "10060 depois de 10053", "Não foi possível realizar upload: Tempo limite de "
                                                                  "conexão excedido, verifique a estabilidade da conexão."}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

TEST(TesteUpload, AmountAndSpeedTexts)
{
    EXPECT_EQ(TTesteUpload::TextoMensagem(2048, 4), "Quantidade transferida: 2048 KB. Duração: 4 segundos");
    const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    EXPECT_EQ(TTesteUpload::TextoVelocidade(2048, 4, brasil), "512,00 KB/s");
    EXPECT_EQ(TTesteUpload::TextoVelocidade(2048, 4, QLocale::c()), "512.00 KB/s");
    EXPECT_EQ(TTesteUpload::TextoVelocidade(5125, 3, brasil), "1708,33 KB/s"); // no thousands separator
    EXPECT_EQ(TTesteUpload::TextoVelocidade(300, 0, brasil), "");               // under a second: no speed yet
    EXPECT_EQ(TTesteUpload::TextoVelocidade(0, 5, brasil), "");
    EXPECT_EQ(TTesteUpload::Percentual(2562, 5125), 49);
    EXPECT_EQ(TTesteUpload::Percentual(5125, 5125), 100);
}

TEST(TesteUpload, TheTestFileIsWrittenInTheWorkingFolderReplacingAReadOnlyOne)
{
    QTemporaryDir pasta;
    TPastaAtual atual(pasta.path());
    const QString arquivo = pasta.filePath("UPLOAD_TEST_FILE.zarv");
    GravaArquivo(arquivo, "velho");
    QFile::setPermissions(arquivo, QFile::ReadOwner);

    EXPECT_EQ(TExtractResource::get().ExtrairRecurso(), arquivo);
    const QByteArray dados = LeArquivoBytes(arquivo);
    ASSERT_EQ(dados.size(), 5248000);
    const QByteArray linha = QByteArray(1022, 'X') + "\r\n";
    EXPECT_EQ(dados, linha.repeated(5125));
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files), QStringList{"UPLOAD_TEST_FILE.zarv"}); // no temporary left
}

TEST_F(TransferenciaTest, AFolderCopyPutsTheNewestBackupFileInPlace)
{
    QTemporaryDir destinoPasta;
    TDestino destino;
    destino.ID = 7;
    destino.Caminho = destinoPasta.path() + "/";
    TTransferenciaBO transferencia(&vBanco.Conexao());

    EXPECT_EQ(transferencia.TransfereArquivoLocal(vPlano.ID, "BKP", nullptr), "");
    EXPECT_EQ(transferencia.UltimoErro(), "");

    GravaArquivo(Tmp("BKP.zip"), "zip");
    EXPECT_EQ(transferencia.TransfereArquivoLocal(vPlano.ID, "BKP", &destino), destinoPasta.filePath("BKP.zip"));
    GravaArquivo(Tmp("BKP.zarv"), "zarv");
    EXPECT_EQ(transferencia.TransfereArquivoLocal(vPlano.ID, "BKP", &destino), destinoPasta.filePath("BKP.zarv"));
    EXPECT_EQ(transferencia.UltimoErro(), "");
    EXPECT_EQ(LeArquivo(destinoPasta.filePath("BKP.zarv")), "zarv");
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
        EXPECT_EQ(transferencia.TransfereArquivoLocal(vPlano.ID, caso.Nome, &destino), "");
        EXPECT_EQ(transferencia.UltimoErro(), caso.Erro);
        EXPECT_EQ(Atividades().last(), "Erro|" + caso.Erro);
    }
    EXPECT_EQ(QDir(destinoPasta.path()).entryList(QDir::Files), QStringList{});
}
