#include "runtime/Util.ZipFluxo.h"

#include "runtime/Util.DeflateParalelo.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Interrupcao.h"

#include <QtEndian>
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>
#include <sys/stat.h>

namespace {
constexpr qsizetype cPedaco = 1 << 20; // a MiB at a time, in and out

constexpr quint32 cAssinaturaLocal = 0x04034b50;
constexpr quint32 cAssinaturaDescritor = 0x08074b50;
constexpr quint32 cAssinaturaCentral = 0x02014b50;
constexpr quint32 cAssinaturaFinal64 = 0x06064b50;
constexpr quint32 cAssinaturaLocalizador64 = 0x07064b50;
constexpr quint32 cAssinaturaFinal = 0x06054b50;

constexpr quint16 cVersao = 45; // ZIP64
constexpr quint16 cFeitoNoUnix = 3 << 8;
constexpr quint16 cBitCriptografia = 1 << 0;
constexpr quint16 cBitDescritor = 1 << 3;
constexpr quint16 cBitUtf8 = 1 << 11;
constexpr quint16 cArmazenado = 0;
constexpr quint16 cDeflate = 8;
constexpr quint16 cExtraZip64 = 0x0001;
constexpr quint32 cMaximo32 = 0xFFFFFFFF; // a 4-byte field at this value is in the ZIP64 field
constexpr quint16 cMaximo16 = 0xFFFF;
constexpr qint64 cTamanhoLocal = 30;
constexpr qint64 cTamanhoExtraLocal = 20;
constexpr qint64 cTamanhoFinal64 = 56;
constexpr quint64 cRestoFinal64 = cTamanhoFinal64 - 12; // the record's size field counts what follows it

void Poe16(QByteArray& pDestino, quint16 pValor)
{
    char bytes[2];
    qToLittleEndian(pValor, bytes);
    pDestino.append(bytes, 2);
}

void Poe32(QByteArray& pDestino, quint32 pValor)
{
    char bytes[4];
    qToLittleEndian(pValor, bytes);
    pDestino.append(bytes, 4);
}

void Poe64(QByteArray& pDestino, quint64 pValor)
{
    char bytes[8];
    qToLittleEndian(pValor, bytes);
    pDestino.append(bytes, 8);
}

// A 4-byte field of a size or offset: the value itself, or the mark that sends it to the ZIP64 field.
quint32 Campo32(quint64 pValor)
{
    return static_cast<quint32>(std::min<quint64>(pValor, cMaximo32));
}

quint32 Crc(quint32 pCrc, const char* pDados, qsizetype pTamanho)
{
    return static_cast<quint32>(crc32_z(pCrc, reinterpret_cast<const Bytef*>(pDados), static_cast<z_size_t>(pTamanho)));
}

[[noreturn]] void Recusa(const QString& pMotivo)
{
    throw Exception(QStringLiteral("Arquivo ZIP inválido: %1.").arg(pMotivo));
}
} // namespace

TZipFluxoEscrita::TZipFluxoEscrita(const QString& pNomeEntrada, int pNivel, TSaidaFluxo pSaida, const QDateTime& pData)
    : TZipFluxoEscrita(std::nullopt, pNomeEntrada, pNivel, std::move(pSaida), pData)
{
}

TZipFluxoEscrita::TZipFluxoEscrita(const TEntradaInicial& pInicial, const QString& pNomeEntrada, int pNivel, TSaidaFluxo pSaida,
                                   const QDateTime& pData)
    : TZipFluxoEscrita(std::optional<TEntradaInicial>(pInicial), pNomeEntrada, pNivel, std::move(pSaida), pData)
{
}

