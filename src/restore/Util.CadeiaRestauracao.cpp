/*
 * Turns the plan's cloud list into the ordered levels that a physical restore consumes. The chain
 * is worked out and its names checked first; then each level gets a Fonte that downloads its file
 * when called. Nothing is transferred while the list is being built.
 */
#include "restore/Util.CadeiaRestauracao.h"

#include "backup/Util.ObservadorExecucao.h"
#include "cloud/BO.Transferencia.h"
#include "cloud/Util.CadeiaFisica.h"
#include "restore/Service.RestoreThread.h"

std::vector<TProcessosBO::TNivelRestauracao> TCadeiaRestauracao::Niveis(const std::vector<ZarvCloudAPI::TBackup>& pLista,
                                                                        const ZarvCloudAPI::TBackup& pPonto, int pID_Backup,
                                                                        TTransferenciaBO& pTransferencia,
                                                                        TProgressoExecucao& pProgresso, QString& pMotivo)
{
    pMotivo.clear();
    const TCadeiaFisica::TCadeia cadeia = TCadeiaFisica::Cadeia(pLista, pPonto);
    if (!cadeia.Motivo.isEmpty()) {
        pMotivo = cadeia.Motivo + QStringLiteral(" Nada foi baixado.");
        return {};
    }
    double total = 0;
    // A pass of its own, because every name must be valid and the total complete before the first
    // Fonte copies that total.
    for (const ZarvCloudAPI::TBackup& backup : cadeia.Backups) {
        if (!TRestoreThread::NomeArquivoValido(backup.nomeArquivo, &pMotivo))
            return {};
        total += backup.tamanhoArquivo;
    }
    std::vector<TProcessosBO::TNivelRestauracao> niveis;
    double antes = 0;
    for (const ZarvCloudAPI::TBackup& backup : cadeia.Backups) {
        TProcessosBO::TNivelRestauracao nivel;
        nivel.NomeArquivo = backup.nomeArquivo;
        nivel.TamanhoArquivoEmBytes = static_cast<qint64>(backup.tamanhoArquivo * 1024);
        nivel.Senha_Criptografia = backup.senhaCripto;
        // the bar goes over the whole chain, each level in proportion to its size
        nivel.Fonte = [&pTransferencia, &pProgresso, backup, pID_Backup, antes, total](const TSaidaFluxo& pSaida) {
            // The transfer and progress objects are held by reference and must outlive the
            // returned levels; the backup is copied, so pLista need not.
            return pTransferencia.BaixaPara(pID_Backup, backup.nomeArquivo, static_cast<qint64>(backup.tamanhoArquivo),
                                            [&pProgresso, &backup, antes, total](int pPercentual) {
                                                // For levels of 300 and 100, half of the second
                                                // gives 300 + 50 = 350 of 400, shown as 87. A total
                                                // of zero falls back to the level's own percentage.
                                                const double feito = antes + backup.tamanhoArquivo * pPercentual / 100.0;
                                                pProgresso.Download(total > 0 ? static_cast<int>(feito * 100 / total) : pPercentual);
                                            },
                                            backup.md5, pSaida);
        };
        niveis.push_back(std::move(nivel));
        antes += backup.tamanhoArquivo;
    }
    return niveis;
}
