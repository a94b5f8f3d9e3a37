#pragma once

#include "store/BO.Atividade.h"
#include "store/DAO.Execucao.h"
#include "store/Model.PlanoBackup.h"
#include "store/Util.EnumBackup.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.PacoteFluxo.h"
#include "runtime/Util.Funcoes.h"
#include "backup/Util.SaidaFirebird.h"
#include "runtime/Util.Relogio.h"

#include <QList>
#include <memory>
#include <vector>

class TCadeiaLocal;
struct TNivelCadeia;

// Where the gbak copy of a backup run goes as it is made: the backup file and, when asked, the
// proof restore into a scratch database.
struct TDestinosCopia {
    QString Arquivo;  // the backup file's name in the working folder: .zip, or .zarv with a cipher
    TCriaCifra Cifra; // the .zarv cipher; empty for a bare .zip
    QString SenhaCriptografia; // the plan's password the cipher uses, scrambled: recorded with the backup
    bool ProvaRestauracao = false;
    // Called, from another thread, as soon as the backup file is complete (the proof restore may
    // still be running), with its size.
    std::function<void(qint64 pTamanho)> AoEmpacotar;
    // Called, on the caller's thread, once gbak has handed over the whole copy (the packing and the
    // proof restore may still be working on it).
    std::function<void()> AoCopiar;
};

// The database steps of a backup or restore run, done with the Firebird tools gfix and gbak:
// check, copy, restore from a .FBK. Steps answer false and leave the reason in UltimoErro; they
// never raise. Passwords reach the tools through the environment only.
class TProcessosBO {
public:
    // The part of the copy that failed.
    enum TEtapaCopia { ecCopia, ecEmpacotamento, ecRestauracao };

    // Raises when no connection is given. Without an activity recorder it makes its own.
    TProcessosBO(TSQLConnection* pConexao, TAtividadeBO* pAtividadeBO = nullptr);

    const QString& UltimoErro() const { return vUltimoErro; }
    bool ArquivoBancoCorrompido() const { return vArquivoBancoCorrompido; }
    bool ArquivoBancoIndisponivel() const { return vArquivoBancoIndisponivel; }
    bool ArquivoBackupIndisponivel() const { return vArquivoBackupIndisponivel; }

    bool RealizaVerificacao(TExecucaoBackup& pExecucaoBackup, const TCallBackSaida_ExecComando& pCallback);
    // The gbak copy of the plan's source as one stream, handed as it comes to the packing of the
    // backup file (ZIP entry NomeBackup, then the .zarv cipher with a key) and, when asked, to the
    // proof restore; nothing of the copy is written but the backup file. A failed copy is tried
    // again up to four times in all, with everything it feeds started anew; a failure of the
    // packing or of the proof restore ends the step. On success the execution gets the file's
    // name, size and MD5; on failure EtapaQueFalhou tells which part failed.
    bool RealizaBackup(TExecucaoBackup& pExecucaoBackup, const TCallBackSaida_ExecComando& pCallback,
                       const TDestinosCopia& pDestinos);
    TEtapaCopia EtapaQueFalhou() const { return vEtapaQueFalhou; }

