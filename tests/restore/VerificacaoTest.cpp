#include "backup/Service.BackupThread.h"
#include "NuvemTeste.h"
#include "restore/Service.VerificacaoBackup.h"
#include "runtime/Util.CifraZarvSenha.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Interrupcao.h"
#include "SimuladorSmtp.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "store/DAO.Verificacao.h"
#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using json = nlohmann::json;

namespace {
class VerificacaoTest : public TNuvemTeste {
protected:
    void SetUp() override
    {
        TNuvemTeste::SetUp();
        ConfiguraEmail(vSmtp);
        EnviaBackupCifrado();
        vNome = NomeMaisNovo();
    }
    // The file name of the plan's newest backup in the cloud.
    QString NomeMaisNovo()
    {
        const auto backups = vSimulador.Estado().at("backups").at(vEmpresa.CNPJ.toStdString());
        return QString::fromStdString(backups.back().at("nomeArquivo").get<std::string>());
    }
    QStringList Verificacoes()
    {
        return vBanco.Linhas("SELECT ID_BACKUP, NOMEARQUIVO, SUCESSO, MOTIVO, IIF(DATA_CONCLUSAO IS NULL, 'aberta', 'concluída') "
                             "FROM VERIFICACOES_BACKUP ORDER BY ID");
    }
    // What a verification left in the working folder besides the folder of restores.
    QStringList ArquivosTmp() const { return QDir(Tmp("")).entryList(QDir::Files | QDir::Hidden); }
    json Arquivo(const json& pPedido)
    {
        json pedido = pPedido;
        pedido["cnpj"] = vEmpresa.CNPJ.toStdString();
        pedido["nomeArquivo"] = vNome.toStdString();
        return vSimulador.Arquivo(pedido);
    }

    TSimuladorSmtp vSmtp{ComSenhaSmtp()};
    QString vNome;
};
} // namespace

// The new layout travels to the cloud; the verification downloads and restores it, and the
// records of each table agree with those gbak counted in the copy. Nothing stays behind.
TEST_F(VerificacaoTest, TheNewestBackupIsRestoredAndItsRecordsAgreeWithTheCopy)
{
    const auto baixado = vSimulador.Cliente()->Get("/zarvcloud/api/upload/" + vEmpresa.CNPJ.toStdString() + "/" + vNome.toStdString());
    ASSERT_TRUE(baixado);
    EXPECT_TRUE(TDecifraZarv::Versao2(QByteArray::fromStdString(baixado->body)));
    EXPECT_EQ(vBanco.Linhas("SELECT T.TABELA, T.REGISTROS FROM BACKUPS_EXECUCAO_TABELAS T JOIN BACKUPS_EXECUCAO E "
                            "ON E.ID = T.ID_EXECUCAO WHERE E.NOMEARQUIVO = '" + vNome + "'"),
              QStringList{"CLIENTES|1"});

    TVerificacaoBackupService verificacao(vPlano.ID);
    ASSERT_TRUE(verificacao.Executa()) << verificacao.Mensagem().toStdString();
    EXPECT_EQ(Verificacoes(), QStringList{QString("%1|%2|1|Restaurado sem falhas: 1 tabelas e 1 registros conferem com a cópia.|concluída")
                                              .arg(vPlano.ID)
                                              .arg(vNome)});
    EXPECT_GT(verificacao.Verificacao().ID_Backup_Cloud, 0);
    EXPECT_EQ(ArquivosTmp(), QStringList{});
    EXPECT_EQ(QDir(Tmp("")).entryList({"*.FB", "*.FB.*"}, QDir::Files), QStringList{});
    const QStringList atividades = vBanco.Linhas(
        QString("SELECT OBSERVACAO FROM ATIVIDADES WHERE ID_BACKUP = %1 AND OBSERVACAO CONTAINING 'verificação' ORDER BY ID").arg(vPlano.ID));
    ASSERT_EQ(atividades.size(), 2);
    EXPECT_EQ(atividades.front(), "Iniciada a verificação do backup \"" + vNome + "\" da Zarv Cloud.");
    EXPECT_TRUE(atividades.back().startsWith("Verificação do backup \"" + vNome + "\" concluída.")) << atividades.back().toStdString();
    for (const auto& mensagem : vSmtp.Mensagens())
        EXPECT_NE(mensagem.Assunto, "Salvex: Alerta de Falha");
    EXPECT_EQ(TVerificacaoBackupDAO(&vBanco.Conexao()).Ultima(vPlano.ID)->Resumo().section(", ", 1), "conferido");
}

