/*
 * Enciphers and deciphers .zarv streams piece by piece, passing each result to an output callback.
 * The password goes through Argon2id to a master key, which yields a cipher key and a check value;
 * a 102-byte header carries what is needed to derive them again. Fatia cuts the data into chunks
 * and holds the last one back, so that Conclui can write or demand the final tag. TDecifraZarv
 * looks at the first eight bytes and hands the stream to the password format or to the old AES
 * one. Input goes through Escreve, then Conclui once.
 */
#include "runtime/Util.CifraZarvSenha.h"

#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"

#include <QtEndian>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
constexpr char cMagica[] = "\x89ZARV\r\n\x1a";
constexpr qsizetype cTamanhoMagica = 8;
constexpr unsigned char cVersao = 2;
// Plaintext bytes per chunk. The header records it and the reader uses the recorded value, so
// changing it keeps existing files readable while it stays between the two limits below.
constexpr quint32 cBloco = 65536;
constexpr qsizetype cBlocoLegado = 16; // AES, the old layout
constexpr char cContexto[] = "zarvcifr";
constexpr qsizetype cAbytes = crypto_secretstream_xchacha20poly1305_ABYTES;
constexpr size_t cChave = crypto_secretstream_xchacha20poly1305_KEYBYTES;

// Where each field of the header starts.
constexpr qsizetype cPosVersao = cTamanhoMagica;
// The offsets build on each other: version at 8, algorithm 9, chunk size 10, passes 14, memory 22,
// salt 30, stream header 46, key check 70, end 102. Moving a field breaks the reading of existing
// files.
constexpr qsizetype cPosAlgoritmo = cPosVersao + 1;
constexpr qsizetype cPosBloco = cPosAlgoritmo + 1;
constexpr qsizetype cPosOperacoes = cPosBloco + 4;
constexpr qsizetype cPosMemoria = cPosOperacoes + 8;
constexpr qsizetype cPosSal = cPosMemoria + 8;
constexpr qsizetype cPosFluxo = cPosSal + crypto_pwhash_SALTBYTES;
constexpr qsizetype cPosVerificacao = cPosFluxo + crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr qsizetype cTamanhoVerificacao = 32;
constexpr qsizetype cTamanhoCabecalho = cPosVerificacao + cTamanhoVerificacao;
// The "- 1" leaves out the terminating zero, which belongs neither to the magic nor to the key
// derivation context.
static_assert(sizeof(cMagica) - 1 == cTamanhoMagica && sizeof(cContexto) - 1 == crypto_kdf_CONTEXTBYTES);
static_assert(cTamanhoCabecalho == 102 && cChave == crypto_kdf_KEYBYTES);

// What a file may ask for: a hostile header must not make us allocate gigabytes or spin for minutes.
constexpr quint32 cBlocoMinimo = 1 << 10;
constexpr quint32 cBlocoMaximo = 16 << 20;
constexpr quint64 cOperacoesMaximo = 10;
constexpr quint64 cMemoriaMaximo = quint64(1) << 30;

// Used for writing and reading alike, so a cost that the constructor accepts is one the reader
// accepts too. The ceilings are 10 passes and 1 GiB.
bool CustoAceito(quint64 pOperacoes, quint64 pMemoria)
{
    return pOperacoes >= crypto_pwhash_OPSLIMIT_MIN && pOperacoes <= cOperacoesMaximo && pMemoria >= crypto_pwhash_MEMLIMIT_MIN &&
           pMemoria <= cMemoriaMaximo;
}

// The keys and the stream's state, in memory of libsodium's own (locked, wiped when freed).
struct TChaves {
    unsigned char Mestra[crypto_kdf_KEYBYTES];
    unsigned char Cifra[cChave];
    unsigned char Verificacao[cTamanhoVerificacao];
    crypto_secretstream_xchacha20poly1305_state Fluxo;
};
struct TLiberaChaves {
    void operator()(TChaves* pChaves) const { sodium_free(pChaves); }
};
using TSegredo = std::unique_ptr<TChaves, TLiberaChaves>;

TSegredo NovasChaves()
{
    // Needs sodium_init to have run, which is why both constructors call IniciaSodio first.
    auto* chaves = static_cast<TChaves*>(sodium_malloc(sizeof(TChaves)));
    if (!chaves)
        throw Exception(QStringLiteral("Memória insuficiente para as chaves de criptografia do .zarv."));
    sodium_memzero(chaves, sizeof(TChaves));
    return TSegredo(chaves);
}

