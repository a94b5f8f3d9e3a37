#pragma once

// What the fuzz targets share: the verdict of a broken promise, the bytes of an input handed over
// in pieces of changing sizes, as a stream brings them, and a fixed randomness for libsodium.

#include <QByteArray>
#include <QString>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace Fuzz {

// A promise of the unit did not hold: the reason on standard error, then libFuzzer's crash report.
inline void Exige(bool pCondicao, const char* pPromessa, const QString& pDetalhe = {})
{
    if (pCondicao)
        return;
    std::fprintf(stderr, "promessa quebrada: %s\n%s\n", pPromessa, pDetalhe.toUtf8().constData());
    std::abort();
}

// pDados handed to pEscreve in pieces whose sizes cycle through a list chosen by pEscolha: one
// byte at a time, small odd sizes, around a cipher block, or all at once.
inline void EmPedacos(const char* pDados, qsizetype pTamanho, unsigned pEscolha,
                      const std::function<void(const char*, qsizetype)>& pEscreve)
{
    static const qsizetype listas[][4] = {{1 << 30, 1 << 30, 1 << 30, 1 << 30}, {1, 1, 1, 1}, {1, 7, 64, 4099},
                                          {15, 16, 17, 101}, {102, 65553, 3, 65536}};
    const qsizetype* tamanhos = listas[pEscolha % (sizeof listas / sizeof listas[0])];
    for (qsizetype feito = 0, i = 0; feito < pTamanho; ++i) {
        const qsizetype parte = std::min(tamanhos[i % 4], pTamanho - feito);
        pEscreve(pDados + feito, parte);
        feito += parte;
    }
}

// libsodium's randomness (the .zarv's salt and stream header) as a fixed sequence, so that a file
// written while an input runs is the same every time that input runs again. Instala goes before
// anything starts libsodium; Reinicia at the start of each input.
namespace AleatorioFixo {
inline quint64 vEstado = 0;

inline void Reinicia()
{
    vEstado = 0x2A;
}

inline uint32_t Proximo()
{
    // splitmix64
    quint64 z = (vEstado += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<uint32_t>(z ^ (z >> 31));
}

inline void Preenche(void* const pDestino, const size_t pTamanho)
{
    auto* bytes = static_cast<unsigned char*>(pDestino);
    for (size_t i = 0; i < pTamanho; ++i)
        bytes[i] = static_cast<unsigned char>(Proximo());
}

inline const char* Nome()
{
    return "fixo";
}

inline void Instala()
{
    static randombytes_implementation fixo{Nome, Proximo, nullptr, nullptr, Preenche, nullptr};
    randombytes_set_implementation(&fixo);
    Reinicia();
    Exige(sodium_init() >= 0, "a libsodium inicia");
}
} // namespace AleatorioFixo

} // namespace Fuzz
