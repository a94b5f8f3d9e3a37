#pragma once

#include "store/Model.BackupExecucao.h"
#include "store/Store.SQLConnection.h"
#include "store/Store.TabelaMemoria.h"

#include <QString>
#include <memory>
#include <optional>

// What the restore window and the command line need besides the run: the plan's backups kept
// in the cloud, the check of a backup's encryption password, the mail that recovers a forgotten
// one, and the restore execution prepared and recorded for the run. Works on a connection of
// its own, opened when created.
class TRestoreController {
public:
    TRestoreController();
    ~TRestoreController();

    // Empties the table and fills it with the plan's backups in the cloud, newest first, with the
    // columns ID_ZARVCLOUD, UNIQUEID, DESCRICAO, DATAORDER, DATA, NOMEARQUIVO, TAMANHOARQUIVO,
    // TAMANHOARQFLOAT, SENHA_CRIPTO, MD5 and PONTO (the description, with the level of a physical
    // backup: "Loja (Nível 1)"). False with the reason in pErro when the cloud
    // could not list them.
    bool CarregaCDSBackups(TTabelaMemoria& pTabela, int pEmpresaID, const QString& pUniqueID, QString* pErro = nullptr);

    // Whether the typed password, scrambled, is the scrambled password registered with the backup.
    static bool SenhaConfere(const QString& pSenhaDigitada, const QString& pSenhaOriginal);
    // "Esqueceu a senha?": mails the backup's password to the recovery address of the settings.
    struct TRecuperacaoSenha {
        bool Enviada = false;
        // Refused before any mail was tried (no valid address, no plan for the backup).
        bool Recusada = false;
        // What to tell the operator: sent, or why not.
        QString Texto;
    };
    TRecuperacaoSenha RecuperaSenha(const QString& pUniqueID, const QString& pDescricao, const QString& pData,
                                    const QString& pSenhaOriginal, const QString& pUsuario);

    // The restore execution of the table's row for the plan, recorded ("Iniciando
    // restauração..."); none with the reason in pErro when it could not be recorded.
    std::optional<TExecucaoRestore> PreparaExecucao(const TTabelaMemoria& pTabela, qsizetype pLinha, int pID_Backup,
                                                    QString& pErro);

private:
    std::unique_ptr<TSQLConnection> vConexao;
};
