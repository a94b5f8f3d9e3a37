#pragma once

#include "runtime/Util.Log.h"

#include <exception>

// Last stop of exceptions nobody caught: logs them and tells the operator.
class TTrataExceptionFMX {
public:
    static TTrataExceptionFMX& get();
    void TrataException(TOrigemLog pSender, const std::exception& E);
    // For throws of something that is not a std::exception.
    void TrataExceptionDesconhecida(TOrigemLog pSender);
    // The text shown for an exception message.
    static QString MensagemExibida(const QString& pMensagem);
};
