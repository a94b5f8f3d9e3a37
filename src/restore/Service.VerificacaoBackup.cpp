/*
 * Proves a cloud backup by restoring it into a scratch database and comparing its table counts
 * with those stored for the copy. Executa works in two halves: the first picks the plan and backup
 * and may still refuse through Recusa; the second starts once the open record is inserted, and
 * turns failures into that record's Motivo. Download, decipher and restore run as one stream, with
 * the transfer object feeding the process object, whose restored counts are read afterwards.
 * Clean-up, closing the record, the activity entry, the failure e-mail and the observer's final
 * call follow in that order.
 */
#include "restore/Service.VerificacaoBackup.h"

#include "backup/BO.Processos.h"
#include "cloud/BO.Transferencia.h"
#include "cloud/BO.ZarvCloud.h"
#include "cloud/Util.CadeiaFisica.h"
#include "notify/BO.EnvioEmail.h"
#include "restore/Service.RestoreThread.h"
#include "restore/Util.CadeiaRestauracao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"
#include "store/BO.Atividade.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "store/DAO.Verificacao.h"
#include "store/Store.Conexao.h"
#include "store/Util.ExecucoesInterrompidas.h"
#include "store/Util.SessaoBkp.h"

#include <QFile>
#include <QFileInfo>

TVerificacaoBackupService::TVerificacaoBackupService(int pID_Backup, qint64 pID_Backup_Cloud, IObservadorExecucao* pObservador)
    : vID_Backup(pID_Backup), vID_Backup_Cloud(pID_Backup_Cloud), vObservador(pObservador)
{
}

// Gives back false so that a check can end Executa with "return Recusa(...)". The observer's Final
// is not called on this path, so a caller learns the reason from Mensagem and the refusal from
// Recusada.
bool TVerificacaoBackupService::Recusa(const QString& pMotivo)
{
    vRecusada = true;
    vMensagem = pMotivo;
    Log().Alerta(this, pMotivo);
    return false;
}

