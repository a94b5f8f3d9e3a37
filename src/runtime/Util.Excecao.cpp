#include "Util.Excecao.h"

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
    std::unique_ptr<char, void (*)(void*)> nome(
        abi::__cxa_demangle(pTipo.name(), nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && nome ? nome.get() : pTipo.name());
}

QString NomeClasseExcecao(const std::exception& pExcecao)
{
    return NomeClasse(typeid(pExcecao));
}

QString MensagemExcecao(const std::exception& pExcecao)
{
    if (auto propria = dynamic_cast<const Exception*>(&pExcecao))
        return propria->Message();
    return QString::fromUtf8(pExcecao.what());
}
