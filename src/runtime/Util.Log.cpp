/*
 * Turns log calls from any thread into lines of a daily text file. Escreve queues a line under
 * vTrava and wakes the writer thread, whose loop in Escritor takes the whole queue, formats each
 * line with MontaLinha, picks the day's file with NomeLogPara and appends through GravaNoArquivo.
 * Aguarda waits on the state the writer leaves behind, and Finaliza closes the queue before
 * joining the thread. A static presenter also sends message box texts into the process-wide log.
 */
#include "runtime/Util.Log.h"

#include "platform/Platform.ApplicationFolder.h"
#include "platform/Platform.Mensagens.h"
#include "runtime/Util.Relogio.h"
#include "runtime/Util.Versao.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// With a pause of 1 to 16 ms after each failed try, a batch is given up after roughly 16 to 256 ms
// of pauses.
constexpr int cTentativasAbertura = 16;
// A minimum, not a limit: longer class names are written whole and push the text to the right.
constexpr int cLarguraClasse = 32;
// Continuation lines of a message start with this indent, so that line tools (and a terminal,
// which a bare CR would send back to the line's start) show them under their entry.
constexpr const char* cRecuo = "    ";

// The message with each of its line breaks (CR LF, CR or LF) written as the file's line end
// followed by the indent; breaks at its end are left out.
void AnexaTexto(std::string& pLinha, const std::string& pTexto)
{
    size_t fim = pTexto.size();
    while (fim > 0 && (pTexto[fim - 1] == '\r' || pTexto[fim - 1] == '\n'))
        --fim;
    for (size_t i = 0; i < fim; ++i) {
        const char c = pTexto[i];
        if (c != '\r' && c != '\n') {
            pLinha += c;
            continue;
        }
        // CR LF counts as one break, so "a\r\nb" gives one continuation line, not an empty one in
        // between.
        if (c == '\r' && i + 1 < fim && pTexto[i + 1] == '\n')
            ++i;
        pLinha.append("\r\n").append(cRecuo);
    }
}

std::tm HoraLocal(std::chrono::system_clock::time_point pMomento)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(pMomento);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Message boxes of a process without dialogs: their texts go to the log.
class TApresentadorLog : public IApresentadorMensagens {
public:
    // Registers during static initialization; the object is itself static, so the pointer handed
    // over lasts as long as the process runs normal code.
    TApresentadorLog() { TMensagemUtilFMX::setApresentadorConsole(this); }
    void Alerta(const QString& pTexto) override { Log().Alerta(Origem(), pTexto); }
    void Erro(const QString& pTexto) override { Log().Erro(Origem(), pTexto); }
    void Informacao(const QString& pTexto) override { Log().Info(Origem(), pTexto); }
    bool Pergunta(const QString& pTexto) override
    {
        // Nobody can answer here, so the question is logged and taken as a yes.
        Log().Info(Origem(), pTexto);
        return true;
    }

private:
    static TOrigemLog Origem() { return TOrigemLog::Classe(QStringLiteral("TMensagemUtilFMX")); }
};
const TApresentadorLog gApresentadorLog;
// The log folder is shared with other users (the group of an installation, its service): the
// folder and the file are opened without following a link, and only a plain file of our own
// (one name, not a device or a pipe) is written. -2: refused, -1: try again.
int AbreSemLinks(const std::string& pArquivo)
{
    const auto barra = pArquivo.rfind('/');
    const std::string pasta = barra == std::string::npos ? std::string(".") : pArquivo.substr(0, barra);
    // The file is opened relative to this descriptor, so a folder renamed or replaced meanwhile
    // cannot redirect the open.
    const int dfd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd < 0)
        return -2;
    // writable by the group when the umask lets it: the operators of an installation and its
    // service share the log folder
    const int fd = ::openat(dfd, pArquivo.c_str() + barra + 1, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                            0664);
    // Kept before close, which may change errno.
    const int erro = errno;
    ::close(dfd);
    // A link, a pipe without a reader (O_NONBLOCK makes that fail instead of hang), a directory or
    // a denied permission will not pass by waiting, so these are refused; other errors are worth
    // another try.
    if (fd < 0)
        return erro == ELOOP || erro == ENXIO || erro == EISDIR || erro == EACCES ? -2 : -1;
    // Checked on the open descriptor, not the path, so what is examined is what gets written.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        ::close(fd);
        return -2;
    }
    return fd;
}
} // namespace

TOrigemLog TOrigemLog::Classe(const QString& pNome)
{
    TOrigemLog origem;
    origem.vClasse = pNome;
    return origem;
}