bool TVerificacaoBackupService::Executa()
{
    // SIGTERM and SIGINT now stop the verification at its next step, which then ends on record
    TEscopoInterrupcao escopo;
    // Clears what an earlier call left, so the same object can run again without showing an old
    // refusal or outcome.
    vRecusada = false;
    vMensagem.clear();
    vVerificacao = TVerificacaoBackup{};
    // until its end is recorded, this process's open records may be this verification's
    const TRotinaEmCurso emCurso;
    // These four live outside the first try because the second half still uses them: the
    // connection, the chosen backup and the whole list for a physical chain.
    std::unique_ptr<TSQLConnection> conexao;
    std::optional<TPlanoBackup> plano;
    std::optional<ZarvCloudAPI::TBackup> backup;
    std::vector<ZarvCloudAPI::TBackup> backups;
    try {
        conexao = TConexao::get().CreateConnection();
        TSQLConnection& banco = TConexao::Exige(conexao.get());
        // a mark left by a run whose process is gone holds the plan no longer
        TExecucoesInterrompidas::Encerra(banco, true);
        plano = TPlanoBackupDAO(&banco).Retorna({QStringLiteral(" ID = ?"), {vID_Backup}});
        if (!plano)
            return Recusa(QStringLiteral("Plano %1 não cadastrado.").arg(vID_Backup));
        TZarvCloudBO nuvem(&banco);
        // No list at all means the cloud call failed; an empty list passes here and is refused
        // below for having no backup, so the two causes get different messages.
        const auto lista = nuvem.RetornaListaBackup(plano->EmpresaID, plano->UniqueID);
        if (!lista)
            return Recusa(TFuncoes::JuntaTextos({QStringLiteral("Não foi possível listar os backups do plano na Zarv Cloud."), nuvem.UltimoErro()}));
        // in the cloud's order: a physical backup's chain follows it
        backups = lista->backups;
        // With a number given, the item with that id is taken. With 0, "!backup" holds only for
        // the first item, so the newest wins: for ids 9, 7 and 4, newest first, 0 picks 9 and 7
        // picks 7.
        for (const auto& item : TCadeiaFisica::MaisRecentesPrimeiro(backups))
            if (vID_Backup_Cloud > 0 ? static_cast<qint64>(item.id) == vID_Backup_Cloud : !backup)
                backup = item;
        if (!backup)
            return Recusa(vID_Backup_Cloud > 0 ? QStringLiteral("O backup %1 não está entre os backups do plano na Zarv Cloud.").arg(vID_Backup_Cloud)
                                               : QStringLiteral("O plano %1 não tem backups na Zarv Cloud.").arg(plano->Descricao));
        QString erro;
        // The name goes into the path of the scratch database, so anything but a bare file name
        // must be refused before a path is built or a record opened.
        if (!TRestoreThread::NomeArquivoValido(backup->nomeArquivo, &erro))
            return Recusa(erro);
        // the open record is the verification's mark: it holds the plan against backups,
        // restores and other verifications of it until its end is recorded
        vVerificacao.ID_Backup = vID_Backup;
        vVerificacao.ID_Backup_Cloud = static_cast<qint64>(backup->id);
        vVerificacao.NomeArquivo = backup->nomeArquivo;
        vVerificacao.Inicio = TRelogio::Agora();
        TVerificacaoBackupDAO verificacoes(&banco);
        // The last refusal. Past this point an outcome must reach Atualiza, or the plan stays held
        // by the open record.
        if (!verificacoes.InsereEmExecucao(vVerificacao))
            return Recusa(verificacoes.MotivoRecusa());
    } catch (const std::exception& e) {
        return Recusa(QStringLiteral("Não foi possível iniciar a verificação do backup: ") + MensagemExcecao(e));
    }

    // from here on the verification ends on record, whatever fails
    TSQLConnection& banco = *conexao;
    TAtividadeBO atividades(&banco);
    const QString nome = QStringLiteral("\"%1\"").arg(backup->nomeArquivo);
    // Declared before the try so that the clean-up sees it after an exception. It stays empty
    // until the working folder is known, and an empty path skips the clean-up.
    QString bancoTemporario;
    try {
        atividades.RegistraAtividade(vID_Backup, seBackup, taInicio, QStringLiteral("Iniciada a verificação do backup ") + nome
                                                                         + QStringLiteral(" da Zarv Cloud."));
        if (vObservador)
            vObservador->Mensagem(QStringLiteral("Verificando o backup ") + nome + QStringLiteral("..."), false);

        // what the copy counted when the backup was made
        const auto execucao = TExecucaoBackupDAO(&banco).Retorna(
            {QStringLiteral(" ID_BACKUP = ? AND NOMEARQUIVO = ?"), {vID_Backup, backup->nomeArquivo}});
        // An empty map, when no run is found for this file name or it stored no counts, leads to
        // the outcome that succeeds without a comparison.
        const auto copia = execucao ? TContagemTabelaDAO(&banco).Registros(execucao->ID) : TContagemTabelas::TRegistros{};

        TExecucaoRestore restauracao;
        restauracao.ID_Backup = vID_Backup;
        restauracao.NomeArquivo = backup->nomeArquivo;
        // The cloud's figure is in units of 1024 bytes: 2048 becomes 2,097,152 bytes here, and the
        // download below divides by 1024 again to get 2048.
        restauracao.TamanhoArquivoEmBytes = static_cast<qint64>(backup->tamanhoArquivo * 1024);
        restauracao.Senha_Criptografia = backup->senhaCripto;
        // completeBaseName drops just the last extension, so "A.B.zip" gives "RESTORE_TMP_A.B.FB".
        // The prefix sets the scratch database apart from the "RESTORE_" files of a real restore.
        restauracao.NomeBanco = QStringLiteral("RESTORE_TMP_") + QFileInfo(backup->nomeArquivo).completeBaseName() + QStringLiteral(".FB");
        const QString pasta = TSessaoBkp::get().DiretorioTMP(banco);
        // Folder and name are joined as they are, so the folder must already end with its
        // separator.
        bancoTemporario = pasta + restauracao.NomeBanco;
        TZarvCloudBO nuvem(&banco);
        TProcessosBO processos(&banco, &atividades);
        TTransferenciaBO transferencia(&banco, &nuvem, &atividades);
        TProgressoExecucao progresso(vObservador);
        const auto saida = [this](const QString& pTexto) {
            if (vObservador)
                vObservador->Saida(pTexto);
        };
        bool restaurado = false;
        // A file name that carries a level marks a physical backup, which cannot be restored alone
        // and needs the levels of its chain.
        if (TCadeiaFisica::Nivel(backup->nomeArquivo)) {
            // the chain comes back as a restore brings it, and is proved as its run proved it: no
            // damage for gfix, and each table's records counted
            QString motivo;
            const auto niveis = TCadeiaRestauracao::Niveis(backups, *backup, vID_Backup, transferencia, progresso, motivo);
            // No levels means the chain could not be built. The exception takes motivo to the
            // catch below, which records it as the failure's reason.
            if (niveis.empty())
                throw Exception(motivo);
            // The validation runs only after a successful restore. It must use the same processos
            // object, because ContagemRestaurada is read from it further down.
            restaurado = processos.RealizaRestoreFisico(restauracao, niveis, saida, pasta)
                && processos.ValidaBancoRestaurado(vID_Backup, bancoTemporario, saida);
        } else {
            // The restore is given a source to call instead of a finished file: the lambda
            // downloads into pSaida, and the cloud's MD5 goes along for the check.
            restaurado = processos.RealizaRestore(
                restauracao, saida,
                [&](const TSaidaFluxo& pSaida) {
                    return transferencia.BaixaPara(vID_Backup, backup->nomeArquivo, restauracao.TamanhoArquivoEmBytes / 1024,
                                                   [&progresso](int pPercentual) { progresso.Download(pPercentual); },
                                                   backup->md5, pSaida);
                },
                pasta);
        }
        // the scratch database has said what it had to
        QFile::remove(bancoTemporario);
        if (!restaurado) {
            // The restore's own error comes first; the transfer's is used only when the restore
            // has none, and a general sentence when both are empty.
            vVerificacao.Motivo = TFuncoes::JuntaTextos({processos.UltimoErro().isEmpty() ? transferencia.UltimoErro() : processos.UltimoErro()});
            if (vVerificacao.Motivo.isEmpty())
                vVerificacao.Motivo = QStringLiteral("O backup não pôde ser restaurado.");
        } else if (copia.empty()) {
            vVerificacao.Sucesso = true;
            vVerificacao.Motivo = QStringLiteral("Restaurado sem falhas; a cópia deste backup não registrou os registros por tabela "
                                                 "para comparar.");
        } else {
            // Success means an empty list of differences. For a copy of two tables with 10 and 25
            // records, the message reports 2 tables and 35 records.
            const QStringList diferencas = TContagemTabelas::Diferencas(copia, processos.ContagemRestaurada().Registros());
            vVerificacao.Sucesso = diferencas.isEmpty();
            qint64 registros = 0;
            for (const auto& [tabela, quantidade] : copia)
                registros += quantidade;
            vVerificacao.Motivo = vVerificacao.Sucesso
                ? QStringLiteral("Restaurado sem falhas: %1 tabelas e %2 registros conferem com a cópia.").arg(copia.size()).arg(registros)
                : QStringLiteral("Os registros restaurados diferem dos da cópia. ") + diferencas.join(' ');
        }
    } catch (const std::exception& e) {
        // Resets a success that may already have been set, and keeps a reason found before the
        // exception in front of the exception's own text.
        vVerificacao.Sucesso = false;
        vVerificacao.Motivo = TFuncoes::JuntaTextos({vVerificacao.Motivo, MensagemExcecao(e)});
    }
    // Runs after success and failure alike. Files already gone do no harm, since QFile::remove
    // just returns false for them; the partial file and gbak's output are left mainly by a restore
    // that stopped midway.
    if (!bancoTemporario.isEmpty()) {
        // nothing of a verification stays: its reason is on record
        QFile::remove(bancoTemporario);
        QFile::remove(TFilesUtil::NomeParcial(bancoTemporario));
        QFile::remove(QFileInfo(bancoTemporario).path() + QStringLiteral("/output_gbak_restore_")
                      + TProcessosBO::RetornaIdentificadorUnicoNome(QFileInfo(bancoTemporario).fileName()) + QStringLiteral(".tmp"));
    }

    vVerificacao.Conclusao = TRelogio::Agora();
    // arg fills only the opening sentence; the reason is appended afterwards, so a "%1" inside an
    // error text is not replaced.
    vMensagem = (vVerificacao.Sucesso ? QStringLiteral("Verificação do backup %1 concluída. ")
                                      : QStringLiteral("Falha na verificação do backup %1. "))
                    .arg(nome)
        + vVerificacao.Motivo;
    if (vVerificacao.Sucesso)
        Log().Info(this, vMensagem);
    else
        Log().Erro(this, vMensagem);
    try {
        // releases the plan
        TVerificacaoBackupDAO(&banco).Atualiza(vVerificacao, {QStringLiteral(" ID = ?"), {vVerificacao.ID}});
    } catch (const std::exception& e) {
        // the mark stays until the sweep of interrupted runs ends it
        Log().Erro(this, QStringLiteral("Não foi possível gravar a verificação do backup: ") + MensagemExcecao(e));
    }
    // In a try of its own, so that a failure to close the record does not cost the activity entry,
    // nor the other way round.
    try {
        atividades.RegistraAtividade(vID_Backup, vVerificacao.Sucesso ? seConcluido : seErro,
                                     vVerificacao.Sucesso ? taConclusao : taErro, vMensagem);
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
    }
    if (!vVerificacao.Sucesso) {
        // the failure e-mail of a run, with the verification's reason
        TExecucaoBackup falha;
        // Only a carrier for the e-mail: it is filled in memory and not stored as a backup run
        // here.
        falha.ID_Backup = vID_Backup;
        falha.Inicio = vVerificacao.Inicio;
        falha.Conclusao = vVerificacao.Conclusao;
        falha.Observacao = vMensagem;
        TEnvioEmailBO(&banco).EnvioEmailFalhaBackup(falha);
    }
    if (vObservador)
        vObservador->Final(vVerificacao.Sucesso, vMensagem, false);
    return vVerificacao.Sucesso;
}
