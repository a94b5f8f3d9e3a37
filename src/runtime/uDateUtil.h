#pragma once

#include <QDateTime>
#include <QString>

class TDateUtil {
public:
    // Reads "date[ time]" with the user's locale, where the separators and the short date format
    // (letters d, m, y in their order: "dd/mm/yyyy") are replaced by the ones given (not empty).
    // Raises EConvertError when the text is not a date and time.
    static QDateTime StrToDateFormat(const QString& pData, const QString& pSeparadorData = {},
                                     const QString& pSeparadorHora = {}, const QString& pFormatoData = {},
                                     const QString& pFormatoHora = {});
};
