/*
 * Uploads a backup file on a thread of its own while the caller carries on. Inicia stores the
 * file's data and starts the thread, Aguarda joins it, and Envia does the transfer there. The
 * outcome lands in vErro and vFaltouEspaco without a lock, so they are settled only after Aguarda
 * returns.
 */
#include "backup/Service.EnvioAntecipado.h"

#include "cloud/BO.ZarvCloud.h"
#include "notify/BO.EnvioEmail.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
#include "store/Store.Conexao.h"
#include "store/Util.SessaoBkp.h"

TEnvioAntecipado::TEnvioAntecipado(TExecucaoBackup pExecucao, TPedidoParada pParada, TCallbackProgressoSocket pBytes,
                                   TCallbackProgressoHTTPPartial pPartes)
    : vExecucao(std::move(pExecucao)), vParada(std::move(pParada)), vBytes(std::move(pBytes)), vPartes(std::move(pPartes))
{
}

TEnvioAntecipado::~TEnvioAntecipado()
{
    // The thread works through this object's fields, so it has to end before they are destroyed.
    Aguarda();
}

void TEnvioAntecipado::Inicia(const QString& pArquivo, qint64 pTamanho)
{
    const std::lock_guard<std::mutex> trava(vTrava);
    if (vIniciado)
        return;
    // Never reset here: one object makes one upload, and later calls are ignored.
    vIniciado = true;
    vExecucao.NomeArquivo = pArquivo;
    vExecucao.TamanhoArquivoEmBytes = pTamanho;
    // In KB with the fraction kept: 1536 bytes give 1.5.
    vExecucao.Tamanho_Arquivo = pTamanho / 1024.0;
    vLinha = std::thread([this] { Envia(); });
}

void TEnvioAntecipado::Aguarda()
{
    // Held during the join, so Envia must never take vTrava or both would wait forever.
    const std::lock_guard<std::mutex> trava(vTrava);
    if (vLinha.joinable())
        vLinha.join();
}

void TEnvioAntecipado::Envia()
{
    const TEscopoParada escopo(vParada);
    try {
        auto conexao = TConexao::get().CreateConnection();
        TSQLConnection& banco = TConexao::Exige(conexao.get());
        TAtividadeBO atividade(&banco);
        TZarvCloudBO nuvem(&banco);
        TEnvioEmailBO email(&banco);
        nuvem.setNotificacao([&email](int pEmpresaID, const QString& pTexto) { email.EnvioEmailNotificacao(pEmpresaID, pTexto); });
        // the execution's record stays the run's: the parts sent are recorded when the run goes on
        TTransferenciaBO transferencia(&banco, &nuvem, &atividade);
        transferencia.setLiberaEspaco(false);
        if (TTransferenciaBO::EnviaEmPartes(vExecucao, TSessaoBkp::get().getConfiguracoes(banco).UploadHTTP))
            transferencia.TransfereArquivoHTTPPartial(vExecucao.ID_Backup, vExecucao, vPartes, vBytes);
        else
            transferencia.TransfereArquivoHTTP(vExecucao.ID_Backup, vExecucao, vBytes);
        vErro = transferencia.UltimoErro();
        vFaltouEspaco = transferencia.FaltouEspaco();
    } catch (const std::exception& e) {
        // An exception leaving a std::thread function would terminate the program.
        vErro = MensagemExcecao(e);
    }
    if (!vErro.isEmpty())
        Log().Alerta(this, QStringLiteral("O envio durante o restore temporário não se concluiu: ") + vErro);
}
