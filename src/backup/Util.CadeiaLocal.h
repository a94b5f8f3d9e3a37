#pragma once

#include "backup/BO.RestauracaoFisica.h"
#include "backup/Util.LeituraBackup.h"
#include "backup/Util.ManifestoFisico.h"
#include "runtime/Util.FluxoDados.h"

#include <QList>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The newest chain of a physical plan kept in the working folder (TArquivosExecucao's
// PastaCadeiaFisica, 0700): the raw copy of each level (nbackup's stream) and its manifest, files
// 0600, so that the proof of a new level restores the chain without the cloud. A run writes its new
// level beside them under names of its own ("NOVO_" and its identifier); the level joins the
// chain only once the run concluded, replacing the levels it supersedes (a level 0 the whole chain).
class TCadeiaLocal {
public:
    TCadeiaLocal(const QString& pPastaTrabalho, int pID_Backup);

    const QString& Pasta() const { return vPasta; }
    // The chain's levels 0 to N-1 whose GUIDs are pGuids, in that order; none when one of them is
    // missing or is another backup.
    std::optional<QList<TNivelCadeia>> Niveis(const QStringList& pGuids) const;
    // Whether the chain holds level pNivel as the backup pGuid.
    bool TemNivel(int pNivel, const QString& pGuid) const;

    // Where the run pIdentificador's new level goes as nbackup makes it: a file written under a
    // temporary name and put in place when the stream ended whole; nothing is left of a cancelled one.
    std::unique_ptr<IConsumidorFluxo> DestinoNovo(const QString& pIdentificador);
    // The run's new level, once its copy ended, with its manifest.
    QString ArquivoNovo(const QString& pIdentificador) const;
    void GuardaManifestoNovo(const QString& pIdentificador, const TManifestoFisico& pManifesto);
    // The run's new level joins the chain: it becomes its level, the levels from it up go. False
    // when the run left no new level here (a run of another computer, one cleaned up meanwhile).
    bool Promove(const QString& pIdentificador);
    // What the run wrote here goes.
    void Descarta(const QString& pIdentificador);

    // A level of the chain fetched again from its backup file (pFonte, enciphered with
    // pSenha as TLeituraBackup takes it; pTamanhoArquivo bounds its expansion): its manifest must be
    // the level pGuid. False with the reason in pErro, and nothing of it kept.
    bool Recupera(const TLeituraBackup::TFonte& pFonte, const QString& pNomeArquivo, qint64 pTamanhoArquivo,
                  const std::optional<QByteArray>& pSenha, const QString& pGuid, QString& pErro);

private:
    std::optional<TNivelCadeia> Guardado(int pNivel, const QString& pGuid) const;
    QString Nivel(int pNivel, const char* pExtensao) const;
    QString Novo(const QString& pIdentificador, const char* pExtensao) const;
    void CriaPasta() const;

    QString vPasta;
};
