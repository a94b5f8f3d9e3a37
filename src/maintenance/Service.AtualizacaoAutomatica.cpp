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
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>

namespace {
constexpr int cTempoConexaoMs = 30000;
constexpr int cTempoLeituraMs = 120000;
// whole downloads: generous for the archive over a slow line, short for the small texts
constexpr qint64 cTempoTotalArquivoMs = 30 * 60 * 1000;
constexpr qint64 cTempoTotalTextoMs = 2 * 60 * 1000;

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
// pOrigem's when pDestino is missing), has pConfere (when given) check the copy, then renames it
// over pDestino.
void SubstituiPorCopia(const QString& pOrigem, const QString& pDestino,
                       const std::function<void(const QString&)>& pConfere = {})
{
    const QString temporario = TFilesUtil::NomeParcial(pDestino);
    QFile::remove(temporario);
    if (!QFile::copy(pOrigem, temporario))
        throw Exception(QStringLiteral("Não foi possível copiar %1 para %2.").arg(pOrigem, temporario));
    const QFileInfo referencia(QFileInfo::exists(pDestino) ? pDestino : pOrigem);
    QFile::setPermissions(temporario, referencia.permissions());
    try {
        if (pConfere)
            pConfere(temporario);
        Renomeia(temporario, pDestino);
    } catch (...) {
        QFile::remove(temporario);
        throw;
    }
}

// A folder and what is in it; a link is removed, never followed.
void RemovePasta(const QString& pPasta)
{
    const QFileInfo info(pPasta);
    if (info.isDir() && !info.isSymLink())
        QDir(pPasta).removeRecursively();
    else
        QFile::remove(pPasta);
}

// The file's bytes, refused past pLimite.
QByteArray LeLimitado(const QString& pArquivo, qint64 pLimite)
{
    QFile arquivo(pArquivo);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(pArquivo, arquivo.errorString()));
    const QByteArray bytes = arquivo.read(pLimite + 1);
    if (bytes.size() > pLimite)
        throw Exception(QStringLiteral("O arquivo %1 tem mais do que %2 bytes.").arg(pArquivo).arg(pLimite));
    return bytes;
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

bool TAtualizacaoAutomaticaService::VerificaAtualizacao(int pCodCategoria, const QString& pVersaoLocal,
                                                        const QString& pComplemento, bool pRealizarDownload)
{
    const std::lock_guard trava(vTrava);
    vTemNovaVersaoDisponivel = false;
    vTemNovaVersaoBaixada = false;
    vNovaVersaoBaixadaProntaParaAtualizacao = false;
    vNomeArquivoPublicado.clear();
    vMotivoFalhaVerificacao.clear();
    const TSinalizador verificando(vVerificandoAtualizacao);
    try {
        TArquivoItem web;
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
        vNomeArquivoPublicado = web.Nome;
        const QString site = TAjustesInstalacao::Texto(QStringLiteral("URLSiteVersoes"), QStringLiteral("https://www.zarv.com.br"));
        const QString url = ComBarra(site) + QStringLiteral("documentos/")
            + QString::fromLatin1(QUrl::toPercentEncoding(web.Descricao)) + '/'
            + QString::fromLatin1(QUrl::toPercentEncoding(web.Nome));
        try {
            // a folder installation unpacks its programs from a .zip, and from nothing else
            if (!web.Nome.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
                throw Exception(QStringLiteral("A versão publicada (%1) não é um arquivo .zip, o único que uma instalação em pasta "
                                               "aceita.").arg(web.Nome));
            Log().Debug(this, QStringLiteral("A Versão Web é mais nova que a Versão Local. Complemento: %1. Realizando download: %2")
                                  .arg(web.Complemento, url));
            PreparaVersao(url, web.Nome, pVersaoLocal);
        } catch (const std::exception& e) {
            vTemNovaVersaoBaixada = false;
            Log().Erro(this, QStringLiteral("A nova versão publicada não será instalada. Motivo: %1").arg(MensagemExcecao(e)));
        }
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Falha ao obter informações de nova versão. Motivo: %1. Grupo/Complemento: %2/%3")
                             .arg(MensagemExcecao(e))
                             .arg(pCodCategoria)
                             .arg(pComplemento));
    }
    return false;
}

void TAtualizacaoAutomaticaService::PreparaVersao(const QString& pUrl, const QString& pNome, const QString& pVersaoLocal)
{
    const QString novas = vCaminhoPastaLocal + NomePastaNovas();
    // the release is made ready in a folder of its own, which takes the place of "VERSOES_N" only
    // once all of it is checked; on every other way out it goes
    const QString preparo = TFilesUtil::NomeParcial(novas);
    RemovePasta(preparo);
    if (!TFilesUtil::CriaPastaPrivada(preparo))
        throw Exception(QStringLiteral("Não foi possível criar diretório de novas versões."));
    const struct TLimpeza {
        QString Pasta;
        ~TLimpeza() { RemovePasta(Pasta); }
    } limpeza{preparo};

    // the small signed manifest first: nothing else is fetched for a release it does not vouch for
    const QString manifestoLocal = preparo + '/' + NomeManifesto();
    const QByteArray texto = BaixaTexto(pUrl + QStringLiteral(".manifest"), manifestoLocal, TManifestoVersao::cLimiteManifesto);
    const QByteArray assinatura =
        BaixaTexto(pUrl + QStringLiteral(".manifest.sig"), manifestoLocal + QStringLiteral(".sig"), TManifestoVersao::cLimiteAssinatura);
    const TManifestoVersao manifesto = TManifestoVersao::Le(texto, assinatura);
    if (manifesto.NomeArquivo != pNome)
        throw Exception(QStringLiteral("O manifesto é do arquivo %1, não do arquivo publicado %2.").arg(manifesto.NomeArquivo, pNome));
    if (TFuncoes::get().VersaoEmNumero(manifesto.Versao) <= TFuncoes::get().VersaoEmNumero(pVersaoLocal))
        throw Exception(QStringLiteral("A versão do manifesto (%1) não é mais nova que a versão local (%2).")
                            .arg(manifesto.Versao, pVersaoLocal));
    const QString arquivo = preparo + '/' + pNome;
    for (const QString& nome : {NomeManifesto(), NomeManifesto() + QStringLiteral(".sig"), pNome, pNome + QStringLiteral(".sig")})
        if (manifesto.Arquivos.contains(nome))
            throw Exception(QStringLiteral("O manifesto traz o arquivo %1, um nome que a instalação reserva.").arg(nome));

    const QByteArray assinaturaArquivo = BaixaTexto(pUrl + QStringLiteral(".sig"), arquivo + QStringLiteral(".sig"),
                                                    TManifestoVersao::cLimiteAssinatura);
    QFile::remove(arquivo + QStringLiteral(".sig"));
    BaixaVersao(pUrl, arquivo, manifesto.Arquivo.Tamanho, cTempoTotalArquivoMs);
    manifesto.ConfereArquivo(arquivo, assinaturaArquivo);
    vTemNovaVersaoBaixada = true;
    if (!ExtraiArquivo(arquivo, preparo, true, &manifesto.Arquivos))
        throw Exception(QStringLiteral("O arquivo %1 não pôde ser extraído (veja acima).").arg(pNome));

    // the checked folder and the old one change places in one step; the old one then goes
    if (!QFileInfo(novas).exists() && !QFileInfo(novas).isSymLink())
        Renomeia(preparo, novas);
    else if (::renameat2(AT_FDCWD, QFile::encodeName(preparo).constData(), AT_FDCWD, QFile::encodeName(novas).constData(),
                         RENAME_EXCHANGE)
             != 0)
        throw Exception(QStringLiteral("Não foi possível trocar %1 por %2: %3")
                            .arg(novas, preparo, QString::fromLocal8Bit(std::strerror(errno))));
    vNovaVersaoBaixadaProntaParaAtualizacao = true;
    Log().Info(this, QStringLiteral("A versão %1 foi baixada e conferida em %2.").arg(manifesto.Versao, novas));
}

void TAtualizacaoAutomaticaService::BaixaVersao(const QString& pUrl, const QString& pDestino, qint64 pLimite,
                                                qint64 pTempoTotalMs)
{
    const TSinalizador baixando(vRealizandoDownloadVersao);
    // a published program is run by this machine: it comes only from a verified https server
    if (QUrl(pUrl).scheme() != QStringLiteral("https"))
        throw Exception(QStringLiteral("Erro ao realizar download de versão: somente endereços https são aceitos: %1").arg(pUrl));
    const QString parcial = TFilesUtil::NomeParcial(pDestino);
    Log().Debug(this, QStringLiteral("Realizando download do arquivo %1").arg(pUrl));
    TRequisicaoHttp requisicao;
    requisicao.Url = pUrl;
    requisicao.ArquivoDestino = parcial;
    requisicao.LimiteCorpoArquivo = pLimite;
    requisicao.TempoConexaoMs = cTempoConexaoMs;
    requisicao.TempoLeituraMs = cTempoLeituraMs;
    requisicao.TempoTotalMs = pTempoTotalMs;
    const TRespostaHttp resposta = THttpCliente::Executa(requisicao);
    if (!resposta.Transportou || resposta.Status != 200) {
        QFile::remove(parcial);
        throw Exception(QStringLiteral("Erro ao realizar download de versão (SSL): %1")
                            .arg(resposta.Transportou ? QStringLiteral("HTTP %1").arg(resposta.Status) : resposta.Erro));
    }
    TFilesUtil::ConcluiParcial(pDestino);
    Log().Debug(this, QStringLiteral("Download do arquivo %1 concluido.").arg(QFileInfo(pDestino).fileName()));
}

QByteArray TAtualizacaoAutomaticaService::BaixaTexto(const QString& pUrl, const QString& pDestino, qint64 pLimite)
{
    BaixaVersao(pUrl, pDestino, pLimite, cTempoTotalTextoMs);
    return LeLimitado(pDestino, pLimite);
}

bool TAtualizacaoAutomaticaService::ExtraiArquivo(const QString& pCaminhoArquivo, const QString& pPastaDestino,
                                                  bool pDeletaArquivoZip, const TConteudoEsperado* pEsperado)
{
    const std::lock_guard trava(vTrava);
    try {
        if (QFileInfo(pCaminhoArquivo).suffix().toUpper() != QStringLiteral("ZIP"))
            throw Exception(QStringLiteral("O arquivo %1 não é um arquivo .zip.").arg(pCaminhoArquivo));
        Log().Debug(this, QStringLiteral("O arquivo %1 foi extraído na pasta %2").arg(pCaminhoArquivo, pPastaDestino));
        TFilesUtil::get().ExtraiPasta(pCaminhoArquivo, pPastaDestino, pEsperado);
        if (pDeletaArquivoZip && QFile::exists(pCaminhoArquivo))
            QFile::remove(pCaminhoArquivo);
        return true;
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Falha ao extrair arquivo. %1").arg(MensagemExcecao(e)));
        return false;
    }
}

std::optional<TManifestoVersao> TAtualizacaoAutomaticaService::ManifestoDaCopia(const QString& pCaminhoExeLocal)
{
    Log().Debug(this, QStringLiteral("Validando se tem nova versão baixada."));
    if (pCaminhoExeLocal.isEmpty()) {
        Log().Erro(this, QStringLiteral("Caminho do executável local não informado."));
        return std::nullopt;
    }
    const QFileInfo local(pCaminhoExeLocal);
    vCaminhoPastaLocal = ComBarra(local.absolutePath());
    Log().Debug(this, QStringLiteral("Executável local: %1").arg(pCaminhoExeLocal));
    const QFileInfo baixado(CopiaBaixada(pCaminhoExeLocal));
    Log().Debug(this, QStringLiteral("Executável baixado: %1").arg(baixado.filePath()));
    if (!baixado.isFile()) {
        Log().Debug(this, QStringLiteral("Executável baixado: %1. Não foi encontrado.").arg(baixado.filePath()));
        return std::nullopt;
    }
    Log().Debug(this, QStringLiteral("Comparando a versão do executável baixado com a versão local."));
    try {
        // "VERSOES_N" may have been written by others since the download: all of it is checked again
        const QString manifesto = vCaminhoPastaLocal + NomePastaNovas() + '/' + NomeManifesto();
        TManifestoVersao versao = TManifestoVersao::Le(LeLimitado(manifesto, TManifestoVersao::cLimiteManifesto),
                                                       LeLimitado(manifesto + QStringLiteral(".sig"), TManifestoVersao::cLimiteAssinatura));
        versao.ConfereConteudo(local.fileName(), baixado.filePath());
        const QString prefixo = QStringLiteral("Resultado da comparação de versões dos executáveis: ");
        if (TFuncoes::get().VersaoEmNumero(versao.Versao) > TFuncoes::get().VersaoEmNumero(VersaoSistema())) {
            Log().Debug(this, prefixo + QStringLiteral("O executável baixado é mais novo do que o executável local. Executável "
                                                       "local está desatualizado."));
            return versao;
        }
        Log().Debug(this, prefixo + QStringLiteral("O executável local é igual ou mais novo do que o executável baixado. "
                                                   "Executável local já está atualizado."));
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("O executável baixado %1 não será usado: %2").arg(baixado.filePath(), MensagemExcecao(e)));
    }
    return std::nullopt;
}

