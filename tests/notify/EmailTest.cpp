/*
 * Checks the sending of mail by what reaches a local SMTP peer, and by what the log and the
 * settings hold afterwards. The fixture stores a company, a plan and one notification address in a
 * temporary database; a test then writes the mail settings through it, calls a sending method and
 * reads the received messages back from the peer. The session is reloaded after a setting is
 * written, so the next sending works with the new value. The certificate entry and the log lie
 * outside that database, which is why the entry is deleted at teardown and log lines are checked
 * as a difference between two counts.
 */
#include "BancoTeste.h"
#include "SimuladorSmtp.h"
#include "TestSupport.h"

#include "notify/BO.EnvioEmail.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.WindowsRegistry.h"
#include "store/DAO.Cadastros.h"
#include "store/DAO.PlanoBackup.h"
#include "store/Store.Conexao.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The same text is given to the peer as the password it accepts and stored enciphered in the
// settings, so an accepted login shows that it came through both ways unchanged. The first test
// also searches the log for it.
const QString cSenhaSmtp = QStringLiteral("s3nh@ Forte");
// Matched against the log character by character, so the two spaces after "Motivo:" are part of
// the expected text.
const QString cNaoEnviadoZarv = QStringLiteral(
    "Nenhum e-mail foi enviado aos destinatários da Zarv. Motivo:  número de destinatários igual a 0.");

// Sorts its own copy, taken by value. Comparing sorted lists leaves the check indifferent to the
// order in which the peer was given the recipients.
QStringList Ordenada(QStringList pLista)
{
    pLista.sort();
    return pLista;
}
} // namespace

// A program database with the company "Loja" (support and responsible addresses), its plan, one
// notification address, and the mail settings pointing at a local SMTP peer.
class EnvioEmailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on against a
        // database without its structure.
        ASSERT_TRUE(vBanco.Estrutura());
        // the execution reads its plan through the program's own connection
        TConexao::get().DefineParametros(vBanco.Caminho(), "", "");
        vEmpresa.Nome = "Loja & Filhos";
        vEmpresa.CNPJ = "11222333000181";
        vEmpresa.CodigoZarv = 42;
        vEmpresa.EmailSuporte = "suporte@zarv.com.br";
        vEmpresa.EmailRespCliente = "dono@loja.com.br";
        TEmpresaDAO(&Conexao()).Insere(vEmpresa);
        vPlano = PlanoLoja(vPasta.filePath("LOJA.FDB"));
        // The company is inserted first because the plan has to carry the ID of the stored row.
        // The same order holds for the plan and the execution's ID_Backup below.
        vPlano.EmpresaID = vEmpresa.ID;
        // The angle brackets here and the ampersand in the company's name have to arrive escaped,
        // so the bodies checked below show whether stored text is treated as text and not as
        // markup.
        vPlano.Descricao = "Diário <Loja>";
        TPlanoBackupDAO(&Conexao()).Insere(vPlano);
        vExecucao.ID_Backup = vPlano.ID;
        vExecucao.Inicio = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
        vExecucao.Conclusao = QDateTime(QDate(2026, 3, 4), QTime(5, 16, 7));
        vExecucao.Tamanho_Arquivo = 2048;
        TEmailNotificacao operador{-1, "Operação", "operador@loja.com.br"};
        TEmailNotificacaoDAO(&Conexao()).Insere(operador);
    }

    void TearDown() override
    {
        // The entry is kept outside the temporary database. Left behind, it would still name this
        // test's peer certificate when the next test expects an unknown one.
        TWindowsRegistryUtil::get().DeleteValue(TAjustesInstalacao::NomeChave(), "ArquivoCertificadosCA");
        TSessaoBkp::get().RecarregaDados();
    }

    TSQLConnection& Conexao() { return vBanco.Conexao(); }

    void Ajusta(const QString& pNome, const QString& pValor)
    {
        // Writing the row is not enough by itself: the reload after it makes the session read the
        // settings again, which a test that changes a setting between two sendings depends on.
        TConfiguracoesDAO(&Conexao()).Atualiza(TConfiguracoes{pNome, pValor});
        TSessaoBkp::get().RecarregaDados();
    }

    // The stored settings name the peer; its certificate is trusted unless told otherwise.
    void UsaServidor(const TSimuladorSmtp& pServidor, bool pSSL, bool pConfia = true)
    {
        Ajusta("EMAIL_EMAILREMENTE", "salvex@loja.com.br");
        Ajusta("EMAIL_USUARIO", "salvex");
        // The setting holds the enciphered password, so the sender has to decipher it before it
        // can log in at the peer.
        Ajusta("EMAIL_SENHA", TCriptografia::get().encriptaString(cSenhaSmtp, cSenhaSmtp.size()));
        Ajusta("EMAIL_SERVIDORSMTP", "127.0.0.1");
        Ajusta("EMAIL_PORTA", QString::number(pServidor.Porta()));
        Ajusta("EMAIL_CRIPTOGRAFIASSL", pSSL ? "1" : "0");
        // The entry is written for a peer that has a certificate file and unless the caller
        // declines it. The test of the unknown certificate passes false and writes the entry
        // itself halfway through.
        if (pConfia && !pServidor.ArquivoCertificado().isEmpty())
            TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "ArquivoCertificadosCA",
                                                    pServidor.ArquivoCertificado());
    }

    // How many times the log holds the text so far.
    static int NoLog(const QString& pTexto)
    {
        // Waits for the log before reading its file, since a line logged a moment ago might
        // otherwise be missed. The count covers what the file already held, so callers take one
        // before the action and expect that number plus one.
        TLogArquivo::get().Aguarda();
        return LeArquivo(TLogArquivo::get().NomeLog()).count(pTexto);
    }

    static TSimuladorSmtp::TOpcoes ComSenha() { return TSimuladorSmtp::ComSenha("salvex", cSenhaSmtp); }

    QTemporaryDir vPasta;
    TBancoTeste vBanco;
    TEmpresa vEmpresa;
    TPlanoBackup vPlano;
    TExecucaoBackup vExecucao;
};

