/*
 * Carries the reports of a run's steps to its observer and runs a routine on a thread of its own.
 * TProgressoExecucao turns bytes, parts or percentages into one bar value and drops repeats;
 * TObservadorSerializado passes reports on under a lock and holds the bar back while a step is
 * shown as busy. TRotinaSegundoPlano starts and joins the worker thread.
 */
#include "backup/Util.ObservadorExecucao.h"

#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Log.h"

#include <algorithm>
#include <utility>
#include <cmath>

void TObservadorSerializado::Mensagem(const QString& pTexto, bool pOcupado)
{
    // The lock is held while the observer is called, so an observer must not call back into this
    // object from within a report: the mutex is not recursive.
    const std::lock_guard<std::mutex> trava(vTrava);
    vOcupado = pOcupado;
    if (!vDestino)
        return;
    vDestino->Mensagem(pTexto, pOcupado);
    // The exchange empties vRetido, so a held value is shown once.
    if (!pOcupado && vRetido)
        vDestino->Progresso(*std::exchange(vRetido, std::nullopt));
}

void TObservadorSerializado::Progresso(double pPercentual)
{
    const std::lock_guard<std::mutex> trava(vTrava);
    if (vOcupado)
        vRetido = pPercentual;
    else if (vDestino)
        vDestino->Progresso(pPercentual);
}

void TObservadorSerializado::Saida(const QString& pTexto)
{
    const std::lock_guard<std::mutex> trava(vTrava);
    if (vDestino)
        vDestino->Saida(pTexto);
}

void TObservadorSerializado::Final(bool pSucesso, const QString& pMensagem, bool pTransferirNovamente)
{
    const std::lock_guard<std::mutex> trava(vTrava);
    if (vDestino)
        vDestino->Final(pSucesso, pMensagem, pTransferirNovamente);
}

void TProgressoExecucao::Reinicia()
{
    // -1 lies outside 0 to 100, so the next value gets through and its tenth is logged, even 0.
    vAnterior = -1;
    vDezenaRegistrada = -1;
    if (vObservador)
        vObservador->Progresso(0);
}

void TProgressoExecucao::Mostra(double pPercentual, const QString& pRotulo, const QString& pSufixo)
{
    pPercentual = std::clamp(pPercentual, 0.0, 100.0);
    if (pPercentual == vAnterior)
        return;
    vAnterior = pPercentual;
    if (vObservador)
        vObservador->Progresso(pPercentual);
    // 47.9 gives tenth 4 and logs 40; a jump from 19 to 45 logs only 40.
    const int dezena = static_cast<int>(std::floor(pPercentual)) / 10;
    if (dezena != vDezenaRegistrada) {
        vDezenaRegistrada = dezena;
        Log().Debug(this, pRotulo + TFuncoes::TextoNumero(dezena * 10.0) + pSufixo);
    }
}

void TProgressoExecucao::Arquivo(qint64 pFeito, qint64 pTotal)
{
    if (pTotal > 0)
        Mostra(std::floor(pFeito * 100.0 / pTotal), QStringLiteral("Porcentagem compactação: "));
}

void TProgressoExecucao::BytesEnviados(qint64 pBytes)
{
    // Nothing is shown until DefineTamanhoKB gives a size. For 1000 KB, 512000 bytes are 500 KB,
    // so 50.
    if (vTamanhoKB > 0)
        Mostra(std::floor(pBytes / 1024.0 / vTamanhoKB * 100.0), QStringLiteral("Porcentagem transferência: "),
               QStringLiteral("%"));
}

void TProgressoExecucao::Partes(int pParte, int pTotal)
{
    if (pTotal > 0)
        Mostra(pParte * 100.0 / pTotal, QStringLiteral("Porcentagem transferência: "), QStringLiteral("%"));
}

void TProgressoExecucao::Download(int pPercentual)
{
    // After 40, 44 is dropped and 45 shown; the first value and 100 skip this filter.
    if (vAnterior >= 0 && pPercentual < vAnterior + 5 && pPercentual < 100)
        return;
    Mostra(pPercentual, QStringLiteral("Porcentagem download: "));
}

void TRotinaSegundoPlano::Inicia()
{
    // A previous run is joined first: assigning to a thread that is still joinable would terminate
    // the process.
    Aguarda();
    vThread = std::thread([this] {
        const TEscopoParada escopo(vParada);
        Execute();
    });
}

void TRotinaSegundoPlano::Aguarda()
{
    if (vThread.joinable())
        vThread.join();
}
