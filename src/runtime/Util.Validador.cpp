#include "runtime/Util.Validador.h"

#include <QRegularExpression>

TValidador& TValidador::get()
{
    static TValidador instancia;
    return instancia;
}

bool TValidador::ValidaEmail(const QString& pEmail) const
{
    static const QRegularExpression endereco = [] {
        const QString letras = QStringLiteral("[A-Za-z0-9!#$%&'*+\\-/=?^_`{|}~]");
        const QString atomo = letras + '+';
        // ASCII 1 to 127 between double quotes; a backslash takes the next character as it is. Never
        // CR or LF: the address goes into a mail's header and the SMTP commands, which they would end.
        const QString ascii = QStringLiteral("\\x{01}-\\x{09}\\x{0b}\\x{0c}\\x{0e}-\\x{7f}");
        const QString citado =
            QStringLiteral("\"(?:[\\x{01}-\\x{09}\\x{0b}\\x{0c}\\x{0e}-\\x{21}\\x{23}-\\x{5b}\\x{5d}-\\x{7f}]|\\\\[%1])*\"").arg(ascii);
        const QString local = QStringLiteral("(?:%1(?:\\.%1)*|%2)").arg(atomo, citado);
        const QString rotulo = QStringLiteral("[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?");
        const QString octeto = QStringLiteral("(?:25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])");
        const QString literal = QStringLiteral("\\[(?:%1(?:\\.%1){3}|[A-Za-z0-9-]*[A-Za-z0-9]:"
                                               "(?:[\\x{01}-\\x{09}\\x{0b}\\x{0c}\\x{0e}-\\x{5a}\\x{5e}-\\x{7f}]|\\\\[%2])+)\\]")
                                    .arg(octeto, ascii);
        const QString dominio = QStringLiteral("(?:(?:%1\\.)+[A-Za-z]{2,}|%2)").arg(rotulo, literal);
        // possessive: a run of letters is one word, never tried again split in pieces
        const QString nome = QStringLiteral("(?:(?:%1++|%2) *+)*+").arg(letras, citado);
        // anchored at the very end: "$" would also take the text with a line break after it
        return QRegularExpression(
            QRegularExpression::anchoredPattern(QStringLiteral("%1<%2@%3>|%2@%3").arg(nome, local, dominio)));
    }();
    return !pEmail.isEmpty() && endereco.match(pEmail).hasMatch();
}
