#pragma once

#include "runtime/Util.FluxoDados.h"

#include <memory>

// Raw deflate (no zlib or gzip wrapper) of a stream on several threads, for a ZIP entry. The input
// is cut in blocks of cBloco bytes that workers compress each on its own, primed with the 32 KiB
// before it so that the ratio stays close to one stream's; every block but the last ends on a byte
// boundary with an empty stored block, the last one ends the stream, and the blocks go to pSaida in
// their order on the thread that writes: what comes out is one standard deflate stream, the same
// bytes whatever the number of threads. At most two blocks a thread are held at once, the writer
// waiting for the oldest; with one thread the blocks are compressed on the writing thread itself.
// The workers start with the first block, on the writing thread, and so share its priority.
// A block that fails, or a pSaida that raises, fails the stream: Escreve or Conclui raises the
// reason and nothing after it goes out. pNivel is zlib's, 0 to 9.
class TDeflateParalelo {
public:
    static constexpr qsizetype cBloco = 256 << 10;

    TDeflateParalelo(int pNivel, int pLinhas, TSaidaFluxo pSaida);
    // Stops the workers; the blocks not yet handed out are dropped.
    ~TDeflateParalelo();
    TDeflateParalelo(const TDeflateParalelo&) = delete;
    TDeflateParalelo& operator=(const TDeflateParalelo&) = delete;

    void Escreve(const char* pDados, qsizetype pTamanho);
    // The last block, which ends the stream; called once, after the last Escreve.
    void Conclui();
    // The CRC-32 of the input whose compressed bytes went out: of all of it once concluded.
    quint32 Crc() const;

    // The threads that compress on this machine: one a core, at most cMaximoLinhas, unless the
    // installation's "LinhasCompactacao" (1 to cMaximoLinhas; 0, the default: by the cores) says.
    static int LinhasDaMaquina();
    static constexpr int cMaximoLinhas = 32;

private:
    struct TEstado;
    std::unique_ptr<TEstado> vEstado;
};
