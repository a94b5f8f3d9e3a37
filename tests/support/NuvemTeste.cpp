/*
 * Prepares a program database, a cloud simulator and one company with its plan, so that tests can
 * run real backups against a local cloud. SetUp fills the database first and then points the
 * program's shared connection, settings and session at it; TearDown clears the registry key and
 * the cloud tokens, which would outlast the test. Settings are written to the database and reach
 * the program when TSessaoBkp reads them again, so the helpers that change them end with a reload.
 */
#include "NuvemTeste.h"

#include "TestSupport.h"

#include "backup/Service.BackupThread.h"
#include "cloud/Service.ZarvCloudAPI.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.WindowsRegistry.h"
#include "store/BO.Empresa.h"
#include "store/DAO.Cadastros.h"
#include "store/DAO.Configuracoes.h"
#include "store/DAO.PlanoBackup.h"
#include "store/Store.Conexao.h"
#include "store/Util.SessaoBkp.h"

#include <QDir>

namespace {
// SetUp writes the waits under this key and TearDown deletes the whole key.
const QString cSecaoAjustes = QStringLiteral("Velmor Salvex\\Parametros");
const QString cSenhaSmtp = QStringLiteral("smtp-segredo");
}

void TNuvemTeste::SetUp()
{
    ASSERT_TRUE(vBanco.Estrutura());
    // execution records read their plan through the program's own connection
    TConexao::get().DefineParametros(vBanco.Caminho(), "", "");
    const auto& registro = TWindowsRegistryUtil::get();
    for (const char* espera : {"EsperaAposRequisicaoMs", "EsperaAntesParteMs", "EsperaEntreExclusoesMs",
                               "EsperaVerificaJuncaoMs", "EsperaConsultaMs", "EsperaPlanoMs"})
        registro.WriteString(cSecaoAjustes, espera, "0");
    // The tokens are held by the class, not by this fixture, so one left by an earlier test could
    // be used against the new simulator.
    TZarvCloudAPI::LimpaTokens();
    // Needs no reload of its own: DefineUrl, called next, reloads the session with both settings.
    TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{"DIRETORIOTMP", vPasta.filePath("TMP")});
    DefineUrl(vSimulador.Url());
    QDir().mkpath(Tmp(""));

    vEmpresa.Nome = "Loja";
    vEmpresa.RazaoSocial = "Loja Ltda";
    vEmpresa.CNPJ = "11222333000181";
    vEmpresa.CodigoZarv = 42;
    vEmpresa.ZARVCLOUD_Usuario = "loja";
    vEmpresa.ZARVCLOUD_Senha = TEmpresaBO::SenhaNuvemGuardada("segredo");
    TEmpresaDAO(&vBanco.Conexao()).Insere(vEmpresa);
    CriaConta("loja", vEmpresa.CNPJ);
    vPlano = PlanoLoja(vPasta.filePath("LOJA.FDB"));
    // The company has to be inserted first, because the plan refers to it by its ID; the execution
    // record likewise takes the plan's ID after its insertion.
    vPlano.EmpresaID = vEmpresa.ID;
    TPlanoBackupDAO(&vBanco.Conexao()).Insere(vPlano);
    vExecucao.ID_Backup = vPlano.ID;
}

void TNuvemTeste::TearDown()
{
    TWindowsRegistryUtil::get().DeleteKey(cSecaoAjustes);
    TZarvCloudAPI::LimpaTokens();
    TSessaoBkp::get().RecarregaDados();
}

void TNuvemTeste::CriaConta(const std::string& pUsuario, const QString& pCNPJ, const nlohmann::json& pPlano,
                            double pUtilizadoMiB)
{
    nlohmann::json plano = {{"ativo", true}, {"codigoSac", 1}, {"descricao", "Plano de teste"}};
    // Keys in pPlano win over the defaults above. The default argument adds id 7 and tamanho 10240
    // to the three fields, while {"ativo", false} would only switch the plan off.
    plano.update(pPlano);
    vSimulador.CriaConta(pCNPJ.toStdString(), pUsuario, "segredo", {{"plano", plano}, {"espacoExtraMiB", pUtilizadoMiB}});
}

TEmpresa TNuvemTeste::NovaEmpresa(const QString& pNome, const QString& pCNPJ, const std::string& pUsuario)
{
    TEmpresa empresa;
    empresa.Nome = pNome;
    empresa.CNPJ = pCNPJ;
    empresa.ZARVCLOUD_Usuario = QString::fromStdString(pUsuario);
    empresa.ZARVCLOUD_Senha = TEmpresaBO::SenhaNuvemGuardada("segredo");
    TEmpresaDAO(&vBanco.Conexao()).Insere(empresa);
    CriaConta(pUsuario, pCNPJ);
    return empresa;
}

