/*
 * Updates a program in two separate steps that meet in the VERSOES_N folder. VerificaAtualizacao
 * asks the version service, compares version numbers, downloads through BaixaVersao and passes the
 * file to ExtraiArquivo. Later AtualizaVersaoLocalBaixada compares file dates, keeps the installed
 * executable and swaps in the waiting one, and RestauraVersaoAnterior can bring the kept one back.
 * Executables are replaced by a rename from a temporary copy, so the old or the new file is there,
 * not a partial one. These operations share vTrava, recursive because some call each other while
 * holding it; the atomic flags are read without it.
 */
#include "maintenance/Service.AtualizacaoAutomatica.h"

#include "maintenance/Service.VersaoWeb.h"
#include "platform/Platform.ApplicationFolder.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.HttpCliente.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Versao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
constexpr int cTempoConexaoMs = 30000;
constexpr int cTempoLeituraMs = 120000;

// Sets the flag for the scope of an operation.
class TSinalizador {
public:
    explicit TSinalizador(std::atomic<bool>& pFlag) : vFlag(pFlag) { vFlag = true; }
    // Clears the flag on every way out of the scope, an early return or an exception included, so
    // a failed check does not leave the service marked as busy.
    ~TSinalizador() { vFlag = false; }
    TSinalizador(const TSinalizador&) = delete;
    TSinalizador& operator=(const TSinalizador&) = delete;

private:
    std::atomic<bool>& vFlag;
};

// Lets callers append a name directly: "/a/b" and "/a/b/" both give "/a/b/". An empty path becomes
// "/".
QString ComBarra(const QString& pPasta)
{
    return pPasta.endsWith('/') ? pPasta : pPasta + '/';
}

// rename(2): replaces the target in one step; the system's reason on failure.
void Renomeia(const QString& pDe, const QString& pPara)
{
    // Both paths must be on one file system, because rename does not carry data across. The
    // three-argument arg fills the placeholders in one pass, so a "%1" inside a path stays text.
    if (std::rename(QFile::encodeName(pDe).constData(), QFile::encodeName(pPara).constData()) != 0)
        throw Exception(QStringLiteral("Não foi possível renomear %1 para %2: %3")
                            .arg(pDe, pPara, QString::fromLocal8Bit(std::strerror(errno))));
}

// Copies pOrigem beside pDestino under a temporary name with pDestino's permissions (or
// pOrigem's when pDestino is missing), then renames it over pDestino.
void SubstituiPorCopia(const QString& pOrigem, const QString& pDestino)
{
    const QString temporario = TFilesUtil::NomeParcial(pDestino);
    // QFile::copy refuses to write over an existing file, so a copy left by an interrupted run has
    // to go first.
    QFile::remove(temporario);
    if (!QFile::copy(pOrigem, temporario))
        throw Exception(QStringLiteral("Não foi possível copiar %1 para %2.").arg(pOrigem, temporario));
    // Read before the rename, while the old target still tells its permissions: a replaced
    // executable keeps its execute bit even when the new file came without one.
    const QFileInfo referencia(QFileInfo::exists(pDestino) ? pDestino : pOrigem);
    QFile::setPermissions(temporario, referencia.permissions());
    try {
        // Works while the target is running: the process keeps the old file, whereas Linux refuses
        // to open a running executable for writing.
        Renomeia(temporario, pDestino);
    } catch (...) {
        QFile::remove(temporario);
        throw;
    }
}
} // namespace

TAtualizacaoAutomaticaService& TAtualizacaoAutomaticaService::get()
{
    static TAtualizacaoAutomaticaService instancia;
    return instancia;
}

TAtualizacaoAutomaticaService::TAtualizacaoAutomaticaService()
    : vCaminhoPastaLocal(ComBarra(QFileInfo(TApplicationFolder::Executavel()).absolutePath()))
{
}

QString TAtualizacaoAutomaticaService::CaminhoPastaLocal() const
{
    const std::lock_guard trava(vTrava);
    return vCaminhoPastaLocal;
}

void TAtualizacaoAutomaticaService::SetCaminhoPastaLocal(const QString& pPasta)
{
    const std::lock_guard trava(vTrava);
    vCaminhoPastaLocal = ComBarra(pPasta);
}

// Waits while a check or download holds the lock, unlike the flag getters.
QString TAtualizacaoAutomaticaService::NomeArquivoPublicado() const
{
    const std::lock_guard trava(vTrava);
    return vNomeArquivoPublicado;
}

QString TAtualizacaoAutomaticaService::MotivoFalhaVerificacao() const
{
    const std::lock_guard trava(vTrava);
    return vMotivoFalhaVerificacao;
}

