#pragma once

#include <QString>

// The dead-man's switch of the runs: when the installation setting "UrlMonitoramento" names an
// https address ("{plano}" in it replaced by the plan's unique id), a run asks for URL + "/start"
// when it starts, URL when it succeeded and URL + "/fail" when it failed, each within a short
// time-out. A ping that fails is logged and never fails the run; an address that is not https is
// refused (the ping would tell the plan's id in the clear).
class TPingMonitoramento {
public:
    enum TEvento { peInicio, peSucesso, peFalha };
    static constexpr int cTempoLimiteMs = 10000;

    static void Envia(const QString& pUniqueID, TEvento pEvento);
};
