/*
 * Keeps registry-style keys and text values in a file reached through vArquivo. Reads take a fresh
 * list from LeChaves; changes pass vArquivo.Altera a function that edits the list. The overloads
 * without a root prepend the maker's key and call those with one, and the root itself selects
 * nothing. Tests, ReadString and WriteString raise an Exception on failure, while CreateKey,
 * DeleteKey and DeleteValue answer false.
 */
#include "runtime/Util.WindowsRegistry.h"

#include "runtime/Util.Excecao.h"

namespace {
// "\A\B\" becomes "A\B"; inner backslashes and letter case stay as given.
QString Normaliza(const QString& pSubKey)
{
    QString chave = pSubKey.trimmed();
    while (chave.endsWith('\\'))
        chave.chop(1);
    while (chave.startsWith('\\'))
        chave.remove(0, 1);
    return chave;
}

bool MesmaChave(const QString& pA, const QString& pB)
{
    return Normaliza(pA).compare(Normaliza(pB), Qt::CaseInsensitive) == 0;
}

// A key exists when it was created itself or holds a created sub-key.
bool ChaveOuAncestral(const QString& pChave, const QString& pProcurada)
{
    const QString chave = Normaliza(pChave);
    const QString procurada = Normaliza(pProcurada);
    // The added backslash keeps siblings apart: when "A\B" is sought, "A\B\C" matches and "A\BC"
    // does not.
    return chave.compare(procurada, Qt::CaseInsensitive) == 0
        || chave.startsWith(procurada + '\\', Qt::CaseInsensitive);
}

// The result points into pChaves, so it is good only while that list lives and is not changed.
TChaveRegistro* Encontra(QList<TChaveRegistro>& pChaves, const QString& pSubKey)
{
    for (auto& chave : pChaves)
        if (MesmaChave(chave.Nome, pSubKey))
            return &chave;
    return nullptr;
}

TChaveRegistro& EncontraOuCria(QList<TChaveRegistro>& pChaves, const QString& pSubKey)
{
    if (auto chave = Encontra(pChaves, pSubKey))
        return *chave;
    // The name is stored normalized, in the letter case of whoever creates it.
    pChaves.append({Normaliza(pSubKey), {}});
    return pChaves.last();
}

// Value names ignore case but, unlike key names, are not trimmed. Answers -1 when there is none.
qsizetype IndiceValor(const TChaveRegistro& pChave, const QString& pValueName)
{
    for (qsizetype i = 0; i < pChave.Valores.size(); ++i)
        if (pChave.Valores[i].first.compare(pValueName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Key names become section headers and cannot hold line breaks or brackets.
bool NomeDeChaveValido(const QString& pSubKey)
{
    // A path of blanks and backslashes alone normalizes to nothing and is refused.
    const QString chave = Normaliza(pSubKey);
    return !chave.isEmpty() && !chave.contains('\n') && !chave.contains('\r') && !chave.contains('[')
        && !chave.contains(']');
}
} // namespace

TWindowsRegistryUtil::TWindowsRegistryUtil(const QString& pArquivo) : vArquivo(pArquivo) {}

TWindowsRegistryUtil& TWindowsRegistryUtil::get()
{
    static TWindowsRegistryUtil instancia;
    return instancia;
}

QList<TChaveRegistro> TWindowsRegistryUtil::LeChaves() const
{
    try {
        return vArquivo.Le();
    } catch (const std::exception& e) {
        // ReadString catches this type to add the key's name to the reason.
        throw Exception(MensagemExcecao(e));
    }
}

// Drops the reason of a failure; WriteString needs it and so calls vArquivo.Altera itself.
bool TWindowsRegistryUtil::Altera(const std::function<void(QList<TChaveRegistro>&)>& pAlteracao) const
{
    try {
        vArquivo.Altera(pAlteracao);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// An empty pKeyName names the maker's key itself, since Normaliza drops the trailing backslash;
// DeleteKey on it takes every key below as well.
QString TWindowsRegistryUtil::ChaveDoFabricante(const QString& pKeyName)
{
    return ChaveFabricante() + '\\' + pKeyName;
}

bool TWindowsRegistryUtil::KeyExists(TRootKey, const QString& pSubKey) const
{
    for (const auto& chave : LeChaves())
        if (ChaveOuAncestral(chave.Nome, pSubKey))
            return true;
    return false;
}

bool TWindowsRegistryUtil::ValueExists(TRootKey, const QString& pSubKey, const QString& pValueName) const
{
    auto chaves = LeChaves();
    // A key that exists only through its sub-keys has no entry of its own, hence no values.
    const auto chave = Encontra(chaves, pSubKey);
    return chave && IndiceValor(*chave, pValueName) >= 0;
}

QString TWindowsRegistryUtil::ReadString(TRootKey pRootKey, const QString& pSubKey, const QString& pValueName) const
{
    QList<TChaveRegistro> chaves;
    try {
        chaves = LeChaves();
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("A chave \"%1\" não pôde ser aberta.\rMotivo: %2").arg(pSubKey, MensagemExcecao(e)));
    }
    // KeyExists also accepts a key known only through its sub-keys; such a key is reported below
    // as lacking the value, not as one that cannot be opened.
    if (!KeyExists(pRootKey, pSubKey))
        throw Exception(QStringLiteral("A chave \"%1\" não pôde ser aberta.").arg(pSubKey));
    const auto chave = Encontra(chaves, pSubKey);
    const qsizetype indice = chave ? IndiceValor(*chave, pValueName) : -1;
    if (indice < 0)
        throw Exception(QStringLiteral("O valor \"%1\" não existe na chave \"%2\".").arg(pValueName, pSubKey));
    return chave->Valores[indice].second;
}

void TWindowsRegistryUtil::WriteString(TRootKey, const QString& pSubKey, const QString& pValueName,
                                       const QString& pValue) const
{
    const QString falha = QStringLiteral("A chave \"%1\" não pôde ser criada/aberta.").arg(pSubKey);
    if (!NomeDeChaveValido(pSubKey))
        throw Exception(falha);
    try {
        vArquivo.Altera([&](QList<TChaveRegistro>& pChaves) {
            auto& chave = EncontraOuCria(pChaves, pSubKey);
            const qsizetype indice = IndiceValor(chave, pValueName);
            // An existing value keeps its place and the letter case of its name; only the text
            // changes.
            if (indice >= 0)
                chave.Valores[indice].second = pValue;
            else
                chave.Valores.append({pValueName, pValue});
        });
    } catch (const std::exception& e) {
        throw Exception(falha + QStringLiteral("\rMotivo: ") + MensagemExcecao(e));
    }
}

bool TWindowsRegistryUtil::CreateKey(TRootKey, const QString& pSubKey) const
{
    // An invalid name is refused before the file is touched. A key already there is left as it is
    // and counts as success.
    return NomeDeChaveValido(pSubKey)
        && Altera([&](QList<TChaveRegistro>& pChaves) { EncontraOuCria(pChaves, pSubKey); });
}

bool TWindowsRegistryUtil::DeleteKey(TRootKey pRootKey, const QString& pSubKey) const
{
    // KeyExists raises when the file cannot be read, which becomes false here. It also makes a
    // missing key false, where Altera alone would report success with nothing removed.
    try {
        if (!KeyExists(pRootKey, pSubKey))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    return Altera([&](QList<TChaveRegistro>& pChaves) {
        pChaves.removeIf([&](const TChaveRegistro& pChave) { return ChaveOuAncestral(pChave.Nome, pSubKey); });
    });
}

bool TWindowsRegistryUtil::DeleteValue(TRootKey, const QString& pSubKey, const QString& pValueName) const
{
    // True means that the change went through, not that the value was there: an absent value gives
    // true too. The name is checked first because the key may be created here.
    return NomeDeChaveValido(pSubKey) && Altera([&](QList<TChaveRegistro>& pChaves) {
        auto& chave = EncontraOuCria(pChaves, pSubKey);
        const qsizetype indice = IndiceValor(chave, pValueName);
        if (indice >= 0)
            chave.Valores.removeAt(indice);
    });
}

bool TWindowsRegistryUtil::KeyExists(const QString& pKeyName) const
{
    return KeyExists(HKEY_LOCAL_MACHINE, ChaveDoFabricante(pKeyName));
}

bool TWindowsRegistryUtil::ValueExists(const QString& pKeyName, const QString& pValueName) const
{
    return ValueExists(HKEY_LOCAL_MACHINE, ChaveDoFabricante(pKeyName), pValueName);
}

// Messages raised from here show the full path, maker's key included.
QString TWindowsRegistryUtil::ReadString(const QString& pKeyName, const QString& pValueName) const
{
    return ReadString(HKEY_LOCAL_MACHINE, ChaveDoFabricante(pKeyName), pValueName);
}

void TWindowsRegistryUtil::WriteString(const QString& pKeyName, const QString& pValueName, const QString& pValue) const
{
    WriteString(HKEY_LOCAL_MACHINE, ChaveDoFabricante(pKeyName), pValueName, pValue);
}

bool TWindowsRegistryUtil::CreateKey(const QString& pKeyName) const
{
    return CreateKey(HKEY_LOCAL_MACHINE, ChaveDoFabricante(pKeyName));
}

bool TWindowsRegistryUtil::DeleteKey(const QString& pKeyName) const
{
    return DeleteKey(HKEY_LOCAL_MACHINE, ChaveDoFabricante(pKeyName));
}

bool TWindowsRegistryUtil::DeleteValue(const QString& pKeyName, const QString& pValueName) const
{
    return DeleteValue(HKEY_LOCAL_MACHINE, ChaveDoFabricante(pKeyName), pValueName);
}
