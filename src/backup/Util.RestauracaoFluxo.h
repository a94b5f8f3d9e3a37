#pragma once

#include "backup/Util.SaidaFirebird.h"
#include "runtime/Util.FluxoDados.h"
#include "runtime/Util.ProcessoFluxo.h"

// A gbak restore fed by a stream on its standard input. The command writes the database to
// pBanco; a cancelled or failed restore removes it. A restore that gbak judged good leaves it for
// the caller.
class TRestauracaoFluxo : public IConsumidorFluxo {
public:
    TRestauracaoFluxo(const TComando& pComando, QString pBanco, const QString& pArquivoSaida,
                      const TCallBackSaida_ExecComando& pCallback);

    // Starts gbak; raises with the reason.
    void Inicia();
    void Recebe(const QByteArray& pPedaco) override;
    void Conclui() override;
    void Cancela() noexcept override;
    // The records of each table gbak restored, once it ended.
    const TContagemTabelas& Contagem() const { return vInterpretador.Contagem(); }

private:
    // Raises gbak's verdict once it has ended.
    [[noreturn]] void Falha();

    QString vBanco;
    TSaidaFirebird vInterpretador;
    TProcessoFluxo vProcesso;
};
