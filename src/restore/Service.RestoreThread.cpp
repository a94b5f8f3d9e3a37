#include "restore/Service.RestoreThread.h"

#include "backup/BO.Processos.h"
#include "cloud/BO.Transferencia.h"
#include "cloud/BO.ZarvCloud.h"
#include "cloud/Util.CadeiaFisica.h"
#include "restore/Util.CadeiaRestauracao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"
#include "store/BO.Atividade.h"
#include "store/Store.Conexao.h"
#include "store/Util.SessaoBkp.h"

#include <QFileInfo>
#include <algorithm>
#include <functional>

namespace {
const QString cFormatoData = QStringLiteral("dd/MM/yyyy HH:mm:ss");
} // namespace

TRestoreThread::TRestoreThread(TExecucaoRestore pExecucao, IObservadorExecucao* pObservador)
    : vExecucaoRestore(std::move(pExecucao)), vObservador(pObservador)
{
}

TRestoreThread::~TRestoreThread()
{
    // Destroying a std::thread that is still joinable ends the process, and the worker uses this
    // object's fields, so the end of the run is awaited first.
    Aguarda();
}

// Stricter than NomeSimples: ".." is refused anywhere, so "a..b" fails here although it has no
// folder part.
bool TRestoreThread::NomeArquivoValido(const QString& pNome, QString* pErro)
{
    // the name becomes a path of the restore folder
    if (TFilesUtil::NomeSimples(pNome) && !pNome.contains(QStringLiteral("..")))
        return true;
    if (pErro)
        *pErro = QStringLiteral("Nome de arquivo do backup inválido: \"%1\". Esperado um nome de arquivo sem pastas.").arg(pNome);
    return false;
}

bool TRestoreThread::Sucesso() const
{
    // Both fields must agree. Restaura sets them together after the cloud's confirmation, and
    // RegistraFalha overwrites both when a later step of the same run raises.
    return vExecucaoRestore.Status == seConcluido && vExecucaoRestore.Status_Transf == stConcluido;
}

void TRestoreThread::Mostra(const QString& pTexto, bool pOcupado)
{
    // Kept even without an observer: the last text shown is the one Execute hands to Final.
    vMensagem = pTexto;
    if (vObservador)
        vObservador->Mensagem(pTexto, pOcupado);
}

void TRestoreThread::Execute()
{
    // SIGTERM and SIGINT now stop the run at its next step instead of ending the process
    TEscopoInterrupcao escopo;
    vErro.clear();
    vMensagem.clear();
    vArquivoBanco.clear();
    try {
        const std::unique_ptr<TSQLConnection> conexao = TConexao::get().CreateConnection();
        TSQLConnection& banco = TConexao::Exige(conexao.get());
        TAtividadeBO atividades(&banco);
        TZarvCloudBO nuvem(&banco);
        TProcessosBO processos(&banco, &atividades);
        TTransferenciaBO transferencia(&banco, &nuvem, &atividades);
        const TPlanoBackup* plano = nullptr;
        bool concluido = false;
        try {
            plano = vExecucaoRestore.Backup();
            concluido = Restaura(banco, nuvem, processos, transferencia, plano);
        } catch (const std::exception& e) {
            vErro = MensagemExcecao(e);
            Log().Erro(this, QStringLiteral("Exception ao realizar restauração. ") + vErro);
        }
        if (!concluido)
            RegistraFalha(nuvem, processos, transferencia, plano);
        TSessaoBkp::get().SincronizaDadosSessaoCompartilhada(&banco);
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Falha no Finally da Thread de restauração: ") + MensagemExcecao(e));
        if (!Sucesso())
            vMensagem = TFuncoes::JuntaTextos({vErro, MensagemExcecao(e)});
    }
    if (vObservador)
        vObservador->Final(Sucesso(), vMensagem, false);
}

