/*
 * Fetches a year's national holidays over HTTP and turns the JSON array into a list, raising an
 * exception when the request or the body's shape fails.
 */
#include "backup/Service.FeriadoNacional.h"

#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.HttpCliente.h"

#include <nlohmann/json.hpp>

TFeriadoNacionalService& TFeriadoNacionalService::get()
{
    static TFeriadoNacionalService instancia;
    return instancia;
}

QString TFeriadoNacionalService::UrlBase()
{
    return TAjustesInstalacao::Texto(QStringLiteral("UrlFeriadosNacionais"), QStringLiteral("http://127.0.0.1:2021"));
}

TFeriadoNacionalList TFeriadoNacionalService::RetornaFeriadosNacionais(int pAno)
{
    // For 2025 the path is /feriados/v1/2025.
    const TRespostaHttp resposta = THttpCliente::Get(UrlBase() + QStringLiteral("/feriados/v1/") + QString::number(pAno));
    if (!resposta.Transportou)
        throw Exception(QStringLiteral("Erro ao obter os feriados nacionais: ") + resposta.Erro);
    // With exceptions turned off, malformed JSON yields a discarded value, which the checks below
    // test for.
    const auto corpo = nlohmann::ordered_json::parse(resposta.Corpo.toStdString(), nullptr, false);
    if (resposta.Status == 404 || resposta.Status == 400)
        throw Exception(corpo.is_discarded() ? QString() : QStringLiteral("Erro ao obter os feriados nacionais"));
    // An empty array passes this check and gives an empty list.
    if (corpo.is_discarded() || !corpo.is_array())
        throw Exception(QStringLiteral("Erro ao obter os dados dos feriados nacionais:\rO corpo da resposta não foi "
                                       "retornado como esperado."));
    TFeriadoNacionalList feriados;
    for (const auto& item : corpo) {
        // A missing or non-string field becomes an empty string and the entry is kept:
        // {"date":"2025-01-01","name":5} yields the date and two empty texts.
        const auto texto = [&](const char* pCampo) {
            return item.contains(pCampo) && item[pCampo].is_string() ? QString::fromStdString(item[pCampo].get<std::string>())
                                                                     : QString();
        };
        feriados.push_back({texto("date"), texto("name"), texto("type")});
    }
    return feriados;
}
