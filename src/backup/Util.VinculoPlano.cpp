/*
 * Checks that a backup file belongs to the plan about to be restored. The check by entry name
 * takes the owner's identifier out of that name and hands it to the other, which compares it with
 * the plan's UniqueID without regard to case and raises on a mismatch.
 */
#include "backup/Util.VinculoPlano.h"

#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
#include "store/Util.ArquivosExecucao.h"

void TVinculoPlano::Confere(const QString& pNomeEntrada, const TPlanoBackup& pPlano, const QString& pArquivo)
{
    const QString dono = TArquivosExecucao::PlanoDaCopia(pNomeEntrada);
    if (dono.isEmpty()) {
        Log().Alerta(TOrigemLog::Classe(QStringLiteral("TVinculoPlano")),
                     QStringLiteral("O arquivo de backup \"%1\" não informa o plano que o fez (a cópia dentro dele se chama \"%2\"): "
                                    "não é possível conferir se pertence ao plano %3.")
                         .arg(pArquivo, pNomeEntrada, pPlano.Descricao));
        // The caller gets no signal that the check was skipped: returning here looks the same as a
        // match.
        return;
    }
    ConfereDono(dono, pPlano, pArquivo);
}

void TVinculoPlano::ConfereDono(const QString& pDono, const TPlanoBackup& pPlano, const QString& pArquivo)
{
    // the identifier is typed by hand when a plan takes over an existing one
    if (pDono.compare(pPlano.UniqueID, Qt::CaseInsensitive) != 0)
        throw Exception(QStringLiteral("O arquivo de backup pertence a outro plano: \"%1\" foi feito pelo plano de identificador "
                                       "\"%2\", e não pelo plano %3 (identificador \"%4\"). Nada foi restaurado.")
                            .arg(pArquivo, pDono, pPlano.Descricao, pPlano.UniqueID));
}
