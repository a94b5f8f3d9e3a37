#pragma once

#include <QString>
#include <vector>

// An address that receives the notification e-mails.
struct TEmailNotificacao {
    int ID = -1;
    QString Nome;
    QString Email;
};

// The addresses of one sending.
struct TEmailList : std::vector<TEmailNotificacao> {
    TEmailList() = default;
    TEmailList(std::vector<TEmailNotificacao> pLista) : std::vector<TEmailNotificacao>(std::move(pLista)) {}
    void Adiciona(int pID, const QString& pNome, const QString& pEmail) { push_back({pID, pNome, pEmail}); }
};
