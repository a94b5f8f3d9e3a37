/*
 * Compresses a stream as raw deflate in blocks that can be worked on at the same time and still
 * come out in order. The writing thread copies input into the ring slot numbered Enviados, hands a
 * full slot to the queue (or compresses it itself when there is one thread), and passes finished
 * slots from Entregues onward to Saida, joining their CRCs as it goes. Between its queueing and
 * the moment Pronto is set under Trava, a slot's output belongs to a worker; after that it is the
 * writer's again. Escreve may come many times, then Conclui marks the last block and drains the
 * ring.
 */
#include "runtime/Util.DeflateParalelo.h"

#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Excecao.h"

#include <QThread>
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {
// Must not exceed cBloco: Envia takes a whole dictionary from the end of one full block.
constexpr qsizetype cDicionario = 32 << 10; // deflate's window: the farthest a match reaches back

// One block of the stream and what became of it; its buffers serve block after block.
struct TBloco {
    QByteArray Entrada{TDeflateParalelo::cBloco, Qt::Uninitialized};
    qsizetype TamanhoEntrada = 0;
    // Empty for the stream's first block, which has nothing before it.
    QByteArray Dicionario; // the end of the block before
    bool Ultimo = false;
    QByteArray Saida;
    // Saida keeps its largest size from earlier blocks, so only this many of its bytes are valid.
    qsizetype TamanhoSaida = 0;
    quint32 Crc = 0;
    std::optional<QString> Falha;
    bool Pronto = false; // under the engine's lock
};

// A raw deflate stream kept from block to block by the thread that uses it, started at its first block.
class TCompressor {
public:
    explicit TCompressor(int pNivel) : vNivel(pNivel) {}
    ~TCompressor()
    {
        if (vIniciado)
            deflateEnd(&vFluxo);
    }
    // zlib's internal state points back to its z_stream, and a copy would also end the same stream
    // twice.
    TCompressor(const TCompressor&) = delete;
    TCompressor& operator=(const TCompressor&) = delete;

    // Never raises: a failure is the block's.
    void Comprime(TBloco& pBloco) noexcept
    {
        // An exception leaving a worker's thread function would end the process, so it is stored
        // in the block and raised again by EntregaMaisAntigo on the writing thread.
        try {
            // Forgets the block before: a worker takes whatever block is next in the queue, seldom
            // the one that follows its last, so the history has to come from Dicionario.
            Inicia();
            if (!pBloco.Dicionario.isEmpty()
                && deflateSetDictionary(&vFluxo, reinterpret_cast<const Bytef*>(pBloco.Dicionario.constData()),
                                        static_cast<uInt>(pBloco.Dicionario.size()))
                       != Z_OK)
                throw Exception(QStringLiteral("Falha na compactação."));
            pBloco.Crc = static_cast<quint32>(
                crc32_z(0, reinterpret_cast<const Bytef*>(pBloco.Entrada.constData()), static_cast<z_size_t>(pBloco.TamanhoEntrada)));
            // The extra 16 bytes leave room for what a sync flush appends. The loop below still
            // grows the buffer if this is not enough.
            const auto limite = static_cast<qsizetype>(deflateBound(&vFluxo, static_cast<uLong>(pBloco.TamanhoEntrada))) + 16;
            if (pBloco.Saida.size() < limite)
                pBloco.Saida.resize(limite);
            vFluxo.next_in = reinterpret_cast<const Bytef*>(pBloco.Entrada.constData());
            vFluxo.avail_in = static_cast<uInt>(pBloco.TamanhoEntrada);
            const int descarga = pBloco.Ultimo ? Z_FINISH : Z_SYNC_FLUSH;
            qsizetype feito = 0;
            for (int resultado = Z_OK;;) {
                if (feito == pBloco.Saida.size())
                    pBloco.Saida.resize(pBloco.Saida.size() * 2);
                vFluxo.next_out = reinterpret_cast<Bytef*>(pBloco.Saida.data() + feito);
                vFluxo.avail_out = static_cast<uInt>(pBloco.Saida.size() - feito);
                resultado = deflate(&vFluxo, descarga);
                if (resultado == Z_STREAM_ERROR)
                    throw Exception(QStringLiteral("Falha na compactação."));
                feito = pBloco.Saida.size() - vFluxo.avail_out;
                // A full output buffer may mean that bytes are still pending, so the loop ends
                // only with room left over. The last block must also reach Z_STREAM_END, or the
                // stream would lack its end.
                if (vFluxo.avail_out > 0 && (!pBloco.Ultimo || resultado == Z_STREAM_END))
                    break;
            }
            pBloco.TamanhoSaida = feito;
        } catch (const std::exception& e) {
            pBloco.Falha = MensagemExcecao(e);
        }
    }

private:
    void Inicia()
    {
        if (vIniciado) {
            deflateReset(&vFluxo);
            return;
        }
        // Negative window bits ask for raw deflate, without zlib header or checksum.
        if (deflateInit2(&vFluxo, vNivel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Exception(QStringLiteral("Não foi possível preparar a compactação (nível %1).").arg(vNivel));
        vIniciado = true;
    }

    int vNivel;
    z_stream vFluxo{};
    bool vIniciado = false;
};
} // namespace

struct TDeflateParalelo::TEstado {
    int Nivel;
    int Linhas;
    TSaidaFluxo Saida;
    std::vector<TBloco> Blocos; // a ring: block n is Blocos[n % size]
    // This and Entregues are touched by the writing thread alone, so they need no lock. Their
    // difference is the number of slots in use.
    qint64 Enviados = 0;        // blocks handed to be compressed; the one after is being filled
    qint64 Entregues = 0;       // blocks whose bytes went out
    quint32 Crc = 0;
    std::optional<TCompressor> Proprio; // the writer's, with one thread

    std::mutex Trava;
    std::condition_variable Trabalho; // a block to compress, or the end
    std::condition_variable Pronto;   // a block compressed
    // The pointers stay valid because Blocos is sized once, in the constructor, and never again.
    std::deque<TBloco*> Fila;
    bool Parar = false;
    std::vector<std::thread> Trabalhadores;

    TBloco& Bloco(qint64 pNumero) { return Blocos[static_cast<std::size_t>(pNumero % static_cast<qint64>(Blocos.size()))]; }

    void Trabalha()
    {
        TCompressor compressor(Nivel);
        for (;;) {
            TBloco* bloco = nullptr;
            {
                std::unique_lock<std::mutex> trava(Trava);
                Trabalho.wait(trava, [this] { return Parar || !Fila.empty(); });
                // Looked at before the queue, so blocks still waiting are dropped once the end is
                // asked for.
                if (Parar)
                    return;
                bloco = Fila.front();
                Fila.pop_front();
            }
            // Done outside the lock; holding it here would make the workers take turns.
            compressor.Comprime(*bloco);
            {
                const std::lock_guard<std::mutex> trava(Trava);
                // Set under the lock so that a writer that sees it true also sees everything the
                // compressor stored in the block.
                bloco->Pronto = true;
            }
            Pronto.notify_all();
        }
    }

    // The oldest block's bytes out, once compressed; with pEspera false only when it already is.
    bool EntregaMaisAntigo(bool pEspera)
    {
        if (Entregues == Enviados)
            return false;
        TBloco& bloco = Bloco(Entregues);
        {
            std::unique_lock<std::mutex> trava(Trava);
            if (!pEspera && !bloco.Pronto)
                return false;
            Pronto.wait(trava, [&bloco] { return bloco.Pronto; });
        }
        // Raised only when the block's turn comes, so the blocks before it have already gone out.
        if (bloco.Falha)
            throw Exception(*bloco.Falha);
        // Joins CRCs without reading the data again: from the CRC of A, the CRC of B and the
        // length of B comes that of A followed by B. The blocks must therefore be joined in stream
        // order.
        Crc = static_cast<quint32>(crc32_combine(Crc, bloco.Crc, static_cast<z_off_t>(bloco.TamanhoEntrada)));
        Saida(bloco.Saida.constData(), bloco.TamanhoSaida);
        ++Entregues;
        return true;
    }

    // The block being filled goes to be compressed; the next one is made ready, a ring slot freed for it.
    void Envia(bool pUltimo)
    {
        TBloco& bloco = Bloco(Enviados);
        bloco.Ultimo = pUltimo;
        bloco.Pronto = false;
        bloco.Falha.reset();
        if (Proprio) {
            Proprio->Comprime(bloco);
            bloco.Pronto = true;
        } else {
            if (Trabalhadores.empty())
                for (int i = 0; i < Linhas; ++i)
                    Trabalhadores.emplace_back(&TEstado::Trabalha, this);
            {
                const std::lock_guard<std::mutex> trava(Trava);
                Fila.push_back(&bloco);
            }
            Trabalho.notify_one();
        }
        ++Enviados;
        // Hands over whatever is finished without waiting, stopping at the first block still being
        // compressed.
        while (EntregaMaisAntigo(false)) {
        }
        if (pUltimo)
            return;
        // With 4 threads the ring has 8 slots; when blocks 0 to 7 are outstanding, block 8 would
        // fall on slot 0, so block 0 must go out first. With one thread the loop above has already
        // freed the slot.
        if (Enviados - Entregues == static_cast<qint64>(Blocos.size()))
            EntregaMaisAntigo(true);
        TBloco& proximo = Bloco(Enviados);
        proximo.Dicionario.resize(cDicionario);
        // A block that is not the last is full, so its final 32 KiB exist. A worker may be reading
        // the same Entrada now, which is harmless as neither side writes it. With one thread both
        // names are the same slot, so the copy must come before TamanhoEntrada is zeroed.
        std::memcpy(proximo.Dicionario.data(), bloco.Entrada.constData() + bloco.TamanhoEntrada - cDicionario, cDicionario);
        proximo.TamanhoEntrada = 0;
    }
};

TDeflateParalelo::TDeflateParalelo(int pNivel, int pLinhas, TSaidaFluxo pSaida) : vEstado(std::make_unique<TEstado>())
{
    vEstado->Nivel = pNivel;
    vEstado->Linhas = std::clamp(pLinhas, 1, cMaximoLinhas);
    vEstado->Saida = std::move(pSaida);
    // Two slots a thread let the writer fill ahead while each worker is busy.
    vEstado->Blocos.resize(vEstado->Linhas == 1 ? 1 : static_cast<std::size_t>(2 * vEstado->Linhas));
    if (vEstado->Linhas == 1)
        vEstado->Proprio.emplace(pNivel);
}

TDeflateParalelo::~TDeflateParalelo()
{
    {
        const std::lock_guard<std::mutex> trava(vEstado->Trava);
        // Set under the lock, or a worker between its test and its sleep could miss the notice and
        // never wake.
        vEstado->Parar = true;
    }
    vEstado->Trabalho.notify_all();
    // The workers use vEstado until they return, so they are joined before it is destroyed; a
    // block already being compressed is finished first.
    for (std::thread& trabalhador : vEstado->Trabalhadores)
        trabalhador.join();
}

void TDeflateParalelo::Escreve(const char* pDados, qsizetype pTamanho)
{
    TEstado& e = *vEstado;
    // A single write of 600 KiB fills and sends two blocks of 256 KiB and leaves 88 KiB in the
    // third. A write of exactly 256 KiB sends nothing until more comes or Conclui ends the stream.
    while (pTamanho > 0) {
        // a full block goes only when more comes: the last one ends the stream
        if (e.Bloco(e.Enviados).TamanhoEntrada == cBloco)
            e.Envia(false);
        TBloco& bloco = e.Bloco(e.Enviados);
        const qsizetype parte = std::min(pTamanho, cBloco - bloco.TamanhoEntrada);
        std::memcpy(bloco.Entrada.data() + bloco.TamanhoEntrada, pDados, static_cast<size_t>(parte));
        bloco.TamanhoEntrada += parte;
        pDados += parte;
        pTamanho -= parte;
    }
}

void TDeflateParalelo::Conclui()
{
    // Sent even when nothing was written: the empty block still yields a valid, ended deflate
    // stream.
    vEstado->Envia(true);
    while (vEstado->EntregaMaisAntigo(true)) {
    }
}

quint32 TDeflateParalelo::Crc() const
{
    return vEstado->Crc;
}

int TDeflateParalelo::LinhasDaMaquina()
{
    const int ajuste = TAjustesInstalacao::Inteiro(QStringLiteral("LinhasCompactacao"), 0, 0, cMaximoLinhas);
    return ajuste > 0 ? ajuste : std::clamp(QThread::idealThreadCount(), 1, cMaximoLinhas);
}