TZipFluxoEscrita::TZipFluxoEscrita(std::optional<TEntradaInicial> pInicial, const QString& pNomeEntrada, int pNivel,
                                   TSaidaFluxo pSaida, const QDateTime& pData)
    : vInicial(std::move(pInicial)), vNome(pNomeEntrada.toUtf8()), vSaida(std::move(pSaida)),
      vDeflate(std::make_unique<TDeflateParalelo>(pNivel, TDeflateParalelo::LinhasDaMaquina(),
                                                  [this](const char* pDados, qsizetype pTamanho) { Entrega(pDados, pTamanho); }))
{
    // MS-DOS time, local, two-second steps; the format knows only 1980 to 2107
    const QDateTime data = pData.toLocalTime();
    const int ano = std::clamp(data.date().year(), 1980, 2107);
    vDia = static_cast<quint16>(((ano - 1980) << 9) | (data.date().month() << 5) | data.date().day());
    vHora = static_cast<quint16>((data.time().hour() << 11) | (data.time().minute() << 5) | (data.time().second() / 2));

    if (vInicial) {
        // known whole: stored, its CRC and sizes in its own header
        const QByteArray nome = vInicial->Nome.toUtf8();
        const auto tamanho = static_cast<quint32>(vInicial->Dados.size());
        vCrcInicial = Crc(0, vInicial->Dados.constData(), vInicial->Dados.size());
        QByteArray inicial;
        Poe32(inicial, cAssinaturaLocal);
        PoeComum(inicial, cBitUtf8, cArmazenado, vCrcInicial, tamanho, tamanho, nome, 0);
        inicial.append(nome);
        inicial.append(vInicial->Dados);
        Entrega(inicial.constData(), inicial.size());
        vInicioEntrada = vArquivo;
    }

    // CRC and sizes are not known yet: they follow the data in the descriptor, and the ZIP64
    // field says that its sizes have 8 bytes
    QByteArray cabecalho;
    Poe32(cabecalho, cAssinaturaLocal);
    PoeComum(cabecalho, cBitDescritor | cBitUtf8, cDeflate, 0, cMaximo32, cMaximo32, vNome, cTamanhoExtraLocal);
    cabecalho.append(vNome);
    Poe16(cabecalho, cExtraZip64);
    Poe16(cabecalho, cTamanhoExtraLocal - 4);
    Poe64(cabecalho, 0);
    Poe64(cabecalho, 0);
    Entrega(cabecalho.constData(), cabecalho.size());
}

TZipFluxoEscrita::~TZipFluxoEscrita() = default;

void TZipFluxoEscrita::PoeComum(QByteArray& pDestino, quint16 pBits, quint16 pMetodo, quint32 pCrc, quint32 pCompactado,
                                quint32 pOriginal, const QByteArray& pNome, qsizetype pTamanhoExtra) const
{
    Poe16(pDestino, cVersao);
    Poe16(pDestino, pBits);
    Poe16(pDestino, pMetodo);
    Poe16(pDestino, vHora);
    Poe16(pDestino, vDia);
    Poe32(pDestino, pCrc);
    Poe32(pDestino, pCompactado);
    Poe32(pDestino, pOriginal);
    Poe16(pDestino, static_cast<quint16>(pNome.size()));
    Poe16(pDestino, static_cast<quint16>(pTamanhoExtra));
}

void TZipFluxoEscrita::Entrega(const char* pDados, qsizetype pTamanho)
{
    vSaida(pDados, pTamanho);
    vArquivo += pTamanho;
}

void TZipFluxoEscrita::Escreve(const char* pDados, qsizetype pTamanho)
{
    for (qsizetype feito = 0; feito < pTamanho;) {
        TInterrupcao::ExigeContinuacao();
        const qsizetype parte = std::min(cPedaco, pTamanho - feito);
        vDeflate->Escreve(pDados + feito, parte);
        feito += parte;
        vOriginal += parte;
    }
}