    // The level a physical run takes and the registered backups of the levels below it, level 0
    // first, on which it stands.
    struct TNivelFisico {
        int Nivel = 0;
        QString Motivo; // why not the level asked for or scheduled; empty when it stands
        QList<TExecucaoBackup> Cadeia;
    };
    // The level of a physical run of the plan at pMomento: pPedido when asked for (0 or more),
    // otherwise the plan's schedule over its concluded physical backups; then lowered until its
    // parent, the source's newest backup of the level below, is a registered backup of the plan
    // whose own chain is registered down to level 0. Raises with the reason.
    TNivelFisico NivelFisico(const TPlanoBackup& pPlano, int pPedido, const QDateTime& pMomento);
    // The physical copy of the level (nbackup) as one stream, handed as it comes to the packing of
    // the backup file (the level's manifest its first entry, then the copy as NomeBackup) and to
    // the plan's local chain as the run's new level; the proof, when asked, restores pCadeia (the
    // levels below it) with the new level into a scratch database, validates it (gfix) and records
    // the records of each table. On success the execution gets the file's name, size and MD5 and
    // the level's number, GUID, parent's GUID and SCN; on failure EtapaQueFalhou tells which part
    // failed and nothing of the run is left in the chain.
    bool RealizaBackupFisico(TExecucaoBackup& pExecucaoBackup, const TCallBackSaida_ExecComando& pCallback,
                             const TDestinosCopia& pDestinos, int pNivel, const QList<TNivelCadeia>& pCadeia,
                             TCadeiaLocal& pCadeiaLocal);
    // At start-up: the source of each physical plan whose newest run was ended as interrupted (its
    // process gone, TExecucoesInterrompidas) leaves the backup mode that run may have left on;
    // failures are logged. The number of sources put right.
    int EncerraModosBackupInterrompidos();
    // What feeds a restore: called on the restore's thread with where the backup file's bytes go
    // as they come; false when it failed, with its reason kept by itself.
    using TFonteRestauracao = std::function<bool(const TSaidaFluxo& pSaida)>;
    // The backup file NomeArquivo (.zarv or .zip) as one stream from pFonte through the cipher and
    // the archive into gbak, which restores NomeBanco in the restore folder. The database is put
    // in place, over an earlier one of the name that nothing has open, only when the source, the
    // archive and gbak all ended well; otherwise nothing of it stays. An archive that another plan
    // made is refused as soon as its entry's name is read, before gbak gets any of it. False with
    // the reason in UltimoErro, empty when the source failed.
    // pPasta: where the database goes, the restore folder when empty. A .zarv is deciphered with
    // the password of the execution's Senha_Criptografia, or, in the older layout, the
    // installation's key.
    bool RealizaRestore(TExecucaoRestore& pExecucaoRestore, const TCallBackSaida_ExecComando& pCallback,
                        const TFonteRestauracao& pFonte, const QString& pPasta = {});
    // The records of each table the last restore's gbak reported, or ValidaBancoRestaurado counted.
    const TContagemTabelas& ContagemRestaurada() const { return vContagemRestaurada; }

    // One level of a physical chain to restore: the level's backup file in the cloud and what
    // feeds it.
    struct TNivelRestauracao {
        QString NomeArquivo; // .zarv or .zip
        qint64 TamanhoArquivoEmBytes = 0;
        QString Senha_Criptografia; // scrambled, as registered with the backup
        TFonteRestauracao Fonte;
    };
    // The physical chain pNiveis (level 0 first) restored with nbackup as NomeBanco in pPasta (the
    // restore folder when empty). Each level's file comes from its source through the cipher and the
    // archive into a file of that folder, bounded as a restore's archive is; its manifest, the
    // archive's first entry, must continue the chain (level, parent, plan, page size, the major
    // version of the Firebird here) before any of its data is taken. The database is put in place,
    // over an earlier one of the name that nothing has open, only when every level came whole and
    // nbackup ended well; the levels' files go on every way out. False with the reason in UltimoErro,
    // empty when a source failed.
    bool RealizaRestoreFisico(TExecucaoRestore& pExecucaoRestore, const std::vector<TNivelRestauracao>& pNiveis,
                              const TCallBackSaida_ExecComando& pCallback, const QString& pPasta = {});
    // Proves a restored database: gfix -v -full -n finds no damage, then the records of each of its
    // tables are counted (ContagemRestaurada). False with the reason in UltimoErro.
    bool ValidaBancoRestaurado(int pID_Backup, const QString& pBanco, const TCallBackSaida_ExecComando& pCallback);

    // Compression level of the backup archives: the fastest deflate (the upload dominates a run).
    static constexpr int cNivelCompactacao = 1;

    // Sends an execution's log line to the cloud; bound by the cloud rules.
    void setRegistroLogNuvem(std::function<void(const TExecucaoBackup&)> pRegistro) { vRegistroLogNuvem = std::move(pRegistro); }
    // Execution records: inserted the first time, updated afterwards; failures are logged only.
    bool RegistraExecucaoBackup(TExecucaoBackup& pExecucaoBackup);
    bool RegistraExecucaoRestore(TExecucaoRestore& pExecucaoRestore);
    // A run's final record: on this connection, and once more on a new one when that fails (the
    // run's own connection may be what failed). Should that fail too, the interrupted-run clean-up
    // ends the record later.
    void RegistraFinal(TExecucaoBackup& pExecucaoBackup);
    void RegistraFinal(TExecucaoRestore& pExecucaoRestore);

