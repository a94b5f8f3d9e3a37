#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

// One key of the registry file: its path and its values, in the order written.
struct TChaveRegistro {
    QString Nome;
    QList<QPair<QString, QString>> Valores;
};

// The machine-wide registry: an INI file whose sections are key paths
// ("[SOFTWARE\Zarv Informatica\Velmor Salvex]") holding text values. The file is private to
// its owner (mode 0600); changes are written to a new file that replaces the old one, under a
// lock on its folder, so readers never see half a file.
// The file may be edited by hand: lines may end in CR LF, blanks around names and values do
// not count, and a rewrite keeps comments, unknown lines and untouched values byte for byte.
class TRegistryFile {
public:
    explicit TRegistryFile(QString pCaminho);
    // VELMORSALVEX_REGISTRY, or /etc/velmorsalvex/registry.ini.
    static QString CaminhoPadrao();
    const QString& Caminho() const { return vCaminho; }

    // The keys of the file (none when it does not exist). Raises, with the reason, when the
    // file is there but cannot be read (permissions, a folder in its place).
    QList<TChaveRegistro> Le() const;
    // Reads, lets pAlteracao change the keys, and writes them back. Raises, with the reason,
    // when that fails; an exception of pAlteracao leaves the file as it was.
    void Altera(const std::function<void(QList<TChaveRegistro>&)>& pAlteracao) const;

private:
    QString vCaminho;
};
