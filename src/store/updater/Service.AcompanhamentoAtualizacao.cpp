/*
 * Collects the progress and failures that a database update reports, and can run the update with
 * both written to the log.
 */
#include "store/updater/Service.AcompanhamentoAtualizacao.h"

#include "store/updater/Service.AtualizadorBD.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Log.h"

// Each call replaces one column and the other keeps its last text; a panel other than 0 counts as
// detail.
QString TAcompanhamentoAtualizacao::Progresso(const QString& pMensagem, int pPainel)
{
    vColunas[pPainel == 0 ? 0 : 1] = pMensagem;
    return TFuncoes::get().PadR(vColunas[0], 100) + QStringLiteral(" - ") + vColunas[1];
}

// Texts are cut to 100 and 300 characters here; AtualizaSemJanela logs them whole.
void TAcompanhamentoAtualizacao::Falha(const QString& pFuncao, const QString& pErro)
{
    vFalhas.append({pFuncao.left(100), pErro.left(300)});
}

QList<TFalhaAtualizacao> TAcompanhamentoAtualizacao::AtualizaSemJanela(TSQLConnection& pConexao)
{
    TAcompanhamentoAtualizacao acompanhamento;
    const auto origem = TOrigemLog::Classe(QStringLiteral("TAtualizadorBDService"));
    TAtualizadorBDService::get().ProcessaAtualizacao(
        pConexao,
        [&](const QString& pMensagem, int pPainel) { Log().Debug(origem, acompanhamento.Progresso(pMensagem, pPainel)); },
        [&](const QString& pFuncao, const QString& pErro) {
            acompanhamento.Falha(pFuncao, pErro);
            Log().Erro(origem, pFuncao + QStringLiteral(" - ") + pErro);
        });
    return acompanhamento.Falhas();
}
