#include "store/Util.ExecucoesInterrompidas.h"

#include "store/DAO.Execucao.h"
#include "store/DAO.Verificacao.h"
#include "store/Util.ArquivosExecucao.h"
#include "store/Util.SessaoBkp.h"
#include "platform/Platform.ProcessList.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <mutex>

namespace {
// Runs of this process under way; the lock also keeps a run from taking its mark while the
// process's own records are being ended.
std::mutex gTravaRotinas;
int gRotinas = 0;

// Owned by a process of this host and still running: a backup from its start to the end of its
// upload; a restore until its error or conclusion.
const QString cDono = QStringLiteral(" AND PID_PROCESSO > 0 AND HOST_PROCESSO = ? ORDER BY ID");
const QString cBackupsEmAndamento = CondicaoExecucoesEmExecucao() + cDono;
const QString cRestoresEmAndamento = QStringLiteral(" STATUS IN (1, 2, 3, 4, 5)") + cDono;
const QString cVerificacoesEmAndamento = QStringLiteral(" DATA_CONCLUSAO IS NULL") + cDono;

const QString& TextoSemResultado()
{
    static const QString texto = QStringLiteral("Execução interrompida: o resultado da rotina não pôde ser gravado.");
    return texto;
}

bool RegistraDonos(TSQLConnection& pConexao, const QStringList& pTabelas)
{
    QSqlQuery query(pConexao.Banco());
    return query.exec(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'PID_PROCESSO' "
                                     "AND RDB$RELATION_NAME IN ('%1')")
                          .arg(pTabelas.join(QStringLiteral("', '"))))
        && query.next() && query.value(0).toInt() == pTabelas.size();
}

// Written by this very process (its number and its start).
template <class T>
bool Propria(const T& pRegistro, const TIdentidadeProcesso& pAtual)
{
    return pRegistro.PID_Processo == pAtual.PID && pRegistro.Inicio_Processo == pAtual.Inicio;
}

// A record in progress whose run is gone: its owner has ended, or it is this process's own and
// none of its runs is under way.
template <class T>
bool Interrompido(const T& pRegistro, const TIdentidadeProcesso& pAtual, bool pPropriasEncerradas)
{
    return Propria(pRegistro, pAtual) ? pPropriasEncerradas : !TProcessoDono::Vivo(pRegistro.PID_Processo, pRegistro.Inicio_Processo);
}

// A backup cut during its transfer, its packed file still here, waits to be sent again as a
// failed transfer does, that file and its parts kept; every other file of the run goes.
bool EncerraArquivos(TSQLConnection& pConexao, const TExecucaoBackup& pExecucao)
{
    const QString pasta = TSessaoBkp::get().DiretorioTMP(pConexao);
    const QString base = QFileInfo(pExecucao.NomeArquivo).completeBaseName();
    const bool reenvia = pExecucao.Status == seTransferencia && TFilesUtil::NomeSimples(pExecucao.NomeArquivo)
        && QFileInfo(pasta + pExecucao.NomeArquivo).isFile();
    static const QRegularExpression parte(QStringLiteral("^\\d{3}$"));
    // files another record of the plan names (a transfer waiting to be sent again that began in
    // the same second) are that record's, never this run's to remove
    QStringList alheios;
    const auto outras = TExecucaoBackupDAO(&pConexao).RetornaLista(
        {QStringLiteral(" ID_BACKUP = ? AND ID <> ? AND NOMEARQUIVO IS NOT NULL"), {pExecucao.ID_Backup, pExecucao.ID}});
    for (const auto& outra : outras.value_or(TExecucaoBackupDAO::TLista{}))
        alheios << TArquivosExecucao::Identificador(outra.NomeArquivo);
    const QString servidor = TArquivosExecucao::PrefixoPastaServidor();
    for (const QString& identificador : TArquivosExecucao::Identificadores(pConexao, pExecucao)) {
        if (alheios.contains(identificador))
            continue;
        TArquivosExecucao::Remove(pasta, identificador, [&](const QString& pNome) {
            return reenvia && (pNome == pExecucao.NomeArquivo
                               || (QFileInfo(pNome).completeBaseName() == base && parte.match(QFileInfo(pNome).suffix()).hasMatch()));
        });
        // a physical run's new level waits in the plan's chain for the transfer that concludes it
        if (!reenvia)
            TArquivosExecucao::Remove(TArquivosExecucao::PastaCadeiaFisica(pasta, pExecucao.ID_Backup), identificador);
        // the folder the server wrote a copy into, left by a run killed meanwhile
        const QDir temporaria(QFileInfo(servidor).path());
        for (const QString& nome : temporaria.entryList({QFileInfo(servidor).fileName() + identificador + QStringLiteral("-*")},
                                                        QDir::Dirs | QDir::NoDotAndDotDot))
            if (!QDir(temporaria.filePath(nome)).removeRecursively())
                Log().Alerta(TOrigemLog::Classe(QStringLiteral("TExecucoesInterrompidas")),
                             QStringLiteral("A pasta %1 da cópia física interrompida não pôde ser removida.").arg(temporaria.filePath(nome)));
    }
    return reenvia;
}

// A restore's files but the restored databases go; a restore is never taken up again.
bool EncerraArquivos(TSQLConnection& pConexao, const TExecucaoRestore& pExecucao)
{
    TArquivosExecucao::Remove(TSessaoBkp::get().DiretorioRestore(pConexao), TArquivosExecucao::Identificador(pExecucao.NomeArquivo),
                              &TArquivosExecucao::BancoRestaurado);
    return false;
}

