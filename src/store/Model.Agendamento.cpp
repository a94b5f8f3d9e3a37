/*
 * Turns a schedule entry's stored numbers and time text into a date and time. Hora reads the text,
 * Invalidez checks it together with the type and the ranges, and Data computes a moment only for
 * entries that pass, so its arithmetic can assume values in range.
 */
#include "store/Model.Agendamento.h"

#include <QRegularExpression>

QTime TAgendamento::Hora() const
{
    // "HH:MM"; an hour written with one digit ("8:00") is read as well
    static const QRegularExpression formato(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    // The pattern limits only the number of digits; "25:00" matches and is turned down by QTime,
    // which is invalid for an hour above 23.
    const QRegularExpressionMatch partes = formato.match(Horario.trimmed());
    return partes.hasMatch() ? QTime(partes.captured(1).toInt(), partes.captured(2).toInt()) : QTime();
}

QString TAgendamento::Invalidez() const
{
    if (Tipo != taDiario && Tipo != taMensal && Tipo != taCadaHora)
        return QStringLiteral("tipo %1 desconhecido").arg(static_cast<int>(Tipo));
    // Applies to all three types, so an hourly entry needs a readable Horario too.
    if (!Hora().isValid())
        return QStringLiteral("horário \"%1\" inválido (esperado HH:MM)").arg(Horario);
    if (Tipo == taDiario && (Dia < 0 || Dia > 6))
        return QStringLiteral("dia da semana %1 fora de 0 a 6").arg(Dia);
    if (Tipo == taMensal && (Mes < 0 || Mes > 11))
        return QStringLiteral("mês %1 fora de 0 a 11").arg(Mes);
    if (Tipo == taMensal && (Dia < 0 || Dia > 31))
        return QStringLiteral("dia do mês %1 fora de 0 a 31").arg(Dia);
    return QString();
}

QDateTime TAgendamento::Data(const QDateTime& pAgora) const
{
    // Tested ahead of Invalidez, so a manual date holds even when the entry's own time or day is
    // unusable.
    if (DataManual)
        return DataArmazenada;
    if (!Invalidez().isEmpty())
        return QDateTime();
    const QTime hora = Hora();
    switch (Tipo) {
    case taDiario: {
        // weekday numbered 1 (Sunday) to 7 (Saturday)
        const int w = pAgora.date().dayOfWeek() % 7 + 1;
        // Cut to the minute so that an entry for 08:00 still counts as today's at 08:00:30.
        const QTime agora(pAgora.time().hour(), pAgora.time().minute());
        QDate dia = pAgora.date();
        // Jumps a week when the weekday or today's time has passed; the loops then settle on the
        // exact day. From Wednesday (3) to Monday (1): 7 days ahead, then 2 back, which is 5 days
        // from now. From Wednesday to Friday (5) there is no jump, just 2 days forward.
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
