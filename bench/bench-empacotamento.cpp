// Packs a backup file as a backup run does (ZIP, .zarv, MD5) and reports the time and the peak
// memory of the process. Usage: bench-empacotamento FILE.FBK [LEVEL]
#include "runtime/Util.Files.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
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
    QTemporaryDir pasta(QFileInfo(fbk).absolutePath() + "/bench-XXXXXX");
    const QString zip = pasta.filePath("backup.zip");
    const QString zarv = pasta.filePath("backup.zarv");

    QElapsedTimer relogio;
    relogio.start();
    TFilesUtil::get().Compacta(fbk, zip, nivel);
    const qint64 msZip = relogio.restart();
    TFilesUtil::get().Cifra(zip, zarv, QByteArray(16, '\0'));
    const qint64 msCifra = relogio.restart();
    const QString md5 = TFilesUtil::get().CalculaMD5(zarv);
    const qint64 msMd5 = relogio.elapsed();

    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    std::printf("nivel %d: fbk %lld bytes, zip %lld bytes (%.1f%%)\n", nivel, static_cast<long long>(QFileInfo(fbk).size()),
                static_cast<long long>(QFileInfo(zip).size()), 100.0 * QFileInfo(zip).size() / QFileInfo(fbk).size());
    std::printf("zip %lld ms, zarv %lld ms, md5 %lld ms, total %lld ms, pico de memória %ld KiB, md5 %s\n",
                static_cast<long long>(msZip), static_cast<long long>(msCifra), static_cast<long long>(msMd5),
                static_cast<long long>(msZip + msCifra + msMd5), uso.ru_maxrss, qPrintable(md5));
    return 0;
}
