/*
 * Exercises the password-based .zarv cipher and its reader on data held in memory, and checks that
 * the older layout is still told apart and read. Test bytes go through a cipher stage in pieces,
 * the resulting file is altered in one chosen way, and a decipher stage then has to give back the
 * original or refuse it with a known message and a known count of bytes handed on. The plain data
 * and the enciphered files are cached per size and shared between cases, so alterations work on
 * copies. One test rebuilds the keys and opens the chunks with libsodium directly, and another
 * uses the openssl tool, which must be on the path, as a reader of the old layout.
 */
#include "TestSupport.h"
#include "runtime/Util.CifraZarvSenha.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.ZipFluxo.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

namespace {
// Cheap enough for tests; the reader takes whatever cost the header names.
const TCustoChaveZarv cCusto{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
// The bytes are UTF-8, and the accents count: the WrongPassword case differs from this text only
// in its last word, written without them.
const QByteArray cSenha = QByteArray("senha do plano, com acentuação");
const QByteArray cChaveZero(16, '\0');

// Plain bytes in each chunk but the last, which may be shorter. The writer's chunk size has to
// agree, since the offsets and expected sizes below are worked out from it.
constexpr qsizetype cBloco = 65536;
// Bytes before the first chunk: 8 of magic, version at 8, algorithm at 9, chunk size at 10 (4
// bytes), passes at 14 (8), memory at 22 (8), salt at 30 (16), stream header at 46 (24) and key
// check at 70 (32), so 70 + 32 = 102. The byte positions used in the cases come from this layout.
constexpr qsizetype cCabecalho = 102;
// libsodium adds 17 bytes to each chunk, so a whole one takes 65536 + 17 = 65553 bytes and the
// second begins at 102 + 65553 = 65655.
constexpr qsizetype cUnidade = cBloco + crypto_secretstream_xchacha20poly1305_ABYTES; // one enciphered chunk
// Where enciphered chunk i (from 0) begins.
constexpr qsizetype Bloco(int i) { return cCabecalho + i * cUnidade; }
// The usual file of the cases: three whole chunks and a short final one.
constexpr int cTamanho = 3 * cBloco + 1000;

// Bytes of a fixed seed per size, that no compression makes smaller.
const QByteArray& Dados(int pTamanho)
{
    // A std::map keeps its elements in place as it grows, so the references returned stay valid
    // when a later call adds another size.
    static std::map<int, QByteArray> dados;
    auto [onde, novo] = dados.try_emplace(pTamanho);
    if (novo) {
        onde->second.resize(pTamanho);
        // The size is the seed: one size gives the same bytes on every run, but the data of a
        // smaller size is not the beginning of that of a larger one.
        QRandomGenerator gerador(static_cast<quint32>(pTamanho));
        for (char& byte : onde->second)
            byte = static_cast<char>(gerador.bounded(256));
    }
    return onde->second;
}

// Both fields may be filled: the output produced before an exception is kept, which lets a test
// check how much was handed on before the refusal.
struct TPassagem {
    QByteArray Saida;
    QString Erro; // empty when the stream went through
};

// Pieces that end inside chunks and across them, some of more than a chunk; or the whole at once.
const std::vector<qsizetype> cPedacosVariados{7, 16, 1, 40000, 200000};
// Larger than any input, so the std::min in Passa brings it down to all that remains and the stage
// gets a single write.
const std::vector<qsizetype> cUmPedaco{std::numeric_limits<qsizetype>::max()};

// pDados through the stage pNova makes, handed over in pPedacos.
TPassagem Passa(const QByteArray& pDados, const std::function<std::unique_ptr<IEtapaFluxo>(TSaidaFluxo)>& pNova,
                const std::vector<qsizetype>& pPedacos = cPedacosVariados)
{
    TPassagem passagem;
    // The stage is made inside the try as well, so a constructor that refuses its password is
    // reported in Erro like a failure in the middle of the stream.
    try {
        auto etapa = pNova([&passagem](const char* pBytes, qsizetype pTamanho) { passagem.Saida.append(pBytes, pTamanho); });
        for (qsizetype feito = 0, i = 0; feito < pDados.size(); ++i) {
            // The sizes are taken in rotation and cut to what is left: 197608 bytes go as 7, 16,
            // 1, 40000 and then the remaining 157584. Empty input makes no write at all and goes
            // straight to Conclui.
            const qsizetype parte = std::min(pPedacos[i % pPedacos.size()], pDados.size() - feito);
            etapa->Escreve(pDados.constData() + feito, parte);
            feito += parte;
        }
        // Needed even after the last byte: the end of the data is known only here, so this is
        // where a missing end is found on reading.
        etapa->Conclui();
    } catch (const Exception& e) {
        passagem.Erro = e.Message();
    }
    return passagem;
}

QByteArray Cifra(const QByteArray& pDados, TCustoChaveZarv pCusto = cCusto,
                 const std::vector<qsizetype>& pPedacos = cPedacosVariados)
{
    const TPassagem passagem = Passa(
        pDados, [pCusto](TSaidaFluxo s) { return std::make_unique<TCifraZarvSenha>(cSenha, std::move(s), pCusto); }, pPedacos);
    // An EXPECT, since a function that returns a value cannot use ASSERT; after a failure the
    // caller still gets whatever was produced.
    EXPECT_EQ(passagem.Erro, QString());
    return passagem.Saida;
}

TPassagem Decifra(const QByteArray& pZarv, const QByteArray& pSenha = cSenha,
                  const std::vector<qsizetype>& pPedacos = cPedacosVariados)
{
    return Passa(
        pZarv, [&pSenha](TSaidaFluxo s) { return std::make_unique<TDecifraZarvSenha>(pSenha, std::move(s)); }, pPedacos);
}

// The file of version 2 of Dados(pTamanho), made once.
const QByteArray& ZarvDe(int pTamanho)
{
    // Each encipherment draws a new salt, so keeping the file lets the cases of one size alter the
    // very same bytes, and it spares deriving the key again for each.
    static std::map<int, QByteArray> arquivos;
    auto [onde, novo] = arquivos.try_emplace(pTamanho);
    if (novo)
        onde->second = Cifra(Dados(pTamanho));
    return onde->second;
}

using TAlteracao = std::function<QByteArray(QByteArray)>;
QByteArray Intacto(QByteArray pZarv) { return pZarv; }
TAlteracao Corta(qsizetype pTamanho) { return [=](QByteArray z) { return z.left(pTamanho); }; }
TAlteracao CortaFim(qsizetype pBytes) { return [=](QByteArray z) { return z.left(z.size() - pBytes); }; }
// Flips the lowest bit of one byte. On the version at 8 it turns 2 into 3; on the low byte of the
// passes at 14 it turns 1 into 0, hence the refusal that names 0 passes.
TAlteracao Inverte(qsizetype pPosicao)
{
    return [=](QByteArray z) {
        z[pPosicao] = static_cast<char>(z[pPosicao] ^ 0x01);
        return z;
    };
}
TAlteracao Acrescenta(qsizetype pBytes) { return [=](QByteArray z) { return z + QByteArray(pBytes, 'x'); }; }
// Both positions must hold whole chunks: a short final one would shift the offsets that the second
// replacement relies on.
TAlteracao TrocaBlocos(int a, int b)
{
    return [=](QByteArray z) {
        const QByteArray primeiro = z.mid(Bloco(a), cUnidade);
        z.replace(Bloco(a), cUnidade, z.mid(Bloco(b), cUnidade));
        z.replace(Bloco(b), cUnidade, primeiro);
        return z;
    };
}
// The copy goes in right after the original, so with i = 1 the file has chunks 0, 1, 1, 2, 3 and
// the third one read is out of its place in the stream.
TAlteracao RepeteBloco(int i) { return [=](QByteArray z) { return z.insert(Bloco(i + 1), z.mid(Bloco(i), cUnidade)); }; }
// Overwrites a header field in little-endian order. T sets how many bytes are written and must
// match the width of the field: quint32 for the chunk size at 10, quint64 for the passes at 14 and
// the memory at 22.
template <class T>
TAlteracao Campo(qsizetype pPosicao, T pValor)
{
    return [=](QByteArray z) {
        qToLittleEndian<T>(pValor, z.data() + pPosicao);
        return z;
    };
}

// A .zarv of Dados(Tamanho), altered, read back with Senha: either the original whole (Erro empty)
// or a refusal naming Erro, with only the first Entregues bytes of the original handed on.
struct TCasoZarv {
    const char* Nome;
    int Tamanho;
    TAlteracao Altera;
    const char* Erro;
    // Whole chunks only, in plain bytes. Zero stands for a refusal before any chunk was handed on.
    qsizetype Entregues = 0;
    // Must stay the same text as cSenha, with which ZarvDe enciphers; otherwise the cases that set
    // no password would all be refused for it.
    const char* Senha = "senha do plano, com acentuação";
};
// GoogleTest finds this by overload and prints the case's name in a failure, instead of the raw
// bytes of the struct.
void PrintTo(const TCasoZarv& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }

// These texts are searched for inside the message, so a part that is enough to tell one refusal
// from another will do.
const char* const cIncompleto = "O arquivo .zarv está incompleto";
const char* const cNaoVersao2 = "O arquivo .zarv não é da versão 2.";
const char* const cSenhaErrada = "A senha de criptografia não confere com a utilizada neste backup.";
const char* const cCabecalhoOuBloco1 = "danificado: o cabeçalho ou o bloco 1 não confere";

class LeituraZarv2 : public ::testing::TestWithParam<TCasoZarv> {};
} // namespace

TEST_P(LeituraZarv2, GivesTheOriginalOrRefusesBeforeHandingOnWhatItCannotVouchFor)
{
    const TCasoZarv& caso = GetParam();
    const QByteArray& original = Dados(caso.Tamanho);
    // ZarvDe returns a reference to the cached file, but the alteration takes its argument by
    // value, so the cached one stays as it was for the next case.
    const QByteArray zarv = caso.Altera(ZarvDe(caso.Tamanho));
    const TPassagem lido = Decifra(zarv, QByteArray(caso.Senha));
    if (*caso.Erro == '\0') {
        EXPECT_EQ(lido.Erro, QString());
        EXPECT_TRUE(lido.Saida == original) << lido.Saida.size() << " bytes de " << original.size();
        // every chunk but the last is whole, and the last one is always there
        const qsizetype blocos = std::max<qsizetype>(1, (original.size() + cBloco - 1) / cBloco);
        // Empty data still makes one chunk, of 102 + 0 + 17 = 119 bytes. With 65537 bytes there
        // are two: 102 + 65537 + 34 = 65673.
        EXPECT_EQ(zarv.size(), cCabecalho + original.size() + blocos * crypto_secretstream_xchacha20poly1305_ABYTES);
        // the same handed over whole at once, both ways
        const QByteArray inteiro = Cifra(original, cCusto, cUmPedaco);
        // Only the sizes can be compared: a new salt makes the bytes differ from those of zarv.
        EXPECT_EQ(inteiro.size(), zarv.size());
        const TPassagem lidoInteiro = Decifra(inteiro, cSenha, cUmPedaco);
        EXPECT_EQ(lidoInteiro.Erro, QString());
        EXPECT_TRUE(lidoInteiro.Saida == original);
        return;
    }
    EXPECT_TRUE(lido.Erro.contains(QString::fromUtf8(caso.Erro))) << lido.Erro.toStdString();
    EXPECT_EQ(lido.Saida.size(), caso.Entregues);
    // What came out before the refusal must be the true beginning of the original, not just the
    // right number of bytes.
    EXPECT_TRUE(lido.Saida == original.left(lido.Saida.size()));
}

// A whole chunk at the end of the input is not handed on until it is known whether more follows.
// Cut at Bloco(2), the file holds two whole chunks but only one comes out; with 10 or 100 bytes
// more, both do. For the same reason a byte after a whole final chunk leaves that chunk
// unreleased. Messages count chunks from 1, so damage at Bloco(1) is reported as chunk 2. A chunk
// size altered at byte 11 becomes 65792, which passes the range check and is caught by the first
// chunk.
INSTANTIATE_TEST_SUITE_P(
    Zarv2, LeituraZarv2,
    ::testing::Values(
        TCasoZarv{"Empty", 0, Intacto, ""}, TCasoZarv{"OneByte", 1, Intacto, ""},
        TCasoZarv{"ChunkLessOne", cBloco - 1, Intacto, ""}, TCasoZarv{"OneChunk", cBloco, Intacto, ""},
        TCasoZarv{"ChunkAndOne", cBloco + 1, Intacto, ""}, TCasoZarv{"ThreeChunks", 3 * cBloco, Intacto, ""},
        TCasoZarv{"About300KB", 300001, Intacto, ""},

        TCasoZarv{"WrongPassword", cTamanho, Intacto, cSenhaErrada, 0, "senha do plano, com acentuacao"},
        TCasoZarv{"EmptyPassword", cTamanho, Intacto, "A senha de criptografia do plano está vazia.", 0, ""},

        TCasoZarv{"CutInsideTheHeader", cTamanho, Corta(50), cIncompleto},
        TCasoZarv{"CutRightAfterTheHeader", cTamanho, Corta(cCabecalho), cIncompleto},
        TCasoZarv{"CutOnAChunkBoundary", cTamanho, Corta(Bloco(2)), cIncompleto, cBloco},
        TCasoZarv{"CutInsideAChunk", cTamanho, Corta(Bloco(2) + 100), cIncompleto, 2 * cBloco},
        TCasoZarv{"CutInsideAChunksTag", cTamanho, Corta(Bloco(2) + 10), cIncompleto, 2 * cBloco},
        TCasoZarv{"FinalChunkMissing", cTamanho, Corta(Bloco(3)), cIncompleto, 2 * cBloco},
        TCasoZarv{"CutInsideTheFinalChunk", cTamanho, CortaFim(1), cIncompleto, 3 * cBloco},

        TCasoZarv{"MagicChanged", cTamanho, Inverte(0), cNaoVersao2},
        TCasoZarv{"VersionChanged", cTamanho, Inverte(8), cNaoVersao2},
        TCasoZarv{"AlgorithmChanged", cTamanho, Inverte(9), cNaoVersao2},
        TCasoZarv{"ChunkSizeChanged", cTamanho, Inverte(11), cCabecalhoOuBloco1},
        TCasoZarv{"PassesChanged", cTamanho, Inverte(14), "não é válido: pede 0 passes"},
        // the memory is counted in KiB: this change leaves the key as it was, the first chunk finds it
        TCasoZarv{"MemoryChanged", cTamanho, Inverte(22), cCabecalhoOuBloco1},
        TCasoZarv{"SaltChanged", cTamanho, Inverte(30), cSenhaErrada},
        TCasoZarv{"StreamHeaderChanged", cTamanho, Inverte(46), cCabecalhoOuBloco1},
        TCasoZarv{"KeyCheckChanged", cTamanho, Inverte(70), cSenhaErrada},
        TCasoZarv{"FirstChunkChanged", cTamanho, Inverte(Bloco(0) + 5), cCabecalhoOuBloco1},
        TCasoZarv{"MiddleChunkChanged", cTamanho, Inverte(Bloco(1) + 5000), "danificado: o bloco 2 não confere", cBloco},
        TCasoZarv{"LastChunkChanged", cTamanho, Inverte(Bloco(3) + 10), "danificado: o último bloco (4)", 3 * cBloco},
        TCasoZarv{"LastWholeChunkChanged", 2 * cBloco, Inverte(Bloco(1) + 10), "danificado: o bloco 2 não confere", cBloco},

        TCasoZarv{"ChunksSwapped", cTamanho, TrocaBlocos(1, 2), "danificado: o bloco 2 não confere", cBloco},
        TCasoZarv{"ChunkRepeated", cTamanho, RepeteBloco(1), "danificado: o bloco 3 não confere", 2 * cBloco},
        TCasoZarv{"BytesAfterTheEnd", cTamanho, Acrescenta(100), "danificado", 3 * cBloco},
        TCasoZarv{"BytesAfterAWholeFinalChunk", 2 * cBloco, Acrescenta(1), "há dados após o fim", cBloco},

        TCasoZarv{"HostileMemory", cTamanho, Campo<quint64>(22, quint64(4) << 30), "4294967296 bytes de memória"},
        TCasoZarv{"HostilePasses", cTamanho, Campo<quint64>(14, 1000), "pede 1000 passes"},
        TCasoZarv{"HostileChunkSize", cTamanho, Campo<quint32>(10, 1u << 30), "indica blocos de 1073741824 bytes"}),
    [](const ::testing::TestParamInfo<TCasoZarv>& pInfo) { return std::string(pInfo.param.Nome); });

// The file read by hand as the header file describes it: what another reader of the layout would do.
TEST(Zarv2, LayoutAsDescribed)
{
    const QByteArray& original = Dados(cBloco + 1);
    const QByteArray zarv = ZarvDe(cBloco + 1);
    const auto* z = reinterpret_cast<const unsigned char*>(zarv.constData());
    // One whole chunk and one of a single byte: 102 + 65553 + 18 = 65673.
    ASSERT_EQ(zarv.size(), cCabecalho + 2 * cUnidade - cBloco + 1);
    EXPECT_EQ(zarv.left(10), QByteArray("\x89ZARV\r\n\x1a\x02", 9) + char(crypto_pwhash_ALG_ARGON2ID13));
    EXPECT_EQ(qFromLittleEndian<quint32>(z + 10), 65536u);
    EXPECT_EQ(qFromLittleEndian<quint64>(z + 14), cCusto.Operacoes);
    EXPECT_EQ(qFromLittleEndian<quint64>(z + 22), cCusto.Memoria);

    unsigned char mestra[32], chave[32], verificacao[32];
    // The password and the salt at 30 give a master key, used only to derive two others: number 1
    // opens the chunks, number 2 is stored in the header. Comparing the stored one tells a wrong
    // password from damaged data before any chunk is opened, which is why a changed salt is also
    // reported as a wrong password.
    ASSERT_EQ(crypto_pwhash(mestra, 32, cSenha.constData(), cSenha.size(), z + 30, cCusto.Operacoes, cCusto.Memoria,
                            crypto_pwhash_ALG_ARGON2ID13),
              0);
    crypto_kdf_derive_from_key(chave, 32, 1, "zarvcifr", mestra);
    crypto_kdf_derive_from_key(verificacao, 32, 2, "zarvcifr", mestra);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(verificacao), 32), zarv.mid(70, 32));

    crypto_secretstream_xchacha20poly1305_state estado;
    ASSERT_EQ(crypto_secretstream_xchacha20poly1305_init_pull(&estado, z + 46, chave), 0);
    QByteArray claro(cBloco, '\0');
    auto* c = reinterpret_cast<unsigned char*>(claro.data());
    unsigned long long tamanho = 0;
    unsigned char marca = 0;
    // the first chunk does not open without the header as its additional data
    crypto_secretstream_xchacha20poly1305_state semCabecalho = estado;
    // Tried on a copy of the state, so that the real one is still at the first chunk for the next
    // call.
    EXPECT_NE(
        crypto_secretstream_xchacha20poly1305_pull(&semCabecalho, c, &tamanho, &marca, z + Bloco(0), cUnidade, nullptr, 0), 0);
    // With the whole header as additional data, a change to any of its bytes makes this chunk
    // fail, even where the key comes out the same. The later chunks carry none, as the next call
    // shows.
    ASSERT_EQ(crypto_secretstream_xchacha20poly1305_pull(&estado, c, &tamanho, &marca, z + Bloco(0), cUnidade, z, cCabecalho), 0);
    EXPECT_EQ(tamanho, 65536u);
    EXPECT_EQ(marca, crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    EXPECT_TRUE(claro == original.left(cBloco));
    // The remaining length is 65673 - 65655 = 18, that is one plain byte and the 17 added. It is
    // written over the start of claro, so that byte is compared with the last of the original.
    ASSERT_EQ(crypto_secretstream_xchacha20poly1305_pull(&estado, c, &tamanho, &marca, z + Bloco(1), zarv.size() - Bloco(1),
                                                         nullptr, 0),
              0);
    EXPECT_EQ(tamanho, 1u);
    // Only the last chunk has this mark. Without it a file cut exactly between two chunks would
    // look complete.
    EXPECT_EQ(marca, crypto_secretstream_xchacha20poly1305_TAG_FINAL);
    EXPECT_EQ(claro.at(0), original.back());
}

