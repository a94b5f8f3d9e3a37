#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

// One key of the registry file: its path and its values, in the order written.
struct TChaveRegistro {
    QString Nome;
    QList<QPair<QString, QString>> Valores;
};

// The machine-wide registry: an INI file whose sections are key paths
// ("[SOFTWARE\Zarv Informatica\Velmor Salvex]") holding text values. The file is private to
// its owner (mode 0600); changes are written to a new file that replaces the old one, under a
// lock on its folder, so readers never see half a file.
class TRegistryFile {
public:
    explicit TRegistryFile(QString pCaminho);
    // VELMORSALVEX_REGISTRY, or /etc/velmorsalvex/registry.ini.
    static QString CaminhoPadrao();
    const QString& Caminho() const { return vCaminho; }

    // The keys of the file (none when it does not exist); nothing when it cannot be read.
    std::optional<QList<TChaveRegistro>> Le() const;
    // Reads, lets pAlteracao change the keys, and writes them back; false when that fails.
    bool Altera(const std::function<void(QList<TChaveRegistro>&)>& pAlteracao) const;

private:
    QString vCaminho;
};
