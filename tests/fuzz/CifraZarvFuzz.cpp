// A .zarv of either layout as any bytes the cloud may hand over, in pieces of any size, deciphered
// with a fixed password and the default key of the old layout: it raises our Exception or hands on
// at most as many bytes as it took, and a failure stays a failure.
//
// A header of version 2 makes the reader derive the key with the cost the file asks for, up to a GiB
// and ten passes: seconds per input. Here an accepted cost other than the least is lowered to the
// least before the bytes go in (the file then fails its key check, as a changed header does), so
// the fuzzer spends its time in the reader and not in Argon2id. Costs the reader refuses are left
// as they are, to reach its refusal.
//
// Input: one byte choosing the pieces, then the file.
#include "FuzzApoio.h"
#include "runtime/Util.CifraZarvSenha.h"
#include "runtime/Util.Excecao.h"

#include <QtEndian>
#include <sodium.h>

#include <cstddef>
#include <cstdint>

namespace {
const QByteArray cSenha = QByteArrayLiteral("senha do plano");
constexpr qsizetype cPosOperacoes = 14;
constexpr qsizetype cPosMemoria = 22;

void BarateiaChave(QByteArray& pArquivo)
{
    if (!TDecifraZarv::Versao2(pArquivo) || pArquivo.size() < cPosMemoria + 8)
        return;
    auto* bytes = reinterpret_cast<uchar*>(pArquivo.data());
    const quint64 operacoes = qFromLittleEndian<quint64>(bytes + cPosOperacoes);
    const quint64 memoria = qFromLittleEndian<quint64>(bytes + cPosMemoria);
    if (operacoes >= crypto_pwhash_OPSLIMIT_MIN && operacoes <= 10 && memoria >= crypto_pwhash_MEMLIMIT_MIN
        && memoria <= (quint64(1) << 30)) {
        qToLittleEndian<quint64>(crypto_pwhash_OPSLIMIT_MIN, bytes + cPosOperacoes);
        qToLittleEndian<quint64>(crypto_pwhash_MEMLIMIT_MIN, bytes + cPosMemoria);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pDados, size_t pTamanho)
{
    if (pTamanho == 0)
        return 0;
    QByteArray arquivo(reinterpret_cast<const char*>(pDados) + 1, static_cast<qsizetype>(pTamanho) - 1);
    BarateiaChave(arquivo);
    qsizetype saida = 0;
    TDecifraZarv decifra(cSenha, QByteArray(16, '\0'), [&saida](const char*, qsizetype pQuantos) { saida += pQuantos; });
    QString falha;
    try {
        Fuzz::EmPedacos(arquivo.constData(), arquivo.size(), pDados[0],
                        [&decifra](const char* pBytes, qsizetype pQuantos) { decifra.Escreve(pBytes, pQuantos); });
        decifra.Conclui();
    } catch (const Exception& e) {
        falha = e.Message();
    }
    Fuzz::Exige(saida <= arquivo.size(), "não sai mais do que entrou");
    if (falha.isEmpty() || !TDecifraZarv::Versao2(arquivo))
        return 0;
    // once refused, the stream stays refused with the same reason
    QString depois;
    try {
        decifra.Conclui();
    } catch (const Exception& e) {
        depois = e.Message();
    }
    Fuzz::Exige(depois == falha, "uma falha permanece", falha + '\n' + depois);
    return 0;
}
