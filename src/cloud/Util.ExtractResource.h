#pragma once

#include <QString>

// Writes files the program carries among its resources.
class TExtractResource {
public:
    static TExtractResource& get();

    // The upload test file "UPLOAD_TEST_FILE.zarv" in the working folder, written from the
    // resource (an older one replaced, even when read-only). Its full path; the file is missing
    // when it could not be written (the reason is logged).
    QString ExtrairRecurso();

    static QString NomeArquivoTeste() { return QStringLiteral("UPLOAD_TEST_FILE.zarv"); }

private:
    TExtractResource() = default;
};