    // Clean-ups of the working folders. They delete only files whose names this system makes,
    // never a file of an execution still in progress, and never a restored database (.FB).
    void LimpaArquivosAntigosPastaTMP(const QDate& pHoje = TRelogio::Hoje());
    void LimpaArquivosExecucaoBackupPastaTMP(const TExecucaoBackup& pExecucaoBackup);
    void LimpaArquivosExecucaoRestorePastaTMP(const TExecucaoRestore& pExecucaoRestore, bool pRestoreTemporario);

    // Takes the tool's verdicts on the files into the three flags.
    void VerificaSaidaComando(const TSaidaFirebird& pSaida);
    static QString RetornaIdentificadorUnicoNome(const QString& pNome);

    // True when another program is attached to the plan's source database.
    bool VerificaUsuariosConectadosBancoOrigem(const TPlanoBackup* pBackup, TSQLConnection* pConexaoBancoOrigem);
    bool VerificaUsuariosConectadosBancoOrigem(int pID_Backup, TSQLConnection* pConexaoBancoOrigem);
    // True when the source database opens with the plan's login; otherwise the reason goes to pMotivo.
    bool VerificaConexaoBanco(const TPlanoBackup* pBackup, QString* pMotivo = nullptr);

    // A Firebird tool's command: options, the plan's user, pAcao (a switch that takes the files
    // right after it, as nbackup's -B and -R do), the files; the password in the environment, and
    // the installation's bounds of a tool's progress.
    static TComando Comando(const QString& pFerramenta, const QStringList& pOpcoes, const TPlanoBackup& pPlano,
                            const QStringList& pArquivos, const QStringList& pAcao = {});

private:
    // A database restored earlier gives way to a new restore only when no program has it open, and
    // not while that cannot be told; raises otherwise.
    static void ExigeBancoLivre(const QString& pBanco);
    // A backup file to restore is a .zarv or a .zip; otherwise false with the reason in UltimoErro.
    bool ExtensaoAceita(const QString& pNomeArquivo);
    QString CaminhoGBAK();
    QString CaminhoGFIX();
    std::optional<TPlanoBackup> Plano(int pID);
    // The plan, always there: raises for a plan that is not stored.
    std::optional<TPlanoBackup> PlanoExigido(int pID);
    // Runs the tool into its output file; on failure the last lines and the reason in pUltimasLinhas
    // and the tool's own error lines read into the flags.
    TResultadoProcesso Executa(const TComando& pComando, const QString& pSaida, const TCallBackSaida_ExecComando& pCallback,
                               TSaidaFirebird& pInterpretador, QString& pUltimasLinhas);
    bool CriaPasta(const QString& pPasta, const QString& pTexto);
    // A tool step's success: its activity, its log line, its output file removed.
    bool Conclui(int pID_Backup, const QString& pAtividade, const QString& pLog, const QString& pSaida);
    // Records the copy's records of each table with the execution; a failure is logged only.
    void GravaContagem(const TExecucaoBackup& pExecucaoBackup, const TContagemTabelas& pContagem);
    // A failure of what the copy feeds (EtapaQueFalhou): the reason in UltimoErro, logged and recorded.
    bool FalhaDestino(int pID_Backup, const QString& pMotivo);
    // A tool step's failure: the reason in UltimoErro, logged and recorded.
    bool Falha(int pID_Backup, const QString& pPrefixo, const std::exception& pErro);
    // False, with the reason in UltimoErro, when the tool is not where the settings say.
    bool FerramentaExiste(const QString& pCaminho, const QString& pNome);
    void Registra(int pID_Backup, TTipoAcao pAcao, const QString& pTexto, TStatusExecucao pStatus = seBackup);
    // Records a failure activity without letting its own failure escape.
    void RegistraFalha(int pID_Backup, const QString& pTexto, TStatusExecucao pStatus);
    // Identifiers of the executions still queued or running (their files stay).
    QStringList IdentificadoresEmExecucao();

    TSQLConnection& vConexao;
    std::unique_ptr<TAtividadeBO> vAtividadePropria;
    TAtividadeBO* vAtividadeBO;
    QString vUltimoErro;
    QString vCaminhoGBAK;
    bool vArquivoBancoCorrompido = false;
    bool vArquivoBancoIndisponivel = false;
    bool vArquivoBackupIndisponivel = false;
    TTipoProcesso vTipoProcesso = tpNull;
    TEtapaCopia vEtapaQueFalhou = ecCopia;
    TContagemTabelas vContagemRestaurada;
    std::function<void(const TExecucaoBackup&)> vRegistroLogNuvem;
};
