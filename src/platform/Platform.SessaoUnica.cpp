#include "platform/Platform.SessaoUnica.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

TSessaoUnica::TResultado TSessaoUnica::Obtem(const QString& pPastaAplicacao, QString* pMotivo)
{
    static std::mutex trava;
    static int sessao = -1;
    const std::lock_guard guarda(trava);
    if (sessao >= 0)
        return srObtida;
    const QByteArray caminho = QFile::encodeName(QDir(pPastaAplicacao).filePath(NomeArquivo()));
    // the folder is shared with the other users of the installation: a link is not followed
    const int fd = ::open(caminho.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0660);
    if (fd < 0) {
        if (pMotivo)
            *pMotivo = QStringLiteral("%1: %2").arg(QFile::decodeName(caminho), QString::fromLocal8Bit(std::strerror(errno)));
        return srSemTrava;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int erro = errno;
        ::close(fd);
        if (erro == EWOULDBLOCK)
            return srOutraSessao;
        if (pMotivo)
            *pMotivo = QStringLiteral("%1: %2").arg(QFile::decodeName(caminho), QString::fromLocal8Bit(std::strerror(erro)));
        return srSemTrava;
    }
    sessao = fd;
    return srObtida;
}
