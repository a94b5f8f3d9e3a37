#include "platform/Platform.Mensagens.h"

#include <atomic>

namespace {
std::atomic<IApresentadorMensagens*> gApresentador{nullptr};
std::atomic<IApresentadorMensagens*> gConsole{nullptr};
// Counts the closings: a question open across one was not answered.
std::atomic<unsigned> gFechamentos{0};

IApresentadorMensagens* Apresentador()
{
    // Loaded once, so the pointer tested is the one returned.
    auto apresentador = gApresentador.load();
    return apresentador ? apresentador : gConsole.load();
}
} // namespace

void TMensagemUtilFMX::setApresentador(IApresentadorMensagens* pApresentador)
{
    gApresentador = pApresentador;
}

void TMensagemUtilFMX::setApresentadorConsole(IApresentadorMensagens* pApresentador)
{
    gConsole = pApresentador;
}

void TMensagemUtilFMX::Alerta(const QString& pTexto)
{
    if (auto apresentador = Apresentador())
        apresentador->Alerta(pTexto);
}

void TMensagemUtilFMX::Erro(const QString& pTexto)
{
    if (auto apresentador = Apresentador())
        apresentador->Erro(pTexto);
}

void TMensagemUtilFMX::Informacao(const QString& pTexto)
{
    if (auto apresentador = Apresentador())
        apresentador->Informacao(pTexto);
}

bool TMensagemUtilFMX::Pergunta(const QString& pTexto)
{
    auto apresentador = Apresentador();
    if (!apresentador)
        return true;
    const unsigned fechamentos = gFechamentos;
    const bool sim = apresentador->Pergunta(pTexto);
    return sim && fechamentos == gFechamentos;
}

void TMensagemUtilFMX::FechaAbertas()
{
    ++gFechamentos;
    if (auto apresentador = Apresentador())
        apresentador->FechaAbertas();
}
