#pragma once

#include "store/Store.SQLConnection.h"

#include <QList>
#include <QString>

struct TFalhaAtualizacao {
    QString FUNCAO;    // routine that reported it
    QString DESCRICAO; // what went wrong
};

// What an update shows while it runs: the stage and detail columns, the progress lines and
// the failures.
class TAcompanhamentoAtualizacao {
public:
    // Replaces the text of the column (0 stage, 1 detail) and gives the progress line.
    QString Progresso(const QString& pMensagem, int pPainel);
    void Falha(const QString& pFuncao, const QString& pErro);
    const QList<TFalhaAtualizacao>& Falhas() const { return vFalhas; }

    // Runs the update without a window: progress and failures go to the log.
    static QList<TFalhaAtualizacao> AtualizaSemJanela(TSQLConnection& pConexao);

private:
    QString vColunas[2];
    QList<TFalhaAtualizacao> vFalhas;
};
