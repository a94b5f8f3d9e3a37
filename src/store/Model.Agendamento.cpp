#include "Model.Agendamento.h"

QTime TAgendamento::Hora() const
{
    return QTime::fromString(Horario.trimmed(), QStringLiteral("HH:mm"));
}

QDateTime TAgendamento::Data(const QDateTime& pAgora) const
{
    if (DataManual)
        return DataArmazenada;
    const QTime hora = Hora();
    switch (Tipo) {
    case taDiario: {
        // weekday numbered 1 (Sunday) to 7 (Saturday)
        const int w = pAgora.date().dayOfWeek() % 7 + 1;
        const QTime agora(pAgora.time().hour(), pAgora.time().minute());
        QDate dia = pAgora.date();
        if ((w == Dia + 1 && agora > hora) || Dia < w - 1)
            dia = dia.addDays(7);
        while (dia.dayOfWeek() % 7 < Dia)
            dia = dia.addDays(1);
        while (dia.dayOfWeek() % 7 > Dia)
            dia = dia.addDays(-1);
        return QDateTime(dia, hora);
    }
    case taMensal: {
        const int ano = pAgora.date().year();
        const auto momento = [&](int pAno) {
            const QDate data = Dia == 31 ? QDate(pAno, pAgora.date().month(), 1).addMonths(1).addDays(-1)
                                         : QDate(pAno, Mes + 1, Dia + 1);
            return data.isValid() ? QDateTime(data, hora) : QDateTime();
        };
        const QDateTime esteAno = momento(ano);
        if (!esteAno.isValid())
            return esteAno;
        return esteAno < pAgora ? momento(ano + 1) : esteAno;
    }
    case taCadaHora: break;
    }
    return QDateTime();
}
