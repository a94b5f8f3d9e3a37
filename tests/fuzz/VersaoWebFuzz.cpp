// The version service's SOAP answer as any body a peer may send: it is read or refused with our
// Exception, and an answer that is read names the published version.
#include "FuzzApoio.h"
#include "maintenance/Service.VersaoWeb.h"
#include "runtime/Util.Excecao.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pDados, size_t pTamanho)
{
    const QByteArray corpo(reinterpret_cast<const char*>(pDados), static_cast<qsizetype>(pTamanho));
    try {
        const TArquivoItem item = TVersaoWebService::LeResposta(corpo, 200);
        Fuzz::Exige(!item.Versao.isEmpty(), "uma resposta lida tem versão");
    } catch (const Exception&) {
    }
    return 0;
}
