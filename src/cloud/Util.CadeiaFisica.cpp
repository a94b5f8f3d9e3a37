/*
 * Rebuilds the parent links between physical backups from file names, dates and list order, and
 * answers three questions with them: what a restore needs, which backups belong together and what
 * a retention may delete. TLista works out levels and dates, then parents, once per call, and
 * Cadeia and Grupos walk those links by index. ProximaExclusao builds on Grupos. Nothing is kept
 * between calls, so each result reflects only the list passed in.
 */
#include "cloud/Util.CadeiaFisica.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

using ZarvCloudAPI::TBackup;

namespace {
// The plan's list with each backup's level and parent worked out once; a backup is known by its
// place in the list.
class TLista {
public:
    explicit TLista(std::vector<TBackup> pBackups) : vBackups(std::move(pBackups))
    {
        for (const TBackup& backup : vBackups) {
            vNiveis.push_back(TCadeiaFisica::Nivel(backup.nomeArquivo));
            vDatas.push_back(backup.getData());
        }
        // Needs the loop above finished: ProcuraPai reads the levels and dates of the whole list,
        // since a parent may be listed after its child.
        for (std::size_t i = 0; i < vBackups.size(); ++i)
            vPais.push_back(ProcuraPai(i));
    }

    const TBackup& Backup(std::size_t pIndice) const { return vBackups[pIndice]; }
    std::size_t Tamanho() const { return vBackups.size(); }
    // Gives 0 for a logical backup as well as for a physical level 0, as neither has a parent.
    int Nivel(std::size_t pIndice) const { return vNiveis[pIndice].value_or(0); }
    // Whether pA was listed before pB: by date, and among equal dates by the list's order.
    bool Anterior(std::size_t pA, std::size_t pB) const { return vDatas[pA] != vDatas[pB] ? vDatas[pA] < vDatas[pB] : pA < pB; }
    // The parent of a physical backup above level 0; none for the others and when it is missing.
    std::optional<std::size_t> Pai(std::size_t pIndice) const { return vPais[pIndice]; }
    // Whether the backup stands on a parent that the list does not have.
    bool FaltaPai(std::size_t pIndice) const { return Nivel(pIndice) > 0 && !vPais[pIndice]; }
    // The lowest backup of its chain that the list has: its level 0, or the backup itself.
    std::size_t Raiz(std::size_t pIndice) const
    {
        // Ends because each step goes down exactly one level. With level 0 missing, a level 2 on a
        // level 1 stops at that level 1.
        while (const auto pai = vPais[pIndice])
            pIndice = *pai;
        return pIndice;
    }
    std::size_t MaisRecente() const
    {
        // Assumes a list that is not empty. Among equal dates the later place wins, as in
        // Anterior.
        std::size_t recente = 0;
        for (std::size_t i = 1; i < vBackups.size(); ++i)
            if (Anterior(recente, i))
                recente = i;
        return recente;
    }

private:
    std::optional<std::size_t> ProcuraPai(std::size_t pIndice) const
    {
        if (!vNiveis[pIndice] || *vNiveis[pIndice] == 0)
            return std::nullopt;
        std::optional<std::size_t> pai;
        // Keeps the newest candidate that is one level below and earlier than the child. With N0
        // on Monday, N1 on Tuesday and on Wednesday, and N2 on Thursday, the N2 gets Wednesday's
        // N1. A logical backup has no level and never equals the number sought.
        for (std::size_t j = 0; j < vBackups.size(); ++j)
            if (vNiveis[j] == *vNiveis[pIndice] - 1 && Anterior(j, pIndice) && (!pai || Anterior(*pai, j)))
                pai = j;
        return pai;
    }

    std::vector<TBackup> vBackups;
    std::vector<std::optional<int>> vNiveis;
    std::vector<QDateTime> vDatas;
    std::vector<std::optional<std::size_t>> vPais;
};
} // namespace