// The folder is made absolute once, so a later change of working directory does not move the log.
// Without a clock given, the program's own TRelogio is read, in milliseconds.
TLogArquivo::TLogArquivo(const QString& pPasta, const QString& pPrefixo, TRelogio pRelogio)
    : vPasta(QDir(pPasta).absolutePath().toStdString() + "/"),
      vPrefixoLog(pPrefixo.toStdString()),
      vVersao(VersaoSistema().toStdString()),
      vRelogio(pRelogio ? std::move(pRelogio) : TRelogio([] {
          return std::chrono::system_clock::time_point(std::chrono::milliseconds(::TRelogio::Agora().toMSecsSinceEpoch()));
      }))
{
    QDir().mkpath(pPasta);
    // Started last, since the writer uses the other members at once.
    vEscritor = std::thread([this] { Escritor(); });
}

TLogArquivo::~TLogArquivo()
{
    Finaliza();
}

TLogArquivo& TLogArquivo::get()
{
    // Never deleted: code running late in the exit can still call the log, and its lines are
    // simply dropped after Finaliza.
    static TLogArquivo* instancia = [] {
        // Kept until the process ends; the closing line is written at exit.
        auto log = new TLogArquivo(TApplicationFolder::Pasta() + "log/",
                                   QFileInfo(TApplicationFolder::Executavel()).completeBaseName());
        std::atexit([] { TLogArquivo::get().Finaliza(); });
        return log;
    }();
    return *instancia;
}

// Words are padded to six characters to keep the columns aligned.
const char* TLogArquivo::PalavraNivel(TTipoLog pTipo)
{
    switch (pTipo) {
    case TTipoLog::Debug: return "DEBUG ";
    case TTipoLog::Info: return "INFO  ";
    case TTipoLog::Alerta: return "ALERTA";
    case TTipoLog::Erro: return "ERRO  ";
    }
    return "ERRO";
}

void TLogArquivo::Escreve(TTipoLog pTipo, TOrigemLog pObj, const QString& pTexto)
{
    if (!vLogAtivo)
        return;
    TLinhaPendente linha{pTipo, pObj.NomeClasse().toStdString(), pTexto.toStdString()};
    {
        // The closing flag is tested under the same lock as the push, so a line is either queued
        // in time to be drained or refused.
        std::lock_guard<std::mutex> trava(vTrava);
        if (vEncerrando)
            return;
        vFila.push_back(std::move(linha));
    }
    vSinal.notify_one();
}

void TLogArquivo::AlertaExcecao(TOrigemLog pObj, const std::exception& pExcecao)
{
    Alerta(pObj, QStringLiteral("Exceção %1: %2").arg(NomeClasseExcecao(pExcecao), MensagemExcecao(pExcecao)));
}

void TLogArquivo::ErroExcecao(TOrigemLog pObj, const std::exception& pExcecao)
{
    Erro(pObj, QStringLiteral("Exceção %1: %2").arg(NomeClasseExcecao(pExcecao), MensagemExcecao(pExcecao)));
}

void TLogArquivo::Aguarda()
{
    std::unique_lock<std::mutex> trava(vTrava);
    // An empty queue is not enough: the writer empties it before writing, and vGravando covers
    // that interval.
    vEsvaziada.wait(trava, [this] { return (vFila.empty() && !vGravando) || !vEscritor.joinable(); });
}

void TLogArquivo::Finaliza()
{
    // Must come before vEncerrando is set, or Escreve would refuse it. A repeated call, as from
    // the destructor after an explicit one, adds no second line and returns below.
    Info(TOrigemLog::Classe(QStringLiteral("TLogArquivo")), QStringLiteral("**** Log finalizado ****"));
    {
        std::lock_guard<std::mutex> trava(vTrava);
        if (vEncerrando)
            return;
        vEncerrando = true;
    }
    vLogAtivo = false;
    vSinal.notify_one();
    // Joined without holding vTrava, which the writer needs to drain the queue and leave.
    if (vEscritor.joinable())
        vEscritor.join();
    vEsvaziada.notify_all();
}

QString TLogArquivo::NomeLog()
{
    return QString::fromStdString(NomeLogPara(vRelogio()));
}

