#pragma once

#include <QString>
#include <atomic>
#include <mutex>

// Keeps the program and its companion service current: asks the maker's version service which
// version of a product group is published, can download the published archive into "VERSOES_N"
// below the base folder and unpack it there, and puts a waiting executable in place of the
// installed one (the replaced one kept in "VERSOES_OLD" as "OLD-" + its name). Nothing raises:
// every failure is logged and the flags tell the outcome of the last check.
//
// Installation settings: "URLServicoVersoes" (the version service's WSDL address) and
// "URLSiteVersoes" (the https site whose "/documentos/" holds the published archives).
class TAtualizacaoAutomaticaService {
public:
    static TAtualizacaoAutomaticaService& get();

    // With a trailing separator; the folder of the running executable until changed.
    QString CaminhoPastaLocal() const;
    void SetCaminhoPastaLocal(const QString& pPasta);

    bool TemNovaVersaoDisponivel() const { return vTemNovaVersaoDisponivel; }
    bool TemNovaVersaoBaixada() const { return vTemNovaVersaoBaixada; }
    bool NovaVersaoBaixadaProntaParaAtualizacao() const { return vNovaVersaoBaixadaProntaParaAtualizacao; }
    bool RealizandoDownloadVersao() const { return vRealizandoDownloadVersao; }
    bool VerificandoAtualizacao() const { return vVerificandoAtualizacao; }
    // The archive of the last check's published version (its name in "VERSOES_N").
    QString NomeArquivoPublicado() const;
    // Why the last check got no answer from the version service; empty when it got one.
    QString MotivoFalhaVerificacao() const;

    // Asks for the version published for the group and complement; with pRealizarDownload a newer
    // one is downloaded and unpacked. Always false: the flags carry the outcome.
    bool VerificaAtualizacao(int pCodCategoria, const QString& pVersaoLocal, const QString& pComplemento,
                             bool pRealizarDownload);
    // ".zip": every entry into pPastaDestino, confined to it (a hostile archive is refused with
    // nothing written); ".rar": nothing, false; any other file is copied into the folder.
    bool ExtraiArquivo(const QString& pCaminhoArquivo, const QString& pPastaDestino, bool pDeletaArquivoZip);
    // Whether a copy of the executable strictly newer than it waits in "VERSOES_N" of its folder
    // (which becomes CaminhoPastaLocal). pCaminhoVersoes is not used.
    bool TemNovaVersaoLocalBaixada(const QString& pCaminhoExeLocal, const QString& pCaminhoVersoes);
    // Puts the waiting copy in place of the executable with one rename, after keeping the
    // executable as "VERSOES_OLD/OLD-" + its name; the executable is never missing, and is left
    // as it was when anything fails. pCaminhoVersoes is not used.
    bool AtualizaVersaoLocalBaixada(const QString& pCaminhoExeLocal, const QString& pCaminhoVersoes);
    // Puts the kept "OLD-" copy back in place of the executable (a new version that does not
    // start); true when done.
    bool RestauraVersaoAnterior(const QString& pCaminhoExeLocal);
    // "SISTEMA"/"VERSAO" = the version label in the ini file; errors are ignored.
    void AtualizaVersaoSistemaINI(const QString& pINI);

    static QString NomePastaNovas() { return QStringLiteral("VERSOES_N"); }
    static QString NomePastaAntigas() { return QStringLiteral("VERSOES_OLD"); }

private:
    TAtualizacaoAutomaticaService();
    bool BaixaVersao(const QString& pUrl);
    QString CopiaMantida(const QString& pCaminhoExeLocal) const;

    mutable std::recursive_mutex vTrava; // one operation at a time; guards the texts
    QString vCaminhoPastaLocal;
    QString vNomeArquivoPublicado;
    QString vMotivoFalhaVerificacao;
    std::atomic<bool> vTemNovaVersaoDisponivel{false};
    std::atomic<bool> vTemNovaVersaoBaixada{false};
    std::atomic<bool> vNovaVersaoBaixadaProntaParaAtualizacao{false};
    std::atomic<bool> vRealizandoDownloadVersao{false};
    std::atomic<bool> vVerificandoAtualizacao{false};
};