// The flags rise one after another: available, downloaded, ready. A failure stops the climb where
// it is, so a newer version whose download fails leaves the first true and the other two false.
bool TAtualizacaoAutomaticaService::VerificaAtualizacao(int pCodCategoria, const QString& pVersaoLocal,
                                                        const QString& pComplemento, bool pRealizarDownload)
{
    const std::lock_guard trava(vTrava);
    // The answers of the previous check go first, so an early exit below cannot leave them
    // standing.
    vTemNovaVersaoDisponivel = false;
    vTemNovaVersaoBaixada = false;
    vNovaVersaoBaixadaProntaParaAtualizacao = false;
    vNomeArquivoPublicado.clear();
    vMotivoFalhaVerificacao.clear();
    const TSinalizador verificando(vVerificandoAtualizacao);
    try {
        TArquivoItem web;
        // This inner handler records the reason only when the version service fails. Later
        // failures, such as an invalid file name, reach the outer handler and are just logged;
        // TAtualizacaoPacote::Instala relies on the difference.
        try {
            web = TVersaoWebService::RetornaVersao(pCodCategoria, pComplemento);
        } catch (const std::exception& e) {
            vMotivoFalhaVerificacao = MensagemExcecao(e);
            throw;
        }
        Log().Debug(this, QStringLiteral("Versão retornada com sucesso. Versão Web: %1. Complemento: %2")
                              .arg(web.Versao, web.Complemento));
        Log().Debug(this, QStringLiteral("Verificando novas versões: Versão Local: %1 / Versão Web: %2. Complemento: %3")
                              .arg(pVersaoLocal, web.Versao, web.Complemento));
        if (TFuncoes::get().VersaoEmNumero(pVersaoLocal) >= TFuncoes::get().VersaoEmNumero(web.Versao)) {
            Log().Debug(this, QStringLiteral("A Versão Local é igual ou mais nova que a Versão Web. Complemento: %1.")
                                  .arg(web.Complemento));
            return false;
        }
        vTemNovaVersaoDisponivel = true;
        if (!pRealizarDownload)
            return false;
        // the names become a path here and on the site: plain names only
        if (!TFilesUtil::NomeSimples(web.Descricao) || !TFilesUtil::NomeSimples(web.Nome) || web.Nome.contains('\\')
            || web.Descricao.contains('\\'))
            throw Exception(QStringLiteral("O serviço de versões informou um arquivo inválido: \"%1/%2\".")
                                .arg(web.Descricao, web.Nome));
        const QString site = TAjustesInstalacao::Texto(QStringLiteral("URLSiteVersoes"), QStringLiteral("https://www.zarv.com.br"));
        // Each name is encoded on its own, so the slashes between the parts stay separators: "a
        // b.zip" becomes "a%20b.zip". The result is plain ASCII, so fromLatin1 loses nothing.
        const QString url = ComBarra(site) + QStringLiteral("documentos/")
            + QString::fromLatin1(QUrl::toPercentEncoding(web.Descricao)) + '/'
            + QString::fromLatin1(QUrl::toPercentEncoding(web.Nome));
        Log().Debug(this, QStringLiteral("A Versão Web é mais nova que a Versão Local. Complemento: %1. Realizando download: %2")
                              .arg(web.Complemento, url));
        if (BaixaVersao(url)) {
            vTemNovaVersaoBaixada = true;
            vNomeArquivoPublicado = web.Nome;
            const QString pasta = vCaminhoPastaLocal + NomePastaNovas() + '/';
            // The download already lies in the target folder: a zip is unpacked beside itself and
            // deleted, a rar gives false, and another file, such as a .deb, stays where it is and
            // counts as ready.
            vNovaVersaoBaixadaProntaParaAtualizacao = ExtraiArquivo(pasta + web.Nome, pasta, true);
        }
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Falha ao obter informações de nova versão. Motivo: %1. Grupo/Complemento: %2/%3")
                             .arg(MensagemExcecao(e))
                             .arg(pCodCategoria)
                             .arg(pComplemento));
    }
    return false;
}

