#pragma once

#include <QString>

// A self-signed certificate for 127.0.0.1 and localhost, made by the openssl command in pPasta
// (PEM files pCertificado and pChave). Raises std::runtime_error when it cannot be made.
void CriaCertificadoTeste(const QString& pPasta, const QString& pCertificado, const QString& pChave);
