/*
 * Answers whether a date is a registered holiday, and refreshes the stored national holidays when
 * the year kept in the configuration, which marks the work as done, is not the current one.
 */
#include "backup/BO.Feriado.h"

#include "store/DAO.Cadastros.h"
#include "store/DAO.Configuracoes.h"
#include "backup/Service.FeriadoNacional.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"

bool TFeriadoBO::VerificaFeriado(const QDate& pData)
{
    return TFeriadoDAO(&vConexao).retornaFeriado(pData).has_value();
}

void TFeriadoBO::AtualizaFeriadosNacionais(const QDate& pHoje)
{
    try {
        TConfiguracoesDAO configuracoes(&vConexao);
        const QString ano = QString::number(pHoje.year());
        // With 2025 stored, a day of 2026 goes on to fetch; once 2026 is marked, later calls that
        // year return here without asking the service.
        if (configuracoes.RetornaCampoValor(QStringLiteral("ANO_FERIADO_NACIONAL")).trimmed() == ano)
            return;
        const TFeriadoNacionalList feriados = TFeriadoNacionalService::get().RetornaFeriadosNacionais(pHoje.year());
        if (!TFeriadoDAO(&vConexao).AtualizaFeriadosNacionais(feriados))
            throw Exception(QStringLiteral("os feriados não foram gravados."));
        configuracoes.AtualizaParamFeriadoNacional(pHoje);
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Ocorreu um erro ao tentar verificar atualização dos feriados nacionais. Motivo: ")
                             + MensagemExcecao(e));
    }
}
