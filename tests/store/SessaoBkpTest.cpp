/*
 * Checks how settings, working folders, running executions and permissions reach the session
 * object shared by the whole process. Settings are pairs of key and text that TConfiguracoesRecord
 * converts one at a time; TSessaoBkp holds the converted record in memory and goes back to the
 * table after RecarregaDados, or as long as nothing could be loaded. Because TSessaoBkp and
 * TConexao are single instances, the fixture points the connection at its own database and drops
 * the held settings before each test body.
 */
#include "BancoTeste.h"
#include "store/DAO.Configuracoes.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "store/Store.Conexao.h"
#include "store/Util.SessaoBkp.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <thread>

// Each case applies one key and checks the field afterwards. A flag is true with "1" but false
// with "S" or "true", and a text that is no number leaves the usual value in place, such as port
// 587 or 10 percent.
TEST(ConfiguracoesRecord, ConversionsAndFallbacks)
{
    struct Caso {
        const char* Chave;
        const char* Valor;
        std::function<bool(const TConfiguracoesRecord&)> Confere;
    } casos[] = {
        {"UPLOADHTTP", "1", [](auto& r) { return r.UploadHTTP; }},
        {"UPLOADHTTP", "S", [](auto& r) { return !r.UploadHTTP; }},
        {"ALERTAESPACO", "true", [](auto& r) { return !r.AlertaEspaco; }},
        {"EMAIL_PORTA", "465", [](auto& r) { return r.Email_Porta == 465; }},
        {"EMAIL_PORTA", "abc", [](auto& r) { return r.Email_Porta == 587; }},
        {"PERCENTUALESPACO", "x", [](auto& r) { return r.PercentualEspaco == 10; }},
        {"PORTAFTP", "x", [](auto& r) { return r.PortaFTP == 0; }},
        {"TEMPOUPZARV", "15", [](auto& r) { return r.TempoUpZarv == 15; }},
        {"EMAIL_EMAILREMENTE", "a@b.c", [](auto& r) { return r.Email_EmailRemetente == "a@b.c"; }},
        {"EMAIL_CRIPTOGRAFIATLS", "1", [](auto& r) { return r.Email_UsaTLS; }},
        {"ALERTAUPLOADZARV", "1", [](auto& r) { return !r.AlertaUploadZarv; }}, // no field reads it
        {"UTILIZAPROXY", "S", [](auto& r) { return !r.UsaProxy; }},             // only through setConfiguracoes
    };
    for (const auto& caso : casos) {
        // A new record for each case, so that nothing carries over: the port 465 set by one case
        // must be gone when "abc" is applied in the next.
        TConfiguracoesRecord registro;
        registro.Aplica(caso.Chave, caso.Valor);
        EXPECT_TRUE(caso.Confere(registro)) << caso.Chave << "=" << caso.Valor;
    }
}

namespace {
class SessaoBkpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vBanco.Estrutura());
        // Connections opened through TConexao, like the one for the companion service below, take
        // these parameters and so reach the same database as vBanco.
        TConexao::get().DefineParametros(vBanco.Caminho(), "", "");
        // The session outlives the test. Without this call a test could be served settings held
        // from the database of the one before.
        TSessaoBkp::get().RecarregaDados();
    }
    TBancoTeste vBanco;
};
} // namespace

TEST_F(SessaoBkpTest, SettingsLoadOnceAndReloadOnRequest)
{
    auto& sessao = TSessaoBkp::get();
    TConfiguracoesRecord registro = sessao.getConfiguracoes(vBanco.Conexao());
    EXPECT_TRUE(registro.Loaded);
    EXPECT_TRUE(registro.UploadHTTP);
    EXPECT_EQ(registro.Email_Porta, 587);
    EXPECT_EQ(registro.CaminhoGBAK, "/usr/bin/gbak");
    EXPECT_FALSE(registro.UsaProxy);

    // Written straight to the table, so the session has no notice of it. The new port, 2525, shows
    // up only after RecarregaDados.
    TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{"EMAIL_PORTA", "2525"});
    EXPECT_EQ(sessao.getConfiguracoes(vBanco.Conexao()).Email_Porta, 587); // served from memory
    // This changes the record held in memory, and the reload that follows drops the change:
    // UsaProxy is true before RecarregaDados and false after it.
    sessao.setConfiguracoes("UTILIZAPROXY", "S");
    EXPECT_TRUE(sessao.getConfiguracoes(vBanco.Conexao()).UsaProxy);
    sessao.RecarregaDados();
    registro = sessao.getConfiguracoes(vBanco.Conexao());
    EXPECT_EQ(registro.Email_Porta, 2525);
    EXPECT_FALSE(registro.UsaProxy); // PARALOGIN says otherwise

    // working folders
    EXPECT_EQ(sessao.DiretorioTMP(vBanco.Conexao()), QDir(qEnvironmentVariable("VELMORSALVEX_HOME")).absolutePath() + "/TMP/");
    // Given without a closing slash, the folder is returned with one, which callers need in order
    // to append a file name. The restore folder is built beneath it.
    TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{"DIRETORIOTMP", "/srv/velmor/tmp"});
    sessao.RecarregaDados();
    EXPECT_EQ(sessao.DiretorioTMP(vBanco.Conexao()), "/srv/velmor/tmp/");
    EXPECT_EQ(sessao.DiretorioRestore(vBanco.Conexao()), "/srv/velmor/tmp/Restore/");
}

