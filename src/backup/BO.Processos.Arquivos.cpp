// Packing steps, execution records and clean-ups of TProcessosBO.
#include "backup/BO.Processos.h"

#include "store/DAO.Cadastros.h"
#include "store/DAO.PlanoBackup.h"
#include "store/Store.Conexao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
#include "store/Util.SessaoBkp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
// Names of the files a backup or restore makes: the identifier (company code, plan, start) with
// its prefixes and extensions, the parts of a divided upload and the tools' output files; also
// while they are written: ".parcial" until complete, and the ".XXXXXX" of a file being saved.
bool NomeDoSistema(const QString& pNome)
{
    // The middle piece may hold neither _ nor /, so the three pieces stay unambiguous:
    // BACKUP_12_7_01022024101500.FBK and 12_7_01022024101500.zarv.parcial match, relatorio_12.zip
    // does not. The clean-ups delete only names that match, so a new kind of file must be added
    // here or it stays behind.
    static const QRegularExpression arquivo(QStringLiteral("^(BACKUP_|RESTORE_TMP_|RESTORE_)?\\d+_[^_/]+_\\d{14}\\.(FBK|FB|zip|zarv|\\d{3})"
                                                           "(\\.parcial)?(\\.[A-Za-z0-9]{6})?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression saida(QStringLiteral("^output_(gfix|gbak_backup|gbak_restore)_.*\\.tmp$"));
    return arquivo.match(pNome).hasMatch() || saida.match(pNome).hasMatch();
}

// True for X.FB but not for X.FBK or X.FB.parcial, so backup copies and half-made databases are
// not kept as restored ones.
bool BancoRestaurado(const QString& pNome)
{
    return pNome.endsWith(QStringLiteral(".FB"), Qt::CaseInsensitive);
}
} // namespace

// Inserts when the record has no ID above 0 and updates the row otherwise, so one record can be
// passed again at each change of state. Status seNull is refused before the database is touched.
// Errors are logged and turned into false.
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
        // Runs after the row is written but still inside the try: a callback that raises makes
        // this method answer false although the record is saved.
        if (vRegistroLogNuvem)
            vRegistroLogNuvem(pExecucaoBackup);
        return true;
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Erro ao gravar status de execuções: ") + MensagemExcecao(e));
        return false;
    }
}