std::unique_ptr<TSQLConnection> TNuvemTeste::NovaConexao()
{
    return TConexao::get().CreateConnection(vBanco.Caminho(), QStringLiteral("SYSDBA"), QString());
}

void TNuvemTeste::DefineUrl(const QString& pUrl)
{
    TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{"URLZARVCLOUD", pUrl});
    TSessaoBkp::get().RecarregaDados();
}

void TNuvemTeste::FalhaUpload()
{
    Ajusta("UPLOADHTTP", "0");
    // The count has to cover every try of one upload; with fewer faults than tries, a later try
    // would get through.
    vSimulador.Falha({{"rota", "/api/upload"}, {"acao", "status"}, {"status", 500}, {"vezes", 4}});
}

void TNuvemTeste::SalvaPlano()
{
    // Changes made to vPlano stay in memory until this call, and a run started by ID does not see
    // them before it.
    TPlanoBackupDAO(&vBanco.Conexao()).Atualiza(vPlano, {QStringLiteral(" ID = ?"), {vPlano.ID}});
}

void TNuvemTeste::CriaOrigemCifrada()
{
    // SetUp only chose the path of the source; the database is created here, so a test that needs
    // its content has to call this first.
    TBancoTeste::CriaBanco(vPlano.Origem);
    Isql(vPlano.Origem, "CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60));\n"
                        "INSERT INTO CLIENTES VALUES (1, 'Padaria São João');\nCOMMIT;\n");
    vPlano.Criptografar = true;
    // 5 is the length of "cofre".
    vPlano.SenhaCriptografia = TCriptografia::get().encriptaString("cofre", 5);
}

void TNuvemTeste::EnviaBackupCifrado()
{
    CriaOrigemCifrada();
    // Has to come before the run, which is given only the plan's ID.
    SalvaPlano();
    TBackupThread rotina(TBackupThread::NovaExecucao(vPlano.ID));
    // Called directly, so the backup has finished when its result is read on the next line.
    rotina.Execute();
    // A failed assertion leaves only this function; the calling test goes on unless it checks for
    // a fatal failure.
    ASSERT_TRUE(rotina.Sucesso()) << rotina.Mensagem().toStdString();
}

nlohmann::json TNuvemTeste::ArquivoNuvem(const QString& pNome)
{
    const nlohmann::json estado = vSimulador.Estado();
    for (const nlohmann::json& arquivo : estado["arquivos"][vEmpresa.CNPJ.toStdString()])
        if (arquivo["nome"] == pNome.toStdString())
            return arquivo;
    return nullptr;
}

std::vector<int> TNuvemTeste::StatusPedidos(const std::string& pPadrao)
{
    // Keeps the journal's order and its repeats, so a route tried again shows one status for each
    // request.
    std::vector<int> status;
    const nlohmann::json estado = vSimulador.Estado();
    for (const nlohmann::json& pedido : estado["diario"])
        if (pedido["padrao"] == pPadrao)
            status.push_back(pedido["status"].get<int>());
    return status;
}

void TNuvemTeste::Ajusta(const QString& pNome, const QString& pValor)
{
    TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{pNome, pValor});
    TSessaoBkp::get().RecarregaDados();
}

TSimuladorSmtp::TOpcoes TNuvemTeste::ComSenhaSmtp()
{
    // ConfiguraEmail stores the same user and password on the program's side, so the two have to
    // change together.
    return TSimuladorSmtp::ComSenha(QStringLiteral("salvex"), cSenhaSmtp);
}

void TNuvemTeste::ConfiguraEmail(const TSimuladorSmtp& pSmtp)
{
    TEmailNotificacao operador{-1, "Operação", "operador@loja.com.br"};
    TEmailNotificacaoDAO(&vBanco.Conexao()).Insere(operador);
    for (const auto& [nome, valor] : std::initializer_list<std::pair<QString, QString>>{
             {"EMAIL_EMAILREMENTE", "salvex@loja.com.br"},
             {"EMAIL_USUARIO", "salvex"},
             {"EMAIL_SENHA", TCriptografia::get().encriptaString(cSenhaSmtp, cSenhaSmtp.size())},
             {"EMAIL_SERVIDORSMTP", "127.0.0.1"},
             {"EMAIL_PORTA", QString::number(pSmtp.Porta())},
             {"EMAIL_CRIPTOGRAFIASSL", "1"},
             {"ENVIAEMAILSUCESSO", "1"}})
        TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{nome, valor});
    // The peer's certificate is registered as a CA file because no public authority vouches for
    // it.
    TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "ArquivoCertificadosCA", pSmtp.ArquivoCertificado());
    // One reload after all the settings, where Ajusta would reload after each.
    TSessaoBkp::get().RecarregaDados();
}