// What the cloud may do to a kept backup, each found by the verification and told: on record, in
// the activities and by the failure e-mail; the scratch database never stays.
TEST_F(VerificacaoTest, ACutDamagedOrForeignBackupFailsOnRecordWithItsReasonAndTheFailureMail)
{
    // another plan of the company, with the same password and other rows
    TPlanoBackup outro = vPlano;
    outro.ID = 0;
    outro.UniqueID = "9a8b7c6d-0000-4000-8000-00000000abcd";
    outro.Descricao = "Filial";
    outro.Origem = vPasta.filePath("FILIAL.FDB");
    TBancoTeste::CriaBanco(outro.Origem);
    Isql(outro.Origem, "CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60));\n"
                       "INSERT INTO CLIENTES VALUES (1, 'A');\nINSERT INTO CLIENTES VALUES (2, 'B');\n"
                       "INSERT INTO CLIENTES VALUES (3, 'C');\nCOMMIT;\n");
    TPlanoBackupDAO(&vBanco.Conexao()).Insere(outro);
    TBackupThread rotina(TBackupThread::NovaExecucao(outro.ID));
    rotina.Execute();
    ASSERT_TRUE(rotina.Sucesso()) << rotina.Mensagem().toStdString();
    const std::string nomeOutro = rotina.ExecBackup().NomeArquivo.toStdString();

    // in this order, each change stays for the next case
    const struct {
        const char* Nome;
        std::function<void()> Altera;
        QString Motivo;
    } casos[] = {
        {"download cut", [&] { vSimulador.Falha({{"rota", "/api/upload/download"}, {"acao", "cortar"}, {"aposBytes", 300}}); },
         "Falha ao realizar download: A conexão com o servidor foi interrompida."},
        // refused by the name of its copy, before gbak restores any of it
        {"another plan's file under the name", [&] { Arquivo({{"copiaDe", nomeOutro}}); },
         "O arquivo de backup pertence a outro plano: \"" + vNome + "\" foi feito pelo plano de identificador \"" + outro.UniqueID
             + "\", e não pelo plano Loja (identificador \"" + vPlano.UniqueID + "\"). Nada foi restaurado."},
        {"one stored byte flipped", [&] { Arquivo({{"inverteByte", 300}}); }, "MD5 diferente"},
    };
    int linha = 0;
    for (const auto& caso : casos) {
        caso.Altera();
        const std::size_t emails = vSmtp.Mensagens().size();
        TVerificacaoBackupService verificacao(vPlano.ID);
        EXPECT_FALSE(verificacao.Executa()) << caso.Nome;
        EXPECT_FALSE(verificacao.Recusada()) << caso.Nome;
        EXPECT_TRUE(verificacao.Mensagem().contains(caso.Motivo)) << caso.Nome << ": " << verificacao.Mensagem().toStdString();
        const QStringList registros = Verificacoes();
        ASSERT_EQ(registros.size(), ++linha) << caso.Nome;
        EXPECT_TRUE(registros.back().startsWith(QString("%1|%2|0|").arg(vPlano.ID).arg(vNome))) << caso.Nome;
        EXPECT_TRUE(registros.back().endsWith("|concluída")) << caso.Nome;
        EXPECT_EQ(ArquivosTmp(), QStringList{}) << caso.Nome;
        const auto mensagens = vSmtp.Mensagens();
        ASSERT_GT(mensagens.size(), emails) << caso.Nome;
        EXPECT_EQ(mensagens.back().Assunto, "Salvex: Alerta de Falha") << caso.Nome;
        EXPECT_TRUE(mensagens.back().Html.contains(caso.Motivo.toHtmlEscaped().left(40))) << caso.Nome;
    }
    EXPECT_EQ(TVerificacaoBackupDAO(&vBanco.Conexao()).Ultima(vPlano.ID)->Resumo().section(", ", 1), "falhou");
}