// The cipher key and the key check of the password; the master is wiped at once.
void DerivaChaves(const QByteArray& pSenha, const unsigned char* pSal, quint64 pOperacoes, quint64 pMemoria, TChaves& pChaves)
{
    // The cost must have passed CustoAceito before this call. Its ceiling of 1 GiB also keeps the
    // cast to size_t from cutting the value.
    if (crypto_pwhash(pChaves.Mestra, sizeof pChaves.Mestra, pSenha.constData(), static_cast<unsigned long long>(pSenha.size()),
                      pSal, pOperacoes, static_cast<size_t>(pMemoria), crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw Exception(QStringLiteral("Não foi possível derivar a chave de criptografia do .zarv: memória insuficiente "
                                       "(%1 bytes).")
                            .arg(pMemoria));
    // Subkeys 1 and 2 of the same master are independent: the check value can stand openly in the
    // header without giving away the cipher key. The numbers and the context are part of the
    // format.
    crypto_kdf_derive_from_key(pChaves.Cifra, sizeof pChaves.Cifra, 1, cContexto, pChaves.Mestra);
    crypto_kdf_derive_from_key(pChaves.Verificacao, sizeof pChaves.Verificacao, 2, cContexto, pChaves.Mestra);
    sodium_memzero(pChaves.Mestra, sizeof pChaves.Mestra);
}

void ExigeSenha(const QByteArray& pSenha)
{
    if (pSenha.isEmpty())
        throw Exception(QStringLiteral("A senha de criptografia do plano está vazia."));
}

const unsigned char* Bytes(const char* pDados)
{
    return reinterpret_cast<const unsigned char*>(pDados);
}

// The held bytes followed by the new ones, in pieces of pUnidade bytes: each whole piece that has at
// least one byte after it goes to pPeca, the rest (at most pUnidade bytes) stays in pGuardados. So the
// last piece of a stream is always still held when it ends.
template <class TPeca>
void Fatia(QByteArray& pGuardados, const char* pDados, qsizetype pTamanho, qsizetype pUnidade, TPeca&& pPeca)
{
    while (pTamanho > 0) {
        // A full held piece is released only now, when at least one more byte is known to follow
        // it.
        if (pGuardados.size() == pUnidade) {
            pPeca(pGuardados.constData());
            pGuardados.resize(0);
        }
        if (pGuardados.isEmpty()) {
            // Whole pieces go straight from the caller's buffer without a copy. The strict ">"
            // keeps the last one back: with pieces of 4, 10 bytes deliver 4 and 4 and hold 2,
            // while 8 bytes deliver 4 and hold 4.
            for (; pTamanho > pUnidade; pDados += pUnidade, pTamanho -= pUnidade)
                pPeca(pDados);
        }
        // Tops up the held piece without passing pUnidade. With 2 held and 10 new bytes, 2 are
        // taken here and the loop goes on with 8. pUnidade must be above zero, or the loop would
        // not advance.
        const qsizetype parte = std::min(pTamanho, pUnidade - pGuardados.size());
        pGuardados.append(pDados, parte);
        pDados += parte;
        pTamanho -= parte;
    }
}
} // namespace

void IniciaSodio()
{
    // The result is kept for the life of the process, so after a failed start each later call
    // raises again without a new attempt.
    static const int resultado = sodium_init(); // thread-safe once; 1 when already done elsewhere
    if (resultado < 0)
        throw Exception(QStringLiteral("Não foi possível iniciar a biblioteca de criptografia (libsodium)."));
}

TCustoChaveZarv TCustoChaveZarv::Padrao()
{
    // 3 passes over 64 MiB. Each file stores its own cost, so a new default does not affect files
    // already written.
    return {3, quint64(64) << 20};
}

struct TCifraZarvSenha::TEstado {
    TSaidaFluxo Saida;
    TSegredo Chaves;
    QByteArray Cabecalho;
    // Plaintext not yet enciphered, at most one chunk.
    QByteArray Guardados;
    QByteArray Cifrado;
    // Chunks written so far; zero also means that the header has not gone out yet.
    quint64 Blocos = 0;

    void Bloco(const char* pDados, qsizetype pTamanho, unsigned char pMarca)
    {
        // The header waits for the first chunk, so a stream abandoned before that has written
        // nothing.
        if (Blocos == 0)
            Saida(Cabecalho.constData(), Cabecalho.size());
        // the first chunk authenticates the whole header
        const bool primeiro = Blocos == 0;
        unsigned long long tamanho = 0;
        // Passing the header as additional data ties it to chunk 1: a header changed afterwards
        // makes that chunk fail on reading. Later chunks are tied to their order by the stream's
        // state, so they need none.
        crypto_secretstream_xchacha20poly1305_push(&Chaves->Fluxo, reinterpret_cast<unsigned char*>(Cifrado.data()), &tamanho,
                                                   Bytes(pDados), static_cast<unsigned long long>(pTamanho),
                                                   primeiro ? Bytes(Cabecalho.constData()) : nullptr,
                                                   primeiro ? static_cast<unsigned long long>(Cabecalho.size()) : 0, pMarca);
        ++Blocos;
        Saida(Cifrado.constData(), static_cast<qsizetype>(tamanho));
    }
};

TCifraZarvSenha::TCifraZarvSenha(const QByteArray& pSenha, TSaidaFluxo pSaida, TCustoChaveZarv pCusto)
    : vEstado(std::make_unique<TEstado>())
{
    ExigeSenha(pSenha);
    // Refused before any memory is taken for the derivation.
    if (!CustoAceito(pCusto.Operacoes, pCusto.Memoria))
        throw Exception(QStringLiteral("O custo da chave do .zarv está fora dos limites: %1 passes, %2 bytes de memória.")
                            .arg(pCusto.Operacoes)
                            .arg(pCusto.Memoria));
    IniciaSodio();
    vEstado->Saida = std::move(pSaida);
    vEstado->Chaves = NovasChaves();
    // Each chunk grows by the 17 bytes of its tag and authenticator, so a full one takes 65,553
    // bytes.
    vEstado->Cifrado.resize(cBloco + cAbytes);
    vEstado->Guardados.reserve(cBloco);

    QByteArray& cabecalho = vEstado->Cabecalho;
    cabecalho.resize(cTamanhoCabecalho);
    auto* bytes = reinterpret_cast<unsigned char*>(cabecalho.data());
    std::memcpy(bytes, cMagica, cTamanhoMagica);
    bytes[cPosVersao] = cVersao;
    bytes[cPosAlgoritmo] = static_cast<unsigned char>(crypto_pwhash_ALG_ARGON2ID13);
    // Little-endian whatever the machine, so files can move between platforms.
    qToLittleEndian<quint32>(cBloco, bytes + cPosBloco);
    qToLittleEndian<quint64>(pCusto.Operacoes, bytes + cPosOperacoes);
    qToLittleEndian<quint64>(pCusto.Memoria, bytes + cPosMemoria);
    // A fresh salt for each stream gives the same password different keys in different files.
    randombytes_buf(bytes + cPosSal, crypto_pwhash_SALTBYTES);

    TChaves& chaves = *vEstado->Chaves;
    DerivaChaves(pSenha, bytes + cPosSal, pCusto.Operacoes, pCusto.Memoria, chaves);
    // Writes the random stream header into its place in cabecalho, so it must come before the
    // first Bloco sends the header out.
    crypto_secretstream_xchacha20poly1305_init_push(&chaves.Fluxo, bytes + cPosFluxo, chaves.Cifra);
    std::memcpy(bytes + cPosVerificacao, chaves.Verificacao, cTamanhoVerificacao);
    // The stream's state now holds what it needs and the check value is in the header, so neither
    // key has to stay in memory.
    sodium_memzero(chaves.Cifra, sizeof chaves.Cifra);
    sodium_memzero(chaves.Verificacao, sizeof chaves.Verificacao);
}

TCifraZarvSenha::~TCifraZarvSenha() = default;

void TCifraZarvSenha::Escreve(const char* pDados, qsizetype pTamanho)
{
    Fatia(vEstado->Guardados, pDados, pTamanho, cBloco, [this](const char* pBloco) {
        vEstado->Bloco(pBloco, cBloco, crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    });
}

void TCifraZarvSenha::Conclui()
{
    // Always writes a last chunk, even an empty one: no input gives 102 + 17 = 119 bytes, and
    // exactly 65,536 bytes give a single chunk tagged final. A second call would add a chunk after
    // the end.
    vEstado->Bloco(vEstado->Guardados.constData(), vEstado->Guardados.size(),
                   crypto_secretstream_xchacha20poly1305_TAG_FINAL);
    vEstado->Guardados.clear();
}

struct TDecifraZarvSenha::TEstado {
    QByteArray Senha;
    TSaidaFluxo Saida;
    TSegredo Chaves;
    QByteArray Cabecalho;
    // Stays 0 until AbreCabecalho has read the chunk size, so Fatia must not run before the header
    // is open.
    qsizetype Unidade = 0; // one enciphered chunk
    QByteArray Guardados;
    QByteArray Claro;
    quint64 Blocos = 0;
    QString Falha; // once failed, the stream stays refused with the first reason

    bool CabecalhoCompleto() const { return Cabecalho.size() == cTamanhoCabecalho; }

    // Whether the bytes so far may begin a header of version 2.
    bool InicioVersao2() const
    {
        QByteArray esperado = QByteArray(cMagica, cTamanhoMagica);
        esperado.append(static_cast<char>(cVersao));
        esperado.append(static_cast<char>(crypto_pwhash_ALG_ARGON2ID13));
        // Compares only what has arrived, up to ten bytes. No bytes at all therefore count as a
        // possible beginning, and Fim reports an empty stream as incomplete, not as another
        // version.
        const qsizetype comparados = std::min(Cabecalho.size(), esperado.size());
        return Cabecalho.left(comparados) == esperado.left(comparados);
    }

    // The header is whole: checked before any key is derived, then the key is checked.
    void AbreCabecalho()
    {
        if (!InicioVersao2())
            throw Exception(QStringLiteral("O arquivo .zarv não é da versão 2."));
        const auto* bytes = Bytes(Cabecalho.constData());
        const quint32 bloco = qFromLittleEndian<quint32>(bytes + cPosBloco);
        const quint64 operacoes = qFromLittleEndian<quint64>(bytes + cPosOperacoes);
        const quint64 memoria = qFromLittleEndian<quint64>(bytes + cPosMemoria);
        // These sizes decide what is allocated below and are not yet authenticated, so they are
        // held to 1 KiB through 16 MiB first.
        if (bloco < cBlocoMinimo || bloco > cBlocoMaximo)
            throw Exception(QStringLiteral("O arquivo .zarv não é válido: indica blocos de %1 bytes.").arg(bloco));
        if (!CustoAceito(operacoes, memoria))
            throw Exception(QStringLiteral("O arquivo .zarv não é válido: pede %1 passes e %2 bytes de memória para a chave.")
                                .arg(operacoes)
                                .arg(memoria));
        Chaves = NovasChaves();
        TChaves& chaves = *Chaves;
        DerivaChaves(Senha, bytes + cPosSal, operacoes, memoria, chaves);
        Senha.clear();
        // Compared in constant time. Telling a wrong password here spares the reader a message
        // about damage in block 1; a changed salt or cost gives another check value and ends in
        // the same message.
        const bool confere = sodium_memcmp(chaves.Verificacao, bytes + cPosVerificacao, cTamanhoVerificacao) == 0;
        if (confere)
            crypto_secretstream_xchacha20poly1305_init_pull(&chaves.Fluxo, bytes + cPosFluxo, chaves.Cifra);
        sodium_memzero(chaves.Cifra, sizeof chaves.Cifra);
        sodium_memzero(chaves.Verificacao, sizeof chaves.Verificacao);
        if (!confere)
            throw Exception(QStringLiteral("A senha de criptografia não confere com a utilizada neste backup."));
        // For chunks of 65,536 bytes the unit is 65,553. Claro needs only the plaintext size,
        // because the pull takes the 17 extra bytes off.
        Unidade = static_cast<qsizetype>(bloco) + cAbytes;
        Claro.resize(bloco);
        Guardados.reserve(Unidade);
    }

    // Deciphers a chunk into Claro; false when it does not authenticate.
    bool Abre(const char* pDados, qsizetype pTamanho, unsigned char& pMarca, qsizetype& pClaros)
    {
        // Counted before the attempt, so error messages name the failing chunk, starting from 1.
        // The header must be given again with that first chunk, as when it was written.
        const bool primeiro = Blocos++ == 0;
        unsigned long long claros = 0;
        const int resultado = crypto_secretstream_xchacha20poly1305_pull(
            &Chaves->Fluxo, reinterpret_cast<unsigned char*>(Claro.data()), &claros, &pMarca, Bytes(pDados),
            static_cast<unsigned long long>(pTamanho), primeiro ? Bytes(Cabecalho.constData()) : nullptr,
            primeiro ? static_cast<unsigned long long>(Cabecalho.size()) : 0);
        pClaros = static_cast<qsizetype>(claros);
        return resultado == 0;
    }

    QString NaoConfere() const
    {
        return Blocos == 1 ? QStringLiteral("O arquivo .zarv está danificado: o cabeçalho ou o bloco 1 não confere.")
                           : QStringLiteral("O arquivo .zarv está danificado: o bloco %1 não confere.").arg(Blocos);
    }

    // A tag this system never writes, on a chunk that authenticated.
    QString MarcaDesconhecida() const
    {
        return QStringLiteral("O arquivo .zarv está danificado: o bloco %1 tem uma marca desconhecida.").arg(Blocos);
    }

    // A chunk with more bytes after it.
    void Meio(const char* pDados)
    {
        unsigned char marca = 0;
        qsizetype claros = 0;
        if (!Abre(pDados, Unidade, marca, claros))
            throw Exception(NaoConfere());
        // Fatia calls this only when more bytes follow, so a final tag here means data was added
        // after the end.
        if (marca == crypto_secretstream_xchacha20poly1305_TAG_FINAL)
            throw Exception(
                QStringLiteral("O arquivo .zarv está danificado: há dados após o fim (depois do bloco %1).").arg(Blocos));
        if (marca != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE)
            throw Exception(MarcaDesconhecida());
        // Only authenticated plaintext goes out, but it does so before the end of the file is
        // proved: the receiver must treat it as provisional until Conclui returns.
        Saida(Claro.constData(), claros);
    }

    void Fim()
    {
        if (!CabecalhoCompleto()) {
            if (!InicioVersao2())
                throw Exception(QStringLiteral("O arquivo .zarv não é da versão 2."));
            throw Exception(QStringLiteral("O arquivo .zarv está incompleto."));
        }
        // Even an empty chunk takes 17 bytes, so fewer cannot be one. A file cut right after its
        // header ends here with 0 held.
        if (Guardados.size() < cAbytes)
            throw Exception(QStringLiteral("O arquivo .zarv está incompleto."));
        unsigned char marca = 0;
        qsizetype claros = 0;
        if (!Abre(Guardados.constData(), Guardados.size(), marca, claros)) {
            // a whole chunk that fails is damaged; a shorter one may as well be one cut off
            if (Guardados.size() == Unidade)
                throw Exception(NaoConfere());
            throw Exception(
                QStringLiteral("O arquivo .zarv está incompleto ou danificado: o último bloco (%1) não confere.").arg(Blocos));
        }
        // The chunk is genuine but not the last one: the file was cut exactly between two chunks,
        // which no authenticator alone would show.
        if (marca == crypto_secretstream_xchacha20poly1305_TAG_MESSAGE)
            throw Exception(QStringLiteral("O arquivo .zarv está incompleto."));
        if (marca != crypto_secretstream_xchacha20poly1305_TAG_FINAL)
            throw Exception(MarcaDesconhecida());
        Saida(Claro.constData(), claros);
        Guardados.clear();
    }
};

namespace {
// Runs pAcao on the stream unless it failed before; a failure is kept.
template <class TEstado, class TAcao>
void Protege(TEstado& pEstado, TAcao&& pAcao)
{
    // After a failure the cipher state no longer matches the input, so later calls repeat the
    // first reason instead of blaming another chunk.
    if (!pEstado.Falha.isEmpty())
        throw Exception(pEstado.Falha);
    try {
        pAcao();
    } catch (const std::exception& e) {
        // Errors raised by the output callback are kept as well, since it runs inside pAcao.
        pEstado.Falha = MensagemExcecao(e);
        throw;
    }
}
} // namespace

TDecifraZarvSenha::TDecifraZarvSenha(const QByteArray& pSenha, TSaidaFluxo pSaida) : vEstado(std::make_unique<TEstado>())
{
    ExigeSenha(pSenha);
    IniciaSodio();
    // Kept until the header has arrived, because the salt and cost needed for the derivation are
    // in it.
    vEstado->Senha = pSenha;
    vEstado->Saida = std::move(pSaida);
    vEstado->Cabecalho.reserve(cTamanhoCabecalho);
}

TDecifraZarvSenha::~TDecifraZarvSenha() = default;

void TDecifraZarvSenha::Escreve(const char* pDados, qsizetype pTamanho)
{
    TEstado& estado = *vEstado;
    Protege(estado, [&] {
        if (!estado.CabecalhoCompleto()) {
            // Takes only the header's missing bytes; what is left of this piece goes to Fatia
            // below. The header may arrive in any number of pieces.
            const qsizetype parte = std::min(pTamanho, cTamanhoCabecalho - estado.Cabecalho.size());
            estado.Cabecalho.append(pDados, parte);
            pDados += parte;
            pTamanho -= parte;
            if (!estado.CabecalhoCompleto())
                return;
            estado.AbreCabecalho();
        }
        Fatia(estado.Guardados, pDados, pTamanho, estado.Unidade, [&estado](const char* pBloco) { estado.Meio(pBloco); });
    });
}

void TDecifraZarvSenha::Conclui()
{
    TEstado& estado = *vEstado;
    Protege(estado, [&estado] { estado.Fim(); });
}

TDecifraZarv::TDecifraZarv(const QByteArray& pSenha, const QByteArray& pChaveLegada, TSaidaFluxo pSaida)
    : vSenha(pSenha), vChaveLegada(pChaveLegada), vSaida(std::move(pSaida))
{
}

TDecifraZarv::~TDecifraZarv() = default;

bool TDecifraZarv::Versao2(const QByteArray& pInicio)
{
    // Looks at the magic alone. A file with the magic but another version number also goes to
    // TDecifraZarvSenha, which refuses it by its own check.
    return pInicio.startsWith(QByteArray::fromRawData(cMagica, cTamanhoMagica));
}

void TDecifraZarv::Escolhe()
{
    if (Versao2(vInicio)) {
        vEtapa = std::make_unique<TDecifraZarvSenha>(vSenha, std::move(vSaida));
    } else {
        // an old file starts with an AES block: the magic but for a byte or two is no chance
        if (vInicio.size() == cTamanhoMagica) {
            qsizetype iguais = 0;
            for (qsizetype i = 0; i < cTamanhoMagica; ++i)
                iguais += vInicio.at(i) == cMagica[i];
            // An exact match was handled above, so 6 or 7 equal bytes arrive here: one changed
            // byte leaves 7 and is reported as damage instead of being deciphered with the old
            // key.
            if (iguais >= cTamanhoMagica - 2)
                throw Exception(QStringLiteral("O arquivo .zarv está corrompido: o início do seu cabeçalho foi alterado."));
        }
        vEtapa = std::make_unique<TCifraZarv>(vChaveLegada, false, std::move(vSaida));
        vLegado = true;
    }
    // The bytes held for the choice belong to the stream, so the chosen stage must receive them
    // before any others.
    const QByteArray inicio = std::exchange(vInicio, QByteArray());
    vEtapa->Escreve(inicio.constData(), inicio.size());
}

void TDecifraZarv::Escreve(const char* pDados, qsizetype pTamanho)
{
    // Counts every byte from the first, including those held for the choice, because Conclui
    // checks the length of the whole old-format file.
    vTamanho += pTamanho;
    if (!vEtapa) {
        // Gathers eight bytes across calls: pieces of 3 and 10 give 3, then 5 more, and the
        // remaining 5 go to the chosen stage below.
        const qsizetype parte = std::min(pTamanho, cTamanhoMagica - vInicio.size());
        vInicio.append(pDados, parte);
        pDados += parte;
        pTamanho -= parte;
        if (vInicio.size() < cTamanhoMagica)
            return;
        Escolhe();
    }
    if (pTamanho > 0)
        vEtapa->Escreve(pDados, pTamanho);
}

void TDecifraZarv::Conclui()
{
    if (!vEtapa)
        Escolhe(); // shorter than the magic: of the old layout, if of any
    // Needs a test of its own, because 0 is a multiple of 16 and would pass the next one.
    if (vLegado && vTamanho == 0)
        throw Exception(QStringLiteral("O arquivo .zarv está vazio."));
    // The old format consists of whole 16-byte blocks: 40 bytes leave 8 over and are refused
    // before the stage is concluded.
    if (vLegado && vTamanho % cBlocoLegado != 0)
        throw Exception(QStringLiteral("O arquivo .zarv está incompleto ou corrompido: tem %1 bytes, e um arquivo do "
                                       "formato antigo tem um múltiplo de %2.")
                            .arg(vTamanho)
                            .arg(cBlocoLegado));
    vEtapa->Conclui();
}
