/*
 * Builds the program's HTML messages (backup failure, backup success, notification, password
 * recovery, test) and sends them. Each sending method starts with LeConfiguracoes, which fills the
 * shared vDadosEnvio with server and account; subject and text are added afterwards. The first
 * three kinds are sent by Entrega, to the notification list and then to the company's own
 * addresses; recovery and test call TEmailUtil directly. Exceptions don't leave the sending
 * methods: the reason stays in vUltimoErro, or in pErro for the test. Their bool result does not
 * mean the same in all of them.
 */
#include "notify/BO.EnvioEmail.h"

#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Versao.h"
#include "store/BO.Empresa.h"

namespace {
const QString cFabricante = QStringLiteral("Zarv Informática");
const QString cSiteFabricante = QStringLiteral("https://www.zarv.com.br");
const QString cAssuntoFalha = QStringLiteral("Salvex: Alerta de Falha");
const QString cAssuntoSucesso = QStringLiteral("Salvex: Conclusão de backup");
const QString cAssuntoNotificacao = QStringLiteral("Salvex: Nova Notificação");
const QString cAssuntoRecuperacao = QStringLiteral("Salvex: Solicitação de recuperação de senha para restauração");
// Without an AM/PM mark in the format, hh counts from 00 to 23.
const QString cFormatoDataHora = QStringLiteral("dd/MM/yyyy hh:mm:ss");

// Every value that goes into a message is escaped here.
QString Html(const QString& pTexto)
{
    return pTexto.toHtmlEscaped();
}

// Lays out one heading row and one value row, matched by position, so both lists need the same
// length and order. Titles go in as they are and must be plain constants; values are escaped.
QString Tabela(const QStringList& pTitulos, const QStringList& pValores)
{
    QString tabela = QStringLiteral("<table class=\"dados\"><tr>");
    for (const QString& titulo : pTitulos)
        tabela += QStringLiteral("<th>") + titulo + QStringLiteral("</th>");
    tabela += QStringLiteral("</tr><tr>");
    for (const QString& valor : pValores)
        tabela += QStringLiteral("<td>") + Html(valor) + QStringLiteral("</td>");
    return tabela + QStringLiteral("</tr></table>\n");
}

// Wraps the parts in the page's frame without escaping them, so all three must already be finished
// HTML. pPreheader sits in a hidden element: mail programs tend to show it as the preview beside
// the subject. An empty pEmpresa simply leaves no company block.
QString Documento(const QString& pPreheader, const QString& pEmpresa, const QString& pLinhas)
{
    return QStringLiteral(
               "<!doctype html>\n<html>\n<head>\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
               "<title>Mensagem do Salvex</title>\n"
               "<style>\n"
               "body { background-color: #f6f6f6; font-family: sans-serif; font-size: 14px; margin: 0; padding: 0; }\n"
               ".container { margin: 0 auto; max-width: 580px; padding: 10px; }\n"
               ".main { background: #ffffff; border-radius: 3px; width: 100%; }\n"
               ".wrapper { padding: 20px; }\n"
               ".preheader { display: none; max-height: 0; overflow: hidden; opacity: 0; }\n"
               ".dados th, .dados td { padding: 4px 8px; text-align: left; }\n"
               ".footer { clear: both; margin-top: 10px; text-align: center; width: 100%; }\n"
               ".footer td, .footer a { color: #999999; font-size: 12px; }\n"
               "</style>\n</head>\n<body>\n<div class=\"container\">\n"
               "<!-- START CENTERED WHITE CONTAINER -->\n"
               "<span class=\"preheader\">")
        + pPreheader
        + QStringLiteral("</span>\n<table class=\"main\">\n<!-- START MAIN CONTENT AREA -->\n"
                         "<tr><td class=\"wrapper\"><table><tr><td>\n")
        + pEmpresa + pLinhas
        + QStringLiteral("</td></tr></table></td></tr>\n<!-- END MAIN CONTENT AREA -->\n</table>\n"
                         "<!-- START FOOTER -->\n<div class=\"footer\"><table><tr>"
                         "<td class=\"content-block powered-by\">Powered by <a href=\"")
        + cSiteFabricante + QStringLiteral("\">") + cFabricante + QStringLiteral("</a>. ") + Html(VersaoSistema())
        + QStringLiteral("</td></tr></table></div>\n<!-- END FOOTER -->\n"
                         "<!-- END CENTERED WHITE CONTAINER -->\n</div>\n</body>\n</html>\n");
}

// Ready HTML, added unescaped at the end of the failure message and used in no other.
const QString cFechamentoFalha = QStringLiteral(
    "<p>Ocasionalmente o Salvex pode não conseguir realizar seu backup, exclusivamente por problemas alheios à sua "
    "estrutura, como infra-estrutura de máquinas, estabilidade e qualidade da internet e por fim pela própria "
    "configuração dos sistemas operacionais / rede existentes (como Firewall, portas, Linux e afins.). Quando isto "
    "ocorrer, a partir daquele momento o cliente se torna responsável por realizar a cópia de seus dados do Velmor "
    "por outros meios tradicionais, não cabendo mais responsabilidade à Zarv. Assim que as causas externas que "
    "impedem o pleno funcionamento forem sanadas, o processo de backup deverá voltar para o comando do módulo "
    "Salvex.</p>\n");
} // namespace

