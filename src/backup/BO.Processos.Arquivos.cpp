// Packing steps, execution records and clean-ups of TProcessosBO.
#include "backup/BO.Processos.h"

#include "store/DAO.Cadastros.h"
#include "store/DAO.PlanoBackup.h"
#include "store/Store.Conexao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
#include "store/Util.ArquivosExecucao.h"
#include "store/Util.SessaoBkp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using TArquivosExecucao::BancoRestaurado;
using TArquivosExecucao::NomeDoSistema;

// Writes the run's state and answers with false on failure, since exceptions from the store end in
// the catch and its log. A Status of seNull is refused before the store is touched. RegistraFinal
// relies on this result to decide on a second attempt.
bool TProcessosBO::RegistraExecucaoBackup(TExecucaoBackup& pExecucaoBackup)
{
    if (pExecucaoBackup.Status == seNull)
        return false;
    try {
        const QString tipo = pExecucaoBackup.Retornado_Fila_Backup ? QStringLiteral("retorno estado inicial")
                                                                   : QStringLiteral("execução/transferência");
        const QString ids = QStringLiteral("Backup ID: %1. Agendamento ID: %2")
                                .arg(pExecucaoBackup.ID_Backup)
                                .arg(pExecucaoBackup.ID_Agendamento);
        TExecucaoBackupDAO execucoes(&vConexao);
        // A positive ID updates the row that carries it; 0 or less inserts a new one, so an object
        // passed again later must hold the ID of its row.
        if (pExecucaoBackup.ID > 0) {
            Log().Debug(this, QStringLiteral("Atualizando registro de ") + tipo + QStringLiteral(" do backup. ") + ids);
            execucoes.Atualiza(pExecucaoBackup, {QStringLiteral(" ID = ?"), {pExecucaoBackup.ID}});
            Log().Debug(this, QStringLiteral("Registro de ") + tipo + QStringLiteral(" do backup atualizado. ID: ")
                                  + QString::number(pExecucaoBackup.ID) + QStringLiteral(". ") + ids
                                  + QStringLiteral(". Status: ") + TextoExibicao(pExecucaoBackup.Status)
                                  + QStringLiteral(". Status_Transf: ") + TextoExibicao(pExecucaoBackup.Status_Transf)
                                  + QStringLiteral(". Observação: ") + pExecucaoBackup.Observacao);
        } else {
            Log().Debug(this, QStringLiteral("Inserindo registro de execução do backup. ") + ids);
            execucoes.Insere(pExecucaoBackup);
            Log().Debug(this, QStringLiteral("Registro de execução do backup incluído. ID: ")
                                  + QString::number(pExecucaoBackup.ID) + QStringLiteral(". ") + ids);
        }
        // The callback is optional and runs after the row is written. An exception it throws is
        // logged here and turns the result into false.
        if (vRegistroLogNuvem)
            vRegistroLogNuvem(pExecucaoBackup);
        return true;
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Erro ao gravar status de execuções: ") + MensagemExcecao(e));
        return false;
    }
}

bool TProcessosBO::RegistraExecucaoRestore(TExecucaoRestore& pExecucaoRestore)
{
    try {
        TExecucaoRestoreDAO restauracoes(&vConexao);
        if (pExecucaoRestore.ID > 0)
            return restauracoes.Atualiza(pExecucaoRestore, {QStringLiteral(" ID = ?"), {pExecucaoRestore.ID}});
        return restauracoes.Insere(pExecucaoRestore);
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Erro ao gravar status de restauração: ") + MensagemExcecao(e));
        return false;
    }
}

namespace {
// Last attempt at a run's closing state. pGrava is tried on the caller's object first; when it
// gives false, as it does when the connection fails, the same method runs once more on a temporary
// TProcessosBO with a fresh connection. Both run types share this through the member pointer. The
// caller gets no result: an exception in the second attempt is just logged.
template <class TExecucao>
void GravaFinal(TProcessosBO& pProcessos, TExecucao& pExecucao, bool (TProcessosBO::*pGrava)(TExecucao&))
{
    if ((pProcessos.*pGrava)(pExecucao))
        return;
    try {
        auto conexao = TConexao::get().CreateConnection();
        // novo holds a reference to this connection, so it is declared after conexao and destroyed
        // before it; the order must stay.
        TProcessosBO novo(&TConexao::Exige(conexao.get()));
        (novo.*pGrava)(pExecucao);
    } catch (const std::exception& e) {
        Log().Erro(&pProcessos, QStringLiteral("Erro ao gravar status de execuções: ") + MensagemExcecao(e));
    }
}
} // namespace

