#pragma once

#include <QString>

// The update of an installation from the Debian package. Its files belong to the package
// manager, and the companion service runs as an unprivileged user: the service only leaves a
// request in its folder, and a root unit started by that request (velmorsalvex-atualizacao.path)
// runs "velmorsalvex-cli install-update", which removes it and trusts nothing the service left:
// it asks for the published version itself, fetches the package over verified https into a
// folder of root's own, checks that it is this program's package and newer than the installed one, and
// hands it to "dpkg -i", whose scripts stop, replace and start the service.
class TAtualizacaoPacote {
public:
    // <application folder>VERSOES_N/ATUALIZAR
    static QString ArquivoPedido(const QString& pPastaAplicacao);
    // The service's side; true when the request is there.
    static bool RegistraPedido(const QString& pPastaAplicacao);
    // Root's side, downloading into pPastaDownload (made private), the request pPedido (may be
    // empty) removed first without being read: the outcome in words ("Nenhuma versão nova publicada.", "Versão X instalada."...).
    // The package installer is VELMORSALVEX_INSTALADOR_PACOTE when set, else dpkg. Raises with
    // the reason when a published version cannot be installed.
    static QString Instala(const QString& pPastaDownload, const QString& pPedido = {});

    static QString NomePacote() { return QStringLiteral("velmorsalvex"); }
};
