/*
 * Converts a database value on request, mostly by way of its text, so that a column may hold a
 * number or a string for the same field.
 */
#include "store/Model.ResultBD.h"

#include <QLocale>

QString TResult::AsString() const
{
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3".
    if (fData.metaType().id() == QMetaType::Double)
        return QString::number(fData.toDouble(), 'g', 15);
    return Vazio() ? QString() : fData.toString();
}

qint64 TResult::AsInteger() const
{
    bool ok = false;
    // The whole text must be an integer: "12" gives 12, but "12.5" gives 0, not 12.
    const qint64 valor = AsString().trimmed().toLongLong(&ok);
    return ok ? valor : 0;
}

double TResult::AsFloat() const
{
    if (fData.metaType().id() == QMetaType::Double || fData.metaType().id() == QMetaType::Float)
        return fData.toDouble();
    bool ok = false;
    // Text is read by the system's locale first ("1,5" where the comma is the decimal sign), then
    // in the dotted form.
    double valor = QLocale::system().toDouble(AsString().trimmed(), &ok);
    if (!ok)
        valor = AsString().trimmed().toDouble(&ok);
    return ok ? valor : 0;
}

QDate TResult::AsDate() const
{
    return AsDateTime().date();
}

QDateTime TResult::AsDateTime() const
{
    switch (fData.metaType().id()) {
    case QMetaType::QDateTime: return fData.toDateTime();
    // A date without a time becomes the first moment of that day.
    case QMetaType::QDate: return fData.toDate().startOfDay();
    default: break;
    }
    const QString texto = AsString().trimmed();
    QDateTime data = QLocale::system().toDateTime(texto, QLocale::ShortFormat);
    if (!data.isValid())
        data = QDateTime::fromString(texto, Qt::ISODate);
    return data;
}

bool TResult::AsBoolean() const
{
    const QString texto = AsString();
    return texto == QLatin1String("S") || texto == QLatin1String("1") || texto == QLatin1String("True");
}
