#include "TestSupport.h"

#include "runtime/Util.Excecao.h"

#include <QFile>

QString LeArquivo(const QString& pCaminho)
{
    QFile arquivo(pCaminho);
    return arquivo.open(QIODevice::ReadOnly) ? QString::fromUtf8(arquivo.readAll()) : QString();
}

QByteArray LeArquivoBytes(const QString& pCaminho)
{
    QFile arquivo(pCaminho);
    return arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray();
}

QStringList LinhasLog(const QString& pCaminho)
{
    QStringList linhas = LeArquivo(pCaminho).split(QStringLiteral("\r\n"));
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    return linhas;
}

void GravaArquivo(const QString& pCaminho, const QByteArray& pConteudo)
{
    QFile arquivo(pCaminho);
    if (arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        arquivo.write(pConteudo);
}

TMensagensGravadas::TMensagensGravadas()
{
    TMensagemUtilFMX::setApresentador(this);
}

TMensagensGravadas::~TMensagensGravadas()
{
    TMensagemUtilFMX::setApresentador(nullptr);
}

QString MensagemDe(const std::function<void()>& pAcao)
{
    try {
        pAcao();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(nenhuma exceção)");
}
