// The forgiving JSON reader on any text a peer may send: it never raises, and the JSON text it
// answers for a value reads back to the same text. The log's masking of secrets takes the same text.
#include "FuzzApoio.h"
#include "cloud/Util.JSONParser.h"

#include <cstddef>
#include <cstdint>

namespace {
// The members the cloud client asks for, and one that is never there.
const char* const cMembros[] = {"retornoStatus", "retornoValidacao", "retornoObjeto", "access_token", "error",
                                "backups", "mensagens", "", "falta"};

void Percorre(const TJSONParser& pLeitor, int pNiveis)
{
    const QString valor = pLeitor.RetornaValor();
    if (!valor.isEmpty())
        Fuzz::Exige(TJSONParser().From(valor).RetornaValor() == valor, "o texto de um valor se lê de volta igual", valor);
    for (const char* membro : cMembros) {
        const QString objeto = pLeitor.RetornaObjeto(membro);
        const QString campo = pLeitor.RetornaCampo(membro);
        Fuzz::Exige(objeto.isEmpty() == campo.isEmpty() || objeto == QLatin1String("\"\""),
                    "um membro presente dá texto como campo e como objeto", objeto);
    }
    if (pNiveis == 0)
        return;
    const int tamanho = pLeitor.TamanhoLista();
    for (int i = -1; i <= std::min(tamanho, 4); ++i) {
        const auto elemento = pLeitor.RetornaElemento(i);
        Fuzz::Exige((i >= 0 && i < tamanho) || elemento->RetornaValor().isEmpty(), "fora da lista não há elemento");
        Percorre(*elemento, pNiveis - 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pDados, size_t pTamanho)
{
    const QString texto = QString::fromUtf8(reinterpret_cast<const char*>(pDados), static_cast<qsizetype>(pTamanho));
    TJSONParser leitor;
    leitor.From(texto);
    Percorre(leitor, 3);
    TextoSemSegredos(texto);
    return 0;
}
