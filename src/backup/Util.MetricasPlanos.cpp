/*
 * Turns the plans' situations into one text of gauges and puts it in a configured file. Texto
 * works from a table: each row pairs a metric's name, type and help with a function that extracts
 * its number, and one loop emits a header and then a sample per plan. Grava reads the setting,
 * opens its own connection, collects the situations as of now and writes what Texto returns.
 */
#include "backup/Util.MetricasPlanos.h"

#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"
#include "store/Store.Conexao.h"


namespace {
// A label's value: backslash, double quote and line feed escaped.
QString Rotulo(const QString& pValor)
{
    QString valor = pValor;
    // Backslashes are doubled first: done last, the step would also double those the other two
    // add, and a quote would come out as \\" and end the label early.
    valor.replace('\\', QStringLiteral("\\\\")).replace('"', QStringLiteral("\\\"")).replace('\n', QStringLiteral("\\n"));
    return valor;
}

qint64 Segundos(const QDateTime& pMomento)
{
    // An invalid moment becomes 0, which the help texts of the plan metrics define as never.
    return pMomento.isValid() ? pMomento.toSecsSinceEpoch() : 0;
}

struct TMetrica {
    const char* Nome;
    const char* Tipo;
    const char* Ajuda;
    // The extractors capture Texto's local lambdas by reference, so the table must not outlive
    // that call.
    std::function<qint64(const TSituacaoPlano&)> Valor;
};
} // namespace

QString TMetricasPlanos::Texto(const std::vector<TSituacaoPlano>& pSituacoes, const QDateTime& pServicoDesde)
{
    // A plan with no run yet yields a default-constructed record, so the extractors need no test
    // for a missing one.
    const auto execucao = [](const TSituacaoPlano& pSituacao) { return pSituacao.UltimaExecucao.value_or(TExecucaoBackup{}); };
    // The size is scaled before the cast, so 1.5 would give 1536 and not 1024.
    const auto bytes = [&](const TSituacaoPlano& pSituacao) { return static_cast<qint64>(execucao(pSituacao).Tamanho_Arquivo * 1024); };
    const TMetrica metricas[] = {
        {"velmorsalvex_last_success_timestamp_seconds", "gauge", "End of the plan's last backup concluded in the cloud (0: never).",
         [](const TSituacaoPlano& s) { return Segundos(s.UltimoSucesso); }},
        {"velmorsalvex_last_run_timestamp_seconds", "gauge", "End of the plan's last run (0: never).",
         [&](const TSituacaoPlano& s) { return Segundos(execucao(s).Conclusao.isValid() ? execucao(s).Conclusao : execucao(s).Inicio); }},
        {"velmorsalvex_last_run_success", "gauge", "1 when the plan's last run concluded in the cloud, else 0.",
         [](const TSituacaoPlano& s) { return qint64(s.Resultado() == QLatin1String("sucesso")); }},
        {"velmorsalvex_last_run_duration_seconds", "gauge", "Duration of the plan's last run.",
         [&](const TSituacaoPlano& s) {
             const TExecucaoBackup e = execucao(s);
             // Both ends are needed. A clock set back during the run would give a negative span,
             // which becomes 0: a start at 10:00:00 and an end at 09:59:50 give -10, shown as 0.
             return e.Inicio.isValid() && e.Conclusao.isValid() ? std::max<qint64>(0, e.Inicio.secsTo(e.Conclusao)) : 0;
         }},
        {"velmorsalvex_last_backup_size_bytes", "gauge", "Size of the backup file of the plan's last run.", bytes},
        {"velmorsalvex_last_run_uploaded_bytes", "gauge", "Bytes the plan's last run uploaded to the cloud.",
         [&](const TSituacaoPlano& s) { return execucao(s).Status_Transf == stConcluido ? bytes(s) : 0; }},
        {"velmorsalvex_plan_healthy", "gauge", "1 when the plan's last run succeeded and its last success is recent enough.",
         [](const TSituacaoPlano& s) { return qint64(s.Saudavel); }},
    };
    QString texto;
    for (const auto& metrica : metricas) {
        texto += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n").arg(QLatin1String(metrica.Nome), QLatin1String(metrica.Ajuda),
                                                                   QLatin1String(metrica.Tipo));
        // The samples of one metric stay together under its header, as the text format requires;
        // with no plans the headers are still written.
        for (const auto& situacao : pSituacoes)
            texto += QStringLiteral("%1{plan=\"%2\",description=\"%3\"} %4\n")
                         .arg(QLatin1String(metrica.Nome))
                         .arg(situacao.ID)
                         .arg(Rotulo(situacao.Descricao))
                         .arg(metrica.Valor(situacao));
    }
    // An unknown start leaves the metric out instead of reporting 0.
    if (pServicoDesde.isValid())
        texto += QStringLiteral("# HELP velmorsalvex_service_start_timestamp_seconds When the companion service started.\n"
                                "# TYPE velmorsalvex_service_start_timestamp_seconds gauge\n"
                                "velmorsalvex_service_start_timestamp_seconds %1\n")
                     .arg(pServicoDesde.toSecsSinceEpoch());
    return texto;
}

void TMetricasPlanos::Grava(const QDateTime& pServicoDesde)
{
    const QString arquivo = TAjustesInstalacao::Texto(QStringLiteral("ArquivoMetricas"), QString()).trimmed();
    // A blank setting turns the export off before any connection is opened.
    if (arquivo.isEmpty())
        return;
    try {
        auto conexao = TConexao::get().CreateConnection();
        // The whole text is built before the file is touched, so a failing query leaves the
        // previous metrics in place.
        const QString texto =
            Texto(TSituacaoPlanoBO(&TConexao::Exige(conexao.get())).Planos(std::nullopt, 0, TRelogio::Agora()), pServicoDesde);
        TFilesUtil::SubstituiArquivo(arquivo, texto.toUtf8());
    } catch (const std::exception& e) {
        Log().Erro(TOrigemLog::Classe(QStringLiteral("TMetricasPlanos")),
                   QStringLiteral("Falha ao gravar as métricas: ") + MensagemExcecao(e));
    }
}
