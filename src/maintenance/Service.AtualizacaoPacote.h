#pragma once

#include <QString>

// The update of an installation from the Debian package, through APT. The package's files belong
// to the package manager and the companion service runs as an unprivileged user: the service only
// leaves a request, an empty file in a drop folder of its own inside a spool that belongs to root
// (installation setting "ArquivoPedidoAtualizacao"), and a root unit started by that request
// (velmorsalvex-atualizacao.path) runs "velmorsalvex-cli install-update". That command removes
// the request without reading it or following it, and asks APT for the newest version of the
// package from the package's own source: APT checks the repository's signature against the
// source's keyring, brings in new dependencies and never goes back to an older version. Nothing
// the service user or an operator wrote is read or run.
class TAtualizacaoPacote {
public:
    static QString ArquivoPedido();
    // The service's side; true when the request is there.
    static bool RegistraPedido();
    // Root's side: the outcome in words ("Versão X instalada."...). Raises with the reason when
    // the upgrade failed; the companion service is running afterwards in every case.
    // pFonteApt: the package's APT source (its file in sources.list.d).
    static QString Instala(const QString& pPedido, const QString& pFonteApt);

    static QString NomePacote() { return QStringLiteral("velmorsalvex"); }
    static QString FonteAptPadrao() { return QStringLiteral("/etc/apt/sources.list.d/velmorsalvex.sources"); }
};
