/*
 * Logs an exception, then alerts the operator; a throw of unknown type is wrapped in an Exception
 * and takes the same path.
 */
#include "runtime/Util.TrataException.h"

#include "platform/Platform.Mensagens.h"

TTrataExceptionFMX& TTrataExceptionFMX::get()
{
    static TTrataExceptionFMX instancia;
    return instancia;
}

QString TTrataExceptionFMX::MensagemExibida(const QString& pMensagem)
{
    // A message containing this text is replaced whole by the support notice; the log still
    // receives the original exception.
    const QString mensagem = pMensagem.contains(QStringLiteral("Access violation"))
        ? QStringLiteral("Verifique o log da aplicação e entre em contato com o suporte técnico. ID: E001")
        : pMensagem;
    return QStringLiteral("Ocorreu uma situação inesperada: \r") + mensagem;
}

void TTrataExceptionFMX::TrataException(TOrigemLog pSender, const std::exception& E)
{
    Log().ErroExcecao(pSender, E);
    TMensagemUtilFMX::Alerta(MensagemExibida(MensagemExcecao(E)));
}

void TTrataExceptionFMX::TrataExceptionDesconhecida(TOrigemLog pSender)
{
    TrataException(pSender, Exception(QStringLiteral("Exceção desconhecida")));
}
