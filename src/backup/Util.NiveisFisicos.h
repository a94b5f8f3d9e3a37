#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// When a physical plan takes each level. The schedule names one period per level, from level 0:
// "mes", "semana", "dia" or "execucao", each finer than the one before, up to three. A run takes
// the lowest level whose current period (the calendar month, the week from Sunday, the day; every
// run for "execucao") holds no concluded backup of that level or a lower one; when every period
// is covered, the last level. "semana,execucao", the default: level 0 on the week's first run,
// level 1 on every other run. "semana,dia,execucao": level 0 weekly, level 1 on each other day's
// first run, level 2 on the runs after it.
class TNiveisFisicos {
public:
    enum class TPeriodo { Mes, Semana, Dia, Execucao };
    static constexpr int cMaximoNiveis = 3;

    // The schedule a text describes (blank: the default); a clear error for any other text.
    static TNiveisFisicos Le(const QString& pTexto);
    // The schedule of these periods, one per level from 0; refused as Le refuses their text.
    static TNiveisFisicos De(const QList<TPeriodo>& pPeriodos);
    // The schedule's own text, as Le reads it.
    QString Texto() const;
    int Niveis() const { return static_cast<int>(vPeriodos.size()); }
    const QList<TPeriodo>& Periodos() const { return vPeriodos; }
    // When each level runs, in one sentence for the operator: "Nível 0 na primeira execução de
    // cada semana; nível 1 nas demais."
    QString Descricao() const;

    // A concluded backup of the plan: its level and when it ran.
    struct TConcluido {
        int Nivel;
        QDateTime Momento;
    };
    // The level of a run at pMomento.
    int NivelDaExecucao(const QDateTime& pMomento, const QList<TConcluido>& pConcluidos) const;

private:
    explicit TNiveisFisicos(QList<TPeriodo> pPeriodos) : vPeriodos(std::move(pPeriodos)) {}
    QList<TPeriodo> vPeriodos;
};