void TZipFluxoEscrita::Conclui()
{
    vDeflate->Conclui();
    const quint32 crc = vDeflate->Crc();
    const auto compactado = static_cast<quint64>(vArquivo - vInicioEntrada - cTamanhoLocal - vNome.size() - cTamanhoExtraLocal);
    const auto original = static_cast<quint64>(vOriginal);

    QByteArray fim;
    Poe32(fim, cAssinaturaDescritor);
    Poe32(fim, crc);
    Poe64(fim, compactado);
    Poe64(fim, original);

    const auto inicioCentral = static_cast<quint64>(vArquivo + fim.size());
    const qsizetype antesCentral = fim.size();
    quint16 entradas = 1;
    if (vInicial) {
        // the first entry, at offset 0: small, it needs no ZIP64 field
        const QByteArray nome = vInicial->Nome.toUtf8();
        const auto tamanho = static_cast<quint32>(vInicial->Dados.size());
        Poe32(fim, cAssinaturaCentral);
        Poe16(fim, cFeitoNoUnix | cVersao);
        PoeComum(fim, cBitUtf8, cArmazenado, vCrcInicial, tamanho, tamanho, nome, 0);
        Poe16(fim, 0); // comment
        Poe16(fim, 0); // disk
        Poe16(fim, 0); // internal attributes
        Poe32(fim, static_cast<quint32>(S_IFREG | 0644) << 16);
        Poe32(fim, 0); // offset of the local header
        fim.append(nome);
        ++entradas;
    }

    // the central entry's ZIP64 field holds only the sizes that do not fit, original first; the
    // local header comes right after the small first entry, if any, which always fits
    QByteArray grandes;
    if (original >= cMaximo32)
        Poe64(grandes, original);
    if (compactado >= cMaximo32)
        Poe64(grandes, compactado);
    QByteArray extra;
    if (!grandes.isEmpty()) {
        Poe16(extra, cExtraZip64);
        Poe16(extra, static_cast<quint16>(grandes.size()));
        extra.append(grandes);
    }
    Poe32(fim, cAssinaturaCentral);
    Poe16(fim, cFeitoNoUnix | cVersao);
    PoeComum(fim, cBitDescritor | cBitUtf8, cDeflate, crc, Campo32(compactado), Campo32(original), vNome, extra.size());
    Poe16(fim, 0); // comment
    Poe16(fim, 0); // disk
    Poe16(fim, 0); // internal attributes
    Poe32(fim, static_cast<quint32>(S_IFREG | 0644) << 16);
    Poe32(fim, static_cast<quint32>(vInicioEntrada)); // offset of the local header
    fim.append(vNome);
    fim.append(extra);
    const auto tamanhoCentral = static_cast<quint64>(fim.size() - antesCentral);

    // past 4 GiB the central directory's offset goes to the ZIP64 end record
    const quint64 inicioFinal64 = inicioCentral + tamanhoCentral;
    if (inicioCentral >= cMaximo32) {
        Poe32(fim, cAssinaturaFinal64);
        Poe64(fim, cRestoFinal64);
        Poe16(fim, cFeitoNoUnix | cVersao);
        Poe16(fim, cVersao);
        Poe32(fim, 0); // this disk
        Poe32(fim, 0); // disk of the central directory
        Poe64(fim, entradas); // entries on this disk
        Poe64(fim, entradas); // entries
        Poe64(fim, tamanhoCentral);
        Poe64(fim, inicioCentral);
        Poe32(fim, cAssinaturaLocalizador64);
        Poe32(fim, 0); // disk of the ZIP64 end record
        Poe64(fim, inicioFinal64);
        Poe32(fim, 1); // disks
    }
    Poe32(fim, cAssinaturaFinal);
    Poe16(fim, 0); // this disk
    Poe16(fim, 0); // disk of the central directory
    Poe16(fim, entradas); // entries on this disk
    Poe16(fim, entradas); // entries
    Poe32(fim, static_cast<quint32>(tamanhoCentral));
    Poe32(fim, Campo32(inicioCentral));
    Poe16(fim, 0); // comment
    Entrega(fim.constData(), fim.size());
}

