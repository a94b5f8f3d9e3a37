#pragma once

#include <QByteArray>
#include <QString>

// What the version service answers about a published version (the members the program uses).
struct TArquivoItem {
    QString Descricao;   // arquivoCabecalho.descricao: the download folder on the site
    QString Complemento;
    QString Nome;        // the archive's file name
    QString Versao;
};

// The maker's version-information web service (SOAP 1.1, operation "retornaVersao"), at the
// address of its WSDL (installation setting "URLServicoVersoes"); the call goes to that address
// without its query.
class TVersaoWebService {
public:
    // Raises with the reason when there is no answer, a fault or an answer without a version.
    static TArquivoItem RetornaVersao(int pGrupo, const QString& pComplemento);
    // The request's envelope and the reading of an answer, apart for the tests.
    static QByteArray Envelope(int pGrupo, const QString& pComplemento);
    static TArquivoItem LeResposta(const QByteArray& pXml, long pStatus);
    static QString UrlWsdl();
};