TEST_F(SessaoBkpTest, AnEmptySettingsTableIsTriedAgainEachTime)
{
    vBanco.Executa("DELETE FROM CONFIGURACOES");
    auto& sessao = TSessaoBkp::get();
    // A table without rows does not count as a load, so Loaded stays false and the next request
    // queries again. That is why the insert below is enough without RecarregaDados.
    EXPECT_FALSE(sessao.CarregaConfiguracoes(vBanco.Conexao()));
    EXPECT_FALSE(sessao.getConfiguracoes(vBanco.Conexao()).Loaded);
    vBanco.Executa("INSERT INTO CONFIGURACOES VALUES ('UPLOADHTTP', '0')");
    EXPECT_TRUE(sessao.getConfiguracoes(vBanco.Conexao()).Loaded);
}

TEST_F(SessaoBkpTest, ExecutionsInProgressAreCountedFromAnotherConnectionsRows)
{
    TPlanoBackupDAO planos(&vBanco.Conexao());
    TPlanoBackup plano;
    plano.UniqueID = "u";
    plano.Descricao = "Plano";
    plano.Origem = "/dados/a.fdb";
    // The plan has to be stored first: the executions refer to its ID, and its source appears as
    // Origem_Backup in the list.
    planos.Insere(plano);

    // the companion service writes through a connection of its own, and without this program's
    // mark of the one backup in progress
    auto servico = TConexao::get().CreateConnection();
    // Five executions go in. The concluded one and the failed one are over and stay out of the
    // list, which leaves three.
    for (const auto status : {seCompactacao, seTransferencia, seConcluido, seBackup, seErro}) {
        QSqlQuery insercao(servico->Banco());
        insercao.prepare("INSERT INTO BACKUPS_EXECUCAO (ID_BACKUP, ID_DESTINO, STATUS) VALUES (?, 0, ?)");
        insercao.addBindValue(plano.ID);
        insercao.addBindValue(static_cast<int>(status));
        ASSERT_TRUE(insercao.exec()) << insercao.lastError().text().toStdString();
    }
    auto& sessao = TSessaoBkp::get();
    sessao.SincronizaDadosSessaoCompartilhada(&vBanco.Conexao());
    const auto lista = sessao.InfoExecucoesBackup();
    ASSERT_EQ(lista.size(), 3u); // compression, transfer, backup
    // Narrower than the list: of its three entries two are counted, so size() cannot stand in for
    // this number.
    EXPECT_EQ(lista.CountOfBackupsEmExecucao(), 2);
    EXPECT_EQ(lista[0].Origem_Backup, "/dados/a.fdb");
    // The insert above gives no execution type, and such a row is read as a scheduled backup.
    EXPECT_EQ(lista[0].TipoExecucaoBackup, ebAgendado);
}

TEST_F(SessaoBkpTest, UserPermissionsComeFromTheStore)
{
    auto& sessao = TSessaoBkp::get();
    // The session must have no user at this point, or the next check would not cover the case of
    // nobody being logged in.
    ASSERT_FALSE(sessao.Usuario().has_value());
    EXPECT_FALSE(sessao.UsuarioPossuiPermissao(puRESTORE, vBanco.Conexao())); // nobody logged in
    TUsuario admin;
    admin.ID = 1;
    admin.Nome = "ADMIN";
    // One permission is withdrawn in the table before the user is set, so the refusal of puLOG
    // below can only come from the stored rows and not from the user being ADMIN.
    vBanco.Executa("UPDATE USUARIOS_PERMISSOES SET PERMISSAO = 0 WHERE FUNCIONALIDADE = 'ACESSO_LOG'");
    sessao.setUsuario(admin, vBanco.Conexao());
    EXPECT_TRUE(sessao.UsuarioPossuiPermissao(puRESTORE, vBanco.Conexao()));
    EXPECT_FALSE(sessao.UsuarioPossuiPermissao(puLOG, vBanco.Conexao()));
    // puNULL stands for no function and is refused even to a user who holds real permissions.
    EXPECT_FALSE(sessao.UsuarioPossuiPermissao(puNULL, vBanco.Conexao()));
}

TEST_F(SessaoBkpTest, TwoThreadsLoadAndReadTheSessionAtOnce)
{
    // two databases whose settings differ in two keys; each thread keeps reloading from its own
    TBancoTeste outro;
    ASSERT_TRUE(outro.Estrutura());
    outro.Executa("UPDATE CONFIGURACOES SET VALOR = '25' WHERE NOMECONFIG = 'EMAIL_PORTA'");
    outro.Executa("UPDATE CONFIGURACOES SET VALOR = '20' WHERE NOMECONFIG = 'PERCENTUALESPACO'");
    auto& sessao = TSessaoBkp::get();
    std::atomic<bool> misturado{false};
    // The path is taken by value and the connection opened inside the thread, because a Qt
    // database connection may be used only in the thread that created it.
    const auto trabalho = [&](QString pCaminho) {
        TSQLConnection conexao(pCaminho, "SYSDBA", "masterkey");
        for (int i = 0; i < 60; ++i) {
            sessao.RecarregaDados();
            // One database holds port 587 with 10 percent, the other port 25 with 20. A mixture
            // such as 587 with 20 makes the first comparison true and the second false, which sets
            // the flag. Either complete pair passes, since a thread may well be given what the
            // other one loaded.
            const auto registro = sessao.getConfiguracoes(conexao);
            // a copy always holds one whole load
            if ((registro.Email_Porta == 587) != (registro.PercentualEspaco == 10))
                misturado = true;
        }
    };
    std::thread a(trabalho, vBanco.Caminho());
    std::thread b(trabalho, outro.Caminho());
    a.join();
    b.join();
    EXPECT_FALSE(misturado);
}