namespace {

// The archive's bytes as they come from the source, a MiB at a time, and how many were taken.
class TEntradaZip {
public:
    explicit TEntradaZip(const TEntradaFluxo& pEntrada) : vEntrada(pEntrada), vDados(cPedaco, Qt::Uninitialized) {}

    // Bytes taken so far: the offset of what comes next.
    qint64 Posicao() const { return vPosicao; }

    // At least pQuantos bytes ready (at most a MiB); raises when the archive ends first.
    void Garante(qsizetype pQuantos)
    {
        if (vFim - vInicio >= pQuantos)
            return;
        std::memmove(vDados.data(), vDados.constData() + vInicio, static_cast<size_t>(vFim - vInicio));
        vFim -= vInicio;
        vInicio = 0;
        while (vFim < pQuantos)
            if (!Recebe())
                Recusa(QStringLiteral("o arquivo está incompleto"));
    }

    // The bytes ready, received when there are none; none only at the end of the archive.
    qsizetype Disponiveis()
    {
        if (vInicio == vFim) {
            vInicio = vFim = 0;
            Recebe();
        }
        return vFim - vInicio;
    }
    const char* Dados() const { return vDados.constData() + vInicio; }
    void Avanca(qsizetype pQuantos)
    {
        vInicio += pQuantos;
        vPosicao += pQuantos;
    }

    quint16 Le16() { return Numero<quint16>(); }
    quint32 Le32() { return Numero<quint32>(); }
    quint64 Le64() { return Numero<quint64>(); }
    // The next 4 bytes, left in place.
    quint32 Espia32(qsizetype pDeslocamento = 0)
    {
        Garante(pDeslocamento + 4);
        return qFromLittleEndian<quint32>(Dados() + pDeslocamento);
    }
    QByteArray Le(qsizetype pQuantos)
    {
        Garante(pQuantos);
        const QByteArray bytes(Dados(), pQuantos);
        Avanca(pQuantos);
        return bytes;
    }

private:
    template <class T>
    T Numero()
    {
        Garante(sizeof(T));
        const T valor = qFromLittleEndian<T>(Dados());
        Avanca(sizeof(T));
        return valor;
    }

    bool Recebe()
    {
        const qsizetype lidos = vEntrada(vDados.data() + vFim, vDados.size() - vFim);
        vFim += std::max<qsizetype>(lidos, 0);
        return lidos > 0;
    }

