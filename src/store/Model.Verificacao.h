#pragma once

#include <QDateTime>
#include <QString>

// The records of one table as gbak counted them in the copy of a backup execution.
struct TContagemTabela {
    int ID = 0;
    int ID_Execucao = 0;
    QString Tabela;
    qint64 Registros = 0;
};

// One verification of a backup kept in the cloud: downloaded, restored into a scratch database
// and its record counts compared with those of the copy.
struct TVerificacaoBackup {
    int ID = 0;
    int ID_Backup = 0;        // the plan
    qint64 ID_Backup_Cloud = 0;
    QString NomeArquivo;
    QDateTime Inicio;
    QDateTime Conclusao;      // invalid while it runs
    bool Sucesso = false;
    QString Motivo;           // why it failed; on success what was compared
    // the process that runs it (as with executions): while it is open, the plan is held
    int PID_Processo = 0;
    QString Host_Processo;
    QString Inicio_Processo;

    // Its date and outcome as the operator reads them.
    QString Resumo() const
    {
        if (!Conclusao.isValid())
            return Inicio.toString(QStringLiteral("dd/MM/yyyy HH:mm")) + QStringLiteral(", em andamento");
        return Conclusao.toString(QStringLiteral("dd/MM/yyyy HH:mm")) + (Sucesso ? QStringLiteral(", conferido") : QStringLiteral(", falhou"));
    }
};
