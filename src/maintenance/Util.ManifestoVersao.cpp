/*
 * Checks a published release against its signed manifest. Le verifies the manifest's Ed25519
 * signature, then parses the JSON and validates each field before it fills a TManifestoVersao.
 * With that object, ConfereArquivo checks the downloaded archive by size, SHA-256 and its own
 * signature, and ConfereConteudo checks a single file of the release by size and SHA-256. Both
 * signature checks go through VerificaAssinatura and the key from ChavePublica. Failures are
 * raised as exceptions with the reason; nothing is returned as a partial result.
 */
#include "maintenance/Util.ManifestoVersao.h"

#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.CifraZarvSenha.h"
#include "runtime/Util.Excecao.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <sys/mman.h>

#include <memory>

namespace {
// The maker's public key. Its private half is kept by the maker alone, never in this repository
// (scripts/sign-release.sh keygen made the pair; scripts/release-key.pub holds this same key).
const QString cChavePadrao = QStringLiteral("VPQqe1MZ4mPh/IvIeyxlI14+ek/b2vCfoRVHLJkb2as=");
// No release comes near a tebibyte: larger sizes are no manifest's.
constexpr qint64 cTamanhoMaximo = qint64(1) << 40;

using TJson = nlohmann::json;

// Reads the setting anew on each call, so a wrong key shows up when a signature is checked.
// Decoding is strict: a stray character inside the text is an error, while blanks around it are
// trimmed.
QByteArray ChavePublica()
{
    const auto chave = QByteArray::fromBase64Encoding(
        TAjustesInstalacao::Texto(QStringLiteral("ChavePublicaVersoes"), cChavePadrao).trimmed().toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    // The length is checked because libsodium takes a bare pointer and reads 32 bytes from it
    // whatever the array holds.
    if (!chave || chave.decoded.size() != crypto_sign_PUBLICKEYBYTES)
        throw Exception(QStringLiteral("O parâmetro \"ChavePublicaVersoes\" da instalação deve ser uma chave pública "
                                       "Ed25519 em base64 (32 bytes)."));
    return chave.decoded;
}

// Raises unless pAssinatura (base64) is the signature of the pTamanho bytes at pDados.
void VerificaAssinatura(const unsigned char* pDados, qint64 pTamanho, const QByteArray& pAssinatura, const QString& pOQue)
{
    // An empty text decodes without error to zero bytes, so the size test is what catches a
    // missing signature. A proper one is 88 base64 characters for 64 bytes.
    const auto assinatura = QByteArray::fromBase64Encoding(pAssinatura.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!assinatura || assinatura.decoded.size() != crypto_sign_BYTES)
        throw Exception(QStringLiteral("A assinatura %1 está ausente ou não é uma assinatura válida.").arg(pOQue));
    const QByteArray chave = ChavePublica();
    // libsodium has to be initialised before its functions are used.
    IniciaSodio();
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(assinatura.decoded.constData()), pDados,
                                    static_cast<unsigned long long>(pTamanho),
                                    reinterpret_cast<const unsigned char*>(chave.constData()))
        != 0)
        throw Exception(QStringLiteral("A assinatura %1 não confere com a chave das versões (\"ChavePublicaVersoes\").")
                            .arg(pOQue));
}

// Must not return: the callers go on to dereference iterators that their check has just found to
// be missing or of the wrong type.
[[noreturn]] void Invalido(const QString& pMotivo)
{
    throw Exception(QStringLiteral("O manifesto da versão publicada é inválido: %1").arg(pMotivo));
}

// Absent, not a string and empty are treated alike. The order of the tests matters, since the end
// iterator can't be dereferenced.
QString TextoDe(const TJson& pObjeto, const char* pChave)
{
    const auto valor = pObjeto.find(pChave);
    if (valor == pObjeto.end() || !valor->is_string() || valor->get_ref<const std::string&>().empty())
        Invalido(QStringLiteral("falta o texto \"%1\".").arg(QLatin1String(pChave)));
    return QString::fromStdString(valor->get<std::string>());
}