TEST_F(EnvioEmailTest, FailureGoesOverStartTlsToTheRecipientsThenToTheCompany)
{
    TSimuladorSmtp servidor(ComSenha());
    UsaServidor(servidor, true);
    // Puts the count of unsent mails at 3, so the 0 read at the end shows that a successful
    // sending resets it and not merely that it was never raised.
    Ajusta("EMAILSCOMERRO", "3");
    vExecucao.Observacao = "Conexão recusada <script>alert(1)</script> & fim";

    TEnvioEmailBO bo(&Conexao());
    EXPECT_TRUE(bo.EnvioEmailFalhaBackup(vExecucao));
    EXPECT_TRUE(bo.UltimoErro().isEmpty()) << bo.UltimoErro().toStdString();

    // Taken as a copy, so the references into it below stay valid for the rest of the test
    // whatever the peer receives later.
    const auto mensagens = servidor.Mensagens();
    // Two messages: one to the notification address and one to the company's two addresses
    // together. The check is fatal because the code below indexes both.
    ASSERT_EQ(mensagens.size(), 2u);
    const auto& primeira = mensagens[0];
    EXPECT_TRUE(primeira.Tls);
    EXPECT_EQ(primeira.Usuario, "salvex");
    EXPECT_EQ(primeira.MailFrom, "salvex@loja.com.br");
    EXPECT_EQ(primeira.Destinatarios, QStringList{"operador@loja.com.br"});
    EXPECT_EQ(primeira.Assunto, "Salvex: Alerta de Falha");
    EXPECT_EQ(primeira.De, "salvex <salvex@loja.com.br>");
    EXPECT_EQ(primeira.Para, "Operação <operador@loja.com.br>");
    EXPECT_EQ(primeira.Charset, "utf-8");
    const QString& html = primeira.Html;
    EXPECT_TRUE(html.startsWith("<!doctype html>"));
    EXPECT_TRUE(html.contains("<span class=\"preheader\">Houve uma falha durante a realização de um backup.</span>"));
    EXPECT_TRUE(html.contains("<p>Cliente: Loja &amp; Filhos<br/>Código: 42<br/>CNPJ/CPF: 11222333000181<br/>"
                              "IDENTIFICADOR: 6f1c2f1e-8b7a-4f55-9b1e-0a4b3c2d1e0f</p>"));
    EXPECT_TRUE(html.contains("<h2>Conexão recusada &lt;script&gt;alert(1)&lt;/script&gt; &amp; fim</h2>"));
    // Looks at the whole body, since a raw copy of the observation elsewhere would not disturb the
    // check of the escaped one above.
    EXPECT_FALSE(html.contains("<script>"));
    EXPECT_TRUE(html.contains("<td>Diário &lt;Loja&gt;</td><td>04/03/2026 05:06:07</td>"));
    EXPECT_TRUE(html.contains("não cabendo mais responsabilidade à Zarv."));

    const auto& segunda = mensagens[1];
    EXPECT_EQ(Ordenada(segunda.Destinatarios), (QStringList{"dono@loja.com.br", "suporte@zarv.com.br"}));
    EXPECT_EQ(segunda.Assunto, "Salvex: Alerta de Falha");
    EXPECT_EQ(segunda.Html, html);
    EXPECT_TRUE(segunda.Tls);

    // Goes through the peer's whole record of logins, so an attempt made before the TLS upgrade
    // fails the test even if a later one succeeded.
    for (const auto& autenticacao : servidor.Autenticacoes())
        EXPECT_TRUE(autenticacao.Tls && autenticacao.Aceito);
    EXPECT_EQ(TConfiguracoesDAO(&Conexao()).RetornaEmailsNaoEnviados(), 0);
    EXPECT_FALSE(LeArquivo(TLogArquivo::get().NomeLog()).contains(cSenhaSmtp));
}

