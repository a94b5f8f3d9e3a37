#pragma once

#include <QString>
#include <QVariantList>

// A WHERE predicate as callers write it (" ID = ?") with its values bound as parameters:
// nothing typed, configured or received is ever pasted into SQL.
struct TCondicao {
    QString Texto;
    QVariantList Valores;

    TCondicao() = default;
    TCondicao(const char* pTexto) : Texto(QString::fromUtf8(pTexto)) {}
    TCondicao(QString pTexto, QVariantList pValores = {}) : Texto(std::move(pTexto)), Valores(std::move(pValores)) {}

    bool Vazia() const { return Texto.trimmed().isEmpty(); }
    // " Where " and the predicate with its "?" turned into named parameters (":PCOND0", ...).
    QString Clausula() const;
    // The predicate alone, with named parameters.
    QString TextoNomeado() const;
    static QString NomeParametro(int pIndice) { return QStringLiteral(":PCOND%1").arg(pIndice); }
};
