/*
 * Runs a trial upload to Zarv Cloud and formats its figures for display. Executa obtains the test
 * file, opens a connection, loads the company and hands its CNPJ to the transfer, leaving the
 * outcome in vErro and vMensagem. The text and percentage helpers work from their arguments alone.
 */
#include "cloud/Service.TesteUpload.h"

#include "cloud/BO.Transferencia.h"
#include "cloud/Util.ExtractResource.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"
#include "store/Store.Conexao.h"

#include <QFileInfo>

void TTesteUpload::Executa()
{
    // Assumes failure from the start, so early returns and exceptions need only set the message;
    // the success branch alone clears it.
    vErro = true;
    vMensagem.clear();
    const QDateTime inicio = TRelogio::Agora();
    try {
        const QString arquivo = TExtractResource::get().ExtrairRecurso();
        if (!QFileInfo(arquivo).isFile()) {
            vMensagem = QStringLiteral("Arquivo de teste não encontrado e não pode ser recriado.");
            return;
        }
        // Declared before the objects that borrow its raw pointer, so it is destroyed after them.
        const auto conexao = TConexao::get().CreateConnection();
        TEmpresaBO empresaBO(conexao.get());
        TZarvCloudBO zarvCloudBO(conexao.get());
        TTransferenciaBO transferencia(conexao.get(), &zarvCloudBO);
        const qint64 tamanhoKB = QFileInfo(arquivo).size() / 1024;

        const auto empresa = empresaBO.Retorna();
        if (!empresa) {
            vMensagem = QStringLiteral("Não foi possível carregar os dados da empresa para realização do teste");
            return;
        }
        TCallbackProgressoSocket progresso;
        // Captures locals by reference, so the callback is valid only while Executa runs. Without
        // a listener it stays empty.
        if (vProgresso)
            progresso = [&](qint64 pBytes) { vProgresso(pBytes, inicio.secsTo(TRelogio::Agora()), tamanhoKB); };
        transferencia.TransfereArquivoHTTPTeste(empresa->CNPJ, progresso);
        // A failed transfer may be reported through UltimoErro without an exception, so a normal
        // return does not prove success.
        if (transferencia.UltimoErro().isEmpty()) {
            vMensagem = QStringLiteral("Teste finalizado com sucesso.");
            vErro = false;
        } else {
            vMensagem = QStringLiteral("Ocorreu uma falha ao realizar upload para Zarv Cloud. ") + transferencia.UltimoErro();
        }
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
        vMensagem = QStringLiteral("Ocorreu uma falha ao realizar upload para Zarv Cloud. ") + MensagemExcecao(e);
    }
}

QString TTesteUpload::TextoMensagem(qint64 pTransferidoKB, qint64 pSegundos)
{
    return QStringLiteral("Quantidade transferida: %1 KB. Duração: %2 segundos").arg(pTransferidoKB).arg(pSegundos);
}

QString TTesteUpload::TextoVelocidade(qint64 pTransferidoKB, qint64 pSegundos)
{
    // No speed is shown before a full second has passed, which also avoids dividing by zero.
    if (pSegundos <= 0)
        return {};
    const double velocidade = static_cast<double>(pTransferidoKB) / static_cast<double>(pSegundos);
    if (velocidade <= 0)
        return {};
    return TFuncoes::TextoNumero(velocidade) + QStringLiteral(" KB/s");
}

int TTesteUpload::Percentual(qint64 pTransferidoKB, qint64 pTamanhoKB)
{
    if (pTamanhoKB <= 0)
        return 0;
    // Multiplies first because the division is integral: 512 of 2048 KB gives 51200 / 2048 = 25.
    // The clamp holds the result at 100 if more than the file size is counted.
    return static_cast<int>(std::clamp<qint64>(pTransferidoKB * 100 / pTamanhoKB, 0, 100));
}
