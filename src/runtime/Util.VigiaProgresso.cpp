/*
 * Keeps the time of the last progress and a final-line flag in two atomics, so reporting and
 * waiting threads share them without a lock. Elapsed time is worked out only when asked.
 */
#include "runtime/Util.VigiaProgresso.h"

#include "runtime/Util.Funcoes.h"

#include <utility>

namespace {
// "30 minutos", "1 hora", "1 segundo", "1,5 segundo".
QString Duracao(int pMs)
{
    const auto texto = [](const QString& pQuantidade, bool pPlural, const char* pUnidade) {
        return pQuantidade + ' ' + QString::fromLatin1(pUnidade) + (pPlural ? QStringLiteral("s") : QString());
    };
    // The largest unit that divides evenly wins: 90000 is not a whole number of minutes, so it
    // gives "90 segundos".
    for (const auto& [ms, unidade] : {std::pair{3600000, "hora"}, std::pair{60000, "minuto"}, std::pair{1000, "segundo"}})
        if (pMs % ms == 0)
            return texto(QString::number(pMs / ms), pMs / ms >= 2, unidade);
    return texto(TFuncoes::TextoNumero(pMs / 1000.0, 1), pMs >= 2000, "segundo");
}
} // namespace

TVigiaProgresso::TVigiaProgresso(int pLimiteMs, int pLimiteAposFinalMs)
    : vLimiteMs(pLimiteMs), vLimiteAposFinalMs(pLimiteAposFinalMs), vUltimo(TMonotono::now().time_since_epoch().count())
{
}

void TVigiaProgresso::Progresso() noexcept
{
    vUltimo.store(TMonotono::now().time_since_epoch().count());
}

void TVigiaProgresso::Final() noexcept
{
    // Time before flag: an Esgotado on another thread that sees the flag also sees this fresh
    // time, so the short bound is not measured from older output.
    Progresso();
    vFinal.store(true);
}

int TVigiaProgresso::LimiteEmVigor() const noexcept
{
    // With no short bound, the long one stays in force after the final line.
    return vFinal.load() && vLimiteAposFinalMs > 0 ? vLimiteAposFinalMs : vLimiteMs;
}

bool TVigiaProgresso::Esgotado() const noexcept
{
    const int limite = LimiteEmVigor();
    // A bound of 0 never expires.
    return limite > 0
        && TMonotono::now() - TMonotono::time_point(TMonotono::duration(vUltimo.load())) > std::chrono::milliseconds(limite);
}

QString TVigiaProgresso::Motivo(const QString& pPrograma) const
{
    const int limite = LimiteEmVigor();
    return vFinal.load() && vLimiteAposFinalMs > 0
        ? QStringLiteral("O %1 não terminou %2 depois de sua última linha e foi encerrado.").arg(pPrograma, Duracao(limite))
        : QStringLiteral("O %1 não apresentou progresso por %2 e foi encerrado.").arg(pPrograma, Duracao(limite));
}