TEST(Zarv2, EachFileHasItsOwnSaltAndTheDefaultCostReadsBack)
{
    const QByteArray& dados = Dados(1000);
    const QByteArray um = Cifra(dados), outro = Cifra(dados);
    EXPECT_NE(um.mid(30, 16), outro.mid(30, 16));
    // A different salt gives a different key, so equal data under the same password shares no
    // ciphertext.
    EXPECT_NE(um.mid(cCabecalho), outro.mid(cCabecalho));
    EXPECT_TRUE(Decifra(um).Saida == dados);
    EXPECT_TRUE(Decifra(outro).Saida == dados);
    // a file of the default cost is within what the reader accepts
    const TPassagem padrao = Decifra(Cifra(dados, TCustoChaveZarv::Padrao()));
    EXPECT_EQ(padrao.Erro, QString());
    EXPECT_TRUE(padrao.Saida == dados);
    // The constructor alone must refuse the empty password; nothing is written and Conclui is not
    // called.
    EXPECT_EQ(MensagemDe([] { TCifraZarvSenha cifra(QByteArray(), [](const char*, qsizetype) {}, cCusto); }),
              "A senha de criptografia do plano está vazia.");
}

namespace {
// Also the answer for input too short to show which version it is: 4 bytes are measured against
// the old layout, and 4 is not a multiple of 16.
const QString cTamanhoLegado =
    "O arquivo .zarv está incompleto ou corrompido: tem %1 bytes, e um arquivo do formato antigo tem um múltiplo de 16.";
// Given by TDecifraZarv, which has to choose between the versions. TDecifraZarvSenha, used in the
// cases above, answers the same change of the first byte with cNaoVersao2.
const QString cCabecalhoAlterado = "O arquivo .zarv está corrompido: o início do seu cabeçalho foi alterado.";
} // namespace

