/*
 * Reads, describes and applies a schedule held as a list of periods whose index is the level. Le
 * does the checking, and De goes through it by way of the text, so a schedule comes out with one
 * to three periods, each finer than the one before. Descricao and NivelDaExecucao rely on that
 * order. The level of a run is worked out from the moment and the concluded backups passed in;
 * nothing is remembered between runs.
 */
#include "backup/Util.NiveisFisicos.h"

#include "runtime/Util.Excecao.h"

#include <QStringList>
#include <algorithm>
#include <utility>

namespace {
const QString cPadrao = QStringLiteral("semana,execucao");

struct TNomePeriodo {
    TNiveisFisicos::TPeriodo Periodo;
    const char* Nome;
};
// Accents are taken as the operator may type them; the first name of each is its own text.
constexpr TNomePeriodo cNomes[] = {{TNiveisFisicos::TPeriodo::Mes, "mes"},
                                   {TNiveisFisicos::TPeriodo::Mes, "mês"},
                                   {TNiveisFisicos::TPeriodo::Semana, "semana"},
                                   {TNiveisFisicos::TPeriodo::Dia, "dia"},
                                   {TNiveisFisicos::TPeriodo::Execucao, "execucao"},
                                   {TNiveisFisicos::TPeriodo::Execucao, "execução"}};

QString Nome(TNiveisFisicos::TPeriodo pPeriodo)
{
    for (const auto& nome : cNomes)
        if (nome.Periodo == pPeriodo)
            return QString::fromUtf8(nome.Nome);
    return QString();
}

// A period in the operator's words, as the first level's ("cada semana") and as a later level's
// ("cada uma das outras semanas"); every run has none.
struct TPalavrasPeriodo {
    QString Cada;
    QString Outros;
};
TPalavrasPeriodo Palavras(TNiveisFisicos::TPeriodo pPeriodo)
{
    switch (pPeriodo) {
    case TNiveisFisicos::TPeriodo::Mes:
        return {QStringLiteral("cada mês"), QStringLiteral("cada um dos outros meses")};
    case TNiveisFisicos::TPeriodo::Semana:
        return {QStringLiteral("cada semana"), QStringLiteral("cada uma das outras semanas")};
    case TNiveisFisicos::TPeriodo::Dia:
        return {QStringLiteral("cada dia"), QStringLiteral("cada um dos outros dias")};
    // The empty words are never shown: Descricao asks only for the periods before the last, and
    // the order Le enforces lets this one be only the last.
    case TNiveisFisicos::TPeriodo::Execucao:
        break;
    }
    return {};
}

// The first day of the period of pData: the month's first, the week's Sunday, the day itself.
QDate InicioPeriodo(TNiveisFisicos::TPeriodo pPeriodo, const QDate& pData)
{
    switch (pPeriodo) {
    case TNiveisFisicos::TPeriodo::Mes:
        return QDate(pData.year(), pData.month(), 1);
    case TNiveisFisicos::TPeriodo::Semana:
        // Qt numbers the days from Monday 1 to Sunday 7, so the remainder is the days since
        // Sunday: Wednesday (3) goes back three days, Sunday (7) none.
        return pData.addDays(-(pData.dayOfWeek() % 7));
    case TNiveisFisicos::TPeriodo::Dia:
    // Listed to complete the switch: NivelDaExecucao returns for this period before it asks for a
    // start.
    case TNiveisFisicos::TPeriodo::Execucao:
        break;
    }
    return pData;
}
} // namespace

