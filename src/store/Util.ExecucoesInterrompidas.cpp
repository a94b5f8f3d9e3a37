#include "store/Util.ExecucoesInterrompidas.h"

#include "store/DAO.Execucao.h"
#include "platform/Platform.ProcessList.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"

#include <QSqlQuery>

namespace {
// Added, backup, compression, encryption or transfer, owned by a process of this host.
const char* const cEmAndamento = " STATUS IN (1, 2, 3, 4, 5) AND PID_PROCESSO > 0 AND HOST_PROCESSO = ? ORDER BY ID";

bool RegistraDonos(TSQLConnection& pConexao)
{
    QSqlQuery query(pConexao.Banco());
    return query.exec(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'PID_PROCESSO' "
                                     "AND RDB$RELATION_NAME IN ('BACKUPS_EXECUCAO', 'RESTORES_EXECUCAO')"))
        && query.next() && query.value(0).toInt() == 2;
}

template <class TDAO>
int EncerraTabela(TSQLConnection& pConexao)
{
    TDAO execucoes(&pConexao);
    int encerradas = 0;
    const auto lista = execucoes.RetornaLista({cEmAndamento, {TProcessoDono::Atual().Host}});
    for (auto execucao : lista.value_or(typename TDAO::TLista{})) {
        if (TProcessoDono::Vivo(execucao.PID_Processo, execucao.Inicio_Processo))
            continue;
        const int status = execucao.Status;
        execucao.Status = seErro;
        if (execucao.Status_Transf == stEmTransferencia)
            execucao.Status_Transf = stErro;
        execucao.Conclusao = TRelogio::Agora();
        execucao.Observacao = TExecucoesInterrompidas::Observacao();
        execucoes.Atualiza(execucao, {QStringLiteral(" ID = ? AND STATUS = ?"), {execucao.ID, status}});
        Log().Alerta(TOrigemLog::Classe(QStringLiteral("TExecucoesInterrompidas")), QStringLiteral("%1 ID %2 (plano %3): %4 Processo %5.")
                                  .arg(execucoes.Entidade())
                                  .arg(execucao.ID)
                                  .arg(execucao.ID_Backup)
                                  .arg(execucao.Observacao)
                                  .arg(execucao.PID_Processo));
        ++encerradas;
    }
    return encerradas;
}
} // namespace

const QString& TExecucoesInterrompidas::Observacao()
{
    static const QString texto = QStringLiteral("Execução interrompida: o processo que a realizava terminou.");
    return texto;
}

int TExecucoesInterrompidas::Encerra(TSQLConnection& pConexao)
{
    try {
        // a database not yet updated records no owners: nothing of it can be ended
        if (!RegistraDonos(pConexao))
            return 0;
        return EncerraTabela<TExecucaoBackupDAO>(pConexao) + EncerraTabela<TExecucaoRestoreDAO>(pConexao);
    } catch (const std::exception& e) {
        Log().Erro(TOrigemLog::Classe(QStringLiteral("TExecucoesInterrompidas")), QStringLiteral("Não foi possível encerrar as execuções interrompidas. Motivo: ") + MensagemExcecao(e));
        return 0;
    }
}