// Lets the constructor refuse a null connection inside its initialiser list, before the DAOs are
// built with it.
TSQLConnection* TEnvioEmailBO::Exige(TSQLConnection* pConexao)
{
    if (!pConexao)
        throw Exception(QStringLiteral("Não foi possível criar EnvioEmailBO\rMotivo: É necessário fornecer uma "
                                       "conexão com o banco de dados"));
    return pConexao;
}

// Members are initialised in the order of their declaration, not of this list, so vConexao has to
// stay declared ahead of the two DAOs that are given it.
TEnvioEmailBO::TEnvioEmailBO(TSQLConnection* pConexao)
    : vConexao(Exige(pConexao)), vConfiguracoesDAO(vConexao), vEmailNotificacaoDAO(vConexao)
{
}

// Has to run before every message: it sets sender, account, server, port and SSL again from the
// settings, which also undoes the port and SSL that EnvioEmailTeste may have put there. Subject
// and text are left alone. It can raise, so the callers have it inside their try blocks.
TConfiguracoesRecord TEnvioEmailBO::LeConfiguracoes()
{
    // The reload goes before the read; swapped, the settings would be taken from the session as it
    // stood before.
    TSessaoBkp::get().RecarregaDados();
    const TConfiguracoesRecord configuracoes = TSessaoBkp::get().getConfiguracoes(*vConexao);
    vDadosEnvio.Remetente = configuracoes.Email_EmailRemetente;
    vDadosEnvio.Username = configuracoes.Email_Usuario;
    // The record holds the password encrypted; only the copy in vDadosEnvio is decrypted, and the
    // returned record keeps the stored form.
    vDadosEnvio.Senha = TCriptografia::get().decriptaString(configuracoes.Email_Senha);
    vDadosEnvio.SMTP = configuracoes.Email_ServidorSMTP;
    vDadosEnvio.PortaSMTP = configuracoes.Email_Porta;
    vDadosEnvio.UtilizaSSL = configuracoes.Email_UsaSSL;
    // Handed back for the switches that decide whether success and notification messages are sent
    // at all.
    return configuracoes;
}

// An empty result is no error here: Corpo then leaves out the company block and Entrega has no
// company addresses to add.
std::optional<TEmpresa> TEnvioEmailBO::Empresa(int pEmpresaID)
{
    return TEmpresaBO(vConexao).RetornaEmpresa(pEmpresaID);
}

QString TEnvioEmailBO::Corpo(int pEmpresaID, const QString& pUniqueID, const QString& pPreheader,
                             const QString& pLinhas)
{
    QString bloco;
    // The message is built even when the company isn't found. The identifier belongs to this
    // block, so in that case it is left out too, whatever pUniqueID holds.
    if (const auto empresa = Empresa(pEmpresaID)) {
        bloco = QStringLiteral("<p>Cliente: ") + Html(empresa->Nome) + QStringLiteral("<br/>")
            + QStringLiteral("Código: ") + QString::number(empresa->CodigoZarv) + QStringLiteral("<br/>")
            + QStringLiteral("CNPJ/CPF: ") + Html(empresa->CNPJ);
        // A blank identifier gets no line of its own, rather than a label with nothing after it.
        if (!pUniqueID.trimmed().isEmpty())
            bloco += QStringLiteral("<br/>") + QStringLiteral("IDENTIFICADOR: ") + Html(pUniqueID);
        bloco += QStringLiteral("</p>\n");
    }
    return Documento(pPreheader, bloco, pLinhas);
}

