// The e-mail check on any text typed or received: it answers (never hangs on a long text), and an
// address it takes can go into a mail's header and the SMTP commands as it is: no line break or NUL.
#include "FuzzApoio.h"
#include "runtime/Util.Validador.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pDados, size_t pTamanho)
{
    const QString texto = QString::fromUtf8(reinterpret_cast<const char*>(pDados), static_cast<qsizetype>(pTamanho));
    if (!TValidador::get().ValidaEmail(texto))
        return 0;
    Fuzz::Exige(!texto.contains('\r') && !texto.contains('\n') && !texto.contains(QChar(0)),
                "um endereço aceito não quebra a linha", texto);
    Fuzz::Exige(texto.contains('@'), "um endereço aceito tem arroba", texto);
    return 0;
}