TEST_F(EnvioEmailTest, NotificationWithoutCompanyAddressesIsLoggedAndBlankIdLeftOut)
{
    TSimuladorSmtp servidor(ComSenha());
    UsaServidor(servidor, true);
    Ajusta("ENVIAEMAILNOTIFICACAO", "1");
    vEmpresa.EmailSuporte.clear();
    // Blanks have to count as no address, just like the cleared field above. The company's list is
    // then empty, and its message gives way to one line in the log.
    vEmpresa.EmailRespCliente = "  ";
    TEmpresaDAO(&Conexao()).Atualiza(vEmpresa, {QStringLiteral(" ID = ?"), {vEmpresa.ID}});
    const int antes = NoLog(cNaoEnviadoZarv);

    TEnvioEmailBO bo(&Conexao());
    // The carriage return is expected back as a line break tag, and the blank third argument
    // leaves the identifier out of the body. The answer is true although the company got nothing,
    // because the notification address was served.
    EXPECT_TRUE(bo.EnvioEmailNotificacao(vEmpresa.ID, "Espaço < 10%\rBackup: a&b.zarv", "   "));

    const auto mensagens = servidor.Mensagens();
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_EQ(mensagens[0].Assunto, "Salvex: Nova Notificação");
    EXPECT_TRUE(mensagens[0].Html.contains("<span class=\"preheader\">Nova notificação.</span>"));
    EXPECT_TRUE(mensagens[0].Html.contains("<h1>Espaço &lt; 10%<br/>Backup: a&amp;b.zarv</h1>"));
    // The paragraph closes right after the document number, so no empty line for the identifier is
    // left in its place.
    EXPECT_TRUE(mensagens[0].Html.contains("CNPJ/CPF: 11222333000181</p>"));
    EXPECT_FALSE(mensagens[0].Html.contains("IDENTIFICADOR"));
    EXPECT_EQ(NoLog(cNaoEnviadoZarv), antes + 1);
}

// A switched-off message is not sent and says so in the log; switched on, it goes out.
struct TCasoChave {
    const char* Nome;
    const char* Chave;
    const char* Assunto;
    // The whole log line that a switched-off message leaves; its count has to rise by exactly one.
    const char* Registro;
    // A plain function pointer is enough because the lambdas given below capture nothing. Both
    // share one signature, and each ignores the argument that its message does not use.
    bool (*Envia)(TEnvioEmailBO&, const TExecucaoBackup&, int pEmpresaID);
};

class ChaveEmailTest : public EnvioEmailTest, public ::testing::WithParamInterface<TCasoChave> {};

TEST_P(ChaveEmailTest, OffSendsNothingOnSends)
{
    const TCasoChave& caso = GetParam();
    TSimuladorSmtp servidor(ComSenha());
    UsaServidor(servidor, true);
    Ajusta(caso.Chave, "0");
    const int antes = NoLog(caso.Registro);
    {
        // This sender ends with the block, and a new one is built after the switch is turned on,
        // so the second half does not depend on an object that has already refused.
        TEnvioEmailBO bo(&Conexao());
        EXPECT_FALSE(caso.Envia(bo, vExecucao, vEmpresa.ID));
    }
    EXPECT_TRUE(servidor.Mensagens().empty());
    EXPECT_EQ(NoLog(caso.Registro), antes + 1);

    Ajusta(caso.Chave, "1");
    TEnvioEmailBO bo(&Conexao());
    EXPECT_TRUE(caso.Envia(bo, vExecucao, vEmpresa.ID));
    EXPECT_TRUE(bo.UltimoErro().isEmpty()) << bo.UltimoErro().toStdString();
    const auto mensagens = servidor.Mensagens();
    // Two again, because the fixture's company has both addresses: the notification address gets
    // the first message and the company the second.
    ASSERT_EQ(mensagens.size(), 2u);
    EXPECT_EQ(mensagens[0].Assunto, caso.Assunto);
}

