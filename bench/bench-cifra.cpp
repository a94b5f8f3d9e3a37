// The .zarv ciphers: the time and peak memory of deriving the key at the default cost, and the
// throughput of enciphering and deciphering a generated stream (made in pieces of a MiB, never held
// whole) with the old layout, version 2, and the decipher that tells them apart.
// Usage: bench-cifra [MIB]   (default 512)
#include "runtime/Util.CifraZarvSenha.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sodium.h>
#include <vector>

namespace {
using TRelogio = std::chrono::steady_clock;
constexpr qsizetype cPedaco = 1 << 20;
const QByteArray cSenha("senha do plano");
const QByteArray cChave(16, '\0');

double Segundos(TRelogio::duration pDuracao)
{
    return std::chrono::duration<double>(pDuracao).count();
}

// The process's peak resident memory so far, in KiB.
long long PicoMemoria()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& linha : status.readAll().split('\n'))
        if (linha.startsWith("VmHWM:"))
            return linha.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The stream of pMib pieces, each handed to pEscreve.
void Gera(qsizetype pMib, const std::function<void(const char*, qsizetype)>& pEscreve)
{
    QByteArray pedaco(cPedaco, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(pedaco.data()), cPedaco / 4);
    for (qsizetype i = 0; i < pMib; ++i) {
        std::memcpy(pedaco.data(), &i, sizeof i); // no two pieces alike
        pEscreve(pedaco.constData(), pedaco.size());
    }
}

using TFabrica = std::function<std::unique_ptr<IEtapaFluxo>(TSaidaFluxo)>;

// MB/s of enciphering pMib MiB with pCifra, the output dropped.
double Cifra(qsizetype pMib, const TFabrica& pCifra)
{
    qint64 saida = 0;
    const auto inicio = TRelogio::now();
    auto cifra = pCifra([&saida](const char*, qsizetype pTamanho) { saida += pTamanho; });
    Gera(pMib, [&](const char* pDados, qsizetype pTamanho) { cifra->Escreve(pDados, pTamanho); });
    cifra->Conclui();
    return pMib * cPedaco / 1e6 / Segundos(TRelogio::now() - inicio);
}

// MB/s of deciphering what pCifra makes of pMib MiB with pDecifra: only the time inside the
// decipher counts.
double Decifra(qsizetype pMib, const TFabrica& pCifra, const TFabrica& pDecifra)
{
    qint64 claros = 0;
    TRelogio::duration gasto{};
    auto decifra = pDecifra([&claros](const char*, qsizetype pTamanho) { claros += pTamanho; });
    auto cifra = pCifra([&](const char* pDados, qsizetype pTamanho) {
        const auto inicio = TRelogio::now();
        decifra->Escreve(pDados, pTamanho);
        gasto += TRelogio::now() - inicio;
    });
    Gera(pMib, [&](const char* pDados, qsizetype pTamanho) { cifra->Escreve(pDados, pTamanho); });
    cifra->Conclui();
    const auto inicio = TRelogio::now();
    decifra->Conclui();
    gasto += TRelogio::now() - inicio;
    if (claros != pMib * cPedaco)
        throw Exception(QStringLiteral("o decifrado tem %1 bytes, não %2").arg(claros).arg(pMib * cPedaco));
    return pMib * cPedaco / 1e6 / Segundos(gasto);
}
} // namespace

int main(int argc, char** argv)
{
    const qsizetype mib = argc > 1 ? std::atoll(argv[1]) : 512;
    try {
        // the key at the default cost, as every backup and restore derives it
        const TCustoChaveZarv padrao = TCustoChaveZarv::Padrao();
        const long long picoAntes = PicoMemoria();
        std::vector<double> tempos;
        for (int i = 0; i < 5; ++i) {
            const auto inicio = TRelogio::now();
            TCifraZarvSenha cifra(cSenha, [](const char*, qsizetype) {}, padrao);
            tempos.push_back(Segundos(TRelogio::now() - inicio));
        }
        const long long picoDepois = PicoMemoria();
        std::sort(tempos.begin(), tempos.end());
        std::printf("chave (Argon2id, %llu passes, %llu MiB): mediana de 5 %.0f ms (%.0f a %.0f), pico de memória +%lld KiB "
                    "(VmHWM %lld -> %lld KiB)\n",
                    static_cast<unsigned long long>(padrao.Operacoes), static_cast<unsigned long long>(padrao.Memoria >> 20),
                    tempos[2] * 1e3, tempos.front() * 1e3, tempos.back() * 1e3, picoDepois - picoAntes, picoAntes, picoDepois);

        // the throughput with the cheapest key: the derivation is measured above
        const TCustoChaveZarv barato{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
        const TFabrica legado = [](TSaidaFluxo s) { return std::make_unique<TCifraZarv>(cChave, true, std::move(s)); };
        const TFabrica versao2 = [&](TSaidaFluxo s) { return std::make_unique<TCifraZarvSenha>(cSenha, std::move(s), barato); };
        const TFabrica decifraLegado = [](TSaidaFluxo s) { return std::make_unique<TCifraZarv>(cChave, false, std::move(s)); };
        const TFabrica decifraVersao2 = [](TSaidaFluxo s) { return std::make_unique<TDecifraZarvSenha>(cSenha, std::move(s)); };
        const TFabrica decifraQualquer = [](TSaidaFluxo s) {
            return std::make_unique<TDecifraZarv>(cSenha, cChave, std::move(s));
        };
        std::printf("%lld MiB em pedaços de 1 MiB, MB/s:\n", static_cast<long long>(mib));
        std::printf("  antigo (AES-128-ECB)      cifra %7.0f  decifra %7.0f\n", Cifra(mib, legado),
                    Decifra(mib, legado, decifraLegado));
        std::printf("  versão 2 (secretstream)   cifra %7.0f  decifra %7.0f\n", Cifra(mib, versao2),
                    Decifra(mib, versao2, decifraVersao2));
        std::printf("  TDecifraZarv              versão 2 %7.0f  antigo %7.0f\n", Decifra(mib, versao2, decifraQualquer),
                    Decifra(mib, legado, decifraQualquer));
        std::printf("pico de memória do processo: %lld KiB\n", PicoMemoria());
        return 0;
    } catch (const std::exception& pErro) {
        std::fprintf(stderr, "bench-cifra: %s\n", pErro.what());
        return 1;
    }
}