// Saves under the same ID rule as the backup record, but answers with what the DAO reports and
// calls no cloud callback.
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
// Shared by both kinds of record: pGrava is tried on the object's own connection and, if it
// answers false, once more on a new one, because a connection lost during a long run would
// otherwise leave the execution without its final state. The second answer is not returned; a
// failure there shows only in the log.
template <class TExecucao>
void GravaFinal(TProcessosBO& pProcessos, TExecucao& pExecucao, bool (TProcessosBO::*pGrava)(TExecucao&))
{
    if ((pProcessos.*pGrava)(pExecucao))
        return;
    try {
        // conexao is declared before novo, which keeps a reference to it, so the connection is
        // destroyed last.
        auto conexao = TConexao::get().CreateConnection();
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

// Gives the texts by which the clean-up recognises files of executions in progress: the name
// already recorded, cut at its first dot, and the name rebuilt from company code, plan and start.
// For 12_7_01022024101500.zarv both ways give 12_7_01022024101500, and the repetition does no
// harm.
QStringList TProcessosBO::IdentificadoresEmExecucao()
{
    QStringList identificadores;
    TPlanoBackupDAO planos(&vConexao);
    TEmpresaDAO empresas(&vConexao);
    const auto execucoes = TExecucaoBackupDAO(&vConexao).RetornaLista(CondicaoExecucoesEmAndamento());
    for (const auto& execucao : execucoes.value_or(TExecucaoBackupDAO::TLista{})) {
        if (!execucao.NomeArquivo.isEmpty())
            identificadores << execucao.NomeArquivo.section('.', 0, 0);
        // before its file is named, a run's files carry company code, plan and start
        const auto plano = planos.Retorna({QStringLiteral(" ID = ?"), {execucao.ID_Backup}});
        // With the company missing the code falls back to 0; with the plan missing only the
        // recorded name can protect the files.
        const auto empresa = plano ? empresas.Retorna({QStringLiteral(" ID = ?"), {plano->EmpresaID}}) : std::nullopt;
        if (plano && execucao.Inicio.isValid())
            identificadores << QStringLiteral("%1_%2_%3").arg(empresa ? empresa->CodigoZarv : 0).arg(plano->UniqueID,
                                                                                                   execucao.Inicio.toString(QStringLiteral("ddMMyyyyHHmmss")));
    }
    // An empty text is contained in every name and would protect the whole folder from cleaning.
    identificadores.removeAll(QString());
    return identificadores;
}

void TProcessosBO::LimpaArquivosAntigosPastaTMP(const QDate& pHoje)
{
    Log().Info(this, QStringLiteral("Limpando arquivos antigos da pasta temporária."));
    try {
        const QStringList emExecucao = IdentificadoresEmExecucao();
        const auto limpa = [&](const QString& pPasta, bool pMantemBancos) {
            for (const QFileInfo& arquivo : QDir(pPasta).entryInfoList(QDir::Files)) {
                const QString nome = arquivo.fileName();
                const bool protegido = std::any_of(emExecucao.begin(), emExecucao.end(),
                                                   [&](const QString& pId) { return nome.contains(pId); });
                // All conditions must hold before a file goes: a name this program makes, no
                // execution in progress, not a kept database, and last changed before pHoje. With
                // pHoje on the 10th, a file from 23:59 on the 9th goes and one from 00:01 on the
                // 10th stays.
                if (NomeDoSistema(nome) && !protegido && !(pMantemBancos && BancoRestaurado(nome))
                    && arquivo.lastModified().date() < pHoje)
                    QFile::remove(arquivo.filePath());
            }
        };
        // The working folder loses its databases too, since they are only proof restores; finished
        // ones in the restore folder are kept.
        limpa(TSessaoBkp::get().DiretorioTMP(vConexao), false);
        limpa(TSessaoBkp::get().DiretorioRestore(vConexao), true);
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Falha ao limpar arquivos antigos da pasta temporária: ") + MensagemExcecao(e));
    }
}

void TProcessosBO::LimpaArquivosExecucaoBackupPastaTMP(const TExecucaoBackup& pExecucaoBackup)
{
    Log().Debug(this, QStringLiteral("Limpando arquivos execução do backup da pasta temporária."));
    const QString identificador = pExecucaoBackup.NomeArquivo.section('.', 0, 0);
    if (identificador.isEmpty())
        return; // an empty identifier would match every file
    try {
        // Names are appended to this path directly, so it must end in a separator.
        const QString pasta = TSessaoBkp::get().DiretorioTMP(vConexao);
        for (const QString& nome : QDir(pasta).entryList(QDir::Files))
            if (nome.contains(identificador) && NomeDoSistema(nome))
                QFile::remove(pasta + nome);
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Falha ao limpar arquivos execução backup da pasta temporária: ") + MensagemExcecao(e));
    }
}

void TProcessosBO::LimpaArquivosExecucaoRestorePastaTMP(const TExecucaoRestore& pExecucaoRestore, bool pRestoreTemporario)
{
    Log().Debug(this, QStringLiteral("Limpando arquivos execução do restore da pasta temporária."));
    // NomeArquivo may be a full path, so only its last part counts. Any prefix stays in the
    // identifier: RESTORE_TMP_12_7_01022024101500.FB matches the scratch database but not
    // BACKUP_12_7_01022024101500.FBK.
    const QString identificador = QFileInfo(pExecucaoRestore.NomeArquivo).fileName().section('.', 0, 0);
    if (identificador.isEmpty())
        return;
    try {
        // pRestoreTemporario chooses both folder and reach: a proof restore loses its database as
        // well, while an ordinary restore keeps the finished .FB and loses only the files around
        // it.
        const QString pasta = pRestoreTemporario ? TSessaoBkp::get().DiretorioTMP(vConexao)
                                                 : TSessaoBkp::get().DiretorioRestore(vConexao);
        for (const QString& nome : QDir(pasta).entryList(QDir::Files))
            if (nome.contains(identificador) && NomeDoSistema(nome) && (pRestoreTemporario || !BancoRestaurado(nome)))
                QFile::remove(pasta + nome);
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Falha ao limpar arquivos execução restore da pasta temporária: ") + MensagemExcecao(e));
    }
}
