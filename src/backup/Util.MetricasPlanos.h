#pragma once

#include "backup/BO.SituacaoPlano.h"

#include <QDateTime>
#include <QString>
#include <vector>

// The plans' state in the text format of Prometheus (the node exporter's textfile collector):
// per plan (labels plan and description) the last success and last run as Unix times, the last
// outcome, its duration, the size of its backup and the bytes it uploaded; and, when known, the
// moment the companion service started.
class TMetricasPlanos {
public:
    static QString Texto(const std::vector<TSituacaoPlano>& pSituacoes, const QDateTime& pServicoDesde);
    // Rewrites the file the installation setting "ArquivoMetricas" names (nothing when it names
    // none) in one step: a reader sees the old file or the new one. Failures are logged only.
    static void Grava(const QDateTime& pServicoDesde);
};
