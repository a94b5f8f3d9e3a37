/*
 * Moves a stream of bytes between threads in two independent ways. DistribuiFluxo reads the
 * producer on the caller's thread and puts each filled piece into one bounded queue per consumer,
 * which Consome empties on that consumer's thread. The queues share one lock, one condition and
 * one cancelled flag, so the first failure wakes them all and its reason is the one returned.
 * TCanoFluxo is a byte pipe with a lock of its own; its writer must end it with Fecha or Falha, or
 * the reader of an empty pipe waits on.
 */
#include "runtime/Util.FluxoDados.h"

#include "runtime/Util.Excecao.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {
// What every queue of one stream shares: the first failure, which ends them all.
struct TEstadoFluxo {
    std::mutex Trava;
    // Producer and consumers wait on this one condition, hence notify_all: notify_one could wake a
    // thread whose wait is not over and leave the right one asleep.
    std::condition_variable Mudou;
    bool Cancelado = false;
    TResultadoFluxo Resultado;
    std::function<void()> ParaProdutor;

    // The first failure cancels the stream; a later one only follows from it.
    void Falha(bool pProdutor, int pConsumidor, const QString& pMotivo)
    {
        {
            const std::lock_guard<std::mutex> trava(Trava);
            if (Cancelado)
                return;
            Cancelado = true;
            Resultado.FalhouProdutor = pProdutor;
            Resultado.FalhouConsumidor = pConsumidor;
            Resultado.Motivo = pMotivo;
        }
        Mudou.notify_all();
        // Called with the lock released, on the failing consumer's thread; a producer that failed
        // has already stopped reading.
        if (!pProdutor && ParaProdutor)
            ParaProdutor();
    }
};

// A consumer's bounded queue of pieces; the pieces share their bytes with the other queues.
class TFila {
public:
    TFila(TEstadoFluxo& pEstado, std::size_t pCapacidade) : vEstado(pEstado), vCapacidade(pCapacidade) {}

    // Waits for room; false when the stream was cancelled.
    bool Poe(const QByteArray& pPedaco)
    {
        std::unique_lock<std::mutex> trava(vEstado.Trava);
        vEstado.Mudou.wait(trava, [this] { return vEstado.Cancelado || vPedacos.size() < vCapacidade; });
        if (vEstado.Cancelado)
            return false;
        vPedacos.push_back(pPedaco);
        vEstado.Mudou.notify_all();
        return true;
    }
    void Fecha()
    {
        {
            const std::lock_guard<std::mutex> trava(vEstado.Trava);
            vFechada = true;
        }
        vEstado.Mudou.notify_all();
    }
    // The next piece; an empty optional at the end of the stream; raises when cancelled.
    std::optional<QByteArray> Tira()
    {
        std::unique_lock<std::mutex> trava(vEstado.Trava);
        vEstado.Mudou.wait(trava, [this] { return vEstado.Cancelado || !vPedacos.empty() || vFechada; });
        // Cancellation drops the pieces still queued; closing does not, since the end is answered
        // only once the queue is empty.
        if (vEstado.Cancelado)
            throw TCancelado();
        if (vPedacos.empty())
            return std::nullopt;
        QByteArray pedaco = std::move(vPedacos.front());
        vPedacos.pop_front();
        vEstado.Mudou.notify_all();
        return pedaco;
    }

    struct TCancelado {};

private:
    TEstadoFluxo& vEstado;
    std::size_t vCapacidade;
    std::deque<QByteArray> vPedacos;
    bool vFechada = false;
};

// Thread body of one consumer. Conclui stands inside the try, so its failure too is reported and
// followed by Cancela.
void Consome(TEstadoFluxo& pEstado, TFila& pFila, IConsumidorFluxo& pConsumidor, int pIndice)
{
    // On Linux the nice value belongs to the thread, so gettid changes this consumer alone: from
    // 0, a Prioridade of 10 gives 10.
    if (pConsumidor.Prioridade() != 0)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), ::getpriority(PRIO_PROCESS, 0) + pConsumidor.Prioridade());
    try {
        while (const auto pedaco = pFila.Tira())
            pConsumidor.Recebe(*pedaco);
        pConsumidor.Conclui();
        return;
    } catch (const TFila::TCancelado&) {
        // another part failed
    } catch (const std::exception& e) {
        pEstado.Falha(false, pIndice, MensagemExcecao(e));
    } catch (...) {
        pEstado.Falha(false, pIndice, QStringLiteral("Erro desconhecido."));
    }
    pConsumidor.Cancela();
}
} // namespace

struct TCanoFluxo::TEstado {
    std::mutex Trava;
    std::condition_variable Mudou;
    std::deque<QByteArray> Pedacos;
    qsizetype Inicio = 0; // bytes of the first piece already read
    // Unread bytes over all pieces: the sum of their sizes less Inicio.
    qsizetype Guardados = 0;
    qsizetype Capacidade;
    bool Fechado = false;
    bool Abandonado = false;
    std::optional<QString> Falha;
};

TCanoFluxo::TCanoFluxo(qsizetype pCapacidade) : vEstado(std::make_unique<TEstado>())
{
    vEstado->Capacidade = pCapacidade;
}

