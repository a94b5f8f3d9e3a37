/*
 * Checks the text shown for an exception, and that handling one both raises a single alert and
 * leaves an error line in the log.
 */
#include "TestSupport.h"
#include "runtime/Util.TrataException.h"

#include <gtest/gtest.h>

TEST(TrataException, LogsAndWarnsWithTheShownText)
{
    EXPECT_EQ(TTrataExceptionFMX::MensagemExibida("Disco cheio"), "Ocorreu uma situação inesperada: \rDisco cheio");
    EXPECT_EQ(TTrataExceptionFMX::MensagemExibida("Access violation at address 0"),
              "Ocorreu uma situação inesperada: \rVerifique o log da aplicação e entre em contato com o suporte "
              "técnico. ID: E001");
    // The match depends on case: this lowercase text is shown as it came, while the capitalised
    // one above gives way to the support text with its ID.
    EXPECT_EQ(TTrataExceptionFMX::MensagemExibida("access violation"),
              "Ocorreu uma situação inesperada: \raccess violation");

    TMensagensGravadas mensagens;
    TTrataExceptionFMX::get().TrataException(nullptr, std::runtime_error("falha de teste 7781"));
    ASSERT_EQ(mensagens.Alertas.size(), 1);
    EXPECT_EQ(mensagens.Alertas[0], "Ocorreu uma situação inesperada: \rfalha de teste 7781");
    Log().Aguarda();
    EXPECT_TRUE(LeArquivo(Log().NomeLog()).contains("ERRO   : [*] Exceção runtime_error: falha de teste 7781"));
}
