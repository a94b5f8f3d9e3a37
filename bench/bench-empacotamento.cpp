// Packs a backup file as a backup run does: read in pieces of a MiB and handed to the backup file's
// stream (ZIP, .zarv with the zero key, MD5 in the same pass) on a thread of its own; reports the
// time and the peak memory of the process. Usage: bench-empacotamento FILE.FBK [LEVEL]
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
            [&origem](char* pDados, qsizetype pMaximo) {
                const qint64 lidos = origem.read(pDados, pMaximo);
                if (lidos < 0)
                    throw Exception(origem.errorString());
                return static_cast<qsizetype>(lidos);
            },
            {&pacote}, {});
        const qint64 ms = relogio.elapsed();
        if (!resultado.Sucesso())
            throw Exception(resultado.Motivo);

        rusage uso{};
        getrusage(RUSAGE_SELF, &uso);
        std::printf("nivel %d: fbk %lld bytes, zarv %lld bytes (%.1f%%)\n", nivel, static_cast<long long>(origem.size()),
                    static_cast<long long>(pacote.Tamanho()), 100.0 * pacote.Tamanho() / origem.size());
        std::printf("zip + zarv + md5 %lld ms, pico de memória %ld KiB, md5 %s\n", static_cast<long long>(ms), uso.ru_maxrss,
                    qPrintable(pacote.MD5()));
        return 0;
    } catch (const std::exception& pErro) {
        std::fprintf(stderr, "bench-empacotamento: %s\n", pErro.what());
        return 1;
    }
}
