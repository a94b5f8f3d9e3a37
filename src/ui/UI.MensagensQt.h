#pragma once

#include "platform/Platform.Mensagens.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>

// The system's texts break their lines with \r (or \r\n): the same text with the line breaks Qt shows.
QString TextoEmLinhas(const QString& pTexto);

// Message boxes as Qt dialogs. The boxes open at a time are known, so that they can be closed.
class TMensagensQt : public IApresentadorMensagens {
public:
    void Alerta(const QString& pTexto) override;
    void Erro(const QString& pTexto) override;
    void Informacao(const QString& pTexto) override;
    bool Pergunta(const QString& pTexto) override;
    void FechaAbertas() override;

private:
    // Shows the box modally on the user-interface thread; the button pressed, NoButton when
    // it was closed unanswered.
    QMessageBox::StandardButton Mostra(QMessageBox::Icon pIcone, const QString& pTexto,
                                       QMessageBox::StandardButtons pBotoes);

    QList<QPointer<QMessageBox>> vAbertas;
};
