#pragma once

#include <QString>

// Shows the four kinds of message box. The desktop program installs its dialogs; without them
// (console use, tests, no display) nothing is shown and the console presenter, which the log
// installs, writes the text to the log; Pergunta then answers true.
class IApresentadorMensagens {
public:
    virtual ~IApresentadorMensagens() = default;
    virtual void Alerta(const QString& pTexto) = 0;
    virtual void Erro(const QString& pTexto) = 0;
    virtual void Informacao(const QString& pTexto) = 0;
    virtual bool Pergunta(const QString& pTexto) = 0;
    // Closes every box still open, unanswered (console use shows none).
    virtual void FechaAbertas() {}
};

class TMensagemUtilFMX {
public:
    static void Alerta(const QString& pTexto);
    static void Erro(const QString& pTexto);
    static void Informacao(const QString& pTexto);
    // True on Yes; false also when the box was closed by FechaAbertas while it waited.
    static bool Pergunta(const QString& pTexto);
    // Closes every box still open (the end of the operator's session): none of them counts as
    // answered.
    static void FechaAbertas();

    // Not owned; none restores the console behaviour.
    static void setApresentador(IApresentadorMensagens* pApresentador);
    // The presenter used when no dialogs are installed. Not owned.
    static void setApresentadorConsole(IApresentadorMensagens* pApresentador);
};
