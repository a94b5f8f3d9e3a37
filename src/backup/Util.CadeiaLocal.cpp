/*
 * Keeps the levels of a physical backup chain on disk as pairs, NIVEL_n.nbk with the data and
 * NIVEL_n.json with the manifest, and takes a level as present only when the pair agrees with the
 * GUID asked for. A run writes its data through DestinoNovo, adds the manifest with
 * GuardaManifestoNovo and, once it has succeeded, calls Promove to rename both into the chain.
 * Recupera fills a level from a backup file instead. In both ways the manifest is put in place
 * after the data it describes.
 */
#include "backup/Util.CadeiaLocal.h"

#include "backup/Util.NiveisFisicos.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.ZipFluxo.h"
#include "store/Util.ArquivosExecucao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// GUIDs are compared in this form, so case and surrounding blanks do not make two of them differ.
QString Normalizado(const QString& pGuid)
{
    return pGuid.trimmed().toUpper();
}

TOrigemLog Origem()
{
    return TOrigemLog::Classe(QStringLiteral("TCadeiaLocal"));
}

// A file of ours written whole, 0600, under a temporary name until its stream ended.
class TArquivoNivel : public IConsumidorFluxo {
public:
    explicit TArquivoNivel(QString pArquivo) : vArquivo(std::move(pArquivo)), vParcial(TFilesUtil::NomeParcial(vArquivo))
    {
        // A partial file left by an interrupted attempt goes first, so the new one is created
        // afresh.
        QFile::remove(vParcial);
        if (!vDestino.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw Exception(QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(vParcial, TFilesUtil::MotivoGravacao(vDestino)));
        // The permissions are narrowed before the first byte of the copy is written.
        vDestino.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    // An exception that unwinds the owner thus removes the partial file; after Conclui the call
    // does nothing.
    ~TArquivoNivel() override { Cancela(); }

    void Recebe(const QByteArray& pPedaco) override
    {
        // A short write counts as a failure. The file is unbuffered, so a full disk shows here, at
        // the piece that did not fit.
        if (vDestino.write(pPedaco) != pPedaco.size())
            throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(vParcial, TFilesUtil::MotivoGravacao(vDestino)));
    }
    void Conclui() override
    {
        // Errors must be looked for before the close and the rename, since from then on the file
        // passes for a whole one.
        if (!vDestino.flush() || vDestino.error() != QFileDevice::NoError)
            throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(vParcial, TFilesUtil::MotivoGravacao(vDestino)));
        vDestino.close();
        TFilesUtil::ConcluiParcial(vArquivo);
        // Set last: if the steps above raise, Cancela still has the partial file to remove.
        vConcluido = true;
    }
    void Cancela() noexcept override
    {
        if (vConcluido)
            return;
        vDestino.close();
        QFile::remove(vParcial);
    }

private:
    // Members are built in this order, which the code depends on: vParcial is computed from
    // vArquivo, and vDestino is opened on vParcial.
    QString vArquivo;
    QString vParcial;
    QFile vDestino{vParcial};
    bool vConcluido = false;
};

// Writes a small file whole, 0600, in place of an older one.
void GravaPequeno(const QString& pArquivo, const QByteArray& pDados)
{
    // QSaveFile writes to a temporary file that replaces the target at commit; when an exception
    // leaves earlier, the older file stays as it was.
    QSaveFile arquivo(pArquivo);
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(pDados) != pDados.size())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(pArquivo, TFilesUtil::MotivoGravacao(arquivo)));
    arquivo.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (!arquivo.commit())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(pArquivo, TFilesUtil::MotivoGravacao(arquivo)));
}

// A manifest that cannot be opened, the usual case of a level not kept, gives none silently; one
// that opens but does not parse is also logged. Callers treat both as an absent level.
std::optional<TManifestoFisico> LeManifesto(const QString& pArquivo)
{
    QFile arquivo(pArquivo);
    if (!arquivo.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        return TManifestoFisico::Le(arquivo.read(TManifestoFisico::cTamanhoMaximo));
    } catch (const std::exception& e) {
        Log().Alerta(Origem(), QStringLiteral("O manifesto %1 da cadeia local não pôde ser lido: %2").arg(pArquivo, MensagemExcecao(e)));
        return std::nullopt;
    }
}
} // namespace

TCadeiaLocal::TCadeiaLocal(const QString& pPastaTrabalho, int pID_Backup)
    : vPasta(TArquivosExecucao::PastaCadeiaFisica(pPastaTrabalho, pID_Backup))
{
}

QString TCadeiaLocal::Nivel(int pNivel, const char* pExtensao) const
{
    return vPasta + QStringLiteral("NIVEL_%1.").arg(pNivel) + QLatin1String(pExtensao);
}