bool TAtualizacaoAutomaticaService::TemNovaVersaoLocalBaixada(const QString& pCaminhoExeLocal, const QString&)
{
    const std::lock_guard trava(vTrava);
    return ManifestoDaCopia(pCaminhoExeLocal).has_value();
}

// For "/opt/x/app" this gives "/opt/x/VERSOES_OLD/OLD-app". It is built from the argument and not
// from vCaminhoPastaLocal, so a restore needs no earlier check. There is one copy per executable
// name, and each update overwrites it.
QString TAtualizacaoAutomaticaService::CopiaMantida(const QString& pCaminhoExeLocal) const
{
    const QFileInfo local(pCaminhoExeLocal);
    return ComBarra(local.absolutePath()) + NomePastaAntigas() + QStringLiteral("/OLD-") + local.fileName();
}

QString TAtualizacaoAutomaticaService::CopiaBaixada(const QString& pCaminhoExeLocal) const
{
    const QFileInfo local(pCaminhoExeLocal);
    return ComBarra(local.absolutePath()) + NomePastaNovas() + '/' + local.fileName();
}

bool TAtualizacaoAutomaticaService::AtualizaVersaoLocalBaixada(const QStringList& pExecutaveis)
{
    const std::lock_guard trava(vTrava);
    bool atualizado = false;
    QList<TManifestoVersao> manifestos;
    for (const QString& executavel : pExecutaveis)
        if (auto manifesto = ManifestoDaCopia(executavel))
            manifestos << *manifesto;
    if (pExecutaveis.isEmpty() || manifestos.size() != pExecutaveis.size()) {
        Log().Debug(this, QStringLiteral("Processo de atualização não será realizado."));
    } else {
        QStringList substituidos;
        try {
            Log().Debug(this, QStringLiteral("Realizando atualização..."));
            const QString pastaAntigas = vCaminhoPastaLocal + NomePastaAntigas();
            if (!QFileInfo(pastaAntigas).isDir()) {
                Log().Debug(this, QStringLiteral("Criando diretório VERSOES_OLD"));
                if (!QDir().mkpath(pastaAntigas))
                    throw Exception(QStringLiteral("Não foi possível criar a pasta %1.").arg(pastaAntigas));
            }
            // every installed one is kept first, while they all still stay where they are
            for (const QString& executavel : pExecutaveis)
                SubstituiPorCopia(executavel, CopiaMantida(executavel));
            for (qsizetype i = 0; i < pExecutaveis.size(); ++i) {
                const QString& executavel = pExecutaveis.at(i);
                // the copy that is renamed into place is the one checked
                SubstituiPorCopia(CopiaBaixada(executavel), executavel, [&](const QString& pCopia) {
                    manifestos.at(i).ConfereConteudo(QFileInfo(executavel).fileName(), pCopia);
                });
                substituidos << executavel;
            }
            for (const QString& executavel : pExecutaveis)
                QFile::remove(CopiaBaixada(executavel));
            Log().Debug(this, QStringLiteral("Atualização concluída."));
            atualizado = true;
        } catch (const std::exception& e) {
            Log().Erro(this, QStringLiteral("A atualização não foi concluída; os executáveis %1 ficam como estavam. Motivo: %2")
                                 .arg(pExecutaveis.join(QStringLiteral(", ")), MensagemExcecao(e)));
            // all or none: the ones already replaced go back
            RestauraVersaoAnterior(substituidos);
        }
    }
    vTemNovaVersaoDisponivel = false;
    vTemNovaVersaoBaixada = false;
    vNovaVersaoBaixadaProntaParaAtualizacao = false;
    return atualizado;
}

