/*
 * Runs one plan's backup up to the finished archive in the working folder. The run is first
 * recorded as the one execution in progress; then the check, copy, proof restore, zip and
 * encryption follow in order, each started only while the steps before it held. The outcome of a
 * step passes through one lambda that also notices a stop request and keeps the message. Success
 * and failure meet again at the end, where the execution record is saved with its final status and
 * the result returned.
 */
#include "backup/BO.BackupLocal.h"

#include "backup/BO.Processos.h"
#include "cloud/BO.ZarvCloud.h"
#include "store/DAO.Cadastros.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.Log.h"
#include "store/Util.SessaoBkp.h"
#include "runtime/Util.Relogio.h"

TResultadoBackupLocal TBackupLocal::Executa(int pIdPlano, const TCallBackSaida_ExecComando& pSaida, const QDateTime& pInicio)
{
    // SIGTERM and SIGINT now stop the run at its next step instead of ending the process
    TEscopoInterrupcao escopo;
    TResultadoBackupLocal resultado;
    Log().Info(this, QStringLiteral("Iniciando processo."));
    const auto plano = TPlanoBackupDAO(&vConexao).Retorna({QStringLiteral(" ID = ?"), {pIdPlano}});
    if (!plano) {
        resultado.Mensagem = QStringLiteral("Não foi possível carregar os dados do backup. Tente novamente.");
        Log().Erro(this, resultado.Mensagem);
        return resultado;
    }
    const auto empresa = TEmpresaDAO(&vConexao).Retorna({QStringLiteral(" ID = ?"), {plano->EmpresaID}});
    if (!empresa) {
        resultado.Mensagem = QStringLiteral("Empresa não pôde ser identificada. Tente novamente.");
        Log().Erro(this, resultado.Mensagem);
        return resultado;
    }
    const auto recusa = [&] {
        resultado.Mensagem = QStringLiteral("Existe um backup em execução. Aguarde a sua conclusão.");
        Log().Alerta(this, resultado.Mensagem);
        return resultado;
    };
    auto& sessao = TSessaoBkp::get();
    // The count is read only after the shared session has been synchronised. This is the early
    // refusal; two runs that both pass it are told apart by InsereEmExecucao below.
    sessao.SincronizaDadosSessaoCompartilhada(&vConexao);
    if (sessao.InfoExecucoesBackup().CountOfBackupsEmExecucao() > 0)
        return recusa();

    TProcessosBO processos(&vConexao);
    TZarvCloudBO nuvem(&vConexao);
    // every saved state of the execution also goes to the cloud's log; a failure there never
    // fails the record
    processos.setRegistroLogNuvem([&nuvem, this](const TExecucaoBackup& pExecucao) {
        // RegistraExecucaoBackup calls this inside its own try, after the row is written: an
        // exception let through here would make it answer false for a record that was saved.
        try {
            nuvem.RegistraLog(pExecucao);
        } catch (const std::exception& pErro) {
            Log().ErroExcecao(this, pErro);
        }
    });
    TExecucaoBackupDAO execucoes(&vConexao);
    TExecucaoBackup execucao;
    execucao.ID_Backup = plano->ID;
    // Milliseconds are dropped because the file names carry the start only to the second:
    // 10:15:30.487 becomes 10:15:30, and moves on to 10:15:31 if the plan already has an execution
    // at that second.
    execucao.Inicio = QDateTime(pInicio.date(), QTime(pInicio.time().hour(), pInicio.time().minute(), pInicio.time().second()));
    // a second already taken by an execution of the plan would give this run the same file names
    while (execucoes.RetornaValor(QStringLiteral("COUNT(*) AS QTD"), {QStringLiteral(" ID_BACKUP = ? AND DATA_INICIO = ?"),
                                                                    {plano->ID, execucao.Inicio}})
               .AsInteger()
           > 0)
        execucao.Inicio = execucao.Inicio.addSecs(1);
    execucao.Backup_Manual = true;
    if (const auto nuvem = TDestinoDAO(&vConexao).Retorna(CondicaoDestinoNuvem()))
        execucao.ID_Destino = nuvem->ID;
    // Company code 12, plan UniqueID 7 and a start of 1 February 2024 at 10:15 give
    // 12_7_01022024101500. The clean-ups find the run's files by this text, so each name built
    // below must contain it.
    const QString identificador = QStringLiteral("%1_%2_%3").arg(empresa->CodigoZarv).arg(plano->UniqueID,
                                                                                           execucao.Inicio.toString(QStringLiteral("ddMMyyyyHHmmss")));
    execucao.Status = seBackup;
    execucao.NomeBackup = QStringLiteral("BACKUP_") + identificador + QStringLiteral(".FBK");
    // recorded before the first step as the one backup in progress: of two runs started at once,
    // exactly one gets here
    if (!execucoes.InsereEmExecucao(execucao))
        return recusa();
    Log().Info(this, QStringLiteral("Limpando a pasta TMP"));
    processos.LimpaArquivosAntigosPastaTMP();
    Log().Info(this, QStringLiteral("Inicio Backup: ") + plano->Descricao);

    QString mensagem;
    // a stop request ends the run before its next step; a step cut short by it fails with it
    const auto interrompido = [&] {
        if (!TInterrupcao::Solicitada())
            return false;
        mensagem = QStringLiteral("Backup interrompido: o programa recebeu um pedido para terminar.");
        return true;
    };
    // pOk is the answer of a step that has already run. The stop request is looked at first, so a
    // tool cut short by it is reported as interrupted and not with the tool's own error.
    const auto passo = [&](bool pOk, const QString& pFrase) {
        if (interrompido())
            return false;
        if (!pOk)
            mensagem = pFrase + processos.UltimoErro();
        return pOk;
    };
    bool ok = !interrompido();
    // The check is skipped while others are connected to the source. That query also answers false
    // when it fails, so the check then goes ahead.
    if (ok && plano->VerificaDados && !processos.VerificaUsuariosConectadosBancoOrigem(&*plano, nullptr))
        ok = passo(processos.RealizaVerificacao(execucao, pSaida),
                   QStringLiteral("Ocorreu uma falha ao realizar a verificação do banco de dados. "));
    if (ok) {
        // The insert went straight to the DAO, so this is the run's first save that also reaches
        // the cloud callback.
        processos.RegistraExecucaoBackup(execucao);
        ok = passo(processos.RealizaBackup(execucao, pSaida),
                   QStringLiteral("Ocorreu uma falha ao realizar o backup do banco de dados. "));
    }
    if (ok && plano->RealizaRestore) {
        Log().Info(this, QStringLiteral("Realizando restore temporário: ") + plano->Descricao);
        TExecucaoRestore prova;
        prova.ID_Backup = plano->ID;
        prova.NomeBackup = execucao.NomeBackup;
        prova.NomeBanco = prova.NomeArquivo = QStringLiteral("RESTORE_TMP_") + identificador + QStringLiteral(".FB");
        const bool restaurado = processos.RealizaRestore(prova, pSaida, true);
        if (restaurado)
            processos.LimpaArquivosExecucaoRestorePastaTMP(prova, true);
        ok = passo(restaurado, QStringLiteral("Ocorreu uma falha ao realizar o restore temporário do banco de dados. "));
    }
    if (ok) {
        execucao.Status = seCompactacao;
        processos.RegistraExecucaoBackup(execucao);
        execucao.NomeArquivo = identificador + QStringLiteral(".zip");
        ok = passo(processos.CompactaArquivo(execucao), QStringLiteral("Ocorreu uma falha ao realizar a compactação do backup. "));
    }
    if (ok && plano->Criptografar) {
        execucao.NomeArquivo = identificador + QStringLiteral(".zarv");
        ok = passo(processos.CriptografaArquivo(execucao),
                   QStringLiteral("Ocorreu uma falha ao realizar a criptografia do backup. "));
    }

    execucao.Conclusao = TRelogio::Agora();
    if (ok) {
        execucao.Status = seFilaTransferencia;
        execucao.Status_Transf = stAdicionado;
        resultado.Sucesso = true;
        resultado.Arquivo = TSessaoBkp::get().DiretorioTMP(vConexao) + execucao.NomeArquivo;
        Log().Info(this, QStringLiteral("Backup local concluído: ") + resultado.Arquivo);
    } else {
        Log().Erro(this, QStringLiteral("Erro Backup: ") + plano->Descricao + QStringLiteral(" - ") + mensagem);
        execucao.Status = seErro;
        execucao.Status_Transf = stNull;
        execucao.Observacao = mensagem;
        resultado.Mensagem = mensagem;
        // none of a failed run's files stay behind to fill the disk
        TExecucaoBackup arquivos;
        // execucao.NomeArquivo is still empty when the run failed before the zip, and an empty
        // name cleans nothing; a record made from the identifier finds the copy, the scratch
        // database and the archives alike.
        arquivos.NomeArquivo = identificador + QStringLiteral(".zip");
        processos.LimpaArquivosExecucaoBackupPastaTMP(arquivos);
    }
    processos.RegistraExecucaoBackup(execucao);
    resultado.IdExecucao = execucao.ID;
    return resultado;
}
