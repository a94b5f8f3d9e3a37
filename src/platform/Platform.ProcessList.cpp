#include "platform/Platform.ProcessList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <dirent.h>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A zombie has ended and only waits for its parent to collect it: it no longer runs. The
// state is the first field after the command name, which is in parentheses and may hold any
// character, so it is read after the last ')'.
bool Zumbi(const QString& pPastaProcesso)
{
    QFile stat(pPastaProcesso + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray conteudo = stat.readAll();
    const qsizetype fim = conteudo.lastIndexOf(')');
    return fim >= 0 && conteudo.mid(fim + 1).trimmed().startsWith('Z');
}
} // namespace

QStringList TProcessList::NomesExecutaveis()
{
    QStringList nomes;
    const QStringList entradas = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entrada : entradas) {
        bool numero = false;
        entrada.toLongLong(&numero);
        if (!numero)
            continue;
        const QString base = QStringLiteral("/proc/") + entrada;
        if (Zumbi(base))
            continue;
        QString executavel = QFileInfo(base + QStringLiteral("/exe")).symLinkTarget();
        if (executavel.endsWith(QStringLiteral(" (deleted)")))
            executavel.chop(10);
        if (!executavel.isEmpty()) {
            nomes << QFileInfo(executavel).fileName();
            continue;
        }
        QFile comm(base + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            nomes << QString::fromUtf8(comm.readAll()).trimmed();
    }
    nomes.removeAll(QString());
    return nomes;
}

QDateTime TProcessList::InicioExecutavel(const QString& pNome)
{
    // the boot's moment ("btime" of /proc/stat) plus the process's start in clock ticks after it
    qint64 boot = 0;
    QFile estatisticas(QStringLiteral("/proc/stat"));
    if (estatisticas.open(QIODevice::ReadOnly))
        for (const QByteArray& linha : estatisticas.readAll().split('\n'))
            if (linha.startsWith("btime "))
                boot = linha.mid(6).trimmed().toLongLong();
    const long ticks = sysconf(_SC_CLK_TCK);
    if (boot <= 0 || ticks <= 0)
        return {};
    QDateTime inicio;
    for (const QString& entrada : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numero = false;
        const qint64 pid = entrada.toLongLong(&numero);
        const QString base = QStringLiteral("/proc/") + entrada;
        if (!numero || Zumbi(base) || QFileInfo(QFileInfo(base + QStringLiteral("/exe")).symLinkTarget()).fileName() != pNome)
            continue;
        const QString marca = TProcessoDono::Inicio(pid); // "ticks@boot"
        bool lido = false;
        const qint64 desdeBoot = marca.section('@', 0, 0).toLongLong(&lido);
        if (!lido)
            continue;
        const QDateTime momento = QDateTime::fromSecsSinceEpoch(boot + desdeBoot / ticks);
        if (!inicio.isValid() || momento < inicio)
            inicio = momento;
    }
    return inicio;
}

namespace {
// The lease is given back at once: a program that opens the file meanwhile waits only for that,
// and the kernel's notice that it wants the file comes as SIGURG, which a process ignores unless
// it asks for it (the usual SIGIO would end this one).
std::optional<TProcessList::TUsoArquivo> UsoPelaConcessao(const QByteArray& pArquivo)
{
    const int descritor = ::open(pArquivo.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descritor < 0)
        return std::nullopt;
    std::optional<TProcessList::TUsoArquivo> uso;
    if (::fcntl(descritor, F_SETSIG, SIGURG) != 0) {
        ::close(descritor);
        return uso;
    }
    if (::fcntl(descritor, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(descritor, F_SETLEASE, F_UNLCK);
        uso = TProcessList::uaLivre;
    } else if (errno == EAGAIN) {
        uso = TProcessList::uaAberto;
    }
    ::close(descritor);
    return uso;
}

TProcessList::TUsoArquivo UsoPelosDescritores(const struct stat& pAlvo)
{
    DIR* processos = ::opendir("/proc");
    if (!processos)
        return TProcessList::uaIncerto;
    TProcessList::TUsoArquivo uso = TProcessList::uaLivre;
    while (uso != TProcessList::uaAberto) {
        const dirent* processo = ::readdir(processos);
        if (!processo)
            break;
        bool numero = false;
        QByteArray(processo->d_name).toLongLong(&numero);
        if (!numero)
            continue;
        const QByteArray pasta = QByteArray("/proc/") + processo->d_name + "/fd";
        DIR* descritores = ::opendir(pasta.constData());
        if (!descritores) {
            if (errno != ENOENT) // ended meanwhile, or not ours to read
                uso = TProcessList::uaIncerto;
            continue;
        }
        while (const dirent* descritor = ::readdir(descritores)) {
            struct stat arquivo {};
            // stat follows the descriptor's link to the open file itself
            if (descritor->d_name[0] != '.' && ::stat((pasta + '/' + descritor->d_name).constData(), &arquivo) == 0
                && arquivo.st_dev == pAlvo.st_dev && arquivo.st_ino == pAlvo.st_ino) {
                uso = TProcessList::uaAberto;
                break;
            }
        }
        ::closedir(descritores);
    }
    ::closedir(processos);
    return uso;
}
} // namespace

TProcessList::TUsoArquivo TProcessList::UsoArquivo(const QString& pArquivo)
{
    const QByteArray nome = QFile::encodeName(pArquivo);
    struct stat alvo {};
    if (::stat(nome.constData(), &alvo) != 0)
        return errno == ENOENT ? uaLivre : uaIncerto;
    if (S_ISREG(alvo.st_mode)) {
        if (const auto uso = UsoPelaConcessao(nome))
            return *uso;
    }
    return UsoPelosDescritores(alvo);
}

TIdentidadeProcesso TProcessoDono::Atual()
{
    static const TIdentidadeProcesso atual = [] {
        char nome[256] = {};
        ::gethostname(nome, sizeof nome - 1);
        const qint64 pid = ::getpid();
        return TIdentidadeProcesso{QString::fromLocal8Bit(nome), pid, Inicio(pid)};
    }();
    return atual;
}

bool TProcessoDono::Vivo(qint64 pPID, const QString& pInicio)
{
    if (pPID <= 0)
        return false;
    bool terminado = false;
    const QString inicio = Inicio(pPID, &terminado);
    if (terminado)
        return false;
    return pInicio.isEmpty() || inicio == pInicio;
}

// "start ticks@boot id" from /proc.
QString TProcessoDono::Inicio(qint64 pPID, bool* pTerminado)
{
    if (pTerminado)
        *pTerminado = true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pPID));
    if (!stat.open(QIODevice::ReadOnly))
        return QString();
    if (pTerminado)
        *pTerminado = false;
    // "pid (name) state ppid ..."; the name may hold blanks and parentheses
    const QByteArray linha = stat.readAll();
    const qsizetype fim = linha.lastIndexOf(')');
    if (fim < 0)
        return QString();
    const QList<QByteArray> campos = linha.mid(fim + 2).simplified().split(' ');
    constexpr int cEstado = 0, cInicio = 19; // fields 3 and 22 of the line
    if (campos.size() <= cInicio)
        return QString();
    if (pTerminado)
        *pTerminado = campos[cEstado] == "Z" || campos[cEstado] == "X";
    static const QString boot = [] {
        QFile arquivo(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return arquivo.open(QIODevice::ReadOnly) ? QString::fromLatin1(arquivo.readAll()).trimmed() : QString();
    }();
    return QString::fromLatin1(campos[cInicio]) + '@' + boot;
}
