/*
 * Runs a child program with one pipe for its data and another for its text. Inicia spawns it and
 * starts a thread on LeTexto; the caller then uses Le or Escreve, and at last Aguarda, which reaps
 * the program and joins that thread. Both transfers wait in EsperaPronto, which polls in short
 * steps and calls Vigia to notice a stop request or a stall. Encerra may come from another thread,
 * so vTravaPid and the atomics coordinate signalling with reaping.
 */
#include "runtime/Util.ProcessoFluxo.h"

#include "runtime/Util.Interrupcao.h"

#include <QFileInfo>
#include <QProcessEnvironment>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr int cPassoMs = 100;
constexpr int cEsperaTerminoMs = 5000; // from SIGTERM to SIGKILL
constexpr int cTamanhoPipe = 1 << 20;  // fewer, larger reads of the stream

// Resets the caller's variable to -1, so closing twice does nothing and cannot hit a descriptor
// number that was reused.
void Fecha(int& pDescritor)
{
    if (pDescritor >= 0)
        ::close(pDescritor);
    pDescritor = -1;
}

// The strings of an argv or envp, and the array of pointers to them.
struct TListaC {
    explicit TListaC(const QStringList& pTextos)
    {
        for (const QString& texto : pTextos)
            Textos.push_back(texto.toLocal8Bit());
        // The pointers lead into the buffers Textos owns: Textos must stay alive and unchanged
        // while Ponteiros is in use.
        for (QByteArray& texto : Textos)
            Ponteiros.push_back(texto.data());
        // The spawn call finds the end of argv and envp by this null pointer.
        Ponteiros.push_back(nullptr);
    }
    std::vector<QByteArray> Textos;
    std::vector<char*> Ponteiros;
};

QString Erro(int pErro)
{
    return QString::fromLocal8Bit(std::strerror(pErro));
}
} // namespace

QProcessEnvironment AmbienteFilho(const TComando& pComando)
{
    static const QStringList cHerdadas{QStringLiteral("PATH"), QStringLiteral("HOME"), QStringLiteral("USER"),
                                       QStringLiteral("LOGNAME"), QStringLiteral("LANG"), QStringLiteral("LANGUAGE"),
                                       QStringLiteral("TZ"), QStringLiteral("TMPDIR")};
    const QProcessEnvironment proprio = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment ambiente;
    for (const QString& nome : proprio.keys())
        if (cHerdadas.contains(nome) || nome.startsWith(QStringLiteral("LC_")) || nome.startsWith(QStringLiteral("FIREBIRD")))
            ambiente.insert(nome, proprio.value(nome));
    for (auto it = pComando.Ambiente.cbegin(); it != pComando.Ambiente.cend(); ++it)
        ambiente.insert(it.key(), it.value());
    return ambiente;
}

TProcessoFluxo::TProcessoFluxo(TComando pComando, TCanal pCanal, TCallBackSaida_ExecComando pCallback,
                               const QString& pArquivoSaida, TInterpretadorSaida* pInterpretador)
    : vComando(std::move(pComando)), vCanal(pCanal), vTexto(vComando, std::move(pCallback), pArquivoSaida, pInterpretador)
{
}

TProcessoFluxo::~TProcessoFluxo()
{
    // vResultado is set only by a finished Aguarda, so this is a program still to be reaped.
    // Encerra goes first, or Aguarda would wait for the program to end by itself.
    if (vPid > 0 && !vResultado) {
        Encerra();
        Aguarda();
    }
    Fecha(vDados);
}

