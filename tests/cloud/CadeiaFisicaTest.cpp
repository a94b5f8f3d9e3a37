#include "cloud/Util.CadeiaFisica.h"

#include <QStringList>
#include <gtest/gtest.h>

using ZarvCloudAPI::TBackup;

namespace {
// A list of backups written "name@day", in the order the cloud lists them: "a0@1" is the level 0
// "a0" of the 1st at 10:00, "x@2" a logical backup; "a0@1.5" the same moment as "…@1".
std::vector<TBackup> Lista(const QStringList& pItens)
{
    std::vector<TBackup> backups;
    for (const QString& item : pItens) {
        TBackup backup;
        backup.id = static_cast<double>(backups.size() + 1);
        const QString nome = item.section('@', 0, 0);
        const bool fisico = nome.size() == 2 && nome[1].isDigit();
        backup.nomeArquivo = fisico ? "42_P_0" + nome.left(1) + "012027100000_N" + nome.mid(1) + ".zarv" : nome + ".zarv";
        backup.setData(QDateTime(QDate(2027, 1, item.section('@', 1).section('.', 0, 0).toInt()), QTime(10, 0)));
        backups.push_back(backup);
    }
    return backups;
}

// The short names of a list of backups.
QStringList Curtos(const std::vector<TBackup>& pBackups)
{
    QStringList nomes;
    for (const TBackup& backup : pBackups) {
        const auto nivel = TCadeiaFisica::Nivel(backup.nomeArquivo);
        nomes << (nivel ? backup.nomeArquivo.mid(6, 1) + QString::number(*nivel) : backup.nomeArquivo.section('.', 0, 0));
    }
    return nomes;
}

TBackup Ponto(const std::vector<TBackup>& pLista, const QString& pCurto)
{
    for (const TBackup& backup : pLista)
        if (Curtos({backup}).first() == pCurto)
            return backup;
    ADD_FAILURE() << "sem " << pCurto.toStdString();
    return {};
}
} // namespace

TEST(CadeiaFisica, TheLevelIsReadFromTheFileNameOnly)
{
    EXPECT_EQ(TCadeiaFisica::Nivel("42_P_04012027100000_N2.zarv"), 2);
    EXPECT_EQ(TCadeiaFisica::Nivel("42_P_04012027100000_N0.ZIP"), 0);
    EXPECT_EQ(TCadeiaFisica::Nivel("42_P_04012027100000.zarv"), std::nullopt);
    EXPECT_EQ(TCadeiaFisica::Nivel("42_P_N1_04012027100000.zarv"), std::nullopt); // a plan's id may hold anything
    EXPECT_EQ(TCadeiaFisica::Nivel("42_P_04012027100000_N1.zarv.parcial"), std::nullopt);
    EXPECT_EQ(TCadeiaFisica::TextoNivel("42_P_04012027100000_N1.zarv"), "Nível 1");
    EXPECT_EQ(TCadeiaFisica::TextoNivel("42_P_04012027100000.zarv"), "");
}

// Each level stands on the newest backup of the level below listed before it, as nbackup bases
// it; a link the list lacks refuses the chain, naming it.
TEST(CadeiaFisica, TheChainOfAPointComesFromTheListAlone)
{
    const struct {
        const char* Nome;
        QStringList Lista;
        QString Ponto;
        QStringList Cadeia;
        const char* Motivo;
    } casos[] = {
        {"three levels", {"a0@1", "a1@2", "a2@3"}, "a2", {"a0", "a1", "a2"}, ""},
        {"a level 0 alone", {"a0@1", "a1@2"}, "a0", {"a0"}, ""},
        {"the newest level 1 before it", {"a0@1", "b1@2", "c1@3", "d2@4", "e1@5"}, "d2", {"a0", "c1", "d2"}, ""},
        {"a new level 0 leaves a level 2 on the old chain", {"a0@1", "b1@2", "c0@3", "d2@4"}, "d2", {"a0", "b1", "d2"}, ""},
        {"one second, listed in order", {"a0@1", "a1@1.5"}, "a1", {"a0", "a1"}, ""},
        {"a logical backup stands alone", {"a0@1", "x@2", "b1@3"}, "x", {"x"}, ""},
        {"missing middle level", {"a0@1", "c2@3"}, "c2", {},
         "A cadeia do backup físico \"42_P_0c012027100000_N2.zarv\" está incompleta na Zarv Cloud: falta o backup de nível 1 "
         "em que se baseia \"42_P_0c012027100000_N2.zarv\", de nível 2."},
        {"missing level 0 further down", {"b1@2", "c2@3"}, "c2", {},
         "A cadeia do backup físico \"42_P_0c012027100000_N2.zarv\" está incompleta na Zarv Cloud: falta o backup de nível 0 "
         "em que se baseia \"42_P_0b012027100000_N1.zarv\", de nível 1."},
        {"a parent listed after it does not count", {"b1@2", "a0@3"}, "b1", {},
         "A cadeia do backup físico \"42_P_0b012027100000_N1.zarv\" está incompleta na Zarv Cloud: falta o backup de nível 0 "
         "em que se baseia \"42_P_0b012027100000_N1.zarv\", de nível 1."},
    };
    for (const auto& caso : casos) {
        const std::vector<TBackup> lista = Lista(caso.Lista);
        const TCadeiaFisica::TCadeia cadeia = TCadeiaFisica::Cadeia(lista, Ponto(lista, caso.Ponto));
        EXPECT_EQ(Curtos(cadeia.Backups), caso.Cadeia) << caso.Nome;
        EXPECT_EQ(cadeia.Motivo, QString::fromUtf8(caso.Motivo)) << caso.Nome;
    }
}

// The retention counts restore points and deletes whole chains, the oldest first and each newest
// first, never one the newest backup stands on: a count that would split a chain keeps it.
TEST(CadeiaFisica, RetentionDeletesOnlyWholeChainsOldestFirst)
{
    const struct {
        const char* Nome;
        QStringList Lista;
        int Mantidos;
        QStringList Exclusao;
    } casos[] = {
        {"logical: the oldest", {"x@1", "y@2", "z@3", "w@4"}, 3, {"x"}},
        {"logical: the first listed among equal dates", {"y@2", "x@2", "z@3", "w@4"}, 3, {"y"}},
        {"logical: no more than kept", {"x@1", "y@2", "z@3"}, 3, {}},
        {"keep everything", {"x@1", "y@2", "z@3"}, 0, {}},
        {"a count that would split the chain keeps it", {"a0@1", "b1@2", "c2@3", "d0@4", "e1@5"}, 3, {}},
        {"the old chain whole, its newest first", {"a0@1", "b1@2", "c2@3", "d0@4", "e1@5"}, 2, {"c2", "b1", "a0"}},
        {"never the newest backup's chain", {"a0@1", "b1@2", "c1@3"}, 1, {}},
        {"a level 2 on the old chain keeps it", {"a0@1", "b1@2", "c0@3", "d2@4"}, 1, {}},
        {"logical before physical", {"x@1", "y@2", "a0@3", "b1@4"}, 2, {"x"}},
        {"a level whose parent is gone goes first", {"b1@1", "c0@2", "d1@3"}, 2, {"b1"}},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(Curtos(TCadeiaFisica::ProximaExclusao(Lista(caso.Lista), caso.Mantidos)), caso.Exclusao) << caso.Nome;
}
