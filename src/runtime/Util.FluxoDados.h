#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// Where a stream's bytes go; raises on failure.
using TSaidaFluxo = std::function<void(const char* pDados, qsizetype pTamanho)>;
// Source of a stream's bytes: fills up to pMaximo bytes and answers how many, 0 only at the end;
// raises on failure.
using TEntradaFluxo = std::function<qsizetype(char* pDados, qsizetype pMaximo)>;

// A stage that transforms a stream's bytes as they come and hands the result on; raises on failure.
class IEtapaFluxo {
public:
    virtual ~IEtapaFluxo() = default;
    virtual void Escreve(const char* pDados, qsizetype pTamanho) = 0;
    // The stream ended: what is held back goes out, or the stage raises when the stream is not whole.
    virtual void Conclui() = 0;
};

// A bounded pipe of bytes between a thread that writes them and one that reads them: the writer
// waits while it is full, the reader while it is empty. Either side may end it with a failure,
// which the other side then raises.
class TCanoFluxo {
public:
    explicit TCanoFluxo(qsizetype pCapacidade = 8 << 20);
    ~TCanoFluxo();
    TCanoFluxo(const TCanoFluxo&) = delete;
    TCanoFluxo& operator=(const TCanoFluxo&) = delete;

    // Raises when the reader gave up.
    void Escreve(const char* pDados, qsizetype pTamanho);
    // No more bytes: the reader gets 0 once it has read them all.
    void Fecha();
    // The writer failed: the reader raises pMotivo.
    void Falha(const QString& pMotivo);
    // The reader gives up: the writer raises.
    void Abandona();
    // Up to pMaximo bytes, 0 at the end; raises the writer's failure.
    qsizetype Le(char* pDados, qsizetype pMaximo);

private:
    struct TEstado;
    std::unique_ptr<TEstado> vEstado;
};

// One consumer of a stream handed out by DistribuiFluxo, working on a thread of its own.
class IConsumidorFluxo {
public:
    virtual ~IConsumidorFluxo() = default;
    // Each piece of the stream, in order; raises on failure.
    virtual void Recebe(const QByteArray& pPedaco) = 0;
    // The stream ended whole; raises on failure.
    virtual void Conclui() = 0;
    // The stream is abandoned, by a failure of its own or of another part: stop and leave
    // nothing behind. Never raises.
    virtual void Cancela() noexcept = 0;
    // Added to the nice value of the consumer's thread.
    virtual int Prioridade() const { return 0; }
};

// Which part of a stream failed first, and why.
struct TResultadoFluxo {
    bool FalhouProdutor = false;
    int FalhouConsumidor = -1; // index among the consumers
    QString Motivo;
    bool Sucesso() const { return !FalhouProdutor && FalhouConsumidor < 0; }
};

// Reads pProdutor to its end and hands each piece (up to pPedaco bytes) to every consumer through
// a queue of its own of at most pFila pieces: the slowest consumer sets the pace, and memory stays
// bounded whatever their speeds. The first failure, the producer's or a consumer's, ends the
// stream: every consumer is cancelled and, when a consumer failed, pParaProdutor is called (from
// any thread) to stop a producer that may be waiting. Returns once every consumer is done.
TResultadoFluxo DistribuiFluxo(const TEntradaFluxo& pProdutor, const std::vector<IConsumidorFluxo*>& pConsumidores,
                               const std::function<void()>& pParaProdutor, qsizetype pPedaco = 1 << 20, int pFila = 8);
