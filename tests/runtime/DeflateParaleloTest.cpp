#include "TestSupport.h"
#include "runtime/Util.DeflateParalelo.h"
#include "runtime/Util.Excecao.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <algorithm>
#include <zlib.h>

namespace {
constexpr qsizetype cBloco = TDeflateParalelo::cBloco;

// Lines of a table, as a database copy holds them: compresses to about a fifth.
QByteArray Compressiveis(qsizetype pTamanho)
{
    QByteArray dados;
    for (int i = 0; dados.size() < pTamanho; ++i)
        dados += QStringLiteral("%1;Cliente %2;Rua das Flores, %3;Curitiba;%4\n").arg(i).arg(i % 977).arg(i % 2311).arg(i * 37 % 100000).toUtf8();
    return dados.left(pTamanho);
}

QByteArray Aleatorios(qsizetype pTamanho)
{
    QByteArray dados(pTamanho + 3, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(dados.data()), dados.size() / 4);
    return dados.left(pTamanho);
}

// pDados deflated on pLinhas threads, handed over in pieces of several sizes.
QByteArray Deflate(const QByteArray& pDados, int pLinhas, quint32* pCrc = nullptr, int pNivel = 1)
{
    QByteArray saida;
    TDeflateParalelo deflate(pNivel, pLinhas, [&saida](const char* pBytes, qsizetype pTamanho) { saida.append(pBytes, pTamanho); });
    const qsizetype pedacos[] = {1, 5000, 3 << 20, 0, cBloco};
    for (qsizetype feito = 0, i = 0; feito < pDados.size(); ++i) {
        const qsizetype parte = std::min(pedacos[i % 5], pDados.size() - feito);
        deflate.Escreve(pDados.constData() + feito, parte);
        feito += parte;
    }
    deflate.Conclui();
    if (pCrc)
        *pCrc = deflate.Crc();
    return saida;
}

// A raw deflate stream inflated by zlib alone; it must end exactly where pDeflate ends.
QByteArray Inflate(const QByteArray& pDeflate)
{
    z_stream fluxo{};
    EXPECT_EQ(inflateInit2(&fluxo, -MAX_WBITS), Z_OK);
    fluxo.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pDeflate.constData()));
    fluxo.avail_in = static_cast<uInt>(pDeflate.size());
    QByteArray saida;
    QByteArray pedaco(1 << 20, Qt::Uninitialized);
    int resultado = Z_OK;
    while (resultado == Z_OK) {
        fluxo.next_out = reinterpret_cast<Bytef*>(pedaco.data());
        fluxo.avail_out = static_cast<uInt>(pedaco.size());
        resultado = inflate(&fluxo, Z_NO_FLUSH);
        saida.append(pedaco.constData(), pedaco.size() - fluxo.avail_out);
    }
    EXPECT_EQ(resultado, Z_STREAM_END);
    EXPECT_EQ(fluxo.avail_in, 0u) << "bytes after the end of the stream";
    inflateEnd(&fluxo);
    return saida;
}

// What one zlib stream of the same level makes of pDados (with zlib's 6 bytes of wrapper).
qsizetype TamanhoDeUmFluxo(const QByteArray& pDados)
{
    uLongf tamanho = compressBound(static_cast<uLong>(pDados.size()));
    QByteArray saida(static_cast<qsizetype>(tamanho), Qt::Uninitialized);
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(saida.data()), &tamanho, reinterpret_cast<const Bytef*>(pDados.constData()),
                        static_cast<uLong>(pDados.size()), 1),
              Z_OK);
    return static_cast<qsizetype>(tamanho);
}
} // namespace

// Whatever the number of threads and wherever the input ends against the blocks, the blocks join
// into one stream that inflates to the input; the bytes are the same on one thread and on many,
// the ratio stays that of one stream, and the CRC is the input's.
TEST(DeflateParalelo, TheBlocksInflateToTheInputOnAnyNumberOfThreads)
{
    const std::pair<const char*, QByteArray> casos[] = {
        {"vazio", QByteArray()},
        {"um byte", QByteArray("x")},
        {"um bloco", Compressiveis(cBloco)},
        {"um bloco e um byte", Compressiveis(cBloco + 1)},
        {"vários MB compressíveis", Compressiveis(6 * cBloco * 3 + 12345)},
        {"vários MB aleatórios", Aleatorios(3 * 1024 * 1024 + 7)},
    };
    for (const auto& [nome, dados] : casos) {
        QByteArray deUmaLinha;
        for (const int linhas : {1, 2, 7}) {
            quint32 crc = 0;
            const QByteArray saida = Deflate(dados, linhas, &crc);
            EXPECT_EQ(Inflate(saida), dados) << nome << ", " << linhas;
            EXPECT_EQ(crc, crc32_z(0, reinterpret_cast<const Bytef*>(dados.constData()), static_cast<z_size_t>(dados.size())))
                << nome << ", " << linhas;
            if (linhas == 1)
                deUmaLinha = saida;
            EXPECT_EQ(saida, deUmaLinha) << nome << ", " << linhas;
        }
        // each block is primed with the end of the one before, so a block costs only its end, a few
        // bytes, over one stream of the whole (without the priming this data loses some 2 KB)
        const qsizetype blocos = std::max<qsizetype>(1, (dados.size() + cBloco - 1) / cBloco);
        EXPECT_LE(deUmaLinha.size(), TamanhoDeUmFluxo(dados) + 8 * blocos) << nome;
    }
}

// A block that fails (here its worker cannot start its compressor) or an output that raises (a
// full disk) ends the stream with the reason; nothing after it goes out, and the workers still
// busy with later blocks stop when the stream goes.
TEST(DeflateParalelo, AFailureEndsTheStream)
{
    const QByteArray dados = Compressiveis(40 * cBloco);
    struct TCaso {
        const char* Nome;
        int Nivel;
        int Linhas;
        int EntregasAntesDaFalha; // -1: the output never fails
        const char* Motivo;
    };
    const TCaso casos[] = {
        {"bloco falha, uma linha", 12, 1, -1, "Não foi possível preparar a compactação (nível 12)."},
        {"bloco falha, várias linhas", 12, 6, -1, "Não foi possível preparar a compactação (nível 12)."},
        {"saída falha", 1, 8, 3, "disco cheio"},
    };
    for (const TCaso& caso : casos) {
        int entregas = 0;
        const QString erro = MensagemDe([&] {
            TDeflateParalelo deflate(caso.Nivel, caso.Linhas, [&](const char*, qsizetype) {
                if (entregas == caso.EntregasAntesDaFalha)
                    throw Exception("disco cheio");
                ++entregas;
            });
            deflate.Escreve(dados.constData(), dados.size());
            deflate.Conclui();
        });
        EXPECT_EQ(erro, caso.Motivo) << caso.Nome;
        EXPECT_EQ(entregas, std::max(caso.EntregasAntesDaFalha, 0)) << caso.Nome;
    }
}
