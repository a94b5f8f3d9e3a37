// The authenticated .zarv of version 2, changed after its header: a file is enciphered with the
// fixed password at the least key cost (so that the fuzzer's time goes to the chunks, not to
// Argon2id), its bytes are changed as the input says, and it is deciphered through the reader of
// either layout. The file unchanged gives back its plaintext; any change is refused, and what was
// handed on before the refusal is a part of the plaintext from its start that never includes its end.
//
// Input, all bytes optional:
//   1  pieces of the writing (low half) and of the reading (high half)
//   3  plaintext size, little-endian, modulo 3 chunks and a bit
//   1  n, then n bytes repeated to make the plaintext
//   then changes of 4 bytes each (at most 8): an operation, and a 3-byte offset after the header,
//   modulo the file's size. Operation & 3: 0 xor with operation >> 2 (0 leaves the byte), 1 cut
//   there, 2 remove (operation >> 2) + 1 bytes, 3 insert the operation byte.
#include "FuzzApoio.h"
#include "runtime/Util.CifraZarvSenha.h"
#include "runtime/Util.Excecao.h"

#include <sodium.h>

#include <cstddef>
#include <cstdint>

namespace {
const QByteArray cSenha = QByteArrayLiteral("senha do plano");
constexpr qsizetype cTamanhoCabecalho = 102;
constexpr qsizetype cBloco = 65536;

class TLeitor {
public:
    TLeitor(const uint8_t* pDados, size_t pTamanho) : vDados(pDados), vFim(pDados + pTamanho) {}
    unsigned Byte() { return vDados < vFim ? *vDados++ : 0; }
    unsigned Tres() { return Byte() | Byte() << 8 | Byte() << 16; }
    bool Fim() const { return vDados >= vFim; }

private:
    const uint8_t* vDados;
    const uint8_t* vFim;
};

QByteArray Cifra(const QByteArray& pClaro, unsigned pPedacos)
{
    QByteArray arquivo;
    TCifraZarvSenha cifra(cSenha, [&arquivo](const char* pBytes, qsizetype pQuantos) { arquivo.append(pBytes, pQuantos); },
                          {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN});
    Fuzz::EmPedacos(pClaro.constData(), pClaro.size(), pPedacos,
                    [&cifra](const char* pBytes, qsizetype pQuantos) { cifra.Escreve(pBytes, pQuantos); });
    cifra.Conclui();
    return arquivo;
}

void Muda(QByteArray& pArquivo, unsigned pOperacao, unsigned pDeslocamento)
{
    const qsizetype posicao = cTamanhoCabecalho + pDeslocamento % (pArquivo.size() - cTamanhoCabecalho + 1);
    switch (pOperacao & 3) {
    case 0:
        if (posicao < pArquivo.size())
            pArquivo[posicao] = static_cast<char>(pArquivo[posicao] ^ static_cast<char>(pOperacao >> 2));
        break;
    case 1: pArquivo.truncate(posicao); break;
    case 2: pArquivo.remove(posicao, (pOperacao >> 2) + 1); break;
    case 3: pArquivo.insert(posicao, static_cast<char>(pOperacao)); break;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::AleatorioFixo::Instala();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pDados, size_t pTamanho)
{
    Fuzz::AleatorioFixo::Reinicia();
    TLeitor leitor(pDados, pTamanho);
    const unsigned pedacos = leitor.Byte();
    const qsizetype tamanho = leitor.Tres() % (3 * cBloco + 40);
    QByteArray motivo;
    for (unsigned n = leitor.Byte(); n > 0 && !leitor.Fim(); --n)
        motivo.append(static_cast<char>(leitor.Byte()));
    if (motivo.isEmpty())
        motivo = "x";
    const QByteArray claro = motivo.repeated(tamanho / motivo.size() + 1).left(tamanho);

    const QByteArray original = Cifra(claro, pedacos);
    QByteArray arquivo = original;
    for (int i = 0; i < 8 && !leitor.Fim(); ++i) {
        const unsigned operacao = leitor.Byte();
        Muda(arquivo, operacao, leitor.Tres());
    }

    QByteArray saida;
    QString falha;
    try {
        TDecifraZarv decifra(cSenha, QByteArray(16, '\0'),
                             [&saida](const char* pBytes, qsizetype pQuantos) { saida.append(pBytes, pQuantos); });
        Fuzz::EmPedacos(arquivo.constData(), arquivo.size(), pedacos >> 4,
                        [&decifra](const char* pBytes, qsizetype pQuantos) { decifra.Escreve(pBytes, pQuantos); });
        decifra.Conclui();
    } catch (const Exception& e) {
        falha = e.Message();
    }
    if (arquivo == original) {
        Fuzz::Exige(falha.isEmpty(), "o arquivo intacto se decifra", falha);
        Fuzz::Exige(saida == claro, "o arquivo intacto dá o texto claro");
        return 0;
    }
    Fuzz::Exige(!falha.isEmpty(), "um arquivo mudado é recusado",
                QStringLiteral("%1 bytes, mudado para %2").arg(original.size()).arg(arquivo.size()));
    Fuzz::Exige(claro.startsWith(saida) && (claro.isEmpty() || saida.size() < claro.size()),
                "antes da recusa só sai o começo do texto claro, nunca o fim", falha);
    return 0;
}
