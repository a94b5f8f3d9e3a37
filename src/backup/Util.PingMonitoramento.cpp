/*
 * Builds an address from the setting, the plan's id and the event, requests it, and turns a bad
 * address, a failed transport or an unwelcome status into an exception that ends as a warning in
 * the log.
 */
#include "backup/Util.PingMonitoramento.h"

#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.HttpCliente.h"
#include "runtime/Util.Log.h"

#include <QUrl>

void TPingMonitoramento::Envia(const QString& pUniqueID, TEvento pEvento)
{
    const TOrigemLog origem = TOrigemLog::Classe(QStringLiteral("TPingMonitoramento"));
    try {
        QString endereco = TAjustesInstalacao::Texto(QStringLiteral("UrlMonitoramento"), QString()).trimmed();
        if (endereco.isEmpty())
            return;
        // Trailing slashes go first, so that adding "/start" doesn't produce a double slash.
        while (endereco.endsWith('/'))
            endereco.chop(1);
        // Encoding keeps the id within its place in the address: "{A}" becomes "%7BA%7D".
        endereco.replace(QStringLiteral("{plano}"), QString::fromLatin1(QUrl::toPercentEncoding(pUniqueID)));
        const QUrl url(endereco, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
            throw Exception(QStringLiteral("O parâmetro \"UrlMonitoramento\" deve ser um endereço https."));
        TRequisicaoHttp requisicao;
        requisicao.Url = endereco + (pEvento == peInicio ? QStringLiteral("/start")
                                     : pEvento == peFalha ? QStringLiteral("/fail")
                                                          : QString());
        requisicao.TempoConexaoMs = requisicao.TempoLeituraMs = cTempoLimiteMs;
        // The total has the same limit as each phase, so connecting and reading share 10 seconds
        // instead of adding up.
        requisicao.TempoTotalMs = cTempoLimiteMs;
        const TRespostaHttp resposta = THttpCliente::Executa(requisicao);
        if (!resposta.Transportou)
            throw Exception(resposta.Erro);
        // Only 2xx counts as delivered; a redirect status that arrives here is a failure too.
        if (resposta.Status < 200 || resposta.Status > 299)
            throw Exception(QStringLiteral("o monitor respondeu com o código HTTP %1").arg(resposta.Status));
        Log().Debug(origem, QStringLiteral("Monitoramento avisado: ") + requisicao.Url);
    } catch (const std::exception& e) {
        Log().Alerta(origem, QStringLiteral("Não foi possível avisar o monitoramento externo: ") + MensagemExcecao(e));
    }
}