TCanoFluxo::~TCanoFluxo() = default;

void TCanoFluxo::Escreve(const char* pDados, qsizetype pTamanho)
{
    TEstado& e = *vEstado;
    // Each round stores what fits: with a capacity of 8 and 6 bytes held, writing 5 stores 2,
    // waits for the reader, then stores the rest as room appears. The bytes are copied, so the
    // caller may reuse its buffer on return.
    while (pTamanho > 0) {
        std::unique_lock<std::mutex> trava(e.Trava);
        e.Mudou.wait(trava, [&e] { return e.Abandonado || e.Guardados < e.Capacidade; });
        if (e.Abandonado)
            throw Exception(QStringLiteral("A leitura dos dados foi interrompida."));
        const qsizetype parte = std::min(pTamanho, e.Capacidade - e.Guardados);
        e.Pedacos.emplace_back(pDados, parte);
        e.Guardados += parte;
        pDados += parte;
        pTamanho -= parte;
        e.Mudou.notify_all();
    }
}

void TCanoFluxo::Fecha()
{
    {
        const std::lock_guard<std::mutex> trava(vEstado->Trava);
        vEstado->Fechado = true;
    }
    vEstado->Mudou.notify_all();
}

void TCanoFluxo::Falha(const QString& pMotivo)
{
    {
        const std::lock_guard<std::mutex> trava(vEstado->Trava);
        vEstado->Falha = pMotivo;
    }
    vEstado->Mudou.notify_all();
}

void TCanoFluxo::Abandona()
{
    {
        const std::lock_guard<std::mutex> trava(vEstado->Trava);
        vEstado->Abandonado = true;
    }
    vEstado->Mudou.notify_all();
}

qsizetype TCanoFluxo::Le(char* pDados, qsizetype pMaximo)
{
    TEstado& e = *vEstado;
    std::unique_lock<std::mutex> trava(e.Trava);
    e.Mudou.wait(trava, [&e] { return e.Falha || e.Guardados > 0 || e.Fechado; });
    // A failure comes before bytes still unread, which are then not delivered.
    if (e.Falha)
        throw Exception(*e.Falha);
    qsizetype lidos = 0;
    // Takes what is there without waiting for pMaximo. With pieces of 100 and 50 bytes, Inicio 30
    // and pMaximo 90, it copies 70, drops the first piece and copies 20; Inicio ends at 20 and
    // Guardados goes from 120 to 30.
    while (lidos < pMaximo && !e.Pedacos.empty()) {
        const QByteArray& primeiro = e.Pedacos.front();
        const qsizetype parte = std::min(pMaximo - lidos, primeiro.size() - e.Inicio);
        std::memcpy(pDados + lidos, primeiro.constData() + e.Inicio, static_cast<size_t>(parte));
        lidos += parte;
        e.Inicio += parte;
        if (e.Inicio == primeiro.size()) {
            e.Pedacos.pop_front();
            e.Inicio = 0;
        }
    }
    e.Guardados -= lidos;
    e.Mudou.notify_all();
    return lidos;
}

TResultadoFluxo DistribuiFluxo(const TEntradaFluxo& pProdutor, const std::vector<IConsumidorFluxo*>& pConsumidores,
                               const std::function<void()>& pParaProdutor, qsizetype pPedaco, int pFila)
{
    TEstadoFluxo estado;
    estado.ParaProdutor = pParaProdutor;
    // A deque, because each thread keeps a reference to its queue and emplace_back must not move
    // the earlier ones.
    std::deque<TFila> filas;
    std::vector<std::thread> linhas;
    for (std::size_t i = 0; i < pConsumidores.size(); ++i) {
        TFila& fila = filas.emplace_back(estado, static_cast<std::size_t>(pFila));
        linhas.emplace_back(Consome, std::ref(estado), std::ref(fila), std::ref(*pConsumidores[i]), static_cast<int>(i));
    }
    try {
        for (bool fim = false, continua = true; !fim && continua;) {
            // a piece is filled before it goes: the pipe gives far smaller reads
            QByteArray pedaco(pPedaco, Qt::Uninitialized);
            qsizetype cheio = 0;
            while (!fim && cheio < pPedaco) {
                const qsizetype lidos = pProdutor(pedaco.data() + cheio, pPedaco - cheio);
                fim = lidos <= 0;
                cheio += fim ? 0 : lidos;
            }
            pedaco.truncate(cheio);
            // An empty last piece is not queued, as when the stream's size is an exact multiple of
            // pPedaco. Once a Poe answers false, the remaining queues are skipped and reading
            // stops.
            for (TFila& fila : filas)
                continua = continua && (cheio == 0 || fila.Poe(pedaco));
        }
        for (TFila& fila : filas)
            fila.Fecha();
    } catch (const std::exception& e) {
        // When the producer raises because ParaProdutor stopped it, Falha keeps the consumer's
        // earlier reason.
        estado.Falha(true, -1, MensagemExcecao(e));
    }
    // The threads use estado and filas, which are local here, so they must end before the return;
    // Resultado can then be read without the lock.
    for (std::thread& linha : linhas)
        linha.join();
    return estado.Resultado;
}
