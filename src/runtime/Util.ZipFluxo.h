#pragma once

#include "runtime/Util.FluxoDados.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class TDeflateParalelo;

// Writes a ZIP archive of one deflated file as a stream, for a backup that goes from gbak to the
// cloud without a file between: nothing is sought back, so the CRC and the sizes follow the data
// in a data descriptor, and the local header carries a ZIP64 field so that any size fits. libzip,
// unzip and TZipFluxoLeitura read it. The local header goes to the sink at once; the entry is
// deflated on every core (TDeflateParalelo), pNivel is zlib's, 0 to 9. A stop request raises
// "Operação interrompida." in Escreve.
class TZipFluxoEscrita {
public:
    // A small file written whole, stored, before the streamed one (a manifest of what follows).
    struct TEntradaInicial {
        QString Nome;
        QByteArray Dados;
    };

    TZipFluxoEscrita(const QString& pNomeEntrada, int pNivel, TSaidaFluxo pSaida,
                     const QDateTime& pData = QDateTime::currentDateTime());
    // The archive of two entries: pInicial first, with its CRC and sizes in its local header, then
    // the streamed one as above.
    TZipFluxoEscrita(const TEntradaInicial& pInicial, const QString& pNomeEntrada, int pNivel, TSaidaFluxo pSaida,
                     const QDateTime& pData = QDateTime::currentDateTime());
    ~TZipFluxoEscrita();
    TZipFluxoEscrita(const TZipFluxoEscrita&) = delete;
    TZipFluxoEscrita& operator=(const TZipFluxoEscrita&) = delete;

    void Escreve(const char* pDados, qsizetype pTamanho);
    // Ends the archive (the last compressed bytes, the descriptor, the central directory and the
    // end records); called once, after the last Escreve.
    void Conclui();
    qint64 TamanhoOriginal() const { return vOriginal; }
    // Bytes handed to the sink so far.
    qint64 TamanhoArquivo() const { return vArquivo; }

private:
    TZipFluxoEscrita(std::optional<TEntradaInicial> pInicial, const QString& pNomeEntrada, int pNivel, TSaidaFluxo pSaida,
                     const QDateTime& pData);
    // The fields the local header and the central entry share, from the version needed on.
    void PoeComum(QByteArray& pDestino, quint16 pBits, quint16 pMetodo, quint32 pCrc, quint32 pCompactado, quint32 pOriginal,
                  const QByteArray& pNome, qsizetype pTamanhoExtra) const;
    void Entrega(const char* pDados, qsizetype pTamanho);

    std::optional<TEntradaInicial> vInicial;
    quint32 vCrcInicial = 0;
    qint64 vInicioEntrada = 0; // the offset of the streamed entry's local header
    QByteArray vNome;
    quint16 vHora = 0;
    quint16 vDia = 0;
    TSaidaFluxo vSaida;
    std::unique_ptr<TDeflateParalelo> vDeflate;
    qint64 vOriginal = 0;
    qint64 vArquivo = 0;
};

// Reads, from a stream, a ZIP archive of exactly one plain file (the writer's, or one with the
// sizes in its local header, as earlier versions of this program wrote with libzip) and hands the
// file's bytes to pSaida as they are inflated. The archive comes from outside: anything but one
// plain file under a bare name, damaged data, a CRC or size that does not match, a second entry, a
// truncated end or bytes after it raise, possibly after part of the file was handed over, which
// the caller then throws away. pExcede is asked with the bytes produced so far at every growth
// (first with the size the archive declares, when it declares one) and raises to stop an
// expansion too large; a file larger than it declares is refused. pAoLerNome is told the file's
// name once its local header is read and checked, before any of its bytes is handed over, and
// raises to refuse the archive. A stop request raises "Operação interrompida.".
class TZipFluxoLeitura {
public:
    static void Le(const TEntradaFluxo& pEntrada, const TSaidaFluxo& pSaida, const std::function<void(qint64)>& pExcede = {},
                   const std::function<void(const QString& pNome)>& pAoLerNome = {});
    // An archive of up to pMaximoArquivos plain files in a row, each read as above: pAoLerNome is
    // told each file's name before any of its bytes and answers where they go; pExcede is asked
    // with the bytes of all the files so far. The central directory must list exactly those files.
    static void LeArquivos(const TEntradaFluxo& pEntrada, int pMaximoArquivos,
                           const std::function<TSaidaFluxo(const QString& pNome)>& pAoLerNome,
                           const std::function<void(qint64)>& pExcede = {});
};