// Runs with vTrava held by VerificaAtualizacao. The body goes to a partial name and takes the
// final one only after status 200, so an interrupted transfer does not pass for a finished
// download. Failures are logged here and returned as false.
bool TAtualizacaoAutomaticaService::BaixaVersao(const QString& pUrl)
{
    const TSinalizador baixando(vRealizandoDownloadVersao);
    // a published program is run by this machine: it comes only from a verified https server
    if (QUrl(pUrl).scheme() != QStringLiteral("https")) {
        Log().Erro(this, QStringLiteral("Erro ao realizar download de versão: somente endereços https são aceitos: %1").arg(pUrl));
        return false;
    }
    const QString pasta = vCaminhoPastaLocal + NomePastaNovas() + '/';
    if (!QDir().mkpath(pasta)) {
        Log().Erro(this, QStringLiteral("Não foi possível criar diretório de novas versões."));
        return false;
    }
    const QString arquivo = pasta + TFuncoes::get().ExtractFileNameFromURL(pUrl);
    const QString parcial = TFilesUtil::NomeParcial(arquivo);
    try {
        Log().Debug(this, QStringLiteral("Realizando download do arquivo %1").arg(pUrl));
        TRequisicaoHttp requisicao;
        requisicao.Url = pUrl;
        requisicao.ArquivoDestino = parcial;
        requisicao.TempoConexaoMs = cTempoConexaoMs;
        requisicao.TempoLeituraMs = cTempoLeituraMs;
        const TRespostaHttp resposta = THttpCliente::Executa(requisicao);
        // An error answer can have a body too, so the partial file is deleted. The log gets the
        // status when an answer came, as in "HTTP 404", otherwise the transport's reason.
        if (!resposta.Transportou || resposta.Status != 200) {
            QFile::remove(parcial);
            Log().Erro(this, QStringLiteral("Erro ao realizar download de versão (SSL): %1")
                                 .arg(resposta.Transportou ? QStringLiteral("HTTP %1").arg(resposta.Status) : resposta.Erro));
            return false;
        }
        TFilesUtil::ConcluiParcial(arquivo);
        Log().Debug(this, QStringLiteral("Download do arquivo %1 concluido.").arg(QFileInfo(arquivo).fileName()));
        return true;
    } catch (const std::exception& e) {
        QFile::remove(parcial);
        Log().Erro(this, QStringLiteral("Erro ao realizar download de versão: %1").arg(MensagemExcecao(e)));
        return false;
    }
}

// The part after the last dot picks the treatment, in either letter case: "app.1.2.zip" counts as
// ZIP. pDeletaArquivoZip matters only for a zip that was unpacked without an exception.
bool TAtualizacaoAutomaticaService::ExtraiArquivo(const QString& pCaminhoArquivo, const QString& pPastaDestino,
                                                  bool pDeletaArquivoZip)
{
    const std::lock_guard trava(vTrava);
    try {
        const QString extensao = QFileInfo(pCaminhoArquivo).suffix().toUpper();
        if (extensao == QStringLiteral("ZIP")) {
            Log().Debug(this, QStringLiteral("O arquivo %1 foi extraído na pasta %2").arg(pCaminhoArquivo, pPastaDestino));
            TFilesUtil::get().ExtraiPasta(pCaminhoArquivo, pPastaDestino);
            if (pDeletaArquivoZip && QFile::exists(pCaminhoArquivo))
                QFile::remove(pCaminhoArquivo);
            return true;
        }
        if (extensao == QStringLiteral("RAR"))
            return false;
        const QString destino = ComBarra(pPastaDestino) + QFileInfo(pCaminhoArquivo).fileName();
        // A file already in the target folder needs no copy onto itself. The paths are compared as
        // text, without resolving links.
        if (QFileInfo(destino).absoluteFilePath() == QFileInfo(pCaminhoArquivo).absoluteFilePath())
            return true;
        SubstituiPorCopia(pCaminhoArquivo, destino);
        return true;
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Falha ao extrair arquivo. %1").arg(MensagemExcecao(e)));
        return false;
    }
}

// Decides by modification times, not version numbers; equal times count as not newer. The change
// of vCaminhoPastaLocal matters to AtualizaVersaoLocalBaixada, which builds its paths on it right
// after this call.
bool TAtualizacaoAutomaticaService::TemNovaVersaoLocalBaixada(const QString& pCaminhoExeLocal, const QString&)
{
    const std::lock_guard trava(vTrava);
    Log().Debug(this, QStringLiteral("Validando se tem nova versão baixada."));
    if (pCaminhoExeLocal.isEmpty()) {
        Log().Erro(this, QStringLiteral("Caminho do executável local não informado."));
        return false;
    }
    const QFileInfo local(pCaminhoExeLocal);
    vCaminhoPastaLocal = ComBarra(local.absolutePath());
    Log().Debug(this, QStringLiteral("Executável local: %1").arg(pCaminhoExeLocal));
    const QFileInfo baixado(vCaminhoPastaLocal + NomePastaNovas() + '/' + local.fileName());
    Log().Debug(this, QStringLiteral("Executável baixado: %1").arg(baixado.filePath()));
    if (!baixado.isFile()) {
        Log().Debug(this, QStringLiteral("Executável baixado: %1. Não foi encontrado.").arg(baixado.filePath()));
        return false;
    }
    Log().Debug(this, QStringLiteral("Comparando data dos executáveis."));
    const QString prefixo = QStringLiteral("Resultado da comparação de datas dos executáveis: ");
    if (baixado.lastModified() > local.lastModified()) {
        Log().Debug(this, prefixo + QStringLiteral("O executável baixado é mais novo do que o executável local. Executável "
                                                   "local está desatualizado."));
        return true;
    }
    Log().Debug(this, prefixo + QStringLiteral("O executável local é mais novo do que o executável baixado. Executável "
                                               "local já está atualizado."));
    return false;
}

