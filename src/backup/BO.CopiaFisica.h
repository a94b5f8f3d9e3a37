#pragma once

#include "backup/BO.HistoricoFisico.h"
#include "backup/Util.ManifestoFisico.h"
#include "runtime/Util.FluxoDados.h"
#include "runtime/Util.Funcoes.h"
#include "store/Model.PlanoBackup.h"

#include <functional>
#include <vector>

class TSaidaFirebird;

// The physical copy of one level of a plan's source as one stream, handed as it comes to the
// consumers a gbak copy feeds (the packing, a local cache of the chain, a proof restore):
// nbackup -B level <source> stdout when this program can read the database file; otherwise the
// server makes the copy through its services manager (fbsvcmgr action_nbak) into a folder of ours
// given to the server's user, and the copy is read from there and removed. The tools get the
// plan's login through the environment. A backup mode that a copy killed earlier left on the
// source is ended first, and on every way out the source leaves backup mode. Never raises.
class TCopiaFisica {
public:
    // How the copy is made: nbackup reading the file, or the server, as said above (automatic), or
    // one of them whatever the file allows.
    enum TVia { cvAutomatica, cvArquivo, cvServidor };
    // The part that failed: the copy (nbackup, the server, the source's history), the caller's
    // refusal of the manifest, or a destination (DestinoQueFalhou).
    enum TFalha { cfNenhuma, cfCopia, cfRecusa, cfDestino };

    // pPastaFerramentas: the folder of Firebird's tools (gbak's); pPastaTrabalho: the working
    // folder, where the tool's text goes (ArquivoSaida); pIdentificador: the backup identifier of
    // the run.
    TCopiaFisica(TPlanoBackup pPlano, QString pPastaFerramentas, QString pPastaTrabalho, QString pIdentificador,
                 TVia pVia = cvAutomatica);

    // Called with the new level's manifest (everything but what the caller fills in of its own is
    // known from the copy's first bytes) before any byte goes to the destinations; it raises to
    // refuse the copy (its parent is not the one the caller chose, say).
    using TAoLerManifesto = std::function<void(const TManifestoFisico& pManifesto)>;
    // Copies level pNivel (the parent rule already applied: for a level above 0 the history must
    // hold a level pNivel - 1) to pDestinos through DistribuiFluxo. True once the destinations
    // concluded and the source's history registered the level the copy carries (Manifesto). False
    // with the reason in UltimoErro and the part in Falha: the destinations were cancelled, or, when
    // only the history failed to confirm the level, concluded, and what they made is to be thrown
    // away.
    bool Copia(int pNivel, const std::vector<IConsumidorFluxo*>& pDestinos, const TAoLerManifesto& pAoLerManifesto,
               const TCallBackSaida_ExecComando& pCallback);

    const QString& UltimoErro() const { return vUltimoErro; }
    TFalha Falha() const { return vFalha; }
    // The index of the destination that failed, -1 when none did.
    int DestinoQueFalhou() const { return vDestinoQueFalhou; }
    // The level copied, as its manifest: level, GUID, parent's GUID, SCN, the engine's major.minor,
    // page size and the plan's UNIQUEID.
    const TManifestoFisico& Manifesto() const { return vManifesto; }
    // Whether the last copy went through the server.
    bool PeloServidor() const { return vPeloServidor; }

    // The names this copy makes, for the clean-ups: the tool's text in the working folder, and the
    // start of the name of the folder the server writes into (in the system's temporary folder:
    // the prefix, the identifier, "-" and six characters), which the copy removes on every way out
    // but a kill.
    static QString ArquivoSaida(const QString& pPastaTrabalho, const QString& pIdentificador);
    static QString PrefixoPastaServidor();
    // The path of the Firebird tool pNome in pPasta; raises when it is not there.
    static QString Ferramenta(const QString& pPasta, const QString& pNome);

private:
    // The source as the tools reach it: the server's host (with its port) and the database's path
    // or alias; an empty host for the embedded engine.
    struct TOrigem {
        QString Servidor;
        QString Banco;
        bool Local = true;
    };
    static TOrigem Origem(const QString& pOrigem);
    void CopiaDireta(int pNivel, const std::vector<IConsumidorFluxo*>& pDestinos, const TAoLerManifesto& pAoLerManifesto,
                     const TCallBackSaida_ExecComando& pCallback);
    void CopiaPeloServidor(int pNivel, const TOrigem& pOrigem, const std::vector<IConsumidorFluxo*>& pDestinos,
                           const TAoLerManifesto& pAoLerManifesto, const TCallBackSaida_ExecComando& pCallback);
    // The folder the server writes the copy into: new, 0700, given to the server's user, reachable
    // by that user.
    QString PreparaPastaServidor();
    // Reads the manifest out of the stream's first bytes, hands it over, then the whole stream to
    // the destinations. pLe answers 0 only at a good end and raises the tool's failure.
    void Distribui(int pNivel, const TEntradaFluxo& pLe, const std::function<void()>& pPara,
                   const std::vector<IConsumidorFluxo*>& pDestinos, const TAoLerManifesto& pAoLerManifesto);
    // The reason of a failed tool run, with the tool's own last lines.
    static QString TextoFalha(const TResultadoProcesso& pResultado, const TSaidaFirebird& pInterpretador, const QString& pMotivo,
                              const QString& pBanco);
    // The source's history has the level the stream carried, newer than pUltimoId.
    void Confirma(int pNivel, qint64 pUltimoId);
    // After a failure: the source out of backup mode; what fails here joins UltimoErro.
    void SaiDoModoBackup();

    TPlanoBackup vPlano;
    QString vPastaFerramentas;
    QString vPastaTrabalho;
    QString vIdentificador;
    TVia vVia;
    TMotorFirebird vMotor;
    QString vUltimoErro;
    TFalha vFalha = cfNenhuma;
    int vDestinoQueFalhou = -1;
    TManifestoFisico vManifesto;
    bool vPeloServidor = false;
    bool vDistribuido = false; // the stream reached the destinations (they were concluded or cancelled)
};
