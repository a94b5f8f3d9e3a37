/*
 * Reads a date, with an optional time after the first space, by cutting the text at the separators
 * and taking each piece as digits. Separators and field order come from the arguments or, where
 * these are empty, from the system locale's formats. The helpers work on the format and on single
 * pieces; StrToDateFormat joins the results. A wrong count of fields, a piece that is not a number
 * and an impossible date or time all end in the same EConvertError, which quotes the text as
 * given.
 */
#include "runtime/uDateUtil.h"

#include "runtime/Util.Excecao.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace {
// Takes the first character of the format that is not a letter: "dd/MM/yyyy" gives "/". The
// default serves a format that is empty or has only letters.
QString PrimeiroSeparador(const QString& pFormato, const QString& pPadrao)
{
    for (const QChar c : pFormato)
        if (!c.isLetter())
            return QString(c);
    return pPadrao;
}

// Order of day, month and year in a date format, as a text such as "dmy".
QString OrdemCampos(const QString& pFormato)
{
    // Repeated letters count once, so "M/d/yy" gives "mdy". A format that lacks one of the three
    // falls back to "dmy", so the caller can index three positions.
    QString ordem;
    for (const QChar c : pFormato.toLower())
        if ((c == 'd' || c == 'm' || c == 'y') && !ordem.contains(c))
            ordem += c;
    return ordem.size() == 3 ? ordem : QStringLiteral("dmy");
}

bool Inteiro(const QString& pTexto, int& pValor)
{
    // Refuses an empty piece, a sign or a fifth digit; with four digits at most, toInt cannot
    // overflow.
    static const QRegularExpression digitos(QStringLiteral("^\\d{1,4}$"));
    if (!digitos.match(pTexto).hasMatch())
        return false;
    pValor = pTexto.toInt();
    return true;
}
} // namespace

QDateTime TDateUtil::StrToDateFormat(const QString& pData, const QString& pSeparadorData,
                                     const QString& pSeparadorHora, const QString& pFormatoData,
                                     const QString& pFormatoHora)
{
    const QLocale local = QLocale::system();
    const QString formatoData = pFormatoData.isEmpty() ? local.dateFormat(QLocale::ShortFormat) : pFormatoData;
    const QString formatoHora = pFormatoHora.isEmpty() ? local.timeFormat(QLocale::LongFormat) : pFormatoHora;
    const QString separadorData = pSeparadorData.isEmpty() ? PrimeiroSeparador(formatoData, QStringLiteral("/"))
                                                           : pSeparadorData;
    const QString separadorHora = pSeparadorHora.isEmpty() ? PrimeiroSeparador(formatoHora, QStringLiteral(":"))
                                                           : pSeparadorHora;
    const auto invalida = [&] {
        return EConvertError(QStringLiteral("'%1' não é uma data e hora válida").arg(pData));
    };

    const QString texto = pData.trimmed();
    const qsizetype espaco = texto.indexOf(' ');
    const QString parteData = espaco < 0 ? texto : texto.left(espaco);
    const QString parteHora = espaco < 0 ? QString() : texto.mid(espaco + 1).trimmed();

    const QStringList campos = parteData.split(separadorData);
    const QString ordem = OrdemCampos(formatoData);
    if (campos.size() != 3)
        throw invalida();
    int dia = 0, mes = 0, ano = 0;
    for (int i = 0; i < 3; ++i) {
        int valor = 0;
        if (!Inteiro(campos[i], valor))
            throw invalida();
        // The position in ordem decides what the number is. Years of one or two digits turn at 50:
        // "49" is 2049 and "50" is 1950.
        if (ordem[i] == 'd')
            dia = valor;
        else if (ordem[i] == 'm')
            mes = valor;
        else
            ano = campos[i].size() <= 2 ? valor + (valor < 50 ? 2000 : 1900) : valor;
    }
    const QDate data(ano, mes, dia);

    // What the text omits stays zero: no time means midnight, and "14" alone is 14:00:00.
    int hora = 0, minuto = 0, segundo = 0;
    if (!parteHora.isEmpty()) {
        const QStringList partes = parteHora.split(separadorHora);
        if (partes.size() > 3 || !Inteiro(partes[0], hora) || (partes.size() > 1 && !Inteiro(partes[1], minuto))
            || (partes.size() > 2 && !Inteiro(partes[2], segundo)))
            throw invalida();
    }
    const QTime tempo(hora, minuto, segundo);
    // Ranges are checked only here, so 31/02 or 25:00 gets through the digit test and is refused
    // now.
    if (!data.isValid() || !tempo.isValid())
        throw invalida();
    return QDateTime(data, tempo);
}