INSTANTIATE_TEST_SUITE_P(
    Chaves, ChaveEmailTest,
    ::testing::Values(
        TCasoChave{"Sucesso", "ENVIAEMAILSUCESSO", "Salvex: Conclusão de backup",
                   "Conforme parametrização o envio de sucesso não será enviado.",
                   [](TEnvioEmailBO& pBO, const TExecucaoBackup& pExecucao, int) {
                       return pBO.EnvioEmailSucessoBackup(pExecucao);
                   }},
        TCasoChave{"Notificacao", "ENVIAEMAILNOTIFICACAO", "Salvex: Nova Notificação",
                   "Conforme parametrização o envio de notificação não será enviado.",
                   [](TEnvioEmailBO& pBO, const TExecucaoBackup&, int pEmpresaID) {
                       return pBO.EnvioEmailNotificacao(pEmpresaID, "Backups antigos excluídos");
                   }}),
    [](const ::testing::TestParamInfo<TCasoChave>& pInfo) { return std::string(pInfo.param.Nome); });

TEST_F(EnvioEmailTest, SuccessShowsTheRunsTimesAndSize)
{
    TSimuladorSmtp servidor(ComSenha());
    UsaServidor(servidor, true);
    Ajusta("ENVIAEMAILSUCESSO", "1");
    TEnvioEmailBO bo(&Conexao());
    EXPECT_TRUE(bo.EnvioEmailSucessoBackup(vExecucao));
    const auto mensagens = servidor.Mensagens();
    ASSERT_FALSE(mensagens.empty());
    EXPECT_TRUE(mensagens[0].Html.contains("<title>Mensagem do Salvex</title>"));
    EXPECT_TRUE(mensagens[0].Html.contains("<th>Backup</th><th>Início</th><th>Fim</th><th>Tamanho</th>"));
    // Tamanho_Arquivo counts in KB here: the fixture's 2048 is shown as 2048 / 1024 = 2,00 MB,
    // with a decimal comma.
    EXPECT_TRUE(mensagens[0].Html.contains(
        "<td>Diário &lt;Loja&gt;</td><td>04/03/2026 05:06:07</td><td>04/03/2026 05:16:07</td><td>2,00 MB</td>"))
        << mensagens[0].Html.toStdString();
}

TEST_F(EnvioEmailTest, RecoveryGoesToTheOneAddressOnly)
{
    TSimuladorSmtp servidor(ComSenha());
    UsaServidor(servidor, true);
    // Starts from 2 unsent mails, so the 0 checked after the sending shows that the recovery
    // message resets the count too, although it goes to a single address.
    Ajusta("EMAILSCOMERRO", "2");
    TEnvioEmailBO bo(&Conexao());
    EXPECT_TRUE(bo.EnvioEmailRecuperacaoSenha(vEmpresa.ID, "ana<b>", "Diário", "ID-7", "04/03/2026", "x<y&z",
                                              "ana@loja.com.br"));
    const auto mensagens = servidor.Mensagens();
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_EQ(mensagens[0].Destinatarios, QStringList{"ana@loja.com.br"});
    EXPECT_EQ(mensagens[0].Assunto, "Salvex: Solicitação de recuperação de senha para restauração");
    EXPECT_TRUE(mensagens[0].Html.contains("<p>O usuário <b>ana&lt;b&gt;</b> solicitou a recuperação da senha de "
                                           "criptogarfia para restauração do seguinte backup:</p>"));
    EXPECT_TRUE(mensagens[0].Html.contains("<td>Diário</td><td>ID-7</td><td>04/03/2026</td>"));
    EXPECT_TRUE(mensagens[0].Html.contains("<h1>Senha para restauração:x&lt;y&amp;z</h1>"));
    EXPECT_TRUE(mensagens[0].Html.contains("IDENTIFICADOR: ID-7</p>"));
    EXPECT_EQ(TConfiguracoesDAO(&Conexao()).RetornaEmailsNaoEnviados(), 0);

    // a refused sending answers false with the reason
    EXPECT_FALSE(bo.EnvioEmailRecuperacaoSenha(vEmpresa.ID, "ana", "Diário", "ID-7", "04/03/2026", "x",
                                               "ana@loja.com.br\r\nBcc: outro@loja.com.br"));
    // Only the start is compared, because the reason that follows it comes from the step that
    // refused the address.
    EXPECT_TRUE(bo.UltimoErro().startsWith("Falha no envio do email de recuperação de senha. "));
    // Still the message of the first call: the refused one did not reach the peer in part either.
    EXPECT_EQ(servidor.Mensagens().size(), 1u);
}

