#pragma once

#include <QByteArray>
#include <curl/curl.h>

// What every libcurl exchange of the program shares.
// Starts libcurl once per process.
void IniciaCurl();
// The CA bundle named by the installation setting "ArquivoCertificadosCA" (file-name encoded),
// empty for the system's. Raises when the settings cannot be read.
QByteArray ArquivoCertificadosCA();
// Peer certificate and host name verified, TLS 1.2 or later, pArquivoCA trusted when given.
void AplicaTlsVerificado(CURL* pCurl, const QByteArray& pArquivoCA);
