/*
 * Pins the ordinals, stored texts and display texts of the backup enumerations to fixed values,
 * together with the way back from a stored key to a permission, so that a reordered or renamed
 * constant fails here.
 */
#include "store/Util.EnumBackup.h"

#include <gtest/gtest.h>

TEST(EnumBackup, OrdinalsAndTexts)
{
    EXPECT_EQ(int(seFilaTransferencia), 8);
    EXPECT_EQ(TextoArmazenado(seFilaTransferencia), "FILATRANSFERENCIA");
    EXPECT_EQ(TextoExibicao(seTransferencia), "Em Transferência");
    EXPECT_EQ(TextoExibicao(seNull), "");
    EXPECT_EQ(TextoArmazenado(stEmTransferencia), "TRANSFERENCIA");
    EXPECT_EQ(TextoExibicao(stConcluido), "Concluído");
    EXPECT_EQ(TextoExibicao(taCiencia), "Ciência");
    EXPECT_EQ(TextoExibicao(taNull), "");
    EXPECT_EQ(TextoArmazenado(ebAgendado), "AGENDADO");
    EXPECT_EQ(QuantidadeBackups(qbTodos), 0);
    EXPECT_EQ(QuantidadeBackups(qb50), 50);
    EXPECT_EQ(TextoArmazenado(puGERENCIASERVICO), "GERENCIA_SERVICO");
    EXPECT_EQ(TextoExibicao(puRESTORE), "Realizar restauração");
    EXPECT_EQ(TextoArmazenado(puNULL), "");
    EXPECT_EQ(PermissaoDaChave("ACESSO_LOG"), puLOG);
    // Keys are matched with their case, and one that matches nothing gives puNULL.
    EXPECT_EQ(PermissaoDaChave("acesso_log"), puNULL);
    EXPECT_EQ(int(tpRestore), 3);
    EXPECT_EQ(int(saSemConexao), 4);
}
