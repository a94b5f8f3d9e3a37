/*
 * Feeds a restore piece by piece into gbak and turns its end into a return or an exception. Inicia
 * comes first, then Recebe for each piece, then Conclui; Cancela ends the process and removes the
 * database. Recebe and Conclui both fail through Falha, which only raises.
 */
#include "backup/Util.RestauracaoFluxo.h"

#include "runtime/Util.Excecao.h"

#include <QFile>

// The order of the members matters: the process holds a pointer to the interpreter, which is
// therefore built before it and destroyed after it.
TRestauracaoFluxo::TRestauracaoFluxo(const TComando& pComando, QString pBanco, const QString& pArquivoSaida,
                                     const TCallBackSaida_ExecComando& pCallback)
    : vBanco(std::move(pBanco)), vInterpretador(TSaidaFirebird::sfGbak, {vBanco}),
      vProcesso(pComando, TProcessoFluxo::cDadosNaEntrada, pCallback, pArquivoSaida, &vInterpretador)
{
}

void TRestauracaoFluxo::Inicia()
{
    QFile::remove(vBanco); // left by a run that was killed
    QString motivo;
    if (!vProcesso.Inicia(motivo))
        throw Exception(motivo);
}

void TRestauracaoFluxo::Falha()
{
    // Waiting comes first, so that the last lines are read after gbak has ended.
    const TResultadoProcesso resultado = vProcesso.Aguarda();
    QString linhas = vInterpretador.UltimasLinhas();
    const QString primeira = QStringLiteral("Não foi possível realizar o restore do banco de dados (GBAK).\r");
    // a restore that stopped making progress is not taken as done, even after its final line: what
    // it left may lack its last writes
    if (resultado.Travado)
        throw Exception(primeira + resultado.Motivo + QStringLiteral("\r") + linhas);
    // A refused write can go with a successful exit, which carries no reason of its own.
    const QString motivo = resultado.Sucesso() ? QStringLiteral("O gbak deixou de ler o backup antes do fim.") : resultado.Motivo;
    if (!linhas.contains(motivo))
        linhas += motivo;
    throw Exception(primeira + QStringLiteral("Não foi possível obter informações sobre o backup.\r") + linhas);
}

void TRestauracaoFluxo::Recebe(const QByteArray& pPedaco)
{
    if (!vProcesso.Escreve(pPedaco.constData(), pPedaco.size()))
        Falha();
}

void TRestauracaoFluxo::Conclui()
{
    // Closing the input tells gbak that the backup is complete; waiting without it could block
    // both sides.
    vProcesso.FechaEntrada();
    if (!vProcesso.Aguarda().Sucesso())
        Falha();
}

void TRestauracaoFluxo::Cancela() noexcept
{
    vProcesso.Encerra();
    // The file is removed only after the process has ended, so gbak no longer holds or writes it.
    vProcesso.Aguarda();
    QFile::remove(vBanco);
}