// {"nome", "tamanho", "sha256"}: the name, and the size and digest into pArquivo.
QString LeArquivo(const TJson& pObjeto, TArquivoEsperado& pArquivo)
{
    // The list's elements can be of any JSON type, so this comes before the lookups by key.
    if (!pObjeto.is_object())
        Invalido(QStringLiteral("um arquivo não é um objeto."));
    const QString nome = TextoDe(pObjeto, "nome");
    const auto tamanho = pObjeto.find("tamanho");
    // The parser stores non-negative whole numbers as unsigned, so -1 and 12.5 are refused. The
    // limit, 1099511627776, is compared as quint64 before the cast; a huge value can't turn into a
    // negative qint64.
    if (tamanho == pObjeto.end() || !tamanho->is_number_unsigned() || tamanho->get<quint64>() > quint64(cTamanhoMaximo))
        Invalido(QStringLiteral("o tamanho de \"%1\" não é válido.").arg(nome));
    // fromHex skips characters that are no hex digits instead of failing, so the text is checked
    // first. Either letter case will do, as the decoded bytes are compared.
    static const QRegularExpression hexadecimal(QStringLiteral("^[0-9a-fA-F]{64}$"));
    const QString resumo = TextoDe(pObjeto, "sha256");
    if (!hexadecimal.match(resumo).hasMatch())
        Invalido(QStringLiteral("o SHA-256 de \"%1\" não tem 64 dígitos hexadecimais.").arg(nome));
    pArquivo.Tamanho = static_cast<qint64>(tamanho->get<quint64>());
    pArquivo.Sha256 = QByteArray::fromHex(resumo.toLatin1());
    return nome;
}

// Accepts relative paths with folders, which distinguishes it from the TFilesUtil check applied to
// the archive's name.
bool NomeSimples(const QString& pNome)
{
    // Each part needs at least one character: "lib/a.so" fits, while "/etc/x", "a//b" and "a/" do
    // not.
    static const QRegularExpression simples(QStringLiteral("^[A-Za-z0-9._-]+(/[A-Za-z0-9._-]+)*$"));
    if (!simples.match(pNome).hasMatch())
        return false;
    // Dots are allowed characters, so the pattern lets "a/../b" through and this loop refuses it.
    // Only a whole part counts: "a..b" is accepted.
    for (const QString& parte : pNome.split('/'))
        if (parte == QStringLiteral(".") || parte == QStringLiteral(".."))
            return false;
    return true;
}

void ConfereTamanho(const QString& pCaminho, qint64 pTamanho, qint64 pEsperado)
{
    if (pTamanho != pEsperado)
        throw Exception(QStringLiteral("O arquivo %1 não confere com o manifesto: tem %2 bytes, o manifesto indica %3.")
                            .arg(pCaminho)
                            .arg(pTamanho)
                            .arg(pEsperado));
}

void ConfereResumo(const QString& pCaminho, const QByteArray& pResumo, const QByteArray& pEsperado)
{
    if (pResumo != pEsperado)
        throw Exception(QStringLiteral("O arquivo %1 não confere com o manifesto (SHA-256).").arg(pCaminho));
}
} // namespace

