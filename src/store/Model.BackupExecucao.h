#pragma once

#include "store/Model.PlanoBackup.h"
#include "store/Util.EnumBackup.h"

#include <QDateTime>
#include <QString>
#include <memory>

// The plan of an execution record, read when first asked for and again when ID_Backup changes.
class TPlanoSobDemanda {
public:
    const TPlanoBackup* Plano(int pID_Backup) const;

private:
    mutable std::shared_ptr<TPlanoBackup> vPlano;
};

struct TExecucaoBackup {
    int ID = -1;
    int ID_Backup = 0;
    int ID_Destino = 0;
    TStatusExecucao Status = seNull;
    int ID_Agendamento = 0;
    QDateTime Inicio;
    QDateTime Conclusao;
    QString Observacao;
    QString NomeArquivo;
    double Tamanho_Arquivo = 0;
    QString Link_Direto;
    QString Senha_Criptografia;
    bool Backup_Manual = false;
    TStatusTransferencia Status_Transf = stNull;
    qint64 ID_Backup_Cloud = 0;
    int Upload_Parcial_Part = 0;
    int Upload_Parcial_Total = 0;
    QString MD5;
    int Tentativa = 0;
    QString HoraTentativa;
    bool Retornado_Fila_Backup = false;
    // The process that runs it: host, process number and its start; none for the companion
    // service's records.
    int PID_Processo = 0;
    QString Host_Processo;
    QString Inicio_Processo;
    qint64 TamanhoArquivoEmBytes = 0;
    QString NomeBackup;
    // The run's upload may have left files in the cloud that no backup registers (its whole file,
    // its parts): set from the upload's start until they are known to be gone.
    bool Limpeza_Nuvem = false;
    // A physical run's level (-1: a logical run, stored as null), the GUID nbackup gave it, its
    // parent's GUID (none at level 0) and its SCN.
    int Nivel = -1;
    QString Guid_Fisico;
    QString Guid_Pai;
    qint64 Scn = 0;

    // None when ID_Backup is 0 or less, or the plan is not stored.
    const TPlanoBackup* Backup() const { return vBackup.Plano(ID_Backup); }

private:
    TPlanoSobDemanda vBackup;
};

struct TExecucaoRestore {
    int ID = -1;
    int ID_Backup = 0;
    qint64 ID_Restore_Cloud = 0;
    TStatusExecucao Status = seNull;
    TStatusTransferencia Status_Transf = stNull;
    QDateTime Inicio;
    QDateTime Conclusao;
    QString NomeArquivo;
    QString NomeBanco;
    QString Observacao;
    int PID_Processo = 0;
    QString Host_Processo;
    QString Inicio_Processo;
    qint64 TamanhoArquivoEmBytes = 0;
    QString Senha_Criptografia;
    qint64 ID_Backup_Cloud = 0;
    QString NomeBackup;

    const TPlanoBackup* Backup() const { return vBackup.Plano(ID_Backup); }

private:
    TPlanoSobDemanda vBackup;
};