bool TAtualizacaoAutomaticaService::RestauraVersaoAnterior(const QStringList& pExecutaveis)
{
    const std::lock_guard trava(vTrava);
    bool todos = true;
    for (const QString& executavel : pExecutaveis) {
        const QString mantida = CopiaMantida(executavel);
        try {
            if (!QFileInfo(mantida).isFile())
                throw Exception(QStringLiteral("a cópia %1 não existe.").arg(mantida));
            SubstituiPorCopia(mantida, executavel);
            Log().Alerta(this, QStringLiteral("A versão anterior de %1 foi restaurada.").arg(executavel));
        } catch (const std::exception& e) {
            Log().Erro(this, QStringLiteral("Não foi possível restaurar a versão anterior de %1: %2")
                                 .arg(executavel, MensagemExcecao(e)));
            todos = false;
        }
    }
    return todos;
}

bool TAtualizacaoAutomaticaService::InstaladoPorPacote(const QString& pExecutavel)
{
    return QFileInfo(pExecutavel).absoluteFilePath().startsWith(QStringLiteral("/usr/"));
}

QString TAtualizacaoAutomaticaService::Complemento(const QString& pExecutavel)
{
    return InstaladoPorPacote(pExecutavel) ? QStringLiteral("SALVEX-DEB") : QStringLiteral("SALVEX");
}

QStringList TAtualizacaoAutomaticaService::Programas(const QString& pCaminhoServico)
{
    const QDir pasta = QFileInfo(pCaminhoServico).absoluteDir();
    return {pCaminhoServico, pasta.filePath(NomeDesktop()), pasta.filePath(NomeLinhaComando())};
}

void TAtualizacaoAutomaticaService::AtualizaVersaoSistemaINI(const QString& pINI)
{
    if (pINI.isEmpty())
        return;
    try {
        TFilesUtil::GravaValoresIni(pINI, {{QStringLiteral("SISTEMA/VERSAO"), VersaoSistema()}});
    } catch (...) {
        // the version record is informative only
    }
}
