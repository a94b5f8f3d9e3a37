/*
 * Ties file names in the working folders to the runs that made them. One identifier, company code,
 * plan and start joined by underscores, is the key: it is cut out of a packed file's name or
 * rebuilt from the database, and the removal then looks for it inside the names of a folder. A
 * file goes only when its name also has one of the forms the system writes and the caller's filter
 * does not keep it.
 */
#include "store/Util.ArquivosExecucao.h"

#include "store/DAO.Cadastros.h"
#include "store/DAO.PlanoBackup.h"
#include "store/Model.BackupExecucao.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

bool TArquivosExecucao::NomeDoSistema(const QString& pNome)
{
    // The parts of a divided upload end in three digits, hence the \d{3} among the extensions.
    static const QRegularExpression arquivo(QStringLiteral("^(BACKUP_|RESTORE_TMP_|RESTORE_|NOVO_)?\\d+_[^_/]+_\\d{14}(_N\\d)?"
                                                           "\\.(FBK|FB|zip|zarv|nbk|json|\\d{3})(\\.parcial)?(\\.[A-Za-z0-9]{6})?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression saida(QStringLiteral("^output_(gfix|gbak_backup|gbak_restore|nbackup)_.*\\.tmp$"));
    return arquivo.match(pNome).hasMatch() || saida.match(pNome).hasMatch();
}

QString TArquivosExecucao::NomePacote(const QString& pIdentificador, int pNivel, bool pCifrado)
{
    return pIdentificador + (pNivel >= 0 ? QStringLiteral("_N%1").arg(pNivel) : QString())
        + (pCifrado ? QStringLiteral(".zarv") : QStringLiteral(".zip"));
}

bool TArquivosExecucao::PacoteDaRotina(const QString& pNome, const QString& pIdentificador)
{
    // Anchored on what follows the identifier, so "_N1.zarv" and ".zip" pass while ".zarv.parcial"
    // and ".001" do not.
    static const QRegularExpression pacote(QRegularExpression::anchoredPattern(QStringLiteral("(_N\\d)?\\.(zarv|zip)")));
    return pNome.startsWith(pIdentificador) && pacote.match(pNome.mid(pIdentificador.size())).hasMatch();
}

QString TArquivosExecucao::PastaCadeiaFisica(const QString& pPastaTrabalho, int pID_Backup)
{
    return QDir(pPastaTrabalho).filePath(QStringLiteral("CadeiaFisica_%1").arg(pID_Backup)) + QLatin1Char('/');
}

QString TArquivosExecucao::PrefixoPastaServidor()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("velmorsalvex-nbackup-"));
}

// ".FBK" does not end in ".FB", so a restore's cleanup that keeps these still removes the copy it
// restored from.
bool TArquivosExecucao::BancoRestaurado(const QString& pNome)
{
    return pNome.endsWith(QStringLiteral(".FB"), Qt::CaseInsensitive);
}

QString TArquivosExecucao::Identificador(const QString& pNomeArquivo)
{
    static const QRegularExpression nivel(QStringLiteral("_N\\d$"));
    // Cuts at the first dot, so "12_P1_01022024103000_N1.zarv.001" gives "12_P1_01022024103000".
    return pNomeArquivo.section('/', -1).section('.', 0, 0).remove(nivel);
}

QString TArquivosExecucao::PlanoDaCopia(const QString& pNomeCopia)
{
    // the company code has no "_" and the start has 14 digits: what lies between is the plan's,
    // underscores and all
    static const QRegularExpression copia(
        QRegularExpression::anchoredPattern(QStringLiteral("BACKUP_\\d+_(.+)_\\d{14}\\.FBK")),
        QRegularExpression::CaseInsensitiveOption);
    return copia.match(pNomeCopia).captured(1);
}

QStringList TArquivosExecucao::Identificadores(TSQLConnection& pConexao, const TExecucaoBackup& pExecucao)
{
    QStringList identificadores{Identificador(pExecucao.NomeArquivo)};
    const auto plano = TPlanoBackupDAO(&pConexao).Retorna({QStringLiteral(" ID = ?"), {pExecucao.ID_Backup}});
    const auto empresa = plano ? TEmpresaDAO(&pConexao).Retorna({QStringLiteral(" ID = ?"), {plano->EmpresaID}}) : std::nullopt;
    // The date pattern yields the 14 digits the name patterns expect; a missing company counts as
    // code 0.
    if (plano && pExecucao.Inicio.isValid())
        identificadores << QStringLiteral("%1_%2_%3").arg(empresa ? empresa->CodigoZarv : 0).arg(
            plano->UniqueID, pExecucao.Inicio.toString(QStringLiteral("ddMMyyyyHHmmss")));
    // A run without a packed file yet gives an empty first entry.
    identificadores.removeAll(QString());
    identificadores.removeDuplicates();
    return identificadores;
}

void TArquivosExecucao::Remove(const QString& pPasta, const QString& pIdentificador,
                               const std::function<bool(const QString&)>& pMantem)
{
    if (pIdentificador.isEmpty())
        return; // an empty identifier would match every file
    // Searches anywhere in the name, because prefixes such as "BACKUP_" stand before the
    // identifier. Subfolders are not entered, so a plan's chain folder needs its own call.
    for (const QString& nome : QDir(pPasta).entryList(QDir::Files))
        if (nome.contains(pIdentificador) && NomeDoSistema(nome) && !(pMantem && pMantem(nome)))
            QFile::remove(pPasta + nome);
}
