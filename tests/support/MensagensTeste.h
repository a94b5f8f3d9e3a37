#pragma once

#include "platform/Platform.Mensagens.h"

#include <QStringList>

// Records the message boxes a window shows instead of showing them; Pergunta gives Resposta.
// Installed for its lifetime.
class TMensagensTeste : public IApresentadorMensagens {
public:
    TMensagensTeste() { TMensagemUtilFMX::setApresentador(this); }
    ~TMensagensTeste() override { TMensagemUtilFMX::setApresentador(nullptr); }

    void Alerta(const QString& pTexto) override { Alertas << pTexto; }
    void Erro(const QString& pTexto) override { Erros << pTexto; }
    void Informacao(const QString& pTexto) override { Informacoes << pTexto; }
    bool Pergunta(const QString& pTexto) override
    {
        Perguntas << pTexto;
        return Resposta;
    }
    void Limpa()
    {
        Alertas.clear();
        Erros.clear();
        Informacoes.clear();
        Perguntas.clear();
    }

    QStringList Alertas, Erros, Informacoes, Perguntas;
    bool Resposta = true;
};