TEST(Zarv2, EitherVersionIsReadByItsFirstBytes)
{
    const QByteArray& dados = Dados(cTamanho);
    const TPassagem legado =
        Passa(dados, [](TSaidaFluxo s) { return std::make_unique<TCifraZarv>(cChaveZero, true, std::move(s)); });
    ASSERT_EQ(legado.Erro, QString());
    const struct {
        const char* Nome;
        QByteArray Arquivo;
        QByteArray Senha;
        QByteArray Saida;
        QString Erro;
    } casos[] = {
        {"version 2", ZarvDe(cTamanho), cSenha, dados, {}},
        // the old files take no password: an empty one does not stop them
        {"old layout", legado.Saida, QByteArray(), dados, {}},
        {"version 2, wrong password", ZarvDe(cTamanho), "outra", {}, cSenhaErrada},
        {"shorter than the magic", QByteArray("\x89ZAR", 4), cSenha, {}, cTamanhoLegado.arg(4)},
        {"empty", QByteArray(), cSenha, {}, "O arquivo .zarv está vazio."},
        {"version 2, first byte changed", Inverte(0)(ZarvDe(cTamanho)), cSenha, {}, cCabecalhoAlterado},
        {"version 2, a letter of the magic changed", Inverte(3)(ZarvDe(cTamanho)), cSenha, {}, cCabecalhoAlterado},
    };
    for (const auto& caso : casos) {
        const TPassagem lido = Passa(caso.Arquivo, [&caso](TSaidaFluxo s) {
            return std::make_unique<TDecifraZarv>(caso.Senha, cChaveZero, std::move(s));
        });
        EXPECT_EQ(lido.Erro, caso.Erro) << caso.Nome;
        EXPECT_TRUE(lido.Saida == caso.Saida) << caso.Nome;
    }
    // the old layout has no end of its own: its length tells a cut or an addition, once all has been read
    for (const QByteArray& arquivo : {legado.Saida.chopped(1), legado.Saida + 'x'}) {
        const TPassagem lido = Passa(arquivo, [](TSaidaFluxo s) {
            return std::make_unique<TDecifraZarv>(QByteArray(), cChaveZero, std::move(s));
        });
        // One byte less or more leaves a length that is not a multiple of 16. Only the message is
        // compared, since the check comes after the content has been read.
        EXPECT_EQ(lido.Erro, cTamanhoLegado.arg(arquivo.size()));
    }
    EXPECT_TRUE(TDecifraZarv::Versao2(ZarvDe(0)));
    EXPECT_FALSE(TDecifraZarv::Versao2(legado.Saida));
}