QString TEnvioEmailBO::CorpoExecucao(const TExecucaoBackup& pExecucao, const QString& pPreheader,
                                     const QString& pLinhas)
{
    // An execution may come without its plan; company 0 and an empty identifier then stand in, and
    // the lookup in Corpo decides whether a company block appears.
    const TPlanoBackup* plano = pExecucao.Backup();
    return Corpo(plano ? plano->EmpresaID : 0, plano ? plano->UniqueID : QString(), pPreheader, pLinhas);
}

// Sends the same message in up to two rounds and turns exceptions into text. An empty return means
// there is no error to report, which includes the cases where nobody was there to write to; those
// are only logged. Expects LeConfiguracoes to have filled vDadosEnvio.
QString TEnvioEmailBO::Entrega(int pEmpresaID, const QString& pAssunto, const QString& pCorpo)
{
    auto& log = TLogArquivo::get();
    try {
        // Without a notification list the method ends here, so the company's addresses get nothing
        // either.
        const auto destinatarios = vEmailNotificacaoDAO.RetornaLista();
        if (!destinatarios) {
            log.Erro(this, QStringLiteral("Nenhum destinatário localizado para envio de e-mail: ") + pAssunto);
            return QString();
        }
        log.Info(this, QStringLiteral("Enviando Email: ") + pAssunto);
        vDadosEnvio.Assunto = pAssunto;
        vDadosEnvio.TextoEmail = pCorpo;
        const TEmailList lista(*destinatarios);
        TEmailUtil::Enviar(vDadosEnvio, &lista);
        log.Info(this, QStringLiteral("Emails enviados."));
        // Reached once the first round went out without raising. It runs before the second round,
        // so a failure there does not hold it back.
        vConfiguracoesDAO.ZeraEmailsNaoEnviados();

        TEmailList empresa;
        // Up to two addresses are gathered, support and the person in charge; blank ones are
        // skipped.
        if (const auto dados = Empresa(pEmpresaID)) {
            if (!dados->EmailSuporte.trimmed().isEmpty())
                empresa.Adiciona(0, QStringLiteral("Suporte Técnico"), dados->EmailSuporte);
            if (!dados->EmailRespCliente.trimmed().isEmpty())
                empresa.Adiciona(0, QStringLiteral("Responsável"), dados->EmailRespCliente);
        }
        // The first round has already been sent, so this is logged and still reported as no error.
        if (empresa.empty()) {
            log.Erro(this, QStringLiteral("Nenhum e-mail foi enviado aos destinatários da Zarv. Motivo:  número de "
                                          "destinatários igual a 0."));
            return QString();
        }
        log.Info(this, QStringLiteral("Enviando Email a destinatários Zarv: ") + pAssunto);
        // Works on a copy, so clearing Destinatario does not touch vDadosEnvio. Subject and text
        // are carried over unchanged.
        TDadosEnvio dadosEmpresa = vDadosEnvio;
        dadosEmpresa.Destinatario.clear();
        TEmailUtil::Enviar(dadosEmpresa, &empresa);
        log.Info(this, QStringLiteral("Emails enviados aos destinatários Zarv."));
        return QString();
    } catch (const std::exception& e) {
        // Covers both rounds: a reason returned here does not mean that nobody got the message, as
        // the notification list may already have been served when the second round failed.
        const QString motivo = MensagemExcecao(e);
        log.Erro(this, QStringLiteral("Falha no envio de email [") + pAssunto + QStringLiteral("]. Motivo: ") + motivo);
        return motivo;
    }
}

// Collects errors over several calls: "A" followed by "B" gives "A", a carriage return and "B". An
// empty text adds nothing, so the result of Entrega can be passed in unchecked.
void TEnvioEmailBO::AcrescentaErro(const QString& pErro)
{
    if (pErro.isEmpty())
        return;
    vUltimoErro += (vUltimoErro.isEmpty() ? QString() : QStringLiteral("\r")) + pErro;
}

