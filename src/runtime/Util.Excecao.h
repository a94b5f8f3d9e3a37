#pragma once

#include <QString>
#include <exception>
#include <string>
#include <typeinfo>

// Base of the system's exceptions: a Portuguese message, readable as UTF-8 through what().
class Exception : public std::exception {
public:
    explicit Exception(QString pMensagem);
    const QString& Message() const { return vMensagem; }
    const char* what() const noexcept override { return vMensagemUtf8.c_str(); }

private:
    QString vMensagem;
    std::string vMensagemUtf8;
};

// A text that does not convert to the number or date asked for.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Readable class name of a type, as the log and the exception handler show it.
QString NomeClasse(const std::type_info& pTipo);

// Class name and message of any exception.
QString NomeClasseExcecao(const std::exception& pExcecao);
QString MensagemExcecao(const std::exception& pExcecao);
