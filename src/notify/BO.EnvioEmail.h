#pragma once

#include "notify/Util.Email.h"
#include "store/DAO.Cadastros.h"
#include "store/DAO.Configuracoes.h"
#include "store/Model.BackupExecucao.h"
#include "store/Util.SessaoBkp.h"

#include <QString>

// Composes and sends the program's e-mails: failed and successful runs, notifications, the
// recovery of a restore password and the test of the mail settings. Every operation reads the
// settings again and works on the connection it was created with: create one per thread, on
// that thread's connection. Sending failures never raise out of the failure, success and
// notification messages: they are logged and kept in UltimoErro.
class TEnvioEmailBO {
public:
    // Raises when no connection is given.
    explicit TEnvioEmailBO(TSQLConnection* pConexao);

    // Always true.
    bool EnvioEmailFalhaBackup(const TExecucaoBackup& pExecucao);
    // False when success messages are switched off.
    bool EnvioEmailSucessoBackup(const TExecucaoBackup& pExecucao);
    // False when notifications are switched off. A "\r" in the content breaks the line.
    bool EnvioEmailNotificacao(int pEmpresaID, const QString& pConteudo, const QString& pUniqueID = QString());
    // To pEmail alone; false when the sending fails.
    bool EnvioEmailRecuperacaoSenha(int pEmpresaID, const QString& pUsuario, const QString& pDescricaoPlano,
                                    const QString& pUniqueID, const QString& pData, const QString& pSenha,
                                    const QString& pEmail);
    // To the recipients; a port above 0 replaces the stored port and SSL flag for this sending.
    // False with the reason in pErro when the sending fails.
    bool EnvioEmailTeste(int pPorta, bool pSSL, QString& pErro);

    const QString& UltimoErro() const { return vUltimoErro; }

private:
    // The settings as stored now; the server and sender go into vDadosEnvio.
    TConfiguracoesRecord LeConfiguracoes();
    // The message of a run: its plan's company, unique id and description.
    QString CorpoExecucao(const TExecucaoBackup& pExecucao, const QString& pPreheader, const QString& pLinhas);
    QString Corpo(int pEmpresaID, const QString& pUniqueID, const QString& pPreheader, const QString& pLinhas);
    // Sends to the recipients and again to the company's addresses; the reason of a failure
    // (already logged), empty when it went well.
    QString Entrega(int pEmpresaID, const QString& pAssunto, const QString& pCorpo);
    std::optional<TEmpresa> Empresa(int pEmpresaID);
    void AcrescentaErro(const QString& pErro);
    static TSQLConnection* Exige(TSQLConnection* pConexao);

    TSQLConnection* vConexao;
    TConfiguracoesDAO vConfiguracoesDAO;
    TEmailNotificacaoDAO vEmailNotificacaoDAO;
    QString vUltimoErro;
    TDadosEnvio vDadosEnvio;
};
