#pragma once

#include "store/Store.SQLConnection.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Relogio.h"

#include <QDateTime>

struct TResultadoBackupLocal {
    bool Sucesso = false;
    QString Arquivo;  // the .zarv (or .zip) in the working folder
    QString Mensagem; // why it failed
    int IdExecucao = -1;
};

// The local half of a plan's backup run: check, gbak copy, proof restore, zip and .zarv in the
// working folder, with the execution record and the activities. The file then waits for its
// transfer (status "Fila de Transferência", transfer "Adicionado").
class TBackupLocal {
public:
    explicit TBackupLocal(TSQLConnection& pConexao) : vConexao(pConexao) {}
    TResultadoBackupLocal Executa(int pIdPlano, const TCallBackSaida_ExecComando& pSaida = nullptr,
                                  const QDateTime& pInicio = TRelogio::Agora());

private:
    TSQLConnection& vConexao;
};
