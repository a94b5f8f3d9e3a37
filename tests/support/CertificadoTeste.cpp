/*
 * Writes an openssl configuration into the given folder and runs the openssl command on it to make
 * a key and a self-signed certificate. Either step that fails ends in an exception.
 */
#include "CertificadoTeste.h"

#include <QFile>
#include <QProcess>
#include <stdexcept>

void CriaCertificadoTeste(const QString& pPasta, const QString& pCertificado, const QString& pChave)
{
    // Throws on every call, so the code after a failed check does not run.
    const auto falhou = [](const QString& pMotivo) {
        throw std::runtime_error(("Certificado de teste: " + pMotivo).toStdString());
    };
    const QString configuracao = pPasta + "/certificado.cnf";
    QFile arquivo(configuracao);
    if (!arquivo.open(QIODevice::WriteOnly))
        falhou("não foi possível gravar " + configuracao);
    arquivo.write("[req]\n"
                  "distinguished_name = dn\n"
                  "x509_extensions = v3\n"
                  "prompt = no\n"
                  "[dn]\n"
                  "CN = 127.0.0.1\n"
                  "[v3]\n"
                  "subjectAltName = IP:127.0.0.1,DNS:localhost\n"
                  "basicConstraints = critical,CA:TRUE\n"
                  "keyUsage = critical,digitalSignature,keyCertSign\n"
                  "extendedKeyUsage = serverAuth\n");
    // Flushes the configuration to disk before openssl, another process, reads it.
    arquivo.close();
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-days", "2", "-config", configuracao, "-keyout", pChave, "-out", pCertificado});
    // The wait also fails when openssl could not be started or takes over 30 seconds; its merged
    // output goes into the message.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        falhou("não foi criado: " + QString::fromUtf8(openssl.readAll()));
}
