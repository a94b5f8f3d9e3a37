#pragma once

#include "cloud/Model.ZarvCloudAPI.h"
#include "cloud/Service.ZarvCloudAPI.h"
#include "cloud/Util.EsperasNuvem.h"
#include "store/BO.Empresa.h"
#include "store/DAO.Configuracoes.h"
#include "store/Model.BackupExecucao.h"
#include "store/Util.EnumBackup.h"

#include <QDateTime>
#include <functional>
#include <memory>

// What the program decides about the Zarv Cloud: reachability, room for a backup, which stored
// backups go to make room or to keep the plan's retention, registration of backups, restores and
// log lines, confirmation and join of uploaded files. Operations answer true or an object, or
// false / none with the reason in UltimoErro. One object per run or window action, on the
// caller's connection.
class TZarvCloudBO {
public:
    // Sends a notification e-mail of the company (empty unique id); failures never reach here.
    using TNotificacao = std::function<void(int pEmpresaID, const QString& pTexto)>;
    // The plan's next run (holidays as the settings say); invalid when it has none.
    using TProximaExecucao = std::function<QDateTime(int pID_Backup)>;

    // Raises when no connection is given.
    explicit TZarvCloudBO(TSQLConnection* pConexao);

    const QString& UltimoErro() const { return vUltimoErro; }
    qint64 EspacoDisponivel() const { return vEspacoDisponivel; }
    const ZarvCloudAPI::TPlano& PlanoAtual() const { return vPlanoAtual; }
    const TAjustesNuvem& Ajustes() const { return vAjustes; }
    void setNotificacao(TNotificacao pNotificacao) { vNotificacao = std::move(pNotificacao); }
    void setProximaExecucao(TProximaExecucao pProxima) { vProximaExecucao = std::move(pProxima); }
    // Sends the notification when one is bound; never raises.
    void Notifica(int pEmpresaID, const QString& pTexto);

    bool TestaConexao();
    TStatusZarvCloudAPI RetornaStatusAPI();
    std::unique_ptr<ZarvCloudAPI::TStatusResponse> SincronizarZarvCloud(int pEmpresaID);
    bool VerificaDispZarvCloud(int pEmpresaID);
    bool VerificaEspacoDisponivel(int pEmpresaID, qint64 pEspacoNecessarioBytes, bool& pErroAoConsultar,
                                  bool& pPlanoVazio);
    // Room for the execution's proved file, made only with the plan's own oldest backups, only as
    // many as the file needs and never the plan's newest nor a level it stands on (physical backups
    // go in whole chains); a plan that keeps a fixed number of backups makes none. True when there
    // is room.
    bool LiberaEspacoBackup(TExecucaoBackup& pExecucao);
    bool ExcluiAquivoServidor(int pEmpresaID, const QString& pNomeArquivo, const QString& pDataBackup,
                              const QString& pMotivo, bool pEnviaEmail);
    // Keeps the plan's N newest backups, the one just registered among them; physical backups in
    // whole chains: none goes while a kept one stands on it, so more than N may stay.
    bool ControlaNumeroBkpsServidor(TExecucaoBackup& pExecucao);
    bool UnificaBackupServidor(TExecucaoBackup& pExecucao, const QString& pNomeArquivo, const QString& pMD5);
    bool ConfirmaBackup(TExecucaoBackup& pExecucao, const QString& pNomeArquivo);
    bool RegistraBackup(TExecucaoBackup& pExecucao);
    bool RegistraLog(const TExecucaoBackup& pExecucao);
    bool RegistraLog(const QString& pUniqueID, const QString& pObservacao, TStatusExecucao pStatus);
    bool RegistraLogEmail(const QString& pUniqueID, const QString& pObservacao);
    std::unique_ptr<ZarvCloudAPI::TListaBackup> RetornaListaBackup(int pEmpresaID, const QString& pUniqueID);
    // Raises "Não foi possível consultar o plano.\rMotivo: ..." when the query fails.
    std::unique_ptr<ZarvCloudAPI::TPlano> RetornaPlanoPorCnpj(const TEmpresa& pEmpresa);
    // The company's plan asked up to three times (a pause after each empty answer); none with
    // UltimoErro "Cliente sem plano vinculado." + the last reason.
    std::unique_ptr<ZarvCloudAPI::TPlano> ConsultaPlanoCliente(const TEmpresa& pEmpresa);
    bool VerificaCadastraEmpresa(int pEmpresaID);
    bool AtualizaBackupCadastrado(const QString& pUniqueID, bool pAtivo, const TEmpresa& pEmpresa,
                                  const QDateTime& pProximo, const QDateTime& pUltimo);
    bool RegistraRestore(TExecucaoRestore& pRestore);
    bool ConfirmaRestore(TExecucaoRestore& pRestore);

    QString getURL();
    // The client for this company: base URL, its cloud login, the proxy settings.
    TZarvCloudAPI ConfiguraAPI(const TEmpresa& pEmpresa);
    // The proxy of the HTTP client from the settings; none when unused.
    TProxyHttp ProxyConfigurado();
    // The company of the given id (cached while the same id is asked for).
    std::optional<TEmpresa> CarregaEmpresa(int pEmpresaID);
    // The company of the plan; none without a plan or a company.
    std::optional<TEmpresa> EmpresaDoPlano(const TPlanoBackup* pPlano);
    // "\r" + each of the server's messages.
    static QString MensagensServidor(const ZarvCloudAPI::TBaseResponse& pResposta);

private:
    // True for an accepted answer; otherwise false with pSemResposta (no answer) or the server's
    // messages (pRecusa when it sent none) in UltimoErro.
    bool Aceita(const ZarvCloudAPI::TBaseResponse* pResposta, const TZarvCloudAPI& pApi, const QString& pSemResposta,
                const QString& pRecusa);
    // pTexto for an operation of pApi that answered none, unless the server refused the login.
    static QString SemResposta(const TZarvCloudAPI& pApi, const QString& pTexto);
    // The proxy part of the client's settings.
    TConfiguracaoAPI ConfiguracaoProxy();
    // Whether the free space plus the plan's listed backups but the newest (and the levels it stands
    // on) can hold the execution's file.
    bool CabeAposExclusoes(int pEmpresaID, const ZarvCloudAPI::TListaBackup& pLista, const TExecucaoBackup& pExecucao);
    // Sends a log line of the company, stamped now with the program's version.
    bool EnviaLog(const TEmpresa& pEmpresa, ZarvCloudAPI::TLog pLog);

    TSQLConnection& vConexao;
    TAjustesNuvem vAjustes;
    ZarvCloudAPI::TPlano vPlanoAtual;
    TConfiguracoesDAO vConfiguracaoDAO;
    std::optional<QString> vConfigURL;
    QString vUltimoErro;
    qint64 vEspacoDisponivel = 0;
    TEmpresaBO vEmpresaBO;
    std::optional<TEmpresa> vEmpresa;
    TNotificacao vNotificacao;
    TProximaExecucao vProximaExecucao;
};
