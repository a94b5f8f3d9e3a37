#pragma once

#include "store/updater/DicionarioDados.h"
#include "store/updater/Util.AtualizaBD.h"

// Brings the local database up to the data dictionary the program carries: domains, then up
// to three validation passes over the tables, then the data scripts, then the version record.
class TAtualizadorBDService : public TUtilsAtualizaBD {
public:
    static TAtualizadorBDService& get();

    // True when the database was last updated by an older program (or never).
    bool VerificaVersaoBD(TSQLConnection& PConexao);
    // The whole update on the connection, reporting through the two callbacks. The version is
    // recorded only when no failure was reported, so a failed update is tried again.
    void ProcessaAtualizacao(TSQLConnection& PConexao, TCallBack pCallBack, TCallBackErro pCallBackErro,
                             bool pSysIntegracao = false);

private:
    void AtualizaDominios();
    void ValidaEstrutura(const TDicionarioDados& pDicionario);
    void GravaVersao();

    // Data scripts: each runs while its name is missing from SCRIPTS and is recorded when it
    // succeeds; a failure is reported under pRotulo and leaves it to be tried again.
    void RodaScripts();
    bool ScriptPendente(const QString& pNome);
    void GravaScript(const QString& pNome);
    void RodaScript(const QString& pNome, const QString& pRotulo, const std::function<void()>& pCorpo);
    void ScriptInicial();
    void SenhaAdministrador(const QString& pSenha);
    void AtualizaConfiguracao(const QString& pChave, const QString& pValor, const QString& pRotulo);
    void SemeiaConfiguracao(const QString& pChave, const QString& pValor);
    void Feriados();
    void Script2808();
    struct TMigracao;
    // Copies the older table into the target and numbers the target; raises, leaving the
    // script pending, when the target does not exist.
    void MigraTabela(const TMigracao& pMigracao);
    void NumeraMigrada(const QString& pTabela, qint64 pUltimoId);
};
