/*
 * Gives the libcurl exchanges their common start, TLS rules and failure texts. IniciaCurl comes
 * before a handle is made, AplicaTlsVerificado sets that handle up with the file from
 * ArquivoCertificadosCA, and DescricaoFalhaCurl turns a failed result into a sentence.
 */
#include "runtime/Util.CurlTls.h"

#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Log.h"

#include <QFile>
#include <mutex>

void IniciaCurl()
{
    static std::once_flag iniciado;
    // Threads arriving together wait until the first has finished the initialisation.
    std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray ArquivoCertificadosCA()
{
    return QFile::encodeName(TAjustesInstalacao::Texto(QStringLiteral("ArquivoCertificadosCA"), QString()));
}

void AplicaTlsVerificado(CURL* pCurl, const QByteArray& pArquivoCA)
{
    curl_easy_setopt(pCurl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate carry the host's name.
    curl_easy_setopt(pCurl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(pCurl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // libcurl copies the text, so the array need not outlive this call. When empty, libcurl's
    // default bundle stays in force.
    if (!pArquivoCA.isEmpty())
        curl_easy_setopt(pCurl, CURLOPT_CAINFO, pArquivoCA.constData());
}

QString DescricaoFalhaCurl(CURLcode pCodigo, const char* pDetalhe, const char* pOrigem)
{
    // The detail is usually the exchange's error buffer; when it is null or empty, libcurl's
    // general text for the code is used.
    const QString detalhe = QString::fromUtf8(pDetalhe && *pDetalhe ? pDetalhe : curl_easy_strerror(pCodigo)).trimmed();
    Log().Erro(TOrigemLog::Classe(QString::fromLatin1(pOrigem)), QStringLiteral("libcurl %1: ").arg(static_cast<int>(pCodigo)) + detalhe);
    switch (pCodigo) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("Não foi possível localizar o servidor. Verifique o endereço e a conexão com a internet.");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Sem conexão com o servidor. Verifique a conexão com a internet.");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("O servidor não respondeu no tempo limite.");
    // The connection existed and broke off, unlike the cases above where none was made or time ran
    // out.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("A conexão com o servidor foi interrompida. Verifique a estabilidade da conexão.");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("Falha na conexão segura (TLS) com o servidor. O certificado ou o protocolo não foi aceito.");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("O servidor recusou o usuário ou a senha.");
    default:
        // The number is shown because the sentence alone does not tell these codes apart.
        return QStringLiteral("Falha de comunicação com o servidor (código %1).").arg(static_cast<int>(pCodigo));
    }
}
