#pragma once

#include "store/Model.Usuario.h"
#include "store/Store.SQLConnection.h"
#include "store/Util.EnumBackup.h"

#include <QDate>
#include <QMutex>
#include <QString>
#include <optional>
#include <vector>

// The program's settings, read from CONFIGURACOES (and the proxy from PARALOGIN).
struct TConfiguracoesRecord {
    bool Loaded = false;
    bool UsaProxy = false;
    bool UploadHTTP = false;
    bool AlertaEspaco = false;
    bool CienciaFalha = false;
    bool Email_UsaTLS = false;
    bool Email_UsaSSL = false;
    bool AlertaFalhaFTP = false;
    bool AlertaUploadZarv = false;
    bool AlertaTempoUpZarv = false;
    bool AlertaTempoUpFTP = false;
    bool AutenticacaoProxy = false;
    bool EnviaEmailSucesso = false;
    bool IniciarComWindows = false;
    bool AlertaFalhaCopiaSec = false;
    bool EnviaEmailNotificacao = false;
    bool ExcluiBksAntigoEspaco = false;
    bool AlertaEliminarBkpAntigo = false;
    bool AlertaBkpParalisadoCiclo = false;
    bool BackupUsuariosDesconectados = false;
    bool AtualizaFeriadoNacional = false;
    bool PermiteBkpFeriado = false;
    QString SenhaProxy;
    QString URLZARVCLOUD;
    QString EnderecoFTP;
    QString Email_Senha;
    QString CaminhoGBAK;
    QString DiretorioTMP;
    QString UsuarioProxy;
    QString Email_Usuario;
    QString EnderecoProxy;
    QString Email_Recuperacao;
    QString Email_ServidorSMTP;
    QString UrlHistoricoVersao;
    QString Email_NomeRemetente;
    QString Email_EmailRemetente;
    int PortaFTP = 0;
    int PortaProxy = 0;
    int TempoUpFTP = 0;
    int TempoUpZarv = 0;
    int Email_Porta = 0;
    int PercentualEspaco = 0;
    QDate DataSincVersao;

    // Stores a key's value as a load does; false for a key the record does not hold.
    bool Aplica(const QString& pNome, const QString& pValor);
};

struct TInfoExecucaoBackup {
    TTipoExecucaoBackup TipoExecucaoBackup = ebNenhum;
    int ID_Backup = 0;
    int ID_Agendamento = 0;
    QDateTime Inicio;
    TStatusExecucao Status = seNull;
    TStatusTransferencia Status_Transf = stNull;
    QString Origem_Backup;
};

struct TInfoExecucaoBackupList : std::vector<TInfoExecucaoBackup> {
    // Runs in progress: started, in their tool steps or packing, or uploading.
    int CountOfBackupsEmExecucao() const;
};

// Settings, logged user and executions in progress, shared by the program's threads. Every
// access holds a lock: a copy of the settings is always one whole load.
class TSessaoBkp {
public:
    static TSessaoBkp& get();

    TConfiguracoesRecord getConfiguracoes(TSQLConnection& pConexao);
    bool CarregaConfiguracoes(TSQLConnection& pConexao);
    void setConfiguracoes(const QString& pNome, const QString& pValor);
    void RecarregaDados();

    void setUsuario(const TUsuario& pUsuario, TSQLConnection& pConexao);
    std::optional<TUsuario> Usuario() const;
    bool UsuarioPossuiPermissao(TPermissoesUsuario pFuncao, TSQLConnection& pConexao);

    void SincronizaDadosSessaoCompartilhada(TSQLConnection* pConexao);
    TInfoExecucaoBackupList InfoExecucoesBackup() const;

    QString DiretorioTMP(TSQLConnection& pConexao);
    QString DiretorioRestore(TSQLConnection& pConexao);

private:
    void CarregaPermissoes(TSQLConnection& pConexao);

    mutable QMutex vTrava;
    TConfiguracoesRecord vConfiguracoes;
    std::optional<TUsuario> vUsuario;
    TPermissaoList vPermissoes;
    TInfoExecucaoBackupList vInfoExecucoesBackup;
};
