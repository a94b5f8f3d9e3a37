/*
 * Turns a chain of nbackup files, level 0 first, into one database. Restaura splits the chain into
 * manifests and file paths, has MotivoCadeiaInvalida judge the manifests against the local
 * Firebird's major version, then runs the tool into a partial name and moves the result to the
 * final one. Failures on the way are thrown and meet in a single catch, which deletes the partial
 * file, keeps the reason in vUltimoErro and returns false.
 */
#include "backup/BO.RestauracaoFisica.h"

#include "backup/BO.CopiaFisica.h"
#include "backup/BO.Processos.h"
#include "backup/Util.SaidaFirebird.h"
#include "platform/Platform.FuncoesBD.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Log.h"

#include <QFile>
#include <QFileInfo>

TRestauracaoFisica::TRestauracaoFisica(TPlanoBackup pPlano, QString pPastaFerramentas)
    : vPlano(std::move(pPlano)), vPastaFerramentas(std::move(pPastaFerramentas))
{
}

QString TRestauracaoFisica::MotivoCadeiaInvalida(const QList<TManifestoFisico>& pCadeia, int pVersaoMaior)
{
    // Must come first: first() below needs at least one element.
    if (pCadeia.isEmpty())
        return QStringLiteral("A cadeia do backup físico está vazia.");
    const TManifestoFisico& base = pCadeia.first();
    for (qsizetype i = 0; i < pCadeia.size(); ++i) {
        const TManifestoFisico& nivel = pCadeia[i];
        // The position in the list is the level expected there. A chain holding levels 0 and 2
        // stops at i = 1, reporting level 1 as missing and level 2 in its place.
        if (nivel.Nivel != i)
            return QStringLiteral("A cadeia do backup físico está quebrada: falta o backup de nível %1 (em seu lugar está um "
                                  "de nível %2).")
                .arg(i)
                .arg(nivel.Nivel);
        // Level 0 has nothing before it, so its GuidPai is not looked at. Case is ignored because
        // a GUID's hexadecimal digits mean the same in either case.
        if (i > 0 && nivel.GuidPai.compare(pCadeia[i - 1].Guid, Qt::CaseInsensitive) != 0)
            return QStringLiteral("A cadeia do backup físico está quebrada: o backup de nível %1 continua o backup %2, e o de "
                                  "nível %3 da cadeia é o %4.")
                .arg(i)
                .arg(nivel.GuidPai)
                .arg(i - 1)
                .arg(pCadeia[i - 1].Guid);
        if (nivel.Plano != base.Plano)
            return QStringLiteral("A cadeia do backup físico mistura planos: o backup de nível %1 é do plano %2, e o de nível 0 "
                                  "do plano %3.")
                .arg(i)
                .arg(nivel.Plano, base.Plano);
        if (nivel.TamanhoPagina != base.TamanhoPagina)
            return QStringLiteral("A cadeia do backup físico mistura bancos de dados: o backup de nível %1 tem páginas de %2 "
                                  "bytes, e o de nível 0 de %3.")
                .arg(i)
                .arg(nivel.TamanhoPagina)
                .arg(base.TamanhoPagina);
        // Tested for each level, the first included, but after the link tests, so a level that
        // fails several tests is reported for its broken link.
        if (nivel.VersaoMaior() != pVersaoMaior)
            return QStringLiteral("O backup físico de nível %1 foi feito pelo Firebird %2, e este computador tem o Firebird %3: um "
                                  "backup físico só é restaurado pela mesma versão principal do Firebird que o fez.")
                .arg(i)
                .arg(nivel.VersaoFirebird)
                .arg(pVersaoMaior);
    }
    return QString();
}

int TRestauracaoFisica::VersaoMaiorLocal()
{
    // Takes the text before the first dot, so "3.0.10" gives 3. Text that is not a number gives 0,
    // which then refuses a chain unless its manifests also give 0.
    return TFuncoesBD::RetornaVersaoFB().section(QLatin1Char('.'), 0, 0).toInt();
}

bool TRestauracaoFisica::Restaura(const QList<TNivelCadeia>& pCadeia, const QString& pBanco, const QString& pArquivoSaida,
                                  const TCallBackSaida_ExecComando& pCallback, const std::function<void()>& pAntesDeSubstituir)
{
    vUltimoErro.clear();
    // Declared outside the try because the catch needs the name to delete the file.
    const QString parcial = TFilesUtil::NomeParcial(pBanco);
    try {
        QList<TManifestoFisico> manifestos;
        QStringList arquivos;
        // Both lists keep the chain's order, so one index serves the manifest and its file.
        // Absolute paths do not depend on the folder the tool runs in.
        for (const TNivelCadeia& nivel : pCadeia) {
            manifestos << nivel.Manifesto;
            arquivos << QFileInfo(nivel.Arquivo).absoluteFilePath();
        }
        const QString motivo = MotivoCadeiaInvalida(manifestos, VersaoMaiorLocal());
        if (!motivo.isEmpty())
            throw Exception(motivo);
        // The chain has passed by now, so i is also the level that the message names.
        for (qsizetype i = 0; i < arquivos.size(); ++i)
            if (!QFileInfo(arquivos[i]).isFile())
                throw Exception(QStringLiteral("O arquivo do backup físico de nível %1 não foi encontrado: %2").arg(i).arg(arquivos[i]));
        const QString nbackup = TCopiaFisica::Ferramenta(vPastaFerramentas, QStringLiteral("nbackup"));
        QFile::remove(parcial); // left by a run that was killed
        const QString destino = QFileInfo(parcial).absoluteFilePath();
        // nbackup -R takes the target first and then the files from level 0 up: for levels 0 to 2,
        // the partial name followed by three paths.
        const TComando comando =
            TProcessosBO::Comando(nbackup, {}, vPlano, QStringList{destino} + arquivos, {QStringLiteral("-R")});
        Log().Debug(this, QStringLiteral("Comando NBACKUP (Restore): ") + comando.TextoParaLog());
        TSaidaFirebird interpretador(TSaidaFirebird::sfNbackup, QStringList{destino} + arquivos);
        const TResultadoProcesso resultado = TFuncoes::get().ExecComandoECapturaSaida(comando, pCallback, pArquivoSaida, &interpretador);
        if (!resultado.Sucesso()) {
            QString linhas = interpretador.UltimasLinhas();
            // The reason is added only when the tool's last lines do not already hold it, so the
            // message does not say it twice.
            if (!linhas.contains(resultado.Motivo))
                linhas += resultado.Motivo;
            throw Exception(QStringLiteral("Não foi possível restaurar o backup físico (NBACKUP).\r") + linhas);
        }
        // An exception raised here reaches the catch before the swap, so the partial file goes and
        // the database under pBanco is left as it was.
        if (pAntesDeSubstituir)
            pAntesDeSubstituir();
        TFilesUtil::ConcluiParcial(pBanco);
        // Reached only on success; after a failure this method leaves the tool's output file in
        // place.
        QFile::remove(pArquivoSaida);
        Log().Debug(this, QStringLiteral("Restauração física concluída: %1 (níveis 0 a %2).").arg(pBanco).arg(pCadeia.size() - 1));
        return true;
    } catch (const std::exception& e) {
        QFile::remove(parcial);
        vUltimoErro = MensagemExcecao(e);
        Log().Erro(this, vUltimoErro);
        return false;
    }
}
