/*
 * Copies the upload test file from the program's resources to the working folder, writing under a
 * partial name first so that an interrupted copy does not pass for the finished file.
 */
#include "cloud/Util.ExtractResource.h"

#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Log.h"

#include <QDir>
#include <QFile>

TExtractResource& TExtractResource::get()
{
    static TExtractResource instancia;
    return instancia;
}

QString TExtractResource::ExtrairRecurso()
{
    const QString destino = QDir::current().absoluteFilePath(NomeArquivoTeste());
    const QString parcial = TFilesUtil::NomeParcial(destino);
    try {
        QFile recurso(QStringLiteral(":/UPLOAD_TEST"));
        if (!recurso.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Recurso UPLOAD_TEST não encontrado no programa."));
        QFile::remove(parcial);
        QFile arquivo(parcial);
        if (!arquivo.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(parcial, arquivo.errorString()));
        while (!recurso.atEnd()) {
            const QByteArray dados = recurso.read(1 << 16);
            // An empty read before the end counts as a failure; otherwise the loop would never
            // finish.
            if (dados.isEmpty() || arquivo.write(dados) != dados.size())
                throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(parcial, arquivo.errorString()));
        }
        // Buffered bytes may fail only when flushed, so this is checked before the partial file
        // takes the final name.
        if (!arquivo.flush())
            throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(parcial, arquivo.errorString()));
        arquivo.close();
        // an older copy may have been left read-only
        if (QFile::exists(destino))
            QFile::setPermissions(destino, QFile::ReadOwner | QFile::WriteOwner);
        TFilesUtil::ConcluiParcial(destino);
    } catch (const std::exception& e) {
        // The stream objects are already destroyed here, so the partial file is closed and Windows
        // lets it be removed.
        QFile::remove(parcial);
        Log().ErroExcecao(this, e);
    }
    // The path comes back even after a failure, so the caller must check that the file exists.
    return destino;
}