// Returns true in every case, and no setting switches this message off. Whether it went out can be
// told only from vUltimoErro, which is replaced here and not extended as in the success and
// notification methods.
bool TEnvioEmailBO::EnvioEmailFalhaBackup(const TExecucaoBackup& pExecucao)
{
    try {
        LeConfiguracoes();
        TLogArquivo::get().Debug(this, QStringLiteral("Preparando Email de falha."));
        const TPlanoBackup* plano = pExecucao.Backup();
        // The execution's Observacao becomes the heading, escaped because it is free text. Without
        // a plan the table shows an empty description.
        const QString linhas = QStringLiteral("<p>Atenção!</p>\n"
                                              "<p>Durante a execução do backup abaixo ocorreu a seguinte falha:</p>\n"
                                              "<h2>")
            + Html(pExecucao.Observacao) + QStringLiteral("</h2>\n")
            + Tabela({QStringLiteral("Backup"), QStringLiteral("Início")},
                     {plano ? plano->Descricao : QString(), pExecucao.Inicio.toString(cFormatoDataHora)})
            + cFechamentoFalha;
        const QString erro = Entrega(plano ? plano->EmpresaID : 0, cAssuntoFalha,
                                     CorpoExecucao(pExecucao, QStringLiteral("Houve uma falha durante a realização de "
                                                                             "um backup."),
                                                   linhas));
        // Entrega has already logged this reason, so only the text is kept; the catch block below
        // logs for itself, as its errors come from outside Entrega.
        if (!erro.isEmpty())
            vUltimoErro = QStringLiteral("Falha no envio do email de falha. ") + erro;
    } catch (const std::exception& e) {
        vUltimoErro = QStringLiteral("Falha no envio do email de falha. ") + MensagemExcecao(e);
        TLogArquivo::get().Erro(this, vUltimoErro);
    }
    return true;
}

// False means that the settings switch this message off. True means it was attempted, not that it
// arrived: a failed delivery also ends in true, with the reason added to vUltimoErro.
bool TEnvioEmailBO::EnvioEmailSucessoBackup(const TExecucaoBackup& pExecucao)
{
    try {
        // The settings are loaded even when nothing will be sent, since the switch is part of
        // them.
        if (!LeConfiguracoes().EnviaEmailSucesso) {
            TLogArquivo::get().Info(this, QStringLiteral("Conforme parametrização o envio de sucesso não será "
                                                         "enviado."));
            return false;
        }
        TLogArquivo::get().Debug(this, QStringLiteral("Preparando Email de conclusão."));
        const TPlanoBackup* plano = pExecucao.Backup();
        // Titles and values are paired by position: plan, start, end and size.
        const QString linhas = QStringLiteral("<p>Olá!</p>\n<p>O seu backup foi realizado com sucesso.</p>\n")
            + Tabela({QStringLiteral("Backup"), QStringLiteral("Início"), QStringLiteral("Fim"), QStringLiteral("Tamanho")},
                     {plano ? plano->Descricao : QString(), pExecucao.Inicio.toString(cFormatoDataHora),
                      pExecucao.Conclusao.toString(cFormatoDataHora),
                      TFuncoes::get().TamanhoArquivoFromKilobytesToString(false, pExecucao.Tamanho_Arquivo)})
            + QStringLiteral("<p>Em caso de dúvidas, entre em contato com o suporte técnico da Zarv Vuzuvezorar</p>\n");
        // Entrega reports by its return value and the steps before it by exception; both ways lead
        // to AcrescentaErro, and only the second still needs logging.
        AcrescentaErro(Entrega(plano ? plano->EmpresaID : 0, cAssuntoSucesso,
                               CorpoExecucao(pExecucao, QStringLiteral("Realização de backup concluida com sucesso."),
                                             linhas)));
    } catch (const std::exception& e) {
        AcrescentaErro(MensagemExcecao(e));
        TLogArquivo::get().Erro(this, MensagemExcecao(e));
    }
    return true;
}

// Follows the success message in its results: false when switched off, true once attempted. The
// company is given by number and not by an execution, so Corpo is called directly.
bool TEnvioEmailBO::EnvioEmailNotificacao(int pEmpresaID, const QString& pConteudo, const QString& pUniqueID)
{
    try {
        if (!LeConfiguracoes().EnviaEmailNotificacao) {
            TLogArquivo::get().Info(this, QStringLiteral("Conforme parametrização o envio de notificação não será "
                                                         "enviado."));
            return false;
        }
        TLogArquivo::get().Debug(this, QStringLiteral("Preparando Email de notificação. ") + pConteudo);
        // Escaping goes first and the line breaks second; the other way round the inserted break
        // tags would be escaped and shown as text. The content "A&B", a carriage return and "C"
        // becomes two lines, with the ampersand escaped.
        const QString linhas = QStringLiteral("<p>Olá!</p>\n<p>Temos uma nova notificação para você.</p>\n<h1>")
            + Html(pConteudo).replace(QLatin1Char('\r'), QStringLiteral("<br/>"))
            + QStringLiteral("</h1>\n<p>Em caso de dúvidas, entre em contato com o suporte técnico.</p>\n");
        AcrescentaErro(Entrega(pEmpresaID, cAssuntoNotificacao,
                               Corpo(pEmpresaID, pUniqueID, QStringLiteral("Nova notificação."), linhas)));
    } catch (const std::exception& e) {
        AcrescentaErro(MensagemExcecao(e));
        TLogArquivo::get().Erro(this, MensagemExcecao(e));
    }
    return true;
}

