// The registry file as any bytes left on disk (edited by hand, cut, another program's): reading
// never fails on its contents, and a change made through Altera is exactly what the next reading
// finds, whatever names and values the change carries (those below are taken from the file itself).
#include "FuzzApoio.h"
#include "platform/Platform.RegistryFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {
// A folder of the run's own, in memory when the machine has /dev/shm (Altera syncs the file).
std::unique_ptr<QTemporaryDir> vPasta;

QString Descreve(const QList<TChaveRegistro>& pChaves)
{
    QString texto;
    for (const auto& chave : pChaves) {
        texto += '[' + chave.Nome + "]\n";
        for (const auto& [nome, valor] : chave.Valores)
            texto += "  <" + nome + "> = <" + valor + ">\n";
    }
    return texto;
}

// The registry is read by name: keys by their exact name, values by their name in any case. When
// a file repeats a name, which of its sections a change lands in first is a matter of order, so
// keys and values are compared name by name, keeping the order of those with the same name.
QList<TChaveRegistro> PorNome(QList<TChaveRegistro> pChaves)
{
    std::stable_sort(pChaves.begin(), pChaves.end(), [](const auto& a, const auto& b) { return a.Nome < b.Nome; });
    for (auto& chave : pChaves)
        std::stable_sort(chave.Valores.begin(), chave.Valores.end(),
                         [](const auto& a, const auto& b) { return a.first.toCaseFolded() < b.first.toCaseFolded(); });
    return pChaves;
}

bool Iguais(const QList<TChaveRegistro>& pA, const QList<TChaveRegistro>& pB)
{
    const QList<TChaveRegistro> a = PorNome(pA);
    const QList<TChaveRegistro> b = PorNome(pB);
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].Nome != b[i].Nome || a[i].Valores != b[i].Valores)
            return false;
    return true;
}

// A change of every kind, driven by what the file holds: values rewritten with the characters the
// format escapes, a value whose name is another value's text, a value removed, a key removed, a
// key added.
void Altera(QList<TChaveRegistro>& pChaves)
{
    static const QString cResto = QStringLiteral(" \\=[;#\t\r\n ");
    for (qsizetype i = 0; i < pChaves.size(); ++i) {
        auto& valores = pChaves[i].Valores;
        for (qsizetype j = 0; j < valores.size(); ++j)
            if ((i + j) % 2 == 1)
                valores[j].second += cResto;
        if (!valores.isEmpty())
            valores.append({valores.first().second, valores.first().first});
        if (i % 3 == 2 && !valores.isEmpty())
            valores.removeFirst();
    }
    if (pChaves.size() > 3)
        pChaves.removeAt(1);
    pChaves.append({QStringLiteral("SOFTWARE\\Zarv Informatica\\Nova"), {{QStringLiteral("Servidor"), cResto}}});
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    vPasta = std::make_unique<QTemporaryDir>(base + QStringLiteral("/fuzz-registro-XXXXXX"));
    return vPasta->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pDados, size_t pTamanho)
{
    const TRegistryFile registro(vPasta->filePath(QStringLiteral("registry.ini")));
    QFile arquivo(registro.Caminho());
    Fuzz::Exige(arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate), "o arquivo do alvo se grava");
    arquivo.write(reinterpret_cast<const char*>(pDados), static_cast<qint64>(pTamanho));
    arquivo.close();

    const QList<TChaveRegistro> lidas = registro.Le();
    // rewritten with no change, the file reads as it did
    registro.Altera([](QList<TChaveRegistro>&) {});
    Fuzz::Exige(Iguais(registro.Le(), lidas), "sem mudança, a regravação lê o mesmo",
                Descreve(lidas) + "--\n" + Descreve(registro.Le()));

    QList<TChaveRegistro> esperadas;
    registro.Altera([&esperadas](QList<TChaveRegistro>& pChaves) {
        Altera(pChaves);
        esperadas = pChaves;
    });
    const QList<TChaveRegistro> relidas = registro.Le();
    Fuzz::Exige(Iguais(relidas, esperadas), "o que Altera gravou é o que se lê",
                Descreve(esperadas) + "--\n" + Descreve(relidas));
    return 0;
}
