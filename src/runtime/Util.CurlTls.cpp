#include "runtime/Util.CurlTls.h"

#include "runtime/Util.AjustesInstalacao.h"

#include <QFile>
#include <mutex>

void IniciaCurl()
{
    static std::once_flag iniciado;
    std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray ArquivoCertificadosCA()
{
    return QFile::encodeName(TAjustesInstalacao::Texto(QStringLiteral("ArquivoCertificadosCA"), QString()));
}

void AplicaTlsVerificado(CURL* pCurl, const QByteArray& pArquivoCA)
{
    curl_easy_setopt(pCurl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(pCurl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(pCurl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!pArquivoCA.isEmpty())
        curl_easy_setopt(pCurl, CURLOPT_CAINFO, pArquivoCA.constData());
}
