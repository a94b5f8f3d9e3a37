// Every object of the cloud protocol read from any text: a text that is not one of its objects
// raises our Exception (nothing else), and an object that was read writes a text that reads back
// to the same object.
#include "FuzzApoio.h"
#include "cloud/Model.ZarvCloudAPI.h"
#include "runtime/Util.Excecao.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace ZarvCloudAPI;

namespace {
template <class T>
void IdaEVolta(const QString& pTexto)
{
    std::unique_ptr<T> objeto;
    try {
        objeto = T::FromJsonString(pTexto);
    } catch (const Exception&) {
        return;
    }
    Fuzz::Exige(objeto != nullptr, "um objeto lido existe");
    const QString escrito = objeto->ToJsonString();
    std::unique_ptr<T> relido;
    try {
        relido = T::FromJsonString(escrito);
    } catch (const Exception& e) {
        Fuzz::Exige(false, "o texto escrito de um objeto lido se lê", escrito + '\n' + e.Message());
    }
    Fuzz::Exige(relido->ToJsonString() == escrito, "o objeto relido é o mesmo", escrito + '\n' + relido->ToJsonString());
}

template <class... T>
void TodosOsObjetos(const QString& pTexto)
{
    (IdaEVolta<T>(pTexto), ...);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // the dates go out in UTC and come back in local time: a fixed zone makes every run the same
    setenv("TZ", "UTC", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pDados, size_t pTamanho)
{
    const QString texto = QString::fromUtf8(reinterpret_cast<const char*>(pDados), static_cast<qsizetype>(pTamanho));
    TodosOsObjetos<TToken, TErrorResponse, TValidacaoResponse, TPlano, TStatusResponse, TBaseResponse, TBackup, TEmpresa,
                   TRestauracao, TBaseResponseBackup, TBaseResponseRestore, TLog, TListaBackup, TRegistroBackupRequest,
                   TRegistroLogRequest, TVerificaArquivoRequest, TConsultaStatusRequest, TListaBackupsRequest,
                   TRegistroRestoreRequest, TConfirmaRestoreRequest, TBackupCadastrado, TListaBackupCadastrado>(texto);
    return 0;
}
