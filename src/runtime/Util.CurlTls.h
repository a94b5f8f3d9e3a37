#pragma once

#include <QByteArray>
#include <QString>
#include <curl/curl.h>

// What every libcurl exchange of the program shares.
// Starts libcurl once per process.
void IniciaCurl();
// The CA bundle named by the installation setting "ArquivoCertificadosCA" (file-name encoded),
// empty for the system's. Raises when the settings cannot be read.
QByteArray ArquivoCertificadosCA();
// Peer certificate and host name verified, TLS 1.2 or later, pArquivoCA trusted when given.
void AplicaTlsVerificado(CURL* pCurl, const QByteArray& pArquivoCA);

// Why an exchange failed, in the operator's words (no connection, time-out, connection cut, TLS
// failure...); libcurl's own text goes to the log only, under pOrigem.
QString DescricaoFalhaCurl(CURLcode pCodigo, const char* pDetalhe, const char* pOrigem);

// Owners of libcurl's handles, for std::unique_ptr.
struct TLiberaCurl {
    void operator()(CURL* pCurl) const { curl_easy_cleanup(pCurl); }
};
struct TLiberaLista {
    void operator()(curl_slist* pLista) const { curl_slist_free_all(pLista); }
};
struct TLiberaMime {
    void operator()(curl_mime* pMime) const { curl_mime_free(pMime); }
};