// Goes to pEmail alone, past Entrega, because the text carries the password and must not reach the
// notification list or the company's addresses. Unlike the backup messages, true here means the
// send went through without raising.
bool TEnvioEmailBO::EnvioEmailRecuperacaoSenha(int pEmpresaID, const QString& pUsuario,
                                               const QString& pDescricaoPlano, const QString& pUniqueID,
                                               const QString& pData, const QString& pSenha, const QString& pEmail)
{
    auto& log = TLogArquivo::get();
    try {
        LeConfiguracoes();
        // The log gets the plan's identifier; pSenha goes into the message and not into this line.
        log.Debug(this, QStringLiteral("Preparando Email de recuperação de senha. ") + pUniqueID);
        const QString linhas = QStringLiteral("<p>Olá!</p>\n<p>O usuário <b>") + Html(pUsuario)
            + QStringLiteral("</b> solicitou a recuperação da senha de criptogarfia")
            + QStringLiteral(" para restauração do seguinte backup:</p>\n")
            + Tabela({QStringLiteral("Backup"), QStringLiteral("Identificador"), QStringLiteral("Data")},
                     {pDescricaoPlano, pUniqueID, pData})
            + QStringLiteral("<h1>Senha para restauração:") + Html(pSenha) + QStringLiteral("</h1>\n")
            + QStringLiteral("<p>Em caso de dúvidas, entre em contato com o suporte técnico.</p>\n");
        // Set by hand here because Entrega, which does it for the other messages, is not used.
        vDadosEnvio.Assunto = cAssuntoRecuperacao;
        vDadosEnvio.TextoEmail = Corpo(pEmpresaID, pUniqueID, QStringLiteral("Solicitação de recuperação de senha."),
                                       linhas);
        TEmailList lista;
        lista.Adiciona(0, QStringLiteral("Recuperação de senha"), pEmail);
        log.Info(this, QStringLiteral("Enviando Email de recuperação de senha."));
        TEmailUtil::Enviar(vDadosEnvio, &lista);
        log.Info(this, QStringLiteral("Emails enviados."));
        // Reached only after a send that did not raise, as in Entrega.
        vConfiguracoesDAO.ZeraEmailsNaoEnviados();
        return true;
    } catch (const std::exception& e) {
        // Replaces earlier errors instead of adding to them, so the text belongs to this request.
        vUltimoErro = QStringLiteral("Falha no envio do email de recuperação de senha. ") + MensagemExcecao(e);
        log.Erro(this, vUltimoErro);
        return false;
    }
}

// Tries out the mail settings, optionally with a port and SSL choice that are not saved. The
// outcome is the return value, with the reason in pErro; vUltimoErro and the count of unsent
// messages are left as they were.
bool TEnvioEmailBO::EnvioEmailTeste(int pPorta, bool pSSL, QString& pErro)
{
    try {
        LeConfiguracoes();
        TLogArquivo::get().Debug(this, QStringLiteral("Preparando Email de teste."));
        // Port and SSL are replaced together or not at all: with 587 and true both are used, while
        // with port 0 the stored pair stays and pSSL is ignored. The change lasts in vDadosEnvio
        // until the next LeConfiguracoes.
        if (pPorta > 0) {
            vDadosEnvio.PortaSMTP = pPorta;
            vDadosEnvio.UtilizaSSL = pSSL;
        }
        // The test borrows the subject of the success message and skips Documento: its text is a
        // bare line without the page's frame.
        vDadosEnvio.Assunto = cAssuntoSucesso;
        vDadosEnvio.TextoEmail = QStringLiteral("Email de teste do módulo Salvex. Não responder.<br/>") + cFabricante
            + QStringLiteral(" - ") + cSiteFabricante;
        // A missing list becomes an empty one and the send is still called; whatever it raises
        // ends up in pErro.
        const TEmailList lista(vEmailNotificacaoDAO.RetornaLista().value_or(std::vector<TEmailNotificacao>{}));
        TEmailUtil::Enviar(vDadosEnvio, &lista);
        return true;
    } catch (const std::exception& e) {
        pErro = MensagemExcecao(e);
        TLogArquivo::get().Erro(this, QStringLiteral("Falha no envio do email de teste. ") + pErro);
        return false;
    }
}
