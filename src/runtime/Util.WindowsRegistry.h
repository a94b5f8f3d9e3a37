#pragma once

#include "platform/Platform.RegistryFile.h"

#include <QString>

enum TRootKey { HKEY_LOCAL_MACHINE };

// Keys and text values of the machine-wide registry file. Every operation reads the file
// afresh; key paths compare without regard to case, and a trailing backslash names the same key.
// Overloads with a root take the full sub-key; the others name a key under the maker's key.
// A registry file that is there but cannot be read (permissions, a folder in its place) is no
// missing key: tests and reads raise with the reason.
class TWindowsRegistryUtil {
public:
    explicit TWindowsRegistryUtil(const QString& pArquivo = TRegistryFile::CaminhoPadrao());
    static TWindowsRegistryUtil& get();

    static QString ChaveFabricante() { return QStringLiteral("SOFTWARE\\Zarv Informatica"); }

    bool KeyExists(TRootKey pRootKey, const QString& pSubKey) const;
    bool KeyExists(const QString& pKeyName) const;

    bool ValueExists(TRootKey pRootKey, const QString& pSubKey, const QString& pValueName) const;
    bool ValueExists(const QString& pKeyName, const QString& pValueName) const;

    // Raise when the key cannot be opened or the value does not exist.
    QString ReadString(TRootKey pRootKey, const QString& pSubKey, const QString& pValueName) const;
    QString ReadString(const QString& pKeyName, const QString& pValueName) const;

    // Creates a missing key; raises when the key cannot be created or written.
    void WriteString(TRootKey pRootKey, const QString& pSubKey, const QString& pValueName, const QString& pValue) const;
    void WriteString(const QString& pKeyName, const QString& pValueName, const QString& pValue) const;

    bool CreateKey(TRootKey pRootKey, const QString& pSubKey) const;
    bool CreateKey(const QString& pKeyName) const;

    // Removes the key with its sub-keys.
    bool DeleteKey(TRootKey pRootKey, const QString& pSubKey) const;
    bool DeleteKey(const QString& pKeyName) const;

    // Creates a missing key, then removes the value. Deletions and CreateKey answer false when
    // the file cannot be read or written.
    bool DeleteValue(TRootKey pRootKey, const QString& pSubKey, const QString& pValueName) const;
    bool DeleteValue(const QString& pKeyName, const QString& pValueName) const;

private:
    static QString ChaveDoFabricante(const QString& pKeyName);
    // The keys of the file; raises with the reason when it cannot be read.
    QList<TChaveRegistro> LeChaves() const;
    // A change of the file; false when it cannot be made.
    bool Altera(const std::function<void(QList<TChaveRegistro>&)>& pAlteracao) const;
    TRegistryFile vArquivo;
};