// For "/opt/x/app" this gives "/opt/x/VERSOES_OLD/OLD-app". It is built from the argument and not
// from vCaminhoPastaLocal, so a restore needs no earlier check. There is one copy per executable
// name, and each update overwrites it.
QString TAtualizacaoAutomaticaService::CopiaMantida(const QString& pCaminhoExeLocal) const
{
    const QFileInfo local(pCaminhoExeLocal);
    return ComBarra(local.absolutePath()) + NomePastaAntigas() + QStringLiteral("/OLD-") + local.fileName();
}

// Holds the lock over both the check and the swap, so a download through this service cannot
// change the waiting file in between.
bool TAtualizacaoAutomaticaService::AtualizaVersaoLocalBaixada(const QString& pCaminhoExeLocal, const QString& pCaminhoVersoes)
{
    const std::lock_guard trava(vTrava);
    bool atualizado = false;
    if (!TemNovaVersaoLocalBaixada(pCaminhoExeLocal, pCaminhoVersoes)) {
        Log().Debug(this, QStringLiteral("Processo de atualização não será realizado."));
    } else {
        try {
            Log().Debug(this, QStringLiteral("Realizando atualização..."));
            const QString pastaAntigas = vCaminhoPastaLocal + NomePastaAntigas();
            if (!QFileInfo(pastaAntigas).isDir()) {
                Log().Debug(this, QStringLiteral("Criando diretório VERSOES_OLD"));
                if (!QDir().mkpath(pastaAntigas))
                    throw Exception(QStringLiteral("Não foi possível criar a pasta %1.").arg(pastaAntigas));
            }
            // the installed one is kept first, while it still stays where it is
            const QString mantida = CopiaMantida(pCaminhoExeLocal);
            SubstituiPorCopia(pCaminhoExeLocal, mantida);
            const QString baixado = vCaminhoPastaLocal + NomePastaNovas() + '/' + QFileInfo(pCaminhoExeLocal).fileName();
            // Reached only once the old executable has been kept. The rename is the last step of
            // the copy, so a failure here leaves the target untouched.
            SubstituiPorCopia(baixado, pCaminhoExeLocal);
            Log().Debug(this, QStringLiteral("Atualização concluída."));
            // Removed only after the swap, so a failed update can be tried again with the same
            // file.
            QFile::remove(baixado);
            atualizado = true;
        } catch (const std::exception& e) {
            Log().Erro(this, QStringLiteral("A atualização não foi concluída; o executável %1 ficou como estava. Motivo: %2")
                                 .arg(pCaminhoExeLocal, MensagemExcecao(e)));
        }
    }
    // Cleared whether or not the swap worked; a new check has to raise them again.
    vTemNovaVersaoDisponivel = false;
    vTemNovaVersaoBaixada = false;
    vNovaVersaoBaixadaProntaParaAtualizacao = false;
    return atualizado;
}

// The kept file is copied, not moved, so a restore can be repeated. The flags and VERSOES_N are
// left alone.
bool TAtualizacaoAutomaticaService::RestauraVersaoAnterior(const QString& pCaminhoExeLocal)
{
    const std::lock_guard trava(vTrava);
    const QString mantida = CopiaMantida(pCaminhoExeLocal);
    try {
        if (!QFileInfo(mantida).isFile())
            throw Exception(QStringLiteral("a cópia %1 não existe.").arg(mantida));
        SubstituiPorCopia(mantida, pCaminhoExeLocal);
        Log().Alerta(this, QStringLiteral("A versão anterior de %1 foi restaurada.").arg(pCaminhoExeLocal));
        return true;
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Não foi possível restaurar a versão anterior de %1: %2")
                             .arg(pCaminhoExeLocal, MensagemExcecao(e)));
        return false;
    }
}

void TAtualizacaoAutomaticaService::AtualizaVersaoSistemaINI(const QString& pINI)
{
    if (pINI.isEmpty())
        return;
    try {
        QSettings ini(pINI, QSettings::IniFormat);
        // The slash separates group from key, so this is VERSAO in the SISTEMA section. The sync
        // call writes it at once instead of leaving that to the destructor.
        ini.setValue(QStringLiteral("SISTEMA/VERSAO"), VersaoSistema());
        ini.sync();
    } catch (...) {
        // the version record is informative only
    }
}
