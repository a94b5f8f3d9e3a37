#pragma once

#include "runtime/Util.FluxoDados.h"

#include <QByteArray>
#include <QFileDevice>
#include <QMap>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

// What one extracted file must be: its size and SHA-256 (32 bytes).
struct TArquivoEsperado {
    qint64 Tamanho = 0;
    QByteArray Sha256;
};
// The files an archive must hold, by their names inside it ("/" between folders).
using TConteudoEsperado = QMap<QString, TArquivoEsperado>;

// The .zarv layout as a stream, either way: AES-128-ECB blocks of the file, then a final block
// with the remaining bytes, zeros and their count as its last byte. The bytes go in as they come
// and out to pSaida. Raises on failure; deciphering, a stream that ends off a block or with a
// final block counting more than 15 bytes raises too.
class TCifraZarv : public IEtapaFluxo {
public:
    TCifraZarv(const QByteArray& pChave, bool pCifrar, TSaidaFluxo pSaida);
    ~TCifraZarv();
    TCifraZarv(const TCifraZarv&) = delete;
    TCifraZarv& operator=(const TCifraZarv&) = delete;
    void Escreve(const char* pDados, qsizetype pTamanho) override;
    void Conclui() override;

private:
    struct TContexto;
    std::unique_ptr<TContexto> vContexto;
    bool vCifrar;
    TSaidaFluxo vSaida;
    QByteArray vResto; // bytes not yet a whole block; deciphering, also the last block held back
};

// File utilities of the backup files: the bounds of an archive's expansion, the archive of an
// update, parts for a divided upload, the MD5 fingerprint, the names and folders of our files.
// Nothing is held in memory whole, and a result is written to a temporary name, readable by this
// user only, and put in place only when complete. A stop request ends the long loops with
// "Operação interrompida.".
class TFilesUtil {
public:
    static TFilesUtil& get();

    // What an archive of pTamanhoArquivo bytes (unknown when 0) may expand to in pPasta: within the
    // installation's ratio "LimiteExpansaoZip" (200) to its size and the folder's free space. Called
    // with the bytes written so far; raises past either bound.
    static std::function<void(qint64)> LimiteExpansao(qint64 pTamanhoArquivo, const QString& pArquivo, const QString& pPasta);
    // Extracts an archive of files and folders into the existing folder pPasta, each under its
    // name inside it (an older file there is replaced). Every name is checked before anything is
    // written: a name that is absolute, has a ".." or empty part or a backslash, and any link,
    // refuse the whole archive; no link met on the way is followed. Files are rw-r--r--,
    // rwxr-xr-x when the archive marks them executable; the expansion is bounded by LimiteExpansao
    // with the archive's size. With pEsperado the archive's files must be exactly those (each once,
    // with the size it gives) before anything is written, what comes out of each must have its
    // size and SHA-256 before it is put in place, and the expansion is bounded by their total.
    // Raises on failure.
    void ExtraiPasta(const QString& pZip, const QString& pPasta, const TConteudoEsperado* pEsperado = nullptr);

    // The key of the .zarv files: an installation setting, sixteen zero bytes by default.
    static QByteArray ChaveZarv();

    // Writes FileName's parts (extension replaced by ".001", ".002", ...); their count, 0 on failure.
    int SplitFile(const QString& FileName, qint64 SizeofFiles);
    // MD5 of the file as 32 upper-case hexadecimal digits; empty when the file does not exist.
    QString CalculaMD5(const QString& Arquivo);
    // Whether a name received from outside (the cloud, a record) names a file of a folder and
    // nothing else: not empty, no folder separator, not "." or "..", no NUL.
    static bool NomeSimples(const QString& pNome);
    // The temporary name under which a file of ours is written until it is complete.
    static QString NomeParcial(const QString& pArquivo);
    // Why a write to pArquivo failed, in the system's words.
    static QString MotivoGravacao(const QFileDevice& pArquivo);
    // Puts the complete file written under NomeParcial in its place (replacing an older one),
    // readable by this user only. Raises with the system's reason on failure.
    static void ConcluiParcial(const QString& pArquivo);
    // Creates the working folder (and its missing parents) for this user only; an existing one
    // is made private too. False when that cannot be done, or when a link stands in its place.
    static bool CriaPastaPrivada(const QString& pPasta);
    // Writes pDados as the file pArquivo in one step: a new file of its own beside it (mode
    // 0666 less the umask, never through a link) renamed over it, so that a link in its place is
    // replaced, never written through. Raises with the system's reason on failure.
    static void SubstituiArquivo(const QString& pArquivo, const QByteArray& pDados);
    // Sets pValores ("SECAO/CHAVE", value) in the INI file pArquivo, keeping its other values,
    // with SubstituiArquivo: a link in its place is neither read nor written through.
    static void GravaValoresIni(const QString& pArquivo, const QList<QPair<QString, QString>>& pValores);

    // The file's last-write date in the short date format.
    QString GetFileDate(const QString& Arquivo);
};