bool TRestoreThread::Restaura(TSQLConnection& pConexao, TZarvCloudBO& pNuvem, TProcessosBO& pProcessos,
                              TTransferenciaBO& pTransferencia, const TPlanoBackup* pPlano)
{
    if (!pPlano) {
        vErro = QStringLiteral("Não foi possível carregar os dados do backup. Tente novamente.");
        return false;
    }
    if (!NomeArquivoValido(vExecucaoRestore.NomeArquivo, &vErro))
        return false;
    // a stop request ends the run before its next step
    const auto interrompido = [this] {
        if (!TInterrupcao::Solicitada())
            return false;
        vErro = QStringLiteral("Restauração interrompida: o programa recebeu um pedido para terminar.");
        return true;
    };
    const auto registra = [&](TStatusExecucao pStatus) {
        vExecucaoRestore.Status = pStatus;
        pProcessos.RegistraExecucaoRestore(vExecucaoRestore);
    };
    // the cloud's refusal, or its failure to answer, with the reason
    const auto aceitaNuvem = [this](const std::function<bool()>& pOperacao) {
        QString motivo;
        try {
            if (pOperacao())
                return true;
        } catch (const std::exception& e) {
            motivo = MensagemExcecao(e);
        }
        vErro = TFuncoes::JuntaTextos({QStringLiteral("Não foi possível registrar o restore no Zarv Cloud."), motivo});
        return false;
    };
    TProgressoExecucao progresso(vObservador);

    Mostra(QStringLiteral("Iniciando processo..."), true);
    TSessaoBkp::get().SincronizaDadosSessaoCompartilhada(&pConexao);
    if (interrompido())
        return false;
    // a physical backup comes back on top of the levels it stands on: all of them must be in the
    // cloud before the restore starts
    const bool fisico = TCadeiaFisica::Nivel(vExecucaoRestore.NomeArquivo).has_value();
    std::vector<TProcessosBO::TNivelRestauracao> niveis;
    if (fisico && !CadeiaFisica(pNuvem, pTransferencia, progresso, *pPlano, niveis))
        return false;
    if (!aceitaNuvem([&] { return pNuvem.RegistraRestore(vExecucaoRestore); }))
        return false;

    if (interrompido())
        return false;
    // download, MD5, cipher, archive and gbak are one stream: the download's progress is the run's
    Mostra(QStringLiteral("Realizando download do backup..."), false);
    progresso.Reinicia();
    registra(seTransferencia);
    vExecucaoRestore.NomeBanco = QStringLiteral("RESTORE_") + QFileInfo(vExecucaoRestore.NomeArquivo).completeBaseName()
        + QStringLiteral(".FB");
    const auto saida = [this](const QString& pTexto) {
        if (vObservador)
            vObservador->Saida(pTexto);
    };
    const bool restaurado = fisico ? pProcessos.RealizaRestoreFisico(vExecucaoRestore, niveis, saida)
                                   : pProcessos.RealizaRestore(vExecucaoRestore, saida, [&](const TSaidaFluxo& pSaida) {
                                         return pTransferencia.BaixaPara(
                                             vExecucaoRestore.ID_Backup, vExecucaoRestore.NomeArquivo,
                                             vExecucaoRestore.TamanhoArquivoEmBytes / 1024,
                                             [&progresso](int pPercentual) { progresso.Download(pPercentual); }, vMD5, pSaida);
                                     });
    if (!restaurado) {
        if (pProcessos.UltimoErro().isEmpty()) {
            vErro = QStringLiteral("Ocorreu uma falha no download do backup.");
        } else {
            // the download stopped because the restore had failed: that is the reason
            pTransferencia.setUltimoErro(QString());
            vErro = QStringLiteral("Ocorreu uma falha ao realizar restore.");
        }
        return false;
    }

    vExecucaoRestore.Conclusao = TRelogio::Agora();
    // the new database is already in place of the earlier one: a cloud that does not take the
    // confirmation leaves the restore concluded, with the warning on record
    QString aviso;
    bool confirmada = false;
    try {
        confirmada = pNuvem.ConfirmaRestore(vExecucaoRestore);
        if (!confirmada)
            aviso = pNuvem.UltimoErro();
    } catch (const std::exception& e) {
        aviso = TFuncoes::JuntaTextos({MensagemExcecao(e), pNuvem.UltimoErro()});
    }
    QString concluido = QStringLiteral("Processo de restauração concluído com sucesso.");
    if (!confirmada) {
        aviso = TFuncoes::JuntaTextos({QStringLiteral("Atenção: a Zarv Cloud não confirmou a restauração."), aviso});
        Log().Alerta(this, aviso);
        concluido = TFuncoes::JuntaTextos({concluido, aviso});
    }

    Mostra(TFuncoes::JuntaTextos({QStringLiteral("Restauração finalizada com sucesso."), aviso}), false);
    Log().Info(this, QStringLiteral("Processo de restauração concluído com sucesso. Backup: ") + pPlano->Descricao
                         + QStringLiteral(". Data inicio: ") + vExecucaoRestore.Inicio.toString(cFormatoData)
                         + QStringLiteral(" | Data conclusão: ") + vExecucaoRestore.Conclusao.toString(cFormatoData));
    vExecucaoRestore.Status_Transf = stConcluido;
    vExecucaoRestore.Observacao = concluido;
    vExecucaoRestore.Status = seConcluido;
    pProcessos.RegistraFinal(vExecucaoRestore);
    // only the restored database stays
    pProcessos.LimpaArquivosExecucaoRestorePastaTMP(vExecucaoRestore, false);
    vArquivoBanco = TSessaoBkp::get().DiretorioRestore(pConexao) + vExecucaoRestore.NomeBanco;
    return true;
}

