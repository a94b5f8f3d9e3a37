/*
 * Declares the presenter that answers the program's message interface with Qt boxes; only Pergunta
 * brings back an answer.
 */
#pragma once

#include "platform/Platform.Mensagens.h"

// Message boxes as Qt dialogs.
class TMensagensQt : public IApresentadorMensagens {
public:
    void Alerta(const QString& pTexto) override;
    void Erro(const QString& pTexto) override;
    void Informacao(const QString& pTexto) override;
    bool Pergunta(const QString& pTexto) override;
};
