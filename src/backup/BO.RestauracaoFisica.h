#pragma once

#include "backup/Util.ManifestoFisico.h"
#include "runtime/Util.Funcoes.h"
#include "store/Model.PlanoBackup.h"

#include <QList>
#include <QString>
#include <functional>

// One level of a chain to restore: its manifest and the file of its raw copy (nbackup's stream).
struct TNivelCadeia {
    TManifestoFisico Manifesto;
    QString Arquivo;
};

// Restores a chain of physical backups into a new database with nbackup -R, under the plan's
// login. The chain is refused before nbackup runs when its manifests do not link; the database is
// made under a temporary name and put in place only when nbackup ended well, so that nothing
// half-made stays under its name. Never raises.
class TRestauracaoFisica {
public:
    // pPastaFerramentas: the folder of Firebird's tools (gbak's).
    TRestauracaoFisica(TPlanoBackup pPlano, QString pPastaFerramentas);

    // Why the chain cannot be restored by an engine of major version pVersaoMaior, or empty: it
    // must hold the levels 0 to N in order, each level's parent the one before it, all of one
    // plan, one page size and a Firebird of that major version.
    static QString MotivoCadeiaInvalida(const QList<TManifestoFisico>& pCadeia, int pVersaoMaior);
    // The major version of the Firebird installed here (the engine nbackup -R uses).
    static int VersaoMaiorLocal();

    // Restores pCadeia into pBanco (its text to pArquivoSaida), replacing an older file of that
    // name only once the new one is whole: the caller has made sure nothing uses it, and may check
    // again in pAntesDeSubstituir, called once nbackup ended well (it raises to keep the older file).
    // False with the reason in UltimoErro.
    bool Restaura(const QList<TNivelCadeia>& pCadeia, const QString& pBanco, const QString& pArquivoSaida,
                  const TCallBackSaida_ExecComando& pCallback, const std::function<void()>& pAntesDeSubstituir = {});
    const QString& UltimoErro() const { return vUltimoErro; }

private:
    TPlanoBackup vPlano;
    QString vPastaFerramentas;
    QString vUltimoErro;
};