bool TRestoreThread::CadeiaFisica(TZarvCloudBO& pNuvem, TTransferenciaBO& pTransferencia, TProgressoExecucao& pProgresso,
                                  const TPlanoBackup& pPlano, std::vector<TProcessosBO::TNivelRestauracao>& pNiveis)
{
    std::unique_ptr<ZarvCloudAPI::TListaBackup> lista;
    try {
        lista = pNuvem.RetornaListaBackup(pPlano.EmpresaID, pPlano.UniqueID);
    } catch (const std::exception& e) {
        vErro = MensagemExcecao(e);
    }
    if (!lista) {
        vErro = TFuncoes::JuntaTextos({QStringLiteral("Não foi possível listar os backups do plano na Zarv Cloud."), vErro});
        return false;
    }
    const auto ponto = std::find_if(lista->backups.begin(), lista->backups.end(), [this](const ZarvCloudAPI::TBackup& pBackup) {
        return static_cast<qint64>(pBackup.id) == vExecucaoRestore.ID_Backup_Cloud && pBackup.nomeArquivo == vExecucaoRestore.NomeArquivo;
    });
    if (ponto == lista->backups.end()) {
        vErro = QStringLiteral("O backup \"%1\" não está mais entre os backups do plano na Zarv Cloud.").arg(vExecucaoRestore.NomeArquivo);
        return false;
    }
    pNiveis = TCadeiaRestauracao::Niveis(lista->backups, *ponto, vExecucaoRestore.ID_Backup, pTransferencia, pProgresso, vErro);
    return !pNiveis.empty();
}

void TRestoreThread::RegistraFalha(TZarvCloudBO& pNuvem, TProcessosBO& pProcessos, TTransferenciaBO& pTransferencia,
                                   const TPlanoBackup* pPlano)
{
    if (pPlano) {
        vErro = TFuncoes::JuntaTextos({vErro, pProcessos.UltimoErro(), pTransferencia.UltimoErro(), pNuvem.UltimoErro()});
        // a failed step always leaves its own sentence; this only guards against a silent one
        if (vErro.isEmpty())
            vErro = QStringLiteral("Ocorreu uma falha ao realizar restore.");
        Log().Erro(this, QStringLiteral("Erro restauração Backup: ") + pPlano->Descricao + QStringLiteral(" - ") + vErro);
    } else {
        vErro = QStringLiteral("Execução/Backup não carregado. ") + vErro;
        Log().Erro(this, vErro);
    }
    vMensagem = vErro;
    vExecucaoRestore.Status = seErro;
    vExecucaoRestore.Status_Transf = stErro;
    vExecucaoRestore.Observacao = vErro;
    pProcessos.RegistraFinal(vExecucaoRestore);
    // the download can be done again: nothing of a failed run stays but a database restored earlier
    pProcessos.LimpaArquivosExecucaoRestorePastaTMP(vExecucaoRestore, false);
}