    const TEntradaFluxo& vEntrada;
    QByteArray vDados;
    qsizetype vInicio = 0;
    qsizetype vFim = 0;
    qint64 vPosicao = 0;
};

// The ZIP64 field of an extra data, when there is one; the whole extra data must be well formed.
std::optional<QByteArray> CampoZip64(const QByteArray& pExtra)
{
    std::optional<QByteArray> zip64;
    for (qsizetype i = 0; i < pExtra.size();) {
        const qsizetype resto = pExtra.size() - i;
        const quint16 tamanho = resto >= 4 ? qFromLittleEndian<quint16>(pExtra.constData() + i + 2) : 0;
        if (resto < 4 || resto - 4 < tamanho)
            Recusa(QStringLiteral("o campo extra da entrada é inválido"));
        if (qFromLittleEndian<quint16>(pExtra.constData() + i) == cExtraZip64 && !zip64)
            zip64 = pExtra.mid(i + 4, tamanho);
        i += 4 + tamanho;
    }
    return zip64;
}

// The central entry's ZIP64 field: in their order, the values whose short field is marked.
class TCampoZip64 {
public:
    explicit TCampoZip64(QByteArray pDados) : vDados(std::move(pDados)) {}
    template <class T>
    quint64 Valor(T pCurto)
    {
        if (pCurto != std::numeric_limits<T>::max())
            return pCurto;
        const qsizetype tamanho = sizeof(T) == 2 ? 4 : 8; // the disk number grows to 4 bytes, the rest to 8
        if (vDados.size() - vLidos < tamanho)
            Recusa(QStringLiteral("o campo ZIP64 do diretório central é inválido"));
        const quint64 valor = tamanho == 8 ? qFromLittleEndian<quint64>(vDados.constData() + vLidos)
                                           : qFromLittleEndian<quint32>(vDados.constData() + vLidos);
        vLidos += tamanho;
        return valor;
    }

private:
    QByteArray vDados;
    qsizetype vLidos = 0;
};

// The entry as its local header describes it, then as its data turned out.
struct TEntrada {
    QByteArray Nome;
    quint16 Metodo = 0;
    bool Descritor = false;
    bool Zip64 = false; // the descriptor's sizes have 8 bytes
    quint32 Crc = 0;
    quint64 Compactado = 0;
    quint64 Original = 0;
};

TEntrada LeCabecalhoLocal(TEntradaZip& pEntrada)
{
    if (pEntrada.Le32() != cAssinaturaLocal)
        Recusa(QStringLiteral("não começa por uma entrada"));
    TEntrada entrada;
    pEntrada.Le16(); // version needed
    const quint16 bits = pEntrada.Le16();
    entrada.Metodo = pEntrada.Le16();
    pEntrada.Le32(); // time and date
    entrada.Crc = pEntrada.Le32();
    const quint32 compactado = pEntrada.Le32();
    const quint32 original = pEntrada.Le32();
    const quint16 tamanhoNome = pEntrada.Le16();
    const quint16 tamanhoExtra = pEntrada.Le16();
    entrada.Nome = pEntrada.Le(tamanhoNome);
    const QByteArray extra = pEntrada.Le(tamanhoExtra);

    const QString nome = QString::fromUtf8(entrada.Nome);
    if (!TFilesUtil::NomeSimples(nome))
        Recusa(QStringLiteral("a entrada \"%1\" não é um arquivo simples").arg(nome));
    if (bits & cBitCriptografia)
        Recusa(QStringLiteral("a entrada está criptografada"));
    entrada.Descritor = bits & cBitDescritor;
    if (entrada.Metodo != cDeflate && entrada.Metodo != cArmazenado)
        Recusa(QStringLiteral("o método de compressão %1 não é aceito").arg(entrada.Metodo));
    // without compression only the declared size tells where the data ends
    if (entrada.Metodo == cArmazenado && entrada.Descritor)
        Recusa(QStringLiteral("a entrada sem compressão não declara o seu tamanho"));

    // a local ZIP64 field holds both sizes, original first
    const std::optional<QByteArray> zip64 = CampoZip64(extra);
    entrada.Zip64 = zip64.has_value();
    if (entrada.Zip64 && zip64->size() < 16)
        Recusa(QStringLiteral("o campo ZIP64 da entrada é inválido"));
    entrada.Original = entrada.Zip64 && original == cMaximo32 ? qFromLittleEndian<quint64>(zip64->constData()) : original;
    entrada.Compactado =
        entrada.Zip64 && compactado == cMaximo32 ? qFromLittleEndian<quint64>(zip64->constData() + 8) : compactado;
    if (entrada.Original > quint64(std::numeric_limits<qint64>::max()))
        Recusa(QStringLiteral("o tamanho declarado da entrada é inválido"));
    return entrada;
}

struct TLiberaInflate {
    void operator()(z_stream* pFluxo) const { inflateEnd(pFluxo); }
};

// Hands the entry's bytes to pSaida as they come out; answers what the data turned out to be.
TEntrada LeDados(TEntradaZip& pEntrada, const TEntrada& pCabecalho, const TSaidaFluxo& pSaida,
                 const std::function<void(qint64)>& pExcede)
{
    TEntrada dados = pCabecalho;
    dados.Crc = 0;
    dados.Original = 0;
    const qint64 inicio = pEntrada.Posicao();
    const auto produz = [&](const char* pBytes, qsizetype pTamanho) {
        if (pTamanho == 0)
            return;
        dados.Crc = Crc(dados.Crc, pBytes, pTamanho);
        dados.Original += pTamanho;
        // the declared size may lie: the bounds hold for what really comes out
        if (!pCabecalho.Descritor && dados.Original > pCabecalho.Original)
            Recusa(QStringLiteral("a entrada é maior do que declara"));
        if (pExcede)
            pExcede(static_cast<qint64>(dados.Original));
        pSaida(pBytes, pTamanho);
    };

    if (pCabecalho.Metodo == cArmazenado) {
        for (quint64 falta = pCabecalho.Compactado; falta > 0;) {
            TInterrupcao::ExigeContinuacao();
            pEntrada.Garante(1);
            const qsizetype disponiveis = pEntrada.Disponiveis();
            const auto parte = static_cast<qsizetype>(std::min<quint64>(falta, static_cast<quint64>(disponiveis)));
            produz(pEntrada.Dados(), parte);
            pEntrada.Avanca(parte);
            falta -= static_cast<quint64>(parte);
        }
    } else {
        z_stream fluxo{};
        if (inflateInit2(&fluxo, -MAX_WBITS) != Z_OK)
            throw Exception(QStringLiteral("Não foi possível preparar a descompactação."));
        const std::unique_ptr<z_stream, TLiberaInflate> liberaFluxo(&fluxo);
        QByteArray pedaco(cPedaco, Qt::Uninitialized);
        // inflate stops at the end of the compressed data and leaves what follows in the input
        for (int resultado = Z_OK; resultado != Z_STREAM_END;) {
            TInterrupcao::ExigeContinuacao();
            pEntrada.Garante(1);
            const qsizetype disponiveis = pEntrada.Disponiveis();
            fluxo.next_in = reinterpret_cast<const Bytef*>(pEntrada.Dados());
            fluxo.avail_in = static_cast<uInt>(disponiveis);
            fluxo.next_out = reinterpret_cast<Bytef*>(pedaco.data());
            fluxo.avail_out = static_cast<uInt>(pedaco.size());
            resultado = inflate(&fluxo, Z_NO_FLUSH);
            if (resultado != Z_OK && resultado != Z_STREAM_END)
                Recusa(QStringLiteral("os dados compactados estão corrompidos"));
            pEntrada.Avanca(disponiveis - static_cast<qsizetype>(fluxo.avail_in));
            produz(pedaco.constData(), pedaco.size() - static_cast<qsizetype>(fluxo.avail_out));
        }
    }
    dados.Compactado = static_cast<quint64>(pEntrada.Posicao() - inicio);
    return dados;
}

// The CRC and sizes that follow the data, with or without the descriptor's signature.
void LeDescritor(TEntradaZip& pEntrada, TEntrada& pCabecalho, quint32 pCrcDosDados)
{
    // a CRC equal to the signature leaves it ambiguous: then the signature is there when it is twice
    if (pEntrada.Espia32() == cAssinaturaDescritor
        && (pCrcDosDados != cAssinaturaDescritor || pEntrada.Espia32(4) == cAssinaturaDescritor))
        pEntrada.Le32();
    pCabecalho.Crc = pEntrada.Le32();
    pCabecalho.Compactado = pCabecalho.Zip64 ? pEntrada.Le64() : pEntrada.Le32();
    pCabecalho.Original = pCabecalho.Zip64 ? pEntrada.Le64() : pEntrada.Le32();
}

// The refusal of an archive with more files than the reader takes.
[[noreturn]] void RecusaExcesso(int pMaximo)
{
    Recusa(pMaximo == 1 ? QStringLiteral("contém mais de um arquivo") : QStringLiteral("contém mais de %1 arquivos").arg(pMaximo));
}

// A central directory's entry: the same file as its local header at pDeslocamento, a plain file.
void LeCentral(TEntradaZip& pEntrada, const TEntrada& pEntradaLida, quint64 pDeslocamento, int pMaximo)
{
    const quint32 assinatura = pEntrada.Le32();
    if (assinatura == cAssinaturaLocal)
        RecusaExcesso(pMaximo);
    if (assinatura != cAssinaturaCentral)
        Recusa(QStringLiteral("falta o diretório central"));
    const quint16 feitoEm = pEntrada.Le16();
    pEntrada.Le16(); // version needed
    const quint16 bits = pEntrada.Le16();
    const quint16 metodo = pEntrada.Le16();
    pEntrada.Le32(); // time and date
    const quint32 crc = pEntrada.Le32();
    const quint32 compactado = pEntrada.Le32();
    const quint32 original = pEntrada.Le32();
    const quint16 tamanhoNome = pEntrada.Le16();
    const quint16 tamanhoExtra = pEntrada.Le16();
    const quint16 tamanhoComentario = pEntrada.Le16();
    const quint16 disco = pEntrada.Le16();
    pEntrada.Le16(); // internal attributes
    const quint32 atributos = pEntrada.Le32();
    const quint32 deslocamento = pEntrada.Le32();
    const QByteArray nome = pEntrada.Le(tamanhoNome);
    TCampoZip64 zip64(CampoZip64(pEntrada.Le(tamanhoExtra)).value_or(QByteArray()));
    pEntrada.Le(tamanhoComentario);

    const quint64 original64 = zip64.Valor(original);
    const quint64 compactado64 = zip64.Valor(compactado);
    const quint64 deslocamento64 = zip64.Valor(deslocamento);
    const quint64 disco64 = zip64.Valor(disco);
    if (nome != pEntradaLida.Nome || metodo != pEntradaLida.Metodo || (bits & cBitCriptografia) || crc != pEntradaLida.Crc
        || original64 != pEntradaLida.Original || compactado64 != pEntradaLida.Compactado || deslocamento64 != pDeslocamento
        || disco64 != 0)
        Recusa(QStringLiteral("o diretório central não confere com a entrada"));
    // made on Unix, the entry may say that it is a link or some other kind of file
    const quint32 tipo = (atributos >> 16) & S_IFMT;
    if (feitoEm >> 8 == cFeitoNoUnix >> 8 && tipo != 0 && tipo != S_IFREG)
        Recusa(QStringLiteral("a entrada \"%1\" não é um arquivo simples").arg(QString::fromUtf8(nome)));
}

// The end records after the central directory of pArquivos entries: the ZIP64 record and its
// locator when there are, then the classic one.
void LeFinal(TEntradaZip& pEntrada, quint64 pInicioCentral, quint64 pTamanhoCentral, quint64 pArquivos, int pMaximo)
{
    quint32 assinatura = pEntrada.Le32();
    if (assinatura == cAssinaturaCentral || assinatura == cAssinaturaLocal)
        RecusaExcesso(pMaximo);
    const bool zip64 = assinatura == cAssinaturaFinal64;
    if (zip64) {
        const auto inicioFinal64 = static_cast<quint64>(pEntrada.Posicao() - 4);
        const quint64 resto = pEntrada.Le64();
        pEntrada.Le32(); // versions
        if (resto != cRestoFinal64 || pEntrada.Le32() != 0 || pEntrada.Le32() != 0 || pEntrada.Le64() != pArquivos
            || pEntrada.Le64() != pArquivos || pEntrada.Le64() != pTamanhoCentral || pEntrada.Le64() != pInicioCentral)
            Recusa(QStringLiteral("o registro final ZIP64 não confere com o diretório central"));
        if (pEntrada.Le32() != cAssinaturaLocalizador64 || pEntrada.Le32() != 0 || pEntrada.Le64() != inicioFinal64
            || pEntrada.Le32() != 1)
            Recusa(QStringLiteral("o localizador do registro final ZIP64 é inválido"));
        assinatura = pEntrada.Le32();
    }
    if (assinatura != cAssinaturaFinal)
        Recusa(QStringLiteral("falta o registro final"));
    // after a ZIP64 record a field may send to it instead
    const auto confere = [&](quint64 pValor, quint64 pReal, quint64 pMarca) {
        return pValor == pReal || (zip64 && pValor == pMarca);
    };
    if (!confere(pEntrada.Le16(), 0, cMaximo16) || !confere(pEntrada.Le16(), 0, cMaximo16)
        || !confere(pEntrada.Le16(), pArquivos, cMaximo16) || !confere(pEntrada.Le16(), pArquivos, cMaximo16)
        || !confere(pEntrada.Le32(), pTamanhoCentral, cMaximo32) || !confere(pEntrada.Le32(), pInicioCentral, cMaximo32))
        Recusa(QStringLiteral("o registro final não confere com o diretório central"));
    pEntrada.Le(pEntrada.Le16()); // comment
}
} // namespace

