/*
 * Rewrites a predicate's "?" marks as numbered parameters, counted from 0 in order of appearance.
 */
#include "store/Store.Condicao.h"

QString TCondicao::TextoNomeado() const
{
    QString texto;
    int indice = 0;
    bool emLiteral = false;
    for (const QChar c : Texto) {
        // A doubled quote inside a literal ('it''s') flips the state twice and so leaves it
        // unchanged.
        if (c == '\'')
            emLiteral = !emLiteral;
        if (c == '?' && !emLiteral)
            texto += NomeParametro(indice++);
        else
            texto += c;
    }
    return texto;
}

QString TCondicao::Clausula() const
{
    return Vazia() ? QString() : QStringLiteral(" Where ") + TextoNomeado();
}
