#pragma once

#include "maintenance/Util.ManifestoVersao.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <optional>

// Keeps the program and its companion service current: asks the maker's version service which
// version of a product group is published and, for a folder installation, can download the
// published release into "VERSOES_N" below the base folder and unpack it there, and put the
// waiting programs in place of the installed ones (the replaced ones kept in "VERSOES_OLD" as
// "OLD-" + their names). A release is its .zip archive with a signed manifest (see
// TManifestoVersao): nothing unsigned, badly signed or not newer than the running program is
// downloaded, unpacked or installed. Nothing raises: every failure is logged and the flags tell
// the outcome of the last check.
//
// Installation settings: "URLServicoVersoes" (the version service's WSDL address),
// "URLSiteVersoes" (the https site whose "/documentos/" holds the published archives) and
// "ChavePublicaVersoes" (the key the releases are signed with).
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
    // The archive of the last check's published version.
    QString NomeArquivoPublicado() const;
    // Why the last check got no answer from the version service; empty when it got one.
    QString MotivoFalhaVerificacao() const;

    // Asks for the version published for the group and complement; with pRealizarDownload a newer
    // one is downloaded, checked against its signed manifest and unpacked into "VERSOES_N" (which
    // then holds the checked files and the manifest, and nothing else). Always false: the flags
    // carry the outcome.
    bool VerificaAtualizacao(int pCodCategoria, const QString& pVersaoLocal, const QString& pComplemento,
                             bool pRealizarDownload);
    // Unpacks the ".zip" pCaminhoArquivo into pPastaDestino, confined to it (a hostile archive is
    // refused with nothing written), with pEsperado as TFilesUtil::ExtraiPasta takes it; any
    // other kind of file is refused. True when done.
    bool ExtraiArquivo(const QString& pCaminhoArquivo, const QString& pPastaDestino, bool pDeletaArquivoZip,
                       const TConteudoEsperado* pEsperado = nullptr);
    // Whether the copy of the executable waiting in "VERSOES_N" of its folder (which becomes
    // CaminhoPastaLocal) is the file of the manifest kept there, under a good signature, for a
    // version newer than the running program's. pCaminhoVersoes is not used.
    bool TemNovaVersaoLocalBaixada(const QString& pCaminhoExeLocal, const QString& pCaminhoVersoes);
    // Puts the waiting copies in place of the executables, all or none: each is checked again, every
    // installed one is kept as "VERSOES_OLD/OLD-" + its name first, each goes in with one rename
    // (never missing), and when one fails the ones done are put back. True when all are done.
    bool AtualizaVersaoLocalBaixada(const QStringList& pExecutaveis);
    // Puts the kept "OLD-" copies back in place of the executables (a new version that does not
    // start); true when all are back.
    bool RestauraVersaoAnterior(const QStringList& pExecutaveis);
    // "SISTEMA"/"VERSAO" = the version label in the ini file; errors are ignored.
    void AtualizaVersaoSistemaINI(const QString& pINI);

    // Whether the executable belongs to the package manager (under /usr).
    static bool InstaladoPorPacote(const QString& pExecutavel);
    // The complement the version service publishes the installation's kind under: "SALVEX" for
    // a folder installation, "SALVEX-DEB" for the package.
    static QString Complemento(const QString& pExecutavel);
    // The programs of a folder installation: the service pCaminhoServico, then the desktop
    // program and the command line beside it.
    static QStringList Programas(const QString& pCaminhoServico);

    static QString NomePastaNovas() { return QStringLiteral("VERSOES_N"); }
    static QString NomePastaAntigas() { return QStringLiteral("VERSOES_OLD"); }
    static QString NomeDesktop() { return QStringLiteral("VelmorSalvex"); }
    static QString NomeLinhaComando() { return QStringLiteral("velmorsalvex-cli"); }
    // The checked manifest in "VERSOES_N", and its signature beside it with ".sig".
    static QString NomeManifesto() { return QStringLiteral("VERSAO.manifest"); }

private:
    TAtualizacaoAutomaticaService();
    // Downloads, checks and unpacks the release at pUrl into a folder of its own that then takes
    // the place of "VERSOES_N". Raises with the reason.
    void PreparaVersao(const QString& pUrl, const QString& pNome, const QString& pVersaoLocal);
    // pUrl into the file pDestino, at most pLimite bytes within pTempoTotalMs. Raises.
    void BaixaVersao(const QString& pUrl, const QString& pDestino, qint64 pLimite, qint64 pTempoTotalMs);
    QByteArray BaixaTexto(const QString& pUrl, const QString& pDestino, qint64 pLimite);
    // The manifest that proves the waiting copy of the executable and names a newer version; none,
    // logged, otherwise.
    std::optional<TManifestoVersao> ManifestoDaCopia(const QString& pCaminhoExeLocal);
    QString CopiaMantida(const QString& pCaminhoExeLocal) const;
    QString CopiaBaixada(const QString& pCaminhoExeLocal) const;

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