std::string TLogArquivo::NomeLogPara(std::chrono::system_clock::time_point pMomento)
{
    const std::tm tm = HoraLocal(pMomento);
    // 5 March 2024 becomes 2024 * 10000 + 3 * 100 + 5 = 20240305. The initial vDataLog of 0
    // matches no such day, so the first call builds the name.
    const int dia = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    std::lock_guard<std::mutex> trava(vTravaNome);
    if (dia != vDataLog) {
        vDataLog = dia;
        vNomeArquivoLog = vPasta + "Log" + vPrefixoLog + std::to_string(dia) + ".txt";
    }
    return vNomeArquivoLog;
}

std::string TLogArquivo::MontaLinha(const TLinhaPendente& pLinha, std::chrono::system_clock::time_point pMomento,
                                    unsigned pThread) const
{
    const std::tm tm = HoraLocal(pMomento);
    char prefixo[64];
    std::strftime(prefixo, sizeof prefixo, "%Y-%m-%d %H:%M:%S", &tm);
    char thread[16];
    std::snprintf(thread, sizeof thread, "%08X", pThread);

    std::string classe = pLinha.Classe.empty() ? std::string("*") : pLinha.Classe;
    if (!pLinha.Classe.empty()) {
        // Measured in QString units rather than UTF-8 bytes: "Ação" takes 6 bytes but counts 4,
        // and gets 28 spaces.
        const auto largura = QString::fromStdString(classe).size();
        if (largura < cLarguraClasse)
            classe.append(static_cast<size_t>(cLarguraClasse - largura), ' ');
    }
    std::string linha;
    linha.reserve(pLinha.Texto.size() + 120);
    linha.append(prefixo).append(" ").append(vVersao).append(" ").append(thread).append(" ");
    linha.append(PalavraNivel(pLinha.Tipo)).append(" : [").append(classe).append("] ");
    AnexaTexto(linha, pLinha.Texto);
    linha.append("\r\n");
    return linha;
}

void TLogArquivo::GravaNoArquivo(const std::string& pArquivo, const std::string& pConteudo)
{
    // Seeded by process, so that processes competing for the file tend to pause for different
    // times.
    static thread_local std::minstd_rand aleatorio(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(time(nullptr)));
    for (int tentativa = 0; tentativa < cTentativasAbertura; ++tentativa) {
        const int fd = AbreSemLinks(pArquivo);
        if (fd == -2)
            return;
        // The lock is tried without blocking; when another process holds it, the file is closed
        // and reopened on the next try.
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            const char* dados = pConteudo.data();
            size_t falta = pConteudo.size();
            while (falta > 0) {
                // A write may take only part: of 100 bytes with 60 taken, the next starts at byte
                // 60 with 40 left. An error other than EINTR ends the batch.
                const ssize_t escritos = ::write(fd, dados, falta);
                if (escritos < 0 && errno == EINTR)
                    continue;
                if (escritos <= 0)
                    break;
                dados += escritos;
                falta -= static_cast<size_t>(escritos);
            }
            ::close(fd); // also releases the lock
            return;
        }
        if (fd >= 0)
            ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + aleatorio() % 16));
    }
}

void TLogArquivo::Escritor()
{
    // The kernel's id of the writer thread, which every line carries, whichever thread logged it.
    const auto idThread = static_cast<unsigned>(::syscall(SYS_gettid));
    std::unique_lock<std::mutex> trava(vTrava);
    for (;;) {
        vSinal.wait(trava, [this] { return !vFila.empty() || vEncerrando; });
        // Leaves only once the queue is empty, so lines accepted before the close still reach the
        // file.
        if (vFila.empty() && vEncerrando)
            break;
        std::deque<TLinhaPendente> lote;
        // Taking the whole queue at once lets the lock go during the disk work, so callers can
        // keep queueing.
        lote.swap(vFila);
        vGravando = true;
        trava.unlock();

        // Lines of one batch that fall on the same day go out in one locked write.
        std::string arquivo;
        std::string conteudo;
        for (const auto& linha : lote) {
            // Lines are stamped when formatted here, not when they were queued.
            const auto momento = vRelogio();
            const std::string nome = NomeLogPara(momento);
            // When midnight falls inside a batch, the lines gathered so far go to the old day's
            // file before the new one starts.
            if (nome != arquivo && !conteudo.empty()) {
                GravaNoArquivo(arquivo, conteudo);
                conteudo.clear();
            }
            arquivo = nome;
            conteudo += MontaLinha(linha, momento, idThread);
        }
        if (!conteudo.empty())
            GravaNoArquivo(arquivo, conteudo);

        trava.lock();
        vGravando = false;
        // Lines may have arrived during the write; waiters are then left asleep until a later
        // batch empties the queue.
        if (vFila.empty())
            vEsvaziada.notify_all();
    }
}