// The test message with a port given uses that port and SSL flag instead of the stored ones; the
// password never crosses in clear towards a server that offers TLS, nor when SSL is asked for.
TEST_F(EnvioEmailTest, TestMessageFollowsTheGivenPortAndSslFlag)
{
    // A peer that asks for a login but offers no TLS, so there is a password that could cross in
    // clear.
    TSimuladorSmtp::TOpcoes semTls;
    semTls.Tls = false;
    semTls.Usuario = "salvex";
    semTls.Senha = cSenhaSmtp;
    TSimuladorSmtp simples(semTls);
    TSimuladorSmtp seguro(ComSenha());
    // The stored settings name the other peer. A message that arrives at the plain one therefore
    // proves that the port given in the call was used.
    UsaServidor(seguro, true);

    TEnvioEmailBO bo(&Conexao());
    QString erro;
    EXPECT_TRUE(bo.EnvioEmailTeste(simples.Porta(), false, erro)) << erro.toStdString();
    auto mensagens = simples.Mensagens();
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_FALSE(mensagens[0].Tls);
    EXPECT_EQ(mensagens[0].Assunto, "Salvex: Conclusão de backup");
    EXPECT_TRUE(mensagens[0].Html.startsWith("Email de teste do módulo Salvex. Não responder.<br/>"));
    EXPECT_TRUE(seguro.Mensagens().empty());

    // Counted after the accepted sending. With SSL asked for, the call has to fail before AUTH, so
    // neither this number nor the number of messages may grow.
    const auto autenticacoes = simples.Autenticacoes().size();
    EXPECT_FALSE(bo.EnvioEmailTeste(simples.Porta(), true, erro));
    EXPECT_FALSE(erro.isEmpty());
    EXPECT_EQ(simples.Autenticacoes().size(), autenticacoes);
    EXPECT_EQ(simples.Mensagens().size(), 1u);

    // SSL off towards a server that offers STARTTLS still upgrades before AUTH
    EXPECT_TRUE(bo.EnvioEmailTeste(seguro.Porta(), false, erro)) << erro.toStdString();
    mensagens = seguro.Mensagens();
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_TRUE(mensagens[0].Tls);
    ASSERT_FALSE(seguro.Autenticacoes().empty());
    EXPECT_TRUE(seguro.Autenticacoes()[0].Tls);
}

TEST_F(EnvioEmailTest, UnknownCertificateIsRefusedUntilItsAuthorityIsConfigured)
{
    TSimuladorSmtp servidor(ComSenha());
    UsaServidor(servidor, true, false);
    TEnvioEmailBO bo(&Conexao());
    QString erro;
    // Port 0 stands for no port given: the stored port is used, as the delivery to this peer
    // further down shows.
    EXPECT_FALSE(bo.EnvioEmailTeste(0, false, erro));
    EXPECT_TRUE(erro.contains("conexão segura (TLS)")) << erro.toStdString();
    // The refusal has to come during the handshake, so the peer must not have seen a login from a
    // sender that does not trust it.
    EXPECT_TRUE(servidor.Autenticacoes().empty());

    // The same sender object is used again after this, so the entry has to take effect at the next
    // sending and not just for objects built later.
    TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "ArquivoCertificadosCA",
                                            servidor.ArquivoCertificado());
    EXPECT_TRUE(bo.EnvioEmailTeste(0, false, erro)) << erro.toStdString();
    EXPECT_EQ(servidor.Mensagens().size(), 1u);
}