template <class TDAO>
int EncerraTabela(TSQLConnection& pConexao, const QString& pEmAndamento, bool pPropriasEncerradas)
{
    TDAO execucoes(&pConexao);
    const TIdentidadeProcesso atual = TProcessoDono::Atual();
    int encerradas = 0;
    const auto lista = execucoes.RetornaLista({pEmAndamento, {atual.Host}});
    for (auto execucao : lista.value_or(typename TDAO::TLista{})) {
        if (!Interrompido(execucao, atual, pPropriasEncerradas))
            continue;
        const bool propria = Propria(execucao, atual);
        const int status = execucao.Status;
        bool reenvia = false;
        try {
            reenvia = EncerraArquivos(pConexao, execucao);
        } catch (const std::exception& e) {
            Log().Erro(TOrigemLog::Classe(QStringLiteral("TExecucoesInterrompidas")),
                       QStringLiteral("Não foi possível limpar os arquivos da execução interrompida. Motivo: ") + MensagemExcecao(e));
        }
        execucao.Status = reenvia ? seTransferencia : seErro;
        if (reenvia || execucao.Status_Transf == stEmTransferencia)
            execucao.Status_Transf = stErro;
        execucao.Conclusao = TRelogio::Agora();
        execucao.Observacao = propria ? TextoSemResultado() : TExecucoesInterrompidas::Observacao();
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

// Verifications left open end as failed, and their scratch database and its gbak output go; the
// backup they verified stays in the cloud, untouched.
int EncerraVerificacoes(TSQLConnection& pConexao, bool pPropriasEncerradas)
{
    const TOrigemLog origem = TOrigemLog::Classe(QStringLiteral("TExecucoesInterrompidas"));
    TVerificacaoBackupDAO verificacoes(&pConexao);
    const TIdentidadeProcesso atual = TProcessoDono::Atual();
    int encerradas = 0;
    const auto lista = verificacoes.RetornaLista({cVerificacoesEmAndamento, {atual.Host}});
    for (auto verificacao : lista.value_or(TVerificacaoBackupDAO::TLista{})) {
        if (!Interrompido(verificacao, atual, pPropriasEncerradas))
            continue;
        try {
            TArquivosExecucao::Remove(TSessaoBkp::get().DiretorioTMP(pConexao), TArquivosExecucao::Identificador(verificacao.NomeArquivo),
                                      [](const QString& pNome) {
                                          return !pNome.startsWith(QLatin1String("RESTORE_TMP_"))
                                              && !pNome.startsWith(QLatin1String("output_gbak_restore_"));
                                      });
        } catch (const std::exception& e) {
            Log().Erro(origem, QStringLiteral("Não foi possível limpar os arquivos da verificação interrompida. Motivo: ") + MensagemExcecao(e));
        }
        verificacao.Conclusao = TRelogio::Agora();
        verificacao.Sucesso = false;
        verificacao.Motivo = Propria(verificacao, atual) ? TextoSemResultado() : TExecucoesInterrompidas::MotivoVerificacao();
        verificacoes.Atualiza(verificacao, {QStringLiteral(" ID = ? AND DATA_CONCLUSAO IS NULL"), {verificacao.ID}});
        Log().Alerta(origem, QStringLiteral("%1 ID %2 (plano %3): %4 Processo %5.")
                                 .arg(verificacoes.Entidade())
                                 .arg(verificacao.ID)
                                 .arg(verificacao.ID_Backup)
                                 .arg(verificacao.Motivo)
                                 .arg(verificacao.PID_Processo));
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

const QString& TExecucoesInterrompidas::MotivoVerificacao()
{
    static const QString texto = QStringLiteral("Verificação interrompida: o programa que a fazia terminou antes do fim.");
    return texto;
}

int TExecucoesInterrompidas::Encerra(TSQLConnection& pConexao, bool pDeUmaRotina)
{
    try {
        // a database not yet updated records no owners: nothing of it can be ended
        if (!RegistraDonos(pConexao, {QStringLiteral("BACKUPS_EXECUCAO"), QStringLiteral("RESTORES_EXECUCAO")}))
            return 0;
        const std::lock_guard<std::mutex> trava(gTravaRotinas);
        const bool propriasEncerradas = gRotinas <= (pDeUmaRotina ? 1 : 0);
        return EncerraTabela<TExecucaoBackupDAO>(pConexao, cBackupsEmAndamento, propriasEncerradas)
            // a restore's record is written before its run starts: this process's are left to it
            + EncerraTabela<TExecucaoRestoreDAO>(pConexao, cRestoresEmAndamento, false)
            + (RegistraDonos(pConexao, {QStringLiteral("VERIFICACOES_BACKUP")}) ? EncerraVerificacoes(pConexao, propriasEncerradas) : 0);
    } catch (const std::exception& e) {
        Log().Erro(TOrigemLog::Classe(QStringLiteral("TExecucoesInterrompidas")), QStringLiteral("Não foi possível encerrar as execuções interrompidas. Motivo: ") + MensagemExcecao(e));
        return 0;
    }
}

TRotinaEmCurso::TRotinaEmCurso()
{
    const std::lock_guard<std::mutex> trava(gTravaRotinas);
    ++gRotinas;
}

TRotinaEmCurso::~TRotinaEmCurso()
{
    const std::lock_guard<std::mutex> trava(gTravaRotinas);
    --gRotinas;
}
