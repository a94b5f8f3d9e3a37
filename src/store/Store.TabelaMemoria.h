#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

// Rows read for a list on screen: named columns and their values, ready for an item model.
struct TTabelaMemoria {
    QStringList Colunas;
    QList<QVariantList> Linhas;

    qsizetype Coluna(const QString& pNome) const { return Colunas.indexOf(pNome.toUpper()); }
    QVariant Valor(qsizetype pLinha, const QString& pColuna) const { return Linhas.value(pLinha).value(Coluna(pColuna)); }
};