QString TCadeiaLocal::Novo(const QString& pIdentificador, const char* pExtensao) const
{
    return vPasta + QStringLiteral("NOVO_") + pIdentificador + QLatin1Char('.') + QLatin1String(pExtensao);
}

void TCadeiaLocal::CriaPasta() const
{
    if (!TFilesUtil::CriaPastaPrivada(vPasta))
        throw Exception(QStringLiteral("Não foi possível criar a pasta da cadeia de backups físicos: ") + vPasta);
}

// The level stated inside the manifest must match the one in the file name, and the data file must
// exist. A manifest alone, or data alone, is no level.
std::optional<TNivelCadeia> TCadeiaLocal::Guardado(int pNivel, const QString& pGuid) const
{
    const auto manifesto = LeManifesto(Nivel(pNivel, "json"));
    const QString arquivo = Nivel(pNivel, "nbk");
    if (!manifesto || manifesto->Nivel != pNivel || Normalizado(manifesto->Guid) != Normalizado(pGuid) || !QFileInfo(arquivo).isFile())
        return std::nullopt;
    return TNivelCadeia{*manifesto, arquivo};
}

bool TCadeiaLocal::TemNivel(int pNivel, const QString& pGuid) const
{
    return Guardado(pNivel, pGuid).has_value();
}

// The position in pGuids is the level: three GUIDs ask for NIVEL_0, NIVEL_1 and NIVEL_2, and if
// NIVEL_1 is missing the result is none, not a shorter chain. An empty pGuids gives an empty
// chain, which is not the same as none.
std::optional<QList<TNivelCadeia>> TCadeiaLocal::Niveis(const QStringList& pGuids) const
{
    QList<TNivelCadeia> cadeia;
    for (qsizetype nivel = 0; nivel < pGuids.size(); ++nivel) {
        const auto guardado = Guardado(static_cast<int>(nivel), pGuids[nivel]);
        if (!guardado)
            return std::nullopt;
        cadeia.append(*guardado);
    }
    return cadeia;
}

std::unique_ptr<IConsumidorFluxo> TCadeiaLocal::DestinoNovo(const QString& pIdentificador)
{
    CriaPasta();
    // An earlier manifest under the same identifier would otherwise describe data that is about to
    // be replaced, and Promove would accept the pair.
    QFile::remove(Novo(pIdentificador, "json"));
    return std::make_unique<TArquivoNivel>(ArquivoNovo(pIdentificador));
}

QString TCadeiaLocal::ArquivoNovo(const QString& pIdentificador) const
{
    return Novo(pIdentificador, "nbk");
}

void TCadeiaLocal::GuardaManifestoNovo(const QString& pIdentificador, const TManifestoFisico& pManifesto)
{
    GravaPequeno(Novo(pIdentificador, "json"), pManifesto.Json());
}

bool TCadeiaLocal::Promove(const QString& pIdentificador)
{
    // Both files are checked before anything is deleted, so a false return leaves the chain
    // untouched.
    const auto manifesto = LeManifesto(Novo(pIdentificador, "json"));
    if (!manifesto || !QFileInfo(ArquivoNovo(pIdentificador)).isFile())
        return false;
    // the levels it supersedes go first: a chain never pairs the new level with an older one above it
    for (int nivel = manifesto->Nivel; nivel < TNiveisFisicos::cMaximoNiveis; ++nivel) {
        // For a new level 1 in a chain of 0, 1 and 2, this removes 1 and 2 and keeps 0. The
        // manifest goes before its data, so an interruption between the two leaves data without a
        // manifest, which Guardado ignores. The removal also clears the way for the renames, as
        // QFile::rename does not overwrite.
        QFile::remove(Nivel(nivel, "json"));
        QFile::remove(Nivel(nivel, "nbk"));
    }
    if (!QFile::rename(ArquivoNovo(pIdentificador), Nivel(manifesto->Nivel, "nbk"))
        || !QFile::rename(Novo(pIdentificador, "json"), Nivel(manifesto->Nivel, "json")))
        throw Exception(QStringLiteral("Não foi possível guardar o nível %1 na cadeia de backups físicos em %2.")
                            .arg(manifesto->Nivel)
                            .arg(vPasta));
    // another run's new level, left waiting for a transfer, no longer fits this chain
    for (const QString& nome : QDir(vPasta).entryList({QStringLiteral("NOVO_*")}, QDir::Files))
        QFile::remove(vPasta + nome);
    Log().Info(Origem(), QStringLiteral("Nível %1 (%2) guardado na cadeia local %3.").arg(manifesto->Nivel).arg(manifesto->Guid, vPasta));
    return true;
}