// A verification that cannot start leaves nothing on record: no backup in the cloud, a run of the
// plan in progress.
TEST_F(VerificacaoTest, OneThatCannotStartIsRefusedWithoutARecord)
{
    TPlanoBackup vazio = vPlano;
    vazio.ID = 0;
    vazio.UniqueID = "00000000-0000-4000-8000-000000000001";
    TPlanoBackupDAO(&vBanco.Conexao()).Insere(vazio);
    TVerificacaoBackupService semBackups(vazio.ID);
    EXPECT_FALSE(semBackups.Executa());
    EXPECT_TRUE(semBackups.Recusada());
    EXPECT_TRUE(semBackups.Mensagem().contains("não tem backups na Zarv Cloud")) << semBackups.Mensagem().toStdString();

    TExecucaoBackup emCurso = TBackupThread::NovaExecucao(vPlano.ID);
    emCurso.Status = seBackup;
    DeOutroProcesso(emCurso);
    TExecucaoBackupDAO(&vBanco.Conexao()).Insere(emCurso);
    TVerificacaoBackupService duranteBackup(vPlano.ID);
    EXPECT_FALSE(duranteBackup.Executa());
    EXPECT_TRUE(duranteBackup.Recusada());
    EXPECT_TRUE(duranteBackup.Mensagem().contains("em andamento")) << duranteBackup.Mensagem().toStdString();
    EXPECT_EQ(Verificacoes(), QStringList{});
}

// A verification stopped by a signal ends on record, leaves nothing behind and the next one runs;
// one whose process was killed is ended as interrupted by the next.
TEST_F(VerificacaoTest, AStoppedOrKilledVerificationEndsOnRecordAndTheNextOneRuns)
{
    // what SIGTERM does while the verification holds its scope, once its download starts
    struct : IObservadorExecucao {
        void Mensagem(const QString& pTexto, bool) override
        {
            if (pTexto.startsWith("Verificando o backup"))
                TInterrupcao::Solicita();
        }
        void Progresso(double) override {}
        void Saida(const QString&) override {}
        void Final(bool, const QString&, bool) override {}
    } sinal;
    TVerificacaoBackupService parada(vPlano.ID, 0, &sinal);
    EXPECT_FALSE(parada.Executa());
    EXPECT_FALSE(parada.Recusada());
    EXPECT_TRUE(parada.Mensagem().contains("Operação interrompida")) << parada.Mensagem().toStdString();
    EXPECT_FALSE(TInterrupcao::Solicitada()); // served
    EXPECT_EQ(ArquivosTmp(), QStringList{});

    // a process killed in the middle leaves its verification open, and the plan held
    TVerificacaoBackup morta;
    morta.ID_Backup = vPlano.ID;
    morta.NomeArquivo = vNome;
    morta.Inicio = QDateTime::currentDateTime().addSecs(-60);
    const auto [pid, inicio] = ProcessoTerminado();
    morta.PID_Processo = static_cast<int>(pid);
    morta.Host_Processo = TProcessoDono::Atual().Host;
    morta.Inicio_Processo = inicio;
    TVerificacaoBackupDAO(&vBanco.Conexao()).Insere(morta);
    TVerificacaoBackupService seguinte(vPlano.ID);
    EXPECT_TRUE(seguinte.Executa()) << seguinte.Mensagem().toStdString();
    const QStringList registros = Verificacoes();
    ASSERT_EQ(registros.size(), 3);
    EXPECT_TRUE(registros[0].contains("|0|") && registros[0].endsWith("concluída")) << registros[0].toStdString();
    EXPECT_EQ(registros[1], QString("%1|%2|0|Verificação interrompida: o programa que a fazia terminou antes do fim.|concluída")
                                .arg(vPlano.ID)
                                .arg(vNome));
    EXPECT_TRUE(registros[2].contains("|1|Restaurado sem falhas")) << registros[2].toStdString();
}
