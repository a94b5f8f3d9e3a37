#pragma once

#include "cloud/BO.ZarvCloud.h"
#include "runtime/Util.HttpCliente.h"
#include "store/BO.Atividade.h"
#include "store/Model.Destino.h"

#include <functional>
#include <memory>
#include <optional>

// Work count in bytes written (or read) so far.
using TCallbackProgressoSocket = std::function<void(qint64 pBytes)>;
using TCallbackProgressoHTTP = std::function<void(int pPercentual)>;
using TCallbackProgressoHTTPPartial = std::function<void(int pParte, int pTotal)>;
// Saves the execution record (the run binds its own recorder: it also sends the cloud log line).
using TRegistroExecucao = std::function<void(TExecucaoBackup& pExecucao)>;

// Moves backup files between this machine and their destinations: uploads to the Zarv Cloud,
// whole or in parts, downloads for a restore, the speed-test upload and folder copies. Every
// operation clears UltimoErro first and reports failure only through it.
class TTransferenciaBO {
public:
    // Raises when no connection is given. Without cloud rules or an activity recorder it makes its own.
    TTransferenciaBO(TSQLConnection* pConexao, TZarvCloudBO* pZarvCloudBO = nullptr, TAtividadeBO* pAtividadeBO = nullptr);

    const QString& UltimoErro() const { return vUltimoErro; }
    void setUltimoErro(const QString& pErro) { vUltimoErro = pErro; }
    void setRegistroExecucao(TRegistroExecucao pRegistro) { vRegistroExecucao = std::move(pRegistro); }
    // Whether an upload may free space in the cloud when it lacks room (it may, unless told not
    // to); when it may not, the upload ends with the lack of space, told by FaltouEspaco.
    void setLiberaEspaco(bool pLiberaEspaco) { vLiberaEspaco = pLiberaEspaco; }
    bool FaltouEspaco() const { return vFaltouEspaco; }

    QString TransfereArquivoHTTP(int pID_Backup, TExecucaoBackup& pExecucao, const TCallbackProgressoSocket& pProgresso);
    QString TransfereArquivoHTTPPartial(int pID_Backup, TExecucaoBackup& pExecucao,
                                        const TCallbackProgressoHTTPPartial& pProgressoParte,
                                        const TCallbackProgressoSocket& pProgresso);
    // Whether the execution's file goes in parts, as the setting asks: only an enciphered .zarv,
    // since the cloud joins the parts under the name's .zarv; an archive left unenciphered (.zip)
    // goes whole.
    static bool EnviaEmPartes(const TExecucaoBackup& pExecucao, bool pUploadHttp);
    QString TransfereArquivoHTTPTeste(const QString& pCNPJ, const TCallbackProgressoSocket& pProgresso);
    // The backup file, streamed as it arrives to pSaida: nothing is written here. pMD5 (when not
    // empty) is the list's MD5 the bytes must match, checked at their end; the caller keeps nothing
    // of a failed download.
    QString DownloadArquivoHTTP(int pID_Backup, const QString& pNomeArquivo, qint64 pTamanhoKB,
                                const TCallbackProgressoHTTP& pProgresso, const QString& pMD5, const TSaidaFluxo& pSaida);
    // That download as the source of a restore's stream: true when it came whole.
    bool BaixaPara(int pID_Backup, const QString& pNomeArquivo, qint64 pTamanhoKB, const TCallbackProgressoHTTP& pProgresso,
                   const QString& pMD5, const TSaidaFluxo& pSaida);
    QString TransfereArquivoLocal(int pID_Backup, const QString& pNomeArquivo, const TDestino* pDestino);

    // Removes from the cloud what the upload of a finished execution, marked by its record
    // (Limpeza_Nuvem), may have left there unregistered: each part it sent and, unless a backup is
    // registered under it, its whole file; only the names this system gives that execution's own
    // run, never names another record carries. True when nothing of it is left (a name the server
    // does not hold counts as gone), the mark then cleared; false with the reason in UltimoErro,
    // logged, the mark kept for a later try. An execution no longer marked, or taken up again by
    // a run, is left alone (true). Never raises.
    bool ExcluiEnvioNaoRegistrado(int pID_Execucao);
    // The same for the finished executions of the plan still marked, but pExceto; it stops at the
    // first that fails (the cloud not answering is not waited on again for each).
    void ExcluiEnviosNaoRegistrados(int pID_Backup, int pExceto);

    // The connection-error rule: known socket error numbers in words.
    static QString TrataErroConexao(const QString& pErro);

private:
    // Space check before an upload; false with UltimoErro set when there is no room. In parts,
    // a failed query or a failed freeing raises, and freeing is tried up to three times.
    bool VerificaEspaco(const TEmpresa& pEmpresa, TExecucaoBackup& pExecucao, bool pParcial);
    // Removes a failed upload (each name once the one before it is gone) from the server.
    void ExcluiEnvioFalho(int pEmpresaID, const QStringList& pArquivos);
    // Deletes pNome on the server: true when the server no longer holds it (a file it does not
    // have left nothing behind); false with the reason in pErro.
    bool ExcluiDoServidor(int pEmpresaID, const QString& pNome, QString& pErro);
    // The names the execution's upload gives its files in the cloud, its parts first and its
    // whole file last; none when its record names no file of its own run, or names files another
    // record carries.
    QStringList NomesDoEnvio(const TExecucaoBackup& pExecucao);
    // Whether a backup is registered under the execution's file; none, with UltimoErro set, when
    // the cloud could not tell.
    std::optional<bool> Registrado(const TExecucaoBackup& pExecucao);
    // The parts' upload loop; false with UltimoErro set when the upload failed.
    bool EnviaPartes(int pEmpresaID, const QString& pUrl, TExecucaoBackup& pExecucao, const QString& pArquivo,
                     int pPartes, int pInicio, const QString& pMD5, const TCallbackProgressoHTTPPartial& pProgressoParte,
                     QDateTime& pInicioEnvio);
    // Whether the server holds the part as it is here; a check that fails raising answers false.
    bool ConfirmaParte(TExecucaoBackup& pExecucao, const QString& pNomeParte);
    // Where an interrupted upload goes on: the first part before the one in flight that the
    // server does not hold, else the one in flight.
    int ParteRetomada(TExecucaoBackup& pExecucao, const QString& pArquivo);
    // The join of the parts on the server, checked until done or until its time is up (true
    // then too: the run's own confirmation decides); false when a check found it failed.
    bool AguardaUnificacao(TExecucaoBackup& pExecucao);
    void AlertaTempoUpload(int pEmpresaID, const QDateTime& pInicio, const QDateTime& pFim);
    // A multipart POST of the file as the field "file", with the configured proxy.
    TRequisicaoHttp RequisicaoEnvio(const QString& pUrl, const QString& pArquivo, const TCallbackProgressoSocket& pProgresso);
    void RegistraFalha(int pID_Backup);

    TSQLConnection& vConexao;
    TEmpresaBO vEmpresaBO;
    std::unique_ptr<TZarvCloudBO> vZarvCloudPropria;
    TZarvCloudBO* vZarvCloudBO;
    std::unique_ptr<TAtividadeBO> vAtividadePropria;
    TAtividadeBO* vAtividadeBO;
    TRegistroExecucao vRegistroExecucao;
    QString vUltimoErro;
    bool vLiberaEspaco = true;
    bool vFaltouEspaco = false;
};
