/*
 * Holds the exception's message in two forms and gives readable class names and messages for the
 * log and the operator.
 */
#include "runtime/Util.Excecao.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>

Exception::Exception(QString pMensagem)
    : vMensagem(std::move(pMensagem)), vMensagemUtf8(vMensagem.toStdString())
{
}

QString NomeClasse(const std::type_info& pTipo)
{
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free.
    std::unique_ptr<char, void (*)(void*)> nome(
        abi::__cxa_demangle(pTipo.name(), nullptr, nullptr, &status), std::free);
    const QString completo = QString::fromUtf8(status == 0 && nome ? nome.get() : pTipo.name());
    // Namespaces dropped: the class name alone, template arguments kept.
    qsizetype inicio = 0;
    int profundidade = 0;
    // Only "::" outside angle brackets moves the start: "std::vector<ns::T>" gives
    // "vector<ns::T>".
    for (qsizetype i = 0; i + 1 < completo.size(); ++i) {
        const QChar c = completo[i];
        if (c == '<')
            ++profundidade;
        else if (c == '>')
            --profundidade;
        else if (profundidade == 0 && c == ':' && completo[i + 1] == ':')
            inicio = i + 2;
    }
    return completo.mid(inicio);
}

QString NomeClasseExcecao(const std::exception& pExcecao)
{
    return NomeClasse(typeid(pExcecao));
}

QString MensagemExcecao(const std::exception& pExcecao)
{
    // Own exceptions give their QString directly, without a conversion from UTF-8.
    if (auto propria = dynamic_cast<const Exception*>(&pExcecao))
        return propria->Message();
    return QString::fromUtf8(pExcecao.what());
}
