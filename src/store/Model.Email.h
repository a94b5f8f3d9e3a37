#pragma once

#include <QString>

// An address that receives the notification e-mails.
struct TEmailNotificacao {
    int ID = -1;
    QString Nome;
    QString Email;
};
