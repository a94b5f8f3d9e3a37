// The texts of dates and times that come from outside: the cloud's moments ("YYYY-MM-DD HH:NN:SS"),
// dates typed or kept in the short format, and a schedule entry's time ("HH:MM") read from the
// database, with the entry's next moment seen from any moment. A text that is not a moment raises
// EConvertError (nothing else); one that is reads back the same once written; a valid entry's next
// moment is never before the minute it is seen from, and a weekly one falls on its weekday.
#include "FuzzApoio.h"
#include "cloud/Model.ZarvCloudAPI.h"
#include "runtime/Util.Excecao.h"
#include "runtime/uDateUtil.h"
#include "store/Model.Agendamento.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
struct TFormato {
    const char* SeparadorData;
    const char* SeparadorHora;
    const char* Data;
    const char* Hora;
    const char* Escrita; // QDateTime's format of the same fields, empty when none is checked
};
// the cloud's, the program's short format, and the system locale's
const TFormato cFormatos[] = {{"-", ":", "yyyy-mm-dd", "hh:nn:ss", "yyyy-MM-dd HH:mm:ss"},
                              {"/", ":", "dd/mm/yyyy", "hh:nn:ss", "dd/MM/yyyy HH:mm:ss"},
                              {"", "", "", "", ""}};

void LeData(const QString& pTexto, const TFormato& pFormato)
{
    QDateTime data;
    try {
        data = TDateUtil::StrToDateFormat(pTexto, pFormato.SeparadorData, pFormato.SeparadorHora, pFormato.Data,
                                          pFormato.Hora);
    } catch (const EConvertError&) {
        return;
    }
    Fuzz::Exige(data.isValid(), "uma data lida é válida", pTexto);
    if (*pFormato.Escrita == '\0' || data.date().year() < 1000 || data.date().year() > 9999)
        return;
    const QString escrita = data.toString(QString::fromLatin1(pFormato.Escrita));
    Fuzz::Exige(TDateUtil::StrToDateFormat(escrita, pFormato.SeparadorData, pFormato.SeparadorHora, pFormato.Data,
                                           pFormato.Hora)
                    == data,
                "uma data escrita se lê igual", pTexto + '\n' + escrita);
}

void ConfereAgendamento(const TAgendamento& pEntrada, const QDateTime& pAgora)
{
    if (pEntrada.Invalidez().isEmpty())
        Fuzz::Exige(pEntrada.Hora().isValid(), "uma entrada válida tem horário", pEntrada.Horario);
    const QDateTime proxima = pEntrada.Data(pAgora);
    if (!proxima.isValid() || pEntrada.DataManual)
        return;
    Fuzz::Exige(pEntrada.Invalidez().isEmpty(), "só uma entrada válida tem próxima data");
    const QDateTime minuto(pAgora.date(), QTime(pAgora.time().hour(), pAgora.time().minute()));
    const QString detalhe = pEntrada.Horario + ' ' + pAgora.toString(Qt::ISODate) + " -> " + proxima.toString(Qt::ISODate);
    Fuzz::Exige(proxima >= minuto, "a próxima data não é passada", detalhe);
    if (pEntrada.Tipo == taDiario) {
        Fuzz::Exige(proxima.date().dayOfWeek() % 7 == pEntrada.Dia, "a entrada semanal cai no seu dia", detalhe);
        Fuzz::Exige(proxima < minuto.addDays(8), "a entrada semanal vem dentro de uma semana", detalhe);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // local time without summer time: a moment read is the moment written
    setenv("TZ", "UTC", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pDados, size_t pTamanho)
{
    FuzzedDataProvider dados(pDados, pTamanho);
    const QString texto = QString::fromStdString(dados.ConsumeRandomLengthString(64));
    TAgendamento entrada;
    entrada.Horario = QString::fromStdString(dados.ConsumeRandomLengthString(16));
    entrada.Tipo = static_cast<TTipoAgendamentoBkp>(dados.ConsumeIntegralInRange(0, 3)); // 3: none of them
    entrada.Mes = dados.ConsumeIntegralInRange(-1, 12);
    entrada.Dia = dados.ConsumeIntegralInRange(-1, 32);
    entrada.DataManual = dados.ConsumeBool();
    const QDate dia(dados.ConsumeIntegralInRange(1900, 2200), dados.ConsumeIntegralInRange(1, 12),
                    dados.ConsumeIntegralInRange(1, 31));
    const QTime hora(dados.ConsumeIntegralInRange(0, 23), dados.ConsumeIntegralInRange(0, 59),
                     dados.ConsumeIntegralInRange(0, 59));

    for (const TFormato& formato : cFormatos)
        LeData(texto, formato);
    const QDateTime momento = ZarvCloudAPI::Data(texto);
    if (momento.isValid())
        Fuzz::Exige(ZarvCloudAPI::Data(ZarvCloudAPI::TextoData(momento)) == momento, "um momento da nuvem se lê igual", texto);
    if (dia.isValid())
        ConfereAgendamento(entrada, QDateTime(dia, hora));
    return 0;
}