TNiveisFisicos TNiveisFisicos::Le(const QString& pTexto)
{
    const QString texto = pTexto.trimmed().isEmpty() ? cPadrao : pTexto.trimmed().toLower();
    // The message quotes the text as typed, not its lower-case form.
    const auto invalida = [&pTexto](const QString& pMotivo) {
        return Exception(QStringLiteral("A programação de níveis \"%1\" é inválida: %2").arg(pTexto.trimmed(), pMotivo));
    };
    QList<TPeriodo> periodos;
    // Empty parts are kept, so "semana," yields an empty name that matches no period and is
    // refused.
    for (const QString& parte : texto.split(QLatin1Char(','))) {
        const QString nome = parte.trimmed();
        const auto achado = std::find_if(std::begin(cNomes), std::end(cNomes),
                                         [&nome](const TNomePeriodo& pNome) { return nome == QString::fromUtf8(pNome.Nome); });
        if (achado == std::end(cNomes))
            throw invalida(QStringLiteral("\"%1\" não é um período (use mes, semana, dia ou execucao).").arg(nome));
        // The test relies on the order of the enumerators, coarsest first: after "dia" (2),
        // "semana" (1) is refused, and so is a second "dia". Reordering the enum would change
        // which schedules are valid.
        if (!periodos.isEmpty() && achado->Periodo <= periodos.last())
            throw invalida(QStringLiteral("cada nível deve ter um período menor que o do nível anterior."));
        periodos.append(achado->Periodo);
    }
    // "mes,semana,dia,execucao" passes the order test above and is refused only here.
    if (periodos.size() > cMaximoNiveis)
        throw invalida(QStringLiteral("são permitidos até %1 níveis.").arg(cMaximoNiveis));
    return TNiveisFisicos(std::move(periodos));
}

TNiveisFisicos TNiveisFisicos::De(const QList<TPeriodo>& pPeriodos)
{
    // An empty list joins to a blank text, which Le takes as the default schedule.
    QStringList nomes;
    for (const TPeriodo periodo : pPeriodos)
        nomes.append(Nome(periodo));
    return Le(nomes.join(QLatin1Char(',')));
}

QString TNiveisFisicos::Descricao() const
{
    // the last level takes every run the levels below it leave (only the last may be every run)
    const int ultimo = Niveis() - 1;
    // A single level covers all runs whatever its period: NivelDaExecucao can then return only 0.
    if (ultimo == 0)
        return QStringLiteral("Nível 0 em todas as execuções.");
    QStringList partes;
    for (int nivel = 0; nivel < ultimo; ++nivel) {
        const TPalavrasPeriodo palavras = Palavras(vPeriodos[nivel]);
        // Later levels speak of the other periods because a lower level has already taken the
        // first one: "semana,dia,execucao" gives level 0 on the first run of each week, level 1 on
        // the first of each other day, level 2 on the rest.
        partes << (nivel == 0 ? QStringLiteral("Nível 0 na primeira execução de %1").arg(palavras.Cada)
                              : QStringLiteral("nível %1 na primeira de %2").arg(nivel).arg(palavras.Outros));
    }
    partes << QStringLiteral("nível %1 nas demais").arg(ultimo);
    return partes.join(QStringLiteral("; ")) + QLatin1Char('.');
}

QString TNiveisFisicos::Texto() const
{
    // Accented input comes back unaccented: "mês" is read and "mes" written.
    QStringList nomes;
    for (const TPeriodo periodo : vPeriodos)
        nomes.append(Nome(periodo));
    return nomes.join(QLatin1Char(','));
}

int TNiveisFisicos::NivelDaExecucao(const QDateTime& pMomento, const QList<TConcluido>& pConcluidos) const
{
    const QDate hoje = pMomento.date();
    // With "semana,dia,execucao" and a level 0 made on Sunday, Wednesday's first run finds the
    // week covered but not the day, and takes level 1; its second finds both covered and takes
    // level 2.
    for (int nivel = 0; nivel < Niveis(); ++nivel) {
        const TPeriodo periodo = vPeriodos[nivel];
        if (periodo == TPeriodo::Execucao)
            return nivel;
        const QDate inicio = InicioPeriodo(periodo, hoje);
        // A lower level covers the higher ones too, so the day of the weekly level 0 needs no
        // level 1. Backups dated after pMomento don't count, and two dates share a period when its
        // first day is the same.
        const bool coberto = std::any_of(pConcluidos.begin(), pConcluidos.end(), [&](const TConcluido& pConcluido) {
            return pConcluido.Nivel <= nivel && pConcluido.Momento <= pMomento
                   && InicioPeriodo(periodo, pConcluido.Momento.date()) == inicio;
        });
        if (!coberto)
            return nivel;
    }
    // Reached only when the last period is not "execucao": with "semana,dia", a day's later runs
    // repeat level 1.
    return Niveis() - 1;
}
