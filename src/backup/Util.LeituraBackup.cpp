/*
 * Runs a source and an archive reader at the same time, joined by a pipe, with deciphering on the
 * source's side when a password is present. Le then works out which side failed first, so that the
 * caller gets the cause and not its consequence.
 */
#include "backup/Util.LeituraBackup.h"

#include "runtime/Util.CifraZarvSenha.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"

#include <QFileInfo>

#include <atomic>
#include <thread>

std::optional<QByteArray> TLeituraBackup::Senha(const QString& pNomeArquivo, const QString& pSenhaCriptografia)
{
    if (QFileInfo(pNomeArquivo).suffix().compare(QStringLiteral("zarv"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return TCriptografia::get().decriptaString(pSenhaCriptografia).toUtf8();
}

TLeituraBackup::TResultado TLeituraBackup::Le(const TFonte& pFonte, const std::optional<QByteArray>& pSenha, const TLeitor& pLeitor,
                                              const std::function<void()>& pAoFalharLeitura)
{
    TCanoFluxo cano;
    QString falha;
    // Atomic because it is read while the reader may still be running; falha is read only after
    // the join.
    std::atomic<bool> leituraFalhou{false};
    std::thread leitura([&] {
        try {
            pLeitor([&cano](char* pDados, qsizetype pMaximo) { return cano.Le(pDados, pMaximo); });
        } catch (const std::exception& e) {
            falha = MensagemExcecao(e);
            leituraFalhou.store(true);
            cano.Abandona();
            if (pAoFalharLeitura)
                pAoFalharLeitura();
        }
    });
    bool fonte = false;
    QString cifra;
    try {
        std::optional<TDecifraZarv> decifra;
        if (pSenha)
            decifra.emplace(*pSenha, TFilesUtil::ChaveZarv(),
                            [&cano](const char* pDados, qsizetype pTamanho) { cano.Escreve(pDados, pTamanho); });
        fonte = pFonte([&](const char* pDados, qsizetype pTamanho) {
            if (decifra)
                decifra->Escreve(pDados, pTamanho);
            else
                cano.Escreve(pDados, pTamanho);
        });
        // The cipher is concluded only for a source that delivered everything.
        if (fonte && decifra)
            decifra->Conclui();
    } catch (const std::exception& e) {
        cifra = QStringLiteral("Falha no processo de descriptografia: ") + MensagemExcecao(e);
    }
    // a source that failed because the reading had given up is not the cause
    const bool causaLeitura = leituraFalhou.load();
    // The flag above is taken before cano.Falha, which can make the reader raise as well; read
    // later, it would blame the reader for a failure of the source.
    const bool inteiro = fonte && cifra.isEmpty();
    if (inteiro)
        cano.Fecha();
    else
        cano.Falha(QStringLiteral("O backup não chegou inteiro."));
    // The pipe must be closed or failed before this, or a reader waiting for bytes would never
    // end.
    leitura.join();
    if (inteiro && falha.isEmpty())
        return {};
    // The reader is also at fault when all the bytes arrived and it still raised, as with a
    // damaged archive.
    if (causaLeitura || inteiro)
        return {flLeitura, falha};
    if (cifra.isEmpty())
        return {flFonte, {}};
    return {flCifra, cifra};
}
