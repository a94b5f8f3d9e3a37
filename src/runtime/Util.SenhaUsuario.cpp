/*
 * Makes and checks the stored form of login passwords with OpenSSL's PBKDF2. Gera and the hashed
 * path of Confere both go through Normalizada and Deriva, so a change to either function stops
 * existing hashes from matching. Confere asks Legada which form it was given and reads the older
 * one through LeLegada. DeFabrica runs Confere against what Fabrica returns for each factory
 * password.
 */
#include "runtime/Util.SenhaUsuario.h"

#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Excecao.h"

#include <QByteArray>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <optional>

namespace {
const QString cPrefixo = QStringLiteral("pbkdf2-sha256");
constexpr int cTamanhoSal = 16;
// The output size of SHA-256. Confere refuses hashes of another length, so changing it would shut
// out the stored ones.
constexpr int cTamanhoHash = 32;
// Stored iteration counts outside this range are refused rather than run.
constexpr int cIteracoesMinimas = 1000;
constexpr int cIteracoesMaximas = 10000000;

QByteArray Normalizada(const QString& pSenha)
{
    // " ana1 " and "ANA1" give the same bytes, and so the same hash under one salt.
    return pSenha.trimmed().toUpper().toUtf8();
}

QByteArray Deriva(const QByteArray& pSenha, const QByteArray& pSal, int pIteracoes)
{
    QByteArray hash(cTamanhoHash, '\0');
    if (PKCS5_PBKDF2_HMAC(pSenha.constData(), static_cast<int>(pSenha.size()),
                          reinterpret_cast<const unsigned char*>(pSal.constData()), static_cast<int>(pSal.size()),
                          pIteracoes, EVP_sha256(), cTamanhoHash, reinterpret_cast<unsigned char*>(hash.data()))
        != 1)
        throw Exception(QStringLiteral("Não foi possível calcular o hash da senha do usuário."));
    return hash;
}

bool Iguais(const QByteArray& pA, const QByteArray& pB)
{
    // CRYPTO_memcmp takes the same time wherever the bytes differ. It reads the first array's
    // length from both, so the sizes are compared first.
    return pA.size() == pB.size() && CRYPTO_memcmp(pA.constData(), pB.constData(), static_cast<size_t>(pA.size())) == 0;
}

// The legacy form read back: its 8 characters without surrounding blanks; none when the stored
// value is not 24 decimal digits.
std::optional<QString> LeLegada(const QString& pArmazenada)
{
    // 24 digits are three for each of the 8 characters.
    if (pArmazenada.size() != 24)
        return std::nullopt;
    for (const QChar c : pArmazenada)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return TCriptografia::get().DecriptaASCII(pArmazenada, 8).trimmed().toUpper();
}
} // namespace

QString TSenhaUsuario::Gera(const QString& pSenha)
{
    QByteArray sal(cTamanhoSal, '\0');
    // A failure raises, so no hash is made with the zero-filled salt.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(sal.data()), cTamanhoSal) != 1)
        throw Exception(QStringLiteral("Não foi possível gerar o sal da senha do usuário."));
    const QByteArray hash = Deriva(Normalizada(pSenha), sal, cIteracoes);
    // Base64 has no "$", so Confere can split the text back into exactly these four parts. The
    // count is stored with the hash, so hashes made before a change of cIteracoes still verify.
    return QStringList{cPrefixo, QString::number(cIteracoes), QString::fromLatin1(sal.toBase64()),
                       QString::fromLatin1(hash.toBase64())}
        .join(u'$');
}

bool TSenhaUsuario::Legada(const QString& pArmazenada)
{
    // Whatever lacks the prefix counts as older, even text in neither form; LeLegada then refuses
    // it and Confere answers false.
    return !pArmazenada.startsWith(cPrefixo + u'$');
}

bool TSenhaUsuario::Confere(const QString& pSenha, const QString& pArmazenada)
{
    if (Legada(pArmazenada)) {
        const auto lida = LeLegada(pArmazenada);
        return lida && Iguais(lida->toUtf8(), Normalizada(pSenha));
    }
    const QStringList partes = pArmazenada.split(u'$');
    if (partes.size() != 4)
        return false;
    bool numero = false;
    const int iteracoes = partes[1].toInt(&numero);
    const auto sal = QByteArray::fromBase64Encoding(partes[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(partes[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Checked before Deriva runs, so a damaged value costs no work: a stored count of 999 or
    // 10000001 is refused, as is a number too large for an int, for which toInt clears numero.
    if (!numero || iteracoes < cIteracoesMinimas || iteracoes > cIteracoesMaximas || !sal || sal.decoded.isEmpty()
        || !hash || hash.decoded.size() != cTamanhoHash)
        return false;
    return Iguais(Deriva(Normalizada(pSenha), sal.decoded, iteracoes), hash.decoded);
}

bool TSenhaUsuario::Mesma(const QString& pSenha, const QString& pOutra)
{
    return Normalizada(pSenha) == Normalizada(pOutra);
}

QString TSenhaUsuario::Fabrica(TSenhaFabrica pSenha)
{
    const auto armazenada = [](const QString& pAjuste, const char* pPadrao) {
        // The setting holds the encoded form, not the plain password, so the default is encoded as
        // well.
        return TAjustesInstalacao::Texto(pAjuste, TCriptografia().EncriptaASCII(QLatin1String(pPadrao), 8));
    };
    switch (pSenha) {
    case sfInicial:
        return armazenada(QStringLiteral("SenhaAdminInicial"), "admin");
    case sf2304:
        return armazenada(QStringLiteral("SenhaAdmin2304"), "salvex");
    case sf2702:
        return armazenada(QStringLiteral("SenhaAdmin2702"), "velmor");
    }
    return {};
}

bool TSenhaUsuario::DeFabrica(const QString& pSenha)
{
    // Going through Confere makes case and surrounding blanks irrelevant here too, as at the
    // login.
    for (const TSenhaFabrica senha : {sfInicial, sf2304, sf2702})
        if (Confere(pSenha, Fabrica(senha)))
            return true;
    return false;
}