TEST(EnvioEmail, NeedsAConnection)
{
    // MensagemDe gives back the text of the exception that the lambda throws, which lets a refused
    // construction be compared like a value.
    EXPECT_EQ(MensagemDe([] { TEnvioEmailBO bo(nullptr); }),
              "Não foi possível criar EnvioEmailBO\rMotivo: É necessário fornecer uma conexão com o banco de dados");
}

// Sending directly: a line break cannot add a header, names and subjects out of ASCII arrive
// whole, the attachment arrives whole, and an unusable address is left out before connecting.
TEST(EmailUtil, HeadersStayWholeAndTheAttachmentArrives)
{
    TSimuladorSmtp::TOpcoes opcoes;
    opcoes.Tls = false;
    TSimuladorSmtp servidor(opcoes);
    QTemporaryDir pasta;
    QByteArray conteudo(300000, 'x');
    // A zero byte in the middle: code that handled the attachment as a C string would stop at 1000
    // bytes, while 300000 are expected at the peer.
    conteudo[1000] = '\0';
    GravaArquivo(pasta.filePath("copia.zarv"), conteudo);

    TDadosEnvio dados;
    dados.Remetente = "salvex@loja.com.br";
    dados.Username = "Sálvex \"Loja\"\r\nBcc: intruso@fora.com";
    dados.SMTP = "127.0.0.1";
    dados.PortaSMTP = servidor.Porta();
    // The recipients come from two places, this comma-separated field and the list below. The
    // check further down expects them in that order, two from here and then the one of the list.
    dados.Destinatario = "a@loja.com.br, b@loja.com.br";
    dados.Assunto = "Relatório de ação\r\nBcc: intruso@fora.com";
    dados.TextoEmail = "<p>Olá</p>";
    dados.Anexo = pasta.filePath("copia.zarv");
    TEmailList lista;
    lista.Adiciona(1, "João", "joao@loja.com.br");
    EXPECT_TRUE(TEmailUtil::Enviar(dados, &lista));

    const auto mensagens = servidor.Mensagens();
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_EQ(mensagens[0].Destinatarios, (QStringList{"a@loja.com.br", "b@loja.com.br", "joao@loja.com.br"}));
    // The carriage return and the line feed each turn into a space, hence the two spaces before
    // "Bcc:". The text stays in the subject and makes no header.
    EXPECT_EQ(mensagens[0].Assunto, "Relatório de ação  Bcc: intruso@fora.com");
    EXPECT_TRUE(mensagens[0].De.contains("Sálvex")) << mensagens[0].De.toStdString();
    EXPECT_TRUE(mensagens[0].De.endsWith("<salvex@loja.com.br>")) << mensagens[0].De.toStdString();
    EXPECT_EQ(mensagens[0].Para, "a@loja.com.br, b@loja.com.br, João <joao@loja.com.br>");
    EXPECT_EQ(mensagens[0].Html, "<p>Olá</p>");
    EXPECT_EQ(mensagens[0].Anexos, QStringList{"copia.zarv:300000"});
    // Searches the raw message, because a header that had slipped in would begin a line there even
    // if the parsed fields looked right.
    EXPECT_FALSE(mensagens[0].Bruta.contains("\nBcc:"));

    // an unusable address is left out, and the others still get the message; with none left,
    // nothing is sent
    for (const QString& ruim : {QString("c@loja.com.br\nBcc: x@fora.com"), QString("<c@loja.com.br>"), QString("sem-arroba")}) {
        // No list is passed along, so once the unusable address is dropped nobody is left and the
        // call throws before it sends.
        dados.Destinatario = ruim;
        EXPECT_EQ(MensagemDe([&] { TEmailUtil::Enviar(dados, nullptr); }), "Falha no envio do e-mail: nenhum destinatário informado.")
            << ruim.toStdString();
    }
    dados.Destinatario = "sem-arroba, d@loja.com.br";
    dados.Anexo.clear();
    EXPECT_TRUE(TEmailUtil::Enviar(dados, nullptr));
    ASSERT_EQ(servidor.Mensagens().size(), 2u);
    EXPECT_EQ(servidor.Mensagens()[1].Destinatarios, QStringList{"d@loja.com.br"});
    // The list still supplies a recipient, so the failure checked next comes from the missing
    // attachment and not from a lack of addresses.
    dados.Destinatario.clear();
    dados.Anexo = pasta.filePath("falta.zarv");
    EXPECT_TRUE(MensagemDe([&] { TEmailUtil::Enviar(dados, &lista); }).contains("anexo"));
    EXPECT_EQ(servidor.Mensagens().size(), 2u);
}