void TCadeiaLocal::Descarta(const QString& pIdentificador)
{
    // Works by identifier, so the levels already in the chain, named NIVEL_, are not what it is
    // asked to remove.
    TArquivosExecucao::Remove(vPasta, pIdentificador);
}

bool TCadeiaLocal::Recupera(const TLeituraBackup::TFonte& pFonte, const QString& pNomeArquivo, qint64 pTamanhoArquivo,
                            const std::optional<QByteArray>& pSenha, const QString& pGuid, QString& pErro)
{
    // The download of level 2 waits as NIVEL_2.nbk.baixado, beside the level it may replace.
    const auto baixado = [this](int pNivel) { return Nivel(pNivel, "nbk") + QStringLiteral(".baixado"); };
    // Declared outside the try so that the handler knows which downloaded file to remove. The
    // lambdas below fill it on the reading thread; it is read here only after Le has joined that
    // thread.
    std::optional<TManifestoFisico> manifesto;
    try {
        CriaPasta();
        QByteArray texto;
        std::unique_ptr<TArquivoNivel> dados;
        const auto excede = TFilesUtil::LimiteExpansao(pTamanhoArquivo, pNomeArquivo, vPasta);
        const TLeituraBackup::TResultado leitura = TLeituraBackup::Le(pFonte, pSenha, [&](const TEntradaFluxo& pEntrada) {
            TZipFluxoLeitura::LeArquivos(
                pEntrada, 2,
                [&](const QString& pNome) -> TSaidaFluxo {
                    // The manifest entry is accepted only ahead of the data; its text is gathered
                    // in memory, bounded, and parsed when the next entry opens.
                    if (pNome == TManifestoFisico::NomeEntrada() && !manifesto && !dados)
                        return [&](const char* pBytes, qsizetype pTamanho) {
                            if (texto.size() + pTamanho > TManifestoFisico::cTamanhoMaximo)
                                throw Exception(QStringLiteral("O manifesto do backup %1 é grande demais.").arg(pNomeArquivo));
                            texto.append(pBytes, pTamanho);
                        };
                    // the data follows the manifest, which must be this chain's level
                    if (texto.isEmpty() || dados)
                        throw Exception(QStringLiteral("O backup %1 não traz o manifesto de um backup físico.").arg(pNomeArquivo));
                    // The GUID is compared before a file is created, so a wrong backup costs no
                    // disk space.
                    manifesto = TManifestoFisico::Le(texto);
                    if (Normalizado(manifesto->Guid) != Normalizado(pGuid))
                        throw Exception(QStringLiteral("O backup %1 traz o nível %2 de GUID %3, e a cadeia espera o GUID %4.")
                                            .arg(pNomeArquivo)
                                            .arg(manifesto->Nivel)
                                            .arg(manifesto->Guid, pGuid));
                    dados = std::make_unique<TArquivoNivel>(baixado(manifesto->Nivel));
                    // fromRawData makes no copy: the bytes are valid only during this call, which
                    // is enough because Recebe writes them before returning.
                    return [&](const char* pBytes, qsizetype pTamanho) { dados->Recebe(QByteArray::fromRawData(pBytes, pTamanho)); };
                },
                excede);
            // An archive that ends after its manifest reaches this point without a data file.
            if (!dados)
                throw Exception(QStringLiteral("O backup %1 não traz a cópia física.").arg(pNomeArquivo));
            // Finished on the reading thread, so that a failed write is reported by Le as a
            // reading failure with its reason. The file still bears its .baixado name.
            dados->Conclui();
        });
        // Motivo is empty when the source itself failed, hence the general message.
        if (!leitura.Sucesso())
            throw Exception(leitura.Motivo.isEmpty() ? QStringLiteral("O backup %1 não pôde ser baixado.").arg(pNomeArquivo) : leitura.Motivo);
        // only a download that came whole (its MD5 checked at its end) takes the level's place
        QFile::remove(Nivel(manifesto->Nivel, "nbk"));
        if (!QFile::rename(baixado(manifesto->Nivel), Nivel(manifesto->Nivel, "nbk")))
            throw Exception(QStringLiteral("Não foi possível guardar o nível %1 na cadeia de backups físicos em %2.")
                                .arg(manifesto->Nivel)
                                .arg(vPasta));
        GravaPequeno(Nivel(manifesto->Nivel, "json"), manifesto->Json());
        return true;
    } catch (const std::exception& e) {
        // Covers a file completed under its .baixado name whose download failed afterwards; a
        // partial one was already removed by the destructor of dados.
        if (manifesto)
            QFile::remove(baixado(manifesto->Nivel));
        pErro = MensagemExcecao(e);
        Log().Erro(Origem(), pErro);
        return false;
    }
}