void TProcessosBO::RegistraFinal(TExecucaoBackup& pExecucaoBackup)
{
    GravaFinal(*this, pExecucaoBackup, &TProcessosBO::RegistraExecucaoBackup);
}

void TProcessosBO::RegistraFinal(TExecucaoRestore& pExecucaoRestore)
{
    GravaFinal(*this, pExecucaoRestore, &TProcessosBO::RegistraExecucaoRestore);
}

QStringList TProcessosBO::IdentificadoresEmExecucao()
{
    QStringList identificadores;
    const auto execucoes = TExecucaoBackupDAO(&vConexao).RetornaLista(CondicaoExecucoesEmAndamento());
    for (const auto& execucao : execucoes.value_or(TExecucaoBackupDAO::TLista{}))
        identificadores << TArquivosExecucao::Identificadores(vConexao, execucao);
    return identificadores;
}

// Removes a file when four conditions hold: the name is the system's, it contains no identifier of
// a run in progress, it is not a restored database that is being kept, and its last change is on a
// day before pHoje. A file changed at 23:59 the day before goes; one changed at 00:01 of pHoje
// stays.
void TProcessosBO::LimpaArquivosAntigosPastaTMP(const QDate& pHoje)
{
    Log().Info(this, QStringLiteral("Limpando arquivos antigos da pasta temporária."));
    try {
        // Read before the first removal: if this query throws, the catch is reached with both
        // folders untouched.
        const QStringList emExecucao = IdentificadoresEmExecucao();
        const auto limpa = [&](const QString& pPasta, bool pMantemBancos) {
            for (const QFileInfo& arquivo : QDir(pPasta).entryInfoList(QDir::Files)) {
                const QString nome = arquivo.fileName();
                const bool protegido = std::any_of(emExecucao.begin(), emExecucao.end(),
                                                   [&](const QString& pId) { return nome.contains(pId); });
                if (NomeDoSistema(nome) && !protegido && !(pMantemBancos && BancoRestaurado(nome))
                    && arquivo.lastModified().date() < pHoje)
                    QFile::remove(arquivo.filePath());
            }
        };
        // Databases in the temporary folder are scratch ones and may go; those in the restore
        // folder are the outcome of a restore and stay.
        limpa(TSessaoBkp::get().DiretorioTMP(vConexao), false);
        limpa(TSessaoBkp::get().DiretorioRestore(vConexao), true);
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Falha ao limpar arquivos antigos da pasta temporária: ") + MensagemExcecao(e));
    }
}

// Selects by the identifier in NomeArquivo alone, with no look at dates or at runs in progress, so
// it is for a run that has ended. A failure is logged and does not reach the caller.
void TProcessosBO::LimpaArquivosExecucaoBackupPastaTMP(const TExecucaoBackup& pExecucaoBackup)
{
    Log().Debug(this, QStringLiteral("Limpando arquivos execução do backup da pasta temporária."));
    try {
        TArquivosExecucao::Remove(TSessaoBkp::get().DiretorioTMP(vConexao),
                                  TArquivosExecucao::Identificador(pExecucaoBackup.NomeArquivo));
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Falha ao limpar arquivos execução backup da pasta temporária: ") + MensagemExcecao(e));
    }
}

void TProcessosBO::LimpaArquivosExecucaoRestorePastaTMP(const TExecucaoRestore& pExecucaoRestore, bool pRestoreTemporario)
{
    Log().Debug(this, QStringLiteral("Limpando arquivos execução do restore da pasta temporária."));
    try {
        const QString pasta = pRestoreTemporario ? TSessaoBkp::get().DiretorioTMP(vConexao)
                                                 : TSessaoBkp::get().DiretorioRestore(vConexao);
        // The predicate picks out restored databases when the restore is a lasting one; for a
        // temporary restore it is false for every name, so the database gets no special treatment.
        TArquivosExecucao::Remove(pasta, TArquivosExecucao::Identificador(pExecucaoRestore.NomeArquivo),
                                  [pRestoreTemporario](const QString& pNome) { return !pRestoreTemporario && BancoRestaurado(pNome); });
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Falha ao limpar arquivos execução restore da pasta temporária: ") + MensagemExcecao(e));
    }
}