// The signature comes first, over the exact bytes received, so the parser sees no text that the
// key did not sign.
TManifestoVersao TManifestoVersao::Le(const QByteArray& pTexto, const QByteArray& pAssinatura)
{
    VerificaAssinatura(reinterpret_cast<const unsigned char*>(pTexto.constData()), pTexto.size(), pAssinatura,
                       QStringLiteral("do manifesto da versão publicada"));
    // With exceptions turned off, broken JSON gives a discarded value, which is no object and ends
    // in the same message.
    const TJson json = TJson::parse(pTexto.constBegin(), pTexto.constEnd(), nullptr, false);
    if (!json.is_object())
        Invalido(QStringLiteral("não é um objeto JSON."));
    const auto formato = json.find("formato");
    // A float 1.0 or a text "1" is refused as well.
    if (formato == json.end() || !formato->is_number_integer() || formato->get<int>() != 1)
        Invalido(QStringLiteral("o formato não é o 1."));
    TManifestoVersao manifesto;
    manifesto.Versao = TextoDe(json, "versao");
    if (!json.contains("arquivo"))
        Invalido(QStringLiteral("falta o arquivo publicado."));
    manifesto.NomeArquivo = LeArquivo(json["arquivo"], manifesto.Arquivo);
    // An archive of zero bytes is refused here, which leaves ConfereArquivo at least one byte to
    // map. Files inside the release may be empty.
    if (!TFilesUtil::NomeSimples(manifesto.NomeArquivo) || manifesto.Arquivo.Tamanho == 0)
        Invalido(QStringLiteral("o arquivo publicado \"%1\" não é válido.").arg(manifesto.NomeArquivo));
    const auto arquivos = json.find("arquivos");
    if (arquivos == json.end() || !arquivos->is_array() || arquivos->empty())
        Invalido(QStringLiteral("falta a lista dos arquivos."));
    // Each size is at most 2^40 and the sum is checked after every addition, so it stays below
    // 2^42 and can't overflow.
    qint64 total = 0;
    for (const TJson& item : *arquivos) {
        TArquivoEsperado arquivo;
        const QString nome = LeArquivo(item, arquivo);
        // A repeated name would replace the earlier entry on insert, so it is an error.
        if (!NomeSimples(nome) || manifesto.Arquivos.contains(nome))
            Invalido(QStringLiteral("o nome \"%1\" não é um nome simples ou se repete.").arg(nome));
        total += arquivo.Tamanho;
        if (total > cTamanhoMaximo)
            Invalido(QStringLiteral("os arquivos somam mais do que um tebibyte."));
        manifesto.Arquivos.insert(nome, arquivo);
    }
    return manifesto;
}

// Takes the expected size, digest and name from this object, so Le must have filled it.
void TManifestoVersao::ConfereArquivo(const QString& pCaminho, const QByteArray& pAssinatura) const
{
    QFile arquivo(pCaminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(pCaminho, arquivo.errorString()));
    // Must come before the mapping: reading mapped pages past the end of a shorter file would kill
    // the process with SIGBUS.
    ConfereTamanho(pCaminho, arquivo.size(), Arquivo.Tamanho);
    // Ed25519 takes the message whole: the archive is mapped, not read into memory; the digest
    // and the signature are both taken from the same bytes
    uchar* bytes = arquivo.map(0, Arquivo.Tamanho);
    if (!bytes)
        throw Exception(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(pCaminho, arquivo.errorString()));
    // The mapping has to be undone also when a check below raises. mapa is declared after arquivo,
    // so it is destroyed first, while the file is still open.
    const auto desfaz = [&arquivo](uchar* pBytes) { arquivo.unmap(pBytes); };
    const std::unique_ptr<uchar, decltype(desfaz)> mapa(bytes, desfaz);
    ConfereResumo(pCaminho,
                  QCryptographicHash::hash(QByteArrayView(bytes, static_cast<qsizetype>(Arquivo.Tamanho)),
                                           QCryptographicHash::Sha256),
                  Arquivo.Sha256);
    VerificaAssinatura(bytes, Arquivo.Tamanho, pAssinatura, QStringLiteral("do arquivo %1").arg(NomeArquivo));
}

// pNome is the key in the manifest's list and pCaminho the place on disk; the two need not
// resemble each other. No signature is taken here, as the digest comes from the signed manifest.
void TManifestoVersao::ConfereConteudo(const QString& pNome, const QString& pCaminho) const
{
    const auto esperado = Arquivos.find(pNome);
    if (esperado == Arquivos.end())
        throw Exception(QStringLiteral("O arquivo %1 não faz parte da versão %2.").arg(pNome, Versao));
    QFile arquivo(pCaminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(pCaminho, arquivo.errorString()));
    ConfereTamanho(pCaminho, arquivo.size(), esperado->Tamanho);
    QCryptographicHash resumo(QCryptographicHash::Sha256);
    // Reads the file in pieces, so its size does not matter for memory. A read that stops early
    // leaves a different digest and fails the comparison.
    resumo.addData(&arquivo);
    ConfereResumo(pCaminho, resumo.result(), esperado->Sha256);
}
