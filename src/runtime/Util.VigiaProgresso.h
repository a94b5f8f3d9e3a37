#pragma once

#include <QString>
#include <atomic>
#include <chrono>

// Watches a running program for progress: a piece of its output, or bytes through its stream of
// data. Whoever waits on the program asks Esgotado: true once nothing came for the bound in
// force, the long one, or the short one once the program wrote its final line (it has then only
// to close and end). Whoever begins to wait marks it too: a program that waited on us did not stall.
class TVigiaProgresso {
public:
    // Bounds in milliseconds; 0: none.
    TVigiaProgresso(int pLimiteMs, int pLimiteAposFinalMs);

    // Something came, or a wait begins. Any thread.
    void Progresso() noexcept;
    // The program wrote its final line. Any thread.
    void Final() noexcept;
    bool Esgotado() const noexcept;
    // Why the program pPrograma was ended as hung: names it and the wait.
    QString Motivo(const QString& pPrograma) const;

private:
    using TMonotono = std::chrono::steady_clock;
    int LimiteEmVigor() const noexcept;

    const int vLimiteMs;
    const int vLimiteAposFinalMs;
    std::atomic<TMonotono::rep> vUltimo;
    std::atomic<bool> vFinal{false};
};
