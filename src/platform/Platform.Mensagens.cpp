#include "Platform.Mensagens.h"

#include "Util.Log.h"

#include <atomic>

namespace {
std::atomic<IApresentadorMensagens*> gApresentador{nullptr};

TOrigemLog Origem()
{
    return TOrigemLog::Classe(QStringLiteral("TMensagemUtilFMX"));
}
} // namespace

void TMensagemUtilFMX::setApresentador(IApresentadorMensagens* pApresentador)
{
    gApresentador = pApresentador;
}

void TMensagemUtilFMX::Alerta(const QString& pTexto)
{
    if (auto apresentador = gApresentador.load())
        return apresentador->Alerta(pTexto);
    Log().Alerta(Origem(), pTexto);
}

void TMensagemUtilFMX::Erro(const QString& pTexto)
{
    if (auto apresentador = gApresentador.load())
        return apresentador->Erro(pTexto);
    Log().Erro(Origem(), pTexto);
}

void TMensagemUtilFMX::Informacao(const QString& pTexto)
{
    if (auto apresentador = gApresentador.load())
        return apresentador->Informacao(pTexto);
    Log().Info(Origem(), pTexto);
}

bool TMensagemUtilFMX::Pergunta(const QString& pTexto)
{
    if (auto apresentador = gApresentador.load())
        return apresentador->Pergunta(pTexto);
    Log().Info(Origem(), pTexto);
    return true;
}
