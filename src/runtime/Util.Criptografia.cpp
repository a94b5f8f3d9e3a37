/*
 * Scrambles text into pairs of symbols and back with a running 16-bit state. encriptaString and
 * decriptaString start from state 0 and advance it through ProximoEstado with the plain character,
 * so both must see the same characters and parameters to stay in step. The ASCII pair is separate
 * and does not use the parameters.
 */
#include "runtime/Util.Criptografia.h"

#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Funcoes.h"

#include <algorithm>

namespace {
const QString cSimbolos = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

TCriptografia::TCriptografia(TParametros pParametros) : vParametros(std::move(pParametros))
{
    // With M at most 21 the offset reaches 20, and 20 + 15 = 35 is the last index of cSimbolos.
    // With N at most 65536 the remainder fits quint16.
    if (vParametros.Chave.isEmpty() || vParametros.M < 1 || vParametros.M > 21 || vParametros.K < 1
        || vParametros.N < 1 || vParametros.N > 65536)
        throw Exception(QStringLiteral("Parâmetros de criptografia inválidos: a chave não pode ser vazia, "
                                       "M deve ficar entre 1 e 21 e N entre 1 e 65536."));
}

TCriptografia::TParametros TCriptografia::ParametrosInstalacao()
{
    // A default-constructed set supplies the fallback for each setting, which keeps the defaults
    // in one place.
    const TParametros padrao;
    TParametros parametros;
    parametros.Chave = TAjustesInstalacao::Texto(QStringLiteral("CriptografiaChave"), padrao.Chave);
    parametros.M = TAjustesInstalacao::Inteiro(QStringLiteral("CriptografiaM"), padrao.M, 1, 21);
    parametros.K = TAjustesInstalacao::Inteiro(QStringLiteral("CriptografiaK"), padrao.K, 1, 65535);
    parametros.N = TAjustesInstalacao::Inteiro(QStringLiteral("CriptografiaN"), padrao.N, 1, 65536);
    return parametros;
}

TCriptografia& TCriptografia::get()
{
    // Built at the first call, so a setting changed later has no effect on this process. If
    // reading the settings raises, the next call tries again.
    static TCriptografia instancia(ParametrosInstalacao());
    return instancia;
}

bool TCriptografia::TextoAceito(const QString& pValor)
{
    // An empty text is accepted.
    return std::all_of(pValor.cbegin(), pValor.cend(), [](QChar c) { return c.unicode() >= 1 && c.unicode() <= 0xFF; });
}

void TCriptografia::ExigeTextoAceito(const QString& pCampo, const QString& pValor)
{
    const auto recusado =
        std::find_if(pValor.cbegin(), pValor.cend(), [](QChar c) { return c.unicode() < 1 || c.unicode() > 0xFF; });
    if (recusado == pValor.cend())
        return;
    // a character outside the basic plane is named whole, not by half of its pair
    const qsizetype posicao = recusado - pValor.cbegin();
    const QString caractere = recusado->isHighSurrogate() ? pValor.mid(posicao, 2) : QString(*recusado);
    throw Exception(QStringLiteral("%1 aceita somente letras, números e símbolos da tabela Latin-1 (sem emojis nem "
                                   "outros alfabetos); o caractere \"%2\" não pode ser guardado.")
                        .arg(pCampo, caractere));
}

quint16 TCriptografia::ProximoEstado(quint16 pEstado, quint32 pValor, int pPosicao) const
{
    // Calculated in 64 bits, since the product with K can pass 32.
    const quint64 misturado = pEstado ^ pValor;
    // Positions count from 1, so a six-letter key is read from its second letter on, and its first
    // letter serves positions 6, 12 and so on.
    const quint64 letra = vParametros.Chave.at(pPosicao % vParametros.Chave.size()).unicode();
    return static_cast<quint16>(((misturado + letra) * vParametros.K) % vParametros.N);
}

QString TCriptografia::encriptaString(const QString& pValor, int pTamanho) const
{
    QString texto = pValor;
    // Padding with code 0 hides the text's length; decriptaString cuts at the first 0. A text
    // longer than pTamanho is kept whole.
    if (pTamanho > texto.size())
        texto.append(QString(pTamanho - texto.size(), QChar(0)));
    QString resultado;
    resultado.reserve(texto.size() * 2);
    quint16 estado = 0;
    for (int p = 1; p <= texto.size(); ++p) {
        const quint32 codigo = texto.at(p - 1).unicode();
        // With the default settings "AB" gives "14QO". 'A' is 65 at state 0: low half 1, high half
        // 4. The state becomes (65 + 85) * 31 = 4650, so 'B' gives 66 ^ 42 = 104 with offset 18:
        // symbols 8 + 18 and 6 + 18.
        const quint32 b = (codigo & 0xFF) ^ (estado & 0xFF);
        const quint32 deslocamento = (estado / 256u) % vParametros.M;
        resultado += cSimbolos.at(deslocamento + (b & 15));
        resultado += cSimbolos.at(deslocamento + (b / 16));
        estado = ProximoEstado(estado, codigo, p);
    }
    return resultado;
}

QString TCriptografia::decriptaString(const QString& pValor) const
{
    QString resultado;
    quint16 estado = 0;
    // Rounded up: an unpaired last symbol makes a group of value 0, which ends the text.
    const int grupos = (pValor.size() + 1) / 2;
    for (int p = 1; p <= grupos; ++p) {
        quint32 valor = 0;
        if (2 * p <= pValor.size()) {
            const int deslocamento = static_cast<int>((estado / 256u) % vParametros.M);
            // A symbol outside the table counts as index 0 instead of raising.
            const int i1 = std::max<int>(0, cSimbolos.indexOf(pValor.at(2 * p - 2)));
            const int i2 = std::max<int>(0, cSimbolos.indexOf(pValor.at(2 * p - 1)));
            const int bruto = (i1 - deslocamento) + 16 * (i2 - deslocamento);
            // Foreign symbols can make bruto negative; the double remainder brings it into 0 to
            // 255.
            valor = static_cast<quint32>(((bruto % 256) + 256) % 256) ^ (estado & 0xFF);
        }
        resultado += QChar(static_cast<char16_t>(valor));
        estado = ProximoEstado(estado, valor, p);
    }
    const int fim = resultado.indexOf(QChar(0));
    return fim >= 0 ? resultado.left(fim) : resultado;
}

QString TCriptografia::EncriptaASCII(const QString& pString, quint16 pTamanho) const
{
    QString texto = pString;
    if (pTamanho < 10 && texto.size() <= 10)
        texto = texto.leftJustified(11, ' ');
    QString resultado;
    // Written from the last position to the first: "AB" with size 3 takes the codes 32, 66, 65.
    // Characters past pTamanho are left out.
    for (int i = pTamanho; i >= 1; --i) {
        // Beyond the end of the text counts as a blank.
        const int codigo = i <= texto.size() ? texto.at(i - 1).unicode() : ' ';
        resultado += TFuncoes::get().StrZero(QString::number(codigo), 3);
    }
    return resultado;
}

QString TCriptografia::DecriptaASCII(const QString& pString, quint16 pTamanho) const
{
    return TFuncoes::get().Descripta(pString, pTamanho);
}