namespace {
// The openssl tool's AES-128-ECB decipher of pDados with the zero key: how a reader of the old
// layout sees a file.
QByteArray OpensslDecifra(const QByteArray& pDados)
{
    QProcess openssl;
    // With -nopad the tool leaves any padding in the output and accepts only whole blocks, so the
    // input length must be a multiple of 16. The 32 hexadecimal digits make the 16 bytes of the
    // key.
    openssl.start("openssl", {"enc", "-d", "-aes-128-ecb", "-nopad", "-K", QString(32, '0')});
    openssl.write(pDados);
    // Tells the tool that its input has ended; without this it would go on waiting for more and
    // waitForFinished would run into its time limit.
    openssl.closeWriteChannel();
    openssl.waitForFinished();
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    return openssl.readAllStandardOutput();
}
} // namespace

TEST(Zarv2, OldReaderFindsNoArchiveInIt)
{
    QByteArray zip;
    TZipFluxoEscrita escrita("BACKUP.FBK", 1, [&zip](const char* pBytes, qsizetype pTamanho) { zip.append(pBytes, pTamanho); });
    escrita.Escreve(Dados(5000).constData(), 5000);
    escrita.Conclui();
    // The signature of a zip entry's header, which the checks below look for in the deciphered
    // bytes.
    ASSERT_TRUE(zip.startsWith("PK\x03\x04"));
    const TPassagem legado =
        Passa(zip, [](TSaidaFluxo s) { return std::make_unique<TCifraZarv>(cChaveZero, true, std::move(s)); });
    EXPECT_TRUE(OpensslDecifra(legado.Saida).startsWith("PK\x03\x04")); // the tool does read the old layout

    const QByteArray zarv = Cifra(zip);
    // The length is rounded down to whole blocks of 16, as the tool requires here; at most 15
    // bytes at the end are left out.
    const QByteArray visto = OpensslDecifra(zarv.left(zarv.size() / 16 * 16));
    EXPECT_FALSE(visto.startsWith("PK\x03\x04"));
    // Looks for the zip's first 30 bytes, the fixed part of an entry's header, anywhere in the
    // result and not only at its start.
    EXPECT_FALSE(visto.contains(zip.left(30)));
}
