#pragma once

#include "store/Model.Email.h"
#include "store/Util.SessaoBkp.h"

#include <QString>

class TSQLConnection;

// The installation's settings as the settings page stores, exports and imports them.
class TConfiguracoesBO {
public:
    explicit TConfiguracoesBO(TSQLConnection* pConexao);

    // Stores every setting the page edits, and the proxy row, in one transaction: all of them or
    // none. Raises with the reason.
    void Grava(const TConfiguracoesRecord& pRegistro);
    // The notification addresses, in the store's order.
    TEmailList RetornaEmails();
    // Replaces the notification addresses by pEmails in one transaction. Raises with the reason.
    void GravaEmails(const TEmailList& pEmails);

    // "EXPORT_VelmorSalvex.ini" in the application folder.
    static QString ArquivoExportacao();
    // Writes the exported settings into section CONFIG of pArquivo (passwords scrambled as
    // stored); the file's other content stays. Raises with the reason.
    static void Exporta(const TConfiguracoesRecord& pRegistro, const QString& pArquivo);
    // pAtual with the settings pArquivo carries in section CONFIG; a setting the file lacks keeps
    // its current value. Raises, changing nothing, for a file that is not an export or holds a
    // value that is not one the setting takes.
    static TConfiguracoesRecord Importa(const QString& pArquivo, const TConfiguracoesRecord& pAtual);

private:
    TSQLConnection& vConexao;
};
