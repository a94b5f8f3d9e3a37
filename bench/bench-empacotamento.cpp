// Packs a backup file as a backup run does: read in pieces of a MiB and handed to the backup file's
// stream (ZIP, .zarv with the zero key, MD5 in the same pass) on a thread of its own; reports the
// time and the peak memory of the process. Then the deflate of the ZIP entry alone, from the same
// file, on one thread and on the threads the packing uses (one a core, or "LinhasCompactacao").
// Usage: bench-empacotamento FILE.FBK [LEVEL]
#include "runtime/Util.DeflateParalelo.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.PacoteFluxo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {
qsizetype Le(QFile& pArquivo, char* pDados, qsizetype pMaximo)
{
    const qint64 lidos = pArquivo.read(pDados, pMaximo);
    if (lidos < 0)
        throw Exception(pArquivo.errorString());
    return static_cast<qsizetype>(lidos);
}

// The file deflated on pLinhas threads, read in pieces of a MiB: input MB (10^6 bytes) a second.
double MBPorSegundo(const QString& pArquivo, int pNivel, int pLinhas, qint64& pCompactado)
{
    QFile origem(pArquivo);
    if (!origem.open(QIODevice::ReadOnly))
        throw Exception(origem.errorString());
    pCompactado = 0;
    QByteArray pedaco(1 << 20, Qt::Uninitialized);
    QElapsedTimer relogio;
    relogio.start();
    TDeflateParalelo deflate(pNivel, pLinhas, [&pCompactado](const char*, qsizetype pTamanho) { pCompactado += pTamanho; });
    for (qsizetype lidos; (lidos = Le(origem, pedaco.data(), pedaco.size())) > 0;)
        deflate.Escreve(pedaco.constData(), lidos);
    deflate.Conclui();
    return static_cast<double>(origem.size()) / 1e6 / (static_cast<double>(relogio.nsecsElapsed()) / 1e9);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication aplicacao(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-empacotamento FILE.FBK [LEVEL]\n");
        return 2;
    }
    const QString fbk = QString::fromLocal8Bit(argv[1]);
    const int nivel = argc > 2 ? std::atoi(argv[2]) : 6;
    try {
        QFile origem(fbk);
        if (!origem.open(QIODevice::ReadOnly))
            throw Exception(origem.errorString());
        QTemporaryDir pasta(QFileInfo(fbk).absolutePath() + "/bench-XXXXXX");
        QElapsedTimer relogio;
        relogio.start();
        TPacoteFluxo pacote(pasta.filePath("backup.zarv"), QFileInfo(fbk).fileName(), nivel, TPacoteFluxo::CifraLegada(QByteArray(16, '\0')));
        const TResultadoFluxo resultado = DistribuiFluxo(
            [&origem](char* pDados, qsizetype pMaximo) { return Le(origem, pDados, pMaximo); },
            {&pacote}, {});
        const qint64 ms = relogio.elapsed();
        if (!resultado.Sucesso())
            throw Exception(resultado.Motivo);

        rusage uso{};
        getrusage(RUSAGE_SELF, &uso);
        std::printf("nivel %d: entrada %lld bytes, zarv %lld bytes (%.1f%%)\n", nivel, static_cast<long long>(origem.size()),
                    static_cast<long long>(pacote.Tamanho()), 100.0 * pacote.Tamanho() / origem.size());
        const int linhas = TDeflateParalelo::LinhasDaMaquina();
        std::printf("zip + zarv + md5 %lld ms (%d linhas), pico de memória %ld KiB, md5 %s\n", static_cast<long long>(ms), linhas,
                    uso.ru_maxrss, qPrintable(pacote.MD5()));

        qint64 compactado = 0;
        const double umaLinha = MBPorSegundo(fbk, nivel, 1, compactado);
        const double todas = MBPorSegundo(fbk, nivel, linhas, compactado);
        std::printf("deflate paralelo, nível %d: 1 linha %.0f MB/s, %d linhas %.0f MB/s (%.2f×), saída %lld bytes (%.1f%%)\n", nivel,
                    umaLinha, linhas, todas, todas / umaLinha, static_cast<long long>(compactado), 100.0 * compactado / origem.size());
        return 0;
    } catch (const std::exception& pErro) {
        std::fprintf(stderr, "bench-empacotamento: %s\n", pErro.what());
        return 1;
    }
}