bool TProcessoFluxo::Inicia(QString& pMotivo)
{
    if (TFuncoes::get().NovosProcessosBloqueados()) {
        pMotivo = QStringLiteral("O início de novos programas está bloqueado.");
        return false;
    }
    int dados[2], texto[2];
    // O_CLOEXEC keeps these ends out of programs started elsewhere in the process, whose copies
    // would hold the pipes open. The dup2 actions below give the child copies without that flag.
    if (::pipe2(dados, O_CLOEXEC) != 0 || ::pipe2(texto, O_CLOEXEC) != 0) {
        pMotivo = QStringLiteral("Não foi possível iniciar %1: %2").arg(vComando.Programa, Erro(errno));
        return false;
    }
    const bool saida = vCanal == cDadosNaSaida;
    ::fcntl(dados[0], F_SETPIPE_SZ, cTamanhoPipe);

    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    if (saida) {
        // With its data on standard output, the program has nothing to read: it meets the end of
        // input at once instead of sharing ours.
        posix_spawn_file_actions_addopen(&acoes, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&acoes, dados[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_adddup2(&acoes, dados[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&acoes, texto[1], STDOUT_FILENO);
    }
    posix_spawn_file_actions_adddup2(&acoes, texto[1], STDERR_FILENO);
    // the tool gets no descriptor of ours (the embedded database engine's lock files among them)
    posix_spawn_file_actions_addclosefrom_np(&acoes, STDERR_FILENO + 1);
    // and takes signals as usual, in a process group of its own that is ended with it
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    sigset_t nenhum, padrao;
    sigemptyset(&nenhum);
    sigemptyset(&padrao);
    // Ignored signals stay ignored across an exec, so these go back to their default action;
    // otherwise the SIGTERM sent by Encerra might have no effect.
    for (const int sinal : {SIGPIPE, SIGTERM, SIGINT})
        sigaddset(&padrao, sinal);
    posix_spawnattr_setsigmask(&atributos, &nenhum);
    posix_spawnattr_setsigdefault(&atributos, &padrao);
    // Group 0 means a new group numbered as the child's own pid, which is what lets the later
    // kills address -vPid.
    posix_spawnattr_setpgroup(&atributos, 0);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    const QProcessEnvironment ambiente = AmbienteFilho(vComando);
    TListaC argumentos(QStringList{vComando.Programa} + vComando.Argumentos);
    TListaC variaveis(ambiente.toStringList());
    const QByteArray programa = QFile::encodeName(vComando.Programa);
    const int erro = posix_spawnp(&vPid, programa.constData(), &acoes, &atributos, argumentos.Ponteiros.data(),
                                  variaveis.Ponteiros.data());
    posix_spawn_file_actions_destroy(&acoes);
    posix_spawnattr_destroy(&atributos);
    ::close(saida ? dados[1] : dados[0]);
    ::close(texto[1]);
    // The ends closed just above were the child's. Had we kept a copy of a write end, our reads
    // would never see the end of the stream.
    vDados = saida ? dados[0] : dados[1];
    vTextoFd = texto[0];
    // posix_spawnp returns the error number itself instead of setting errno. With vPid back at -1,
    // Aguarda answers that the program was not started and the destructor does not wait for it.
    if (erro != 0) {
        vPid = -1;
        Fecha(vDados);
        Fecha(vTextoFd);
        pMotivo = QStringLiteral("Não foi possível iniciar %1: %2").arg(vComando.Programa, Erro(erro));
        return false;
    }
    ::fcntl(vDados, F_SETFL, ::fcntl(vDados, F_GETFL) | O_NONBLOCK);
    // The command's value is added to our own nice value: 5 here and a Prioridade of 10 ask for
    // 15.
    if (vComando.Prioridade != 0)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(vPid), ::getpriority(PRIO_PROCESS, 0) + vComando.Prioridade);
    vRegistro = std::make_unique<TRegistroProcesso>(TFuncoes::get(), TInfoProcesso_ExecComando{
                                                                          QFileInfo(vComando.Programa).absoluteFilePath(), vPid});
    vTexto.Vigia().Progresso();
    // Started last, when vTextoFd is set; from here on only that thread reads and closes it.
    vLeitorTexto = std::thread([this] { LeTexto(); });
    return true;
}

void TProcessoFluxo::LeTexto()
{
    char bloco[16384];
    for (;;) {
        const ssize_t lidos = ::read(vTextoFd, bloco, sizeof bloco);
        if (lidos < 0 && errno == EINTR)
            continue;
        // Zero comes when every copy of the write end is closed, including those inherited by
        // programs the child started. Any other read error ends the text too.
        if (lidos <= 0)
            break;
        vTexto.Recebe(QByteArray(bloco, static_cast<qsizetype>(lidos)));
    }
    Fecha(vTextoFd);
}

void TProcessoFluxo::Vigia()
{
    // Once the end was asked for, the flags stay as they are, so a stall seen afterwards does not
    // replace the first reason.
    if (vEncerrar.load())
        return;
    if (TInterrupcao::Solicitada()) {
        vInterrompido = true;
        Encerra();
    } else if (vTexto.Vigia().Esgotado()) {
        vTravado = true;
        Encerra();
    }
}

bool TProcessoFluxo::EsperaPronto(int pDescritor, short pEvento)
{
    for (;;) {
        Vigia();
        if (vEncerrar.load())
            return false;
        pollfd espera{pDescritor, pEvento, 0};
        const int prontos = ::poll(&espera, 1, cPassoMs);
        // poll also answers on a hang-up or an error, not only when data can move; the caller's
        // read or write then finds out which.
        if (prontos > 0)
            return true;
        // A timeout (0) or an interrupted wait goes round again, through Vigia; other errors end
        // the wait.
        if (prontos < 0 && errno != EINTR)
            return false;
    }
}

qsizetype TProcessoFluxo::Le(char* pDados, qsizetype pMaximo)
{
    // Time the caller spent between two reads is not a stall of the program, so the count restarts
    // here.
    vTexto.Vigia().Progresso();
    while (vDados >= 0 && EsperaPronto(vDados, POLLIN)) {
        const ssize_t lidos = ::read(vDados, pDados, static_cast<size_t>(pMaximo));
        if (lidos > 0) {
            vTexto.Vigia().Progresso();
            return lidos;
        }
        // EAGAIN can come because the descriptor is non-blocking: poll again. The end of the pipe
        // and other errors both give 0, so the caller needs Aguarda's verdict to know how the
        // program ended.
        if (lidos == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return 0;
}

bool TProcessoFluxo::Escreve(const char* pDados, qsizetype pTamanho)
{
    // a program that stopped reading must not end ours with SIGPIPE: on this thread the signal
    // waits blocked and is taken back, and the write answers EPIPE
    sigset_t pipe, anterior;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &anterior);
    vTexto.Vigia().Progresso();
    bool ok = true;
    while (ok && pTamanho > 0) {
        ok = vDados >= 0 && EsperaPronto(vDados, POLLOUT);
        if (!ok)
            break;
        // The pipe may take only part: of 100000 bytes with 65536 accepted, the next round starts
        // 65536 further on with 34464 left.
        const ssize_t escritos = ::write(vDados, pDados, static_cast<size_t>(pTamanho));
        if (escritos > 0) {
            vTexto.Vigia().Progresso();
            pDados += escritos;
            pTamanho -= escritos;
        } else if (errno == EPIPE) {
            // The zero timeout takes the pending SIGPIPE without waiting. Left pending, it would
            // be delivered when the old mask is restored below.
            const timespec agora{};
            sigtimedwait(&pipe, nullptr, &agora);
            ok = false;
        } else if (errno != EAGAIN && errno != EINTR) {
            ok = false;
        }
    }
    pthread_sigmask(SIG_SETMASK, &anterior, nullptr);
    return ok;
}

void TProcessoFluxo::FechaEntrada()
{
    // Closing the write end is how the program learns its input is over. On the output channel
    // this does nothing, so the reading is not cut short.
    if (vCanal == cDadosNaEntrada)
        Fecha(vDados);
}

void TProcessoFluxo::Encerra()
{
    // never a signal to a pid already reaped: the system may have given it to another program
    const std::lock_guard<std::mutex> trava(vTravaPid);
    // The exchange lets only the first call send the signal; later ones do not restart the 5 s
    // count.
    if (vPid <= 0 || vRecolhido || vEncerrar.exchange(true))
        return;
    ::kill(-vPid, SIGTERM);
    // Starts the count that Aguarda measures up to SIGKILL; 0 there means no end was asked for.
    vMomentoEncerra.store(std::chrono::steady_clock::now().time_since_epoch().count());
}

TResultadoProcesso TProcessoFluxo::Aguarda()
{
    // A second call gives the stored verdict and does not touch the pid, which was already reaped.
    if (vResultado)
        return *vResultado;
    TResultadoProcesso resultado;
    if (vPid <= 0) {
        resultado.Motivo = QStringLiteral("%1 não foi iniciado.").arg(QFileInfo(vComando.Programa).fileName());
        return resultado;
    }
    resultado.Iniciado = true;
    vTexto.Vigia().Progresso();
    // the program may wait to write its data or read ours: that is over
    Fecha(vDados);
    int estado = 0;
    int erroEspera = 0;
    bool morto = false;
    for (;;) {
        // seen ended without being reaped, so that Encerra cannot meet a pid given to another
        siginfo_t fim{};
        if (::waitid(P_PID, static_cast<id_t>(vPid), &fim, WEXITED | WNOHANG | WNOWAIT) != 0 && errno != EINTR) {
            erroEspera = errno;
            break;
        }
        // WNOHANG returns at once, and with fim zeroed on each round, si_pid stays 0 while the
        // program runs; only its end makes the two equal.
        if (fim.si_pid == vPid) {
            // The last kill, the reaping and vRecolhido happen under one lock, so Encerra sees the
            // pid either still unreaped or marked as reaped.
            const std::lock_guard<std::mutex> trava(vTravaPid);
            // what it started dies with a program that was ended (the group lives until it is reaped)
            if (vEncerrar.load())
                ::kill(-vPid, SIGKILL);
            ::waitpid(vPid, &estado, 0);
            vRecolhido = true;
            break;
        }
        Vigia();
        const auto encerrado = vMomentoEncerra.load();
        // With SIGTERM at 0 ms, the first round past 5000 ms sends SIGKILL to the group; morto
        // keeps the following rounds from sending it again.
        if (encerrado != 0 && !morto
            && std::chrono::steady_clock::now().time_since_epoch() - std::chrono::steady_clock::duration(encerrado)
                > std::chrono::milliseconds(cEsperaTerminoMs)) {
            ::kill(-vPid, SIGKILL); // not reaped yet: this loop alone reaps it
            morto = true;
        }
        ::usleep(20000);
    }
    // Text can remain in the pipe after the program ended. The join waits until the reader has
    // taken it all, so that Julga judges the whole text.
    vLeitorTexto.join();
    vRegistro.reset();
    resultado.Interrompido = vInterrompido;
    resultado.Travado = vTravado;
    // Exit code 3 goes to Julga as (false, 3), an end by SIGKILL as (true, 9). When the wait
    // itself failed, estado says nothing, so only the reason is given.
    if (erroEspera != 0)
        resultado.Motivo = QStringLiteral("Não foi possível aguardar o fim de %1: %2").arg(vComando.Programa, Erro(erroEspera));
    else if (WIFSIGNALED(estado))
        vTexto.Julga(resultado, true, WTERMSIG(estado));
    else
        vTexto.Julga(resultado, false, WEXITSTATUS(estado));
    vResultado = resultado;
    return resultado;
}