std::optional<int> TCadeiaFisica::Nivel(const QString& pNomeArquivo)
{
    // The level is a single digit right before the extension, in any letter case: "base_N1.zarv"
    // gives 1, while "base_N12.zip" and "base.zip" do not match and count as logical.
    static const QRegularExpression nivel(QStringLiteral("_N(\\d)\\.(zarv|zip)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch encontrado = nivel.match(pNomeArquivo);
    if (!encontrado.hasMatch())
        return std::nullopt;
    return encontrado.captured(1).toInt();
}

QString TCadeiaFisica::TextoNivel(const QString& pNomeArquivo)
{
    const std::optional<int> nivel = Nivel(pNomeArquivo);
    return nivel ? QStringLiteral("Nível %1").arg(*nivel) : QString();
}

std::vector<TBackup> TCadeiaFisica::MaisRecentesPrimeiro(std::vector<TBackup> pBackups)
{
    // Reversing first lets the stable sort leave equal dates with the later listed one in front: A
    // and B of the same date and an older C go from A, B, C to C, B, A and end as B, A, C.
    std::reverse(pBackups.begin(), pBackups.end());
    std::stable_sort(pBackups.begin(), pBackups.end(), [](const TBackup& pA, const TBackup& pB) { return pA.getData() > pB.getData(); });
    return pBackups;
}

TCadeiaFisica::TCadeia TCadeiaFisica::Cadeia(const std::vector<TBackup>& pBackups, const TBackup& pPonto)
{
    const auto mesmo = [&](const TBackup& pItem) { return pItem.id == pPonto.id && pItem.nomeArquivo == pPonto.nomeArquivo; };
    std::vector<TBackup> backups = pBackups;
    auto ponto = std::find_if(backups.begin(), backups.end(), mesmo);
    // A point the list lacks is added at its end, so among equal dates it counts as the newest.
    if (ponto == backups.end())
        ponto = backups.insert(backups.end(), pPonto);
    // The place is taken as an index before the list is moved into TLista, which leaves the
    // iterator unusable.
    std::size_t atual = static_cast<std::size_t>(ponto - backups.begin());
    const TLista lista(std::move(backups));
    TCadeia cadeia;
    for (;;) {
        // Each parent goes in front of its child, so the result is already in restore order, level
        // 0 first.
        cadeia.Backups.insert(cadeia.Backups.begin(), lista.Backup(atual));
        if (lista.FaltaPai(atual)) {
            cadeia.Motivo = QStringLiteral("A cadeia do backup físico \"%1\" está incompleta na Zarv Cloud: falta o backup de "
                                           "nível %2 em que se baseia \"%3\", de nível %4.")
                                .arg(pPonto.nomeArquivo)
                                .arg(lista.Nivel(atual) - 1)
                                .arg(lista.Backup(atual).nomeArquivo)
                                .arg(lista.Nivel(atual));
            // A partial chain is not handed out: either Backups or Motivo is filled, not both.
            cadeia.Backups.clear();
            return cadeia;
        }
        const auto pai = lista.Pai(atual);
        if (!pai)
            return cadeia;
        atual = *pai;
    }
}

std::vector<TCadeiaFisica::TGrupo> TCadeiaFisica::Grupos(const std::vector<TBackup>& pBackups)
{
    if (pBackups.empty())
        return {};
    const TLista lista(pBackups);
    // Places in the list serve as keys, so backups with equal names or dates remain distinct.
    std::map<std::size_t, std::vector<std::size_t>> membros; // by the group's root
    for (std::size_t i = 0; i < lista.Tamanho(); ++i)
        membros[lista.Raiz(i)].push_back(i);
    std::vector<std::size_t> raizes;
    for (const auto& [raiz, indices] : membros)
        raizes.push_back(raiz);
    // The map yields the roots in list order, which need not be date order; the deletion relies on
    // the oldest root coming first.
    std::sort(raizes.begin(), raizes.end(), [&](std::size_t pA, std::size_t pB) { return lista.Anterior(pA, pB); });
    const std::size_t recente = lista.MaisRecente();
    std::vector<TGrupo> grupos;
    for (const std::size_t raiz : raizes) {
        std::vector<std::size_t> indices = membros[raiz];
        // The swapped arguments sort newest first, which puts a child before its parent, since a
        // parent is always earlier.
        std::sort(indices.begin(), indices.end(), [&](std::size_t pA, std::size_t pB) { return lista.Anterior(pB, pA); });
        TGrupo grupo;
        for (const std::size_t i : indices) {
            grupo.Backups.push_back(lista.Backup(i));
            grupo.MaisRecente = grupo.MaisRecente || i == recente;
        }
        grupos.push_back(std::move(grupo));
    }
    return grupos;
}

std::vector<TBackup> TCadeiaFisica::ProximaExclusao(const std::vector<TBackup>& pBackups, int pMantidos)
{
    if (pMantidos <= 0 || static_cast<qsizetype>(pBackups.size()) <= pMantidos)
        return {};
    std::vector<TGrupo> grupos = Grupos(pBackups);
    TGrupo& antigo = grupos.front();
    // The whole group goes or none of it. With 5 backups and 3 to keep, an oldest group of 2
    // leaves 3 and is returned; one of 3 would leave 2, so nothing is deleted yet. Only one group
    // is returned per call, so a longer clean-up calls again with the shortened list.
    if (antigo.MaisRecente || static_cast<qsizetype>(pBackups.size() - antigo.Backups.size()) < pMantidos)
        return {};
    return std::move(antigo.Backups);
}
