#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// One value read from the database, with the conversions the entities use. Returned by value:
// nothing accumulates in the data-access object that read it.
class TResult {
public:
    TResult() = default;
    explicit TResult(QVariant pValor) : fData(std::move(pValor)) {}

    const QVariant& Value() const { return fData; }
    bool Vazio() const { return fData.isNull() || !fData.isValid(); }
    QString AsString() const;
    // The text as a whole number; 0 when it is not one.
    qint64 AsInteger() const;
    // The text as a decimal number; 0 when it is not one.
    double AsFloat() const;
    // A date or date and time; invalid (zero) when it is not one.
    QDate AsDate() const;
    QDateTime AsDateTime() const;
    // True exactly for "S", "1" and "True".
    bool AsBoolean() const;

private:
    QVariant fData;
};
