#pragma once

#include "store/DAO.Mapeado.h"
#include "store/Model.Configuracoes.h"
#include "runtime/Util.Relogio.h"

class TConfiguracoesDAO : public TDAOMapeado<TConfiguracoes> {
public:
    explicit TConfiguracoesDAO(TSQLConnection* pConexao = nullptr);

    using TDAOMapeado::Atualiza;
    // Writes one key (update or insert).
    bool Atualiza(const TConfiguracoes& pObjeto);
    // Every row, in the database's order (empty when there is none).
    TLista RetornaConfiguracoes();
    // The value of the key; empty for an empty key or a missing row.
    QString RetornaCampoValor(const QString& pNomeConfig);
    // ANO_FERIADO_NACIONAL = the current year.
    bool AtualizaParamFeriadoNacional(const QDate& pHoje = TRelogio::Hoje());

    // The failed-e-mail counter; failures are logged and give 0 or false.
    int RetornaEmailsNaoEnviados();
    int IncrementaEmailsNaoEnviados();
    bool ZeraEmailsNaoEnviados();
};