void TZipFluxoLeitura::Le(const TEntradaFluxo& pEntrada, const TSaidaFluxo& pSaida, const std::function<void(qint64)>& pExcede,
                          const std::function<void(const QString&)>& pAoLerNome)
{
    LeArquivos(pEntrada, 1,
               [&](const QString& pNome) {
                   if (pAoLerNome)
                       pAoLerNome(pNome);
                   return pSaida;
               },
               pExcede);
}

void TZipFluxoLeitura::LeArquivos(const TEntradaFluxo& pEntrada, int pMaximoArquivos,
                                  const std::function<TSaidaFluxo(const QString& pNome)>& pAoLerNome,
                                  const std::function<void(qint64)>& pExcede)
{
    TEntradaZip entrada(pEntrada);
    std::vector<std::pair<TEntrada, quint64>> lidas; // each file with the offset of its local header
    qint64 produzidos = 0;
    const auto excede = [&](qint64 pTamanho) {
        if (pExcede)
            pExcede(produzidos + pTamanho);
    };
    // the files follow one another until the central directory
    while (lidas.empty() || entrada.Espia32() == cAssinaturaLocal) {
        if (static_cast<int>(lidas.size()) == pMaximoArquivos)
            RecusaExcesso(pMaximoArquivos);
        const auto deslocamento = static_cast<quint64>(entrada.Posicao());
        TEntrada cabecalho = LeCabecalhoLocal(entrada);
        const TSaidaFluxo saida = pAoLerNome(QString::fromUtf8(cabecalho.Nome));
        if (!cabecalho.Descritor)
            excede(static_cast<qint64>(cabecalho.Original));
        const TEntrada dados = LeDados(entrada, cabecalho, saida, excede);
        if (cabecalho.Descritor)
            LeDescritor(entrada, cabecalho, dados.Crc);
        if (cabecalho.Crc != dados.Crc)
            Recusa(QStringLiteral("o CRC da entrada não confere"));
        if (cabecalho.Compactado != dados.Compactado || cabecalho.Original != dados.Original)
            Recusa(QStringLiteral("os tamanhos da entrada não conferem"));
        produzidos += static_cast<qint64>(dados.Original);
        lidas.emplace_back(dados, deslocamento);
    }

    const auto inicioCentral = static_cast<quint64>(entrada.Posicao());
    for (const auto& [lida, deslocamento] : lidas)
        LeCentral(entrada, lida, deslocamento, pMaximoArquivos);
    LeFinal(entrada, inicioCentral, static_cast<quint64>(entrada.Posicao()) - inicioCentral, lidas.size(), pMaximoArquivos);
    if (entrada.Disponiveis() > 0)
        Recusa(QStringLiteral("há dados depois do fim do arquivo"));
}
