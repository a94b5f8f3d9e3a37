/*
 * Extracts ZIP archives within size limits and an optional manifest, enciphers and deciphers a
 * stream in AES-128 blocks, and splits, hashes and replaces files. Results are written under a
 * temporary name and take their final one only when complete, so a failure leaves an older file of
 * that name as it was. ExtraiPasta checks all names first, then streams each entry through
 * CopiaEntrada, which asks the limits from LimiteExpansao before each write. Failures are mostly
 * raised as Exception with the system's reason, taken from errno, so nothing that could change
 * errno may come between the failing call and the message. SplitFile, CalculaMD5 and
 * CriaPastaPrivada report theirs by the returned value instead.
 */
#include "runtime/Util.Files.h"

#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QSaveFile>
#include <QStorageInfo>
#include <openssl/evp.h>
#include <zip.h>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The AES block in bytes. The final block gives its last byte to a count, leaving at most 15 for
// data.
constexpr qint64 cBloco = 16;
constexpr qint64 cPedaco = 1 << 20; // read a MiB at a time

struct TLiberaCifra {
    void operator()(EVP_CIPHER_CTX* pContexto) const { EVP_CIPHER_CTX_free(pContexto); }
};
using TContextoCifra = std::unique_ptr<EVP_CIPHER_CTX, TLiberaCifra>;

// Sets up one context that serves a whole stream. ECB takes no initialization vector, hence the
// null, and OpenSSL's padding is turned off because TCifraZarv::Conclui builds its own final
// block.
TContextoCifra NovaCifra(const QByteArray& pChave, bool pCifrar)
{
    if (pChave.size() != 16)
        throw Exception(QStringLiteral("A chave dos arquivos .zarv deve ter 16 bytes."));
    TContextoCifra contexto(EVP_CIPHER_CTX_new());
    if (!contexto
        || EVP_CipherInit_ex(contexto.get(), EVP_aes_128_ecb(), nullptr,
                             reinterpret_cast<const unsigned char*>(pChave.constData()), nullptr, pCifrar ? 1 : 0) != 1
        || EVP_CIPHER_CTX_set_padding(contexto.get(), 0) != 1)
        throw Exception(QStringLiteral("Não foi possível preparar a criptografia AES."));
    return contexto;
}

// pEntrada must be whole 16-byte blocks. Without padding each block comes out at once, so the
// output is as long as the input; any other count means a partial block was held back, and raises.
QByteArray Processa(EVP_CIPHER_CTX* pContexto, const QByteArray& pEntrada)
{
    QByteArray saida(pEntrada.size(), Qt::Uninitialized);
    int escritos = 0;
    if (EVP_CipherUpdate(pContexto, reinterpret_cast<unsigned char*>(saida.data()), &escritos,
                         reinterpret_cast<const unsigned char*>(pEntrada.constData()), static_cast<int>(pEntrada.size())) != 1
        || escritos != pEntrada.size())
        throw Exception(QStringLiteral("Falha na criptografia AES."));
    return saida;
}

constexpr QFile::Permissions cSoDono = QFile::ReadOwner | QFile::WriteOwner;

// The system's own words for the last failure of a file: Qt forgets them once a file is closed.
QString Motivo(const QFileDevice& pArquivo, int pErro)
{
    // Qt's text is used only when it says something; otherwise pErro, the errno the caller took at
    // the failure, gives the reason.
    return pArquivo.error() == QFileDevice::NoError || pArquivo.errorString() == QStringLiteral("Unknown error")
        ? QString::fromLocal8Bit(std::strerror(pErro))
        : pArquivo.errorString();
}

void Abre(QFile& pArquivo, QIODevice::OpenMode pModo)
{
    if (!pArquivo.open(pModo))
        throw Exception(QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(pArquivo.fileName(), Motivo(pArquivo, errno)));
}

// A result file: written unbuffered, so that a full disk is told at the write that met it, and
// readable by this user only.
void AbreDestino(QSaveFile& pDestino)
{
    if (!pDestino.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Exception(QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(pDestino.fileName(), Motivo(pDestino, errno)));
    // Done while the file is still empty, so its contents are never readable by others in the
    // meantime.
    pDestino.setPermissions(cSoDono);
}

void Grava(QSaveFile& pDestino, const QByteArray& pDados)
{
    // A short write counts as a failure too. The exception unwinds past the QSaveFile, which drops
    // its temporary file and leaves the target alone.
    if (pDestino.write(pDados) != pDados.size())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(pDestino.fileName(), Motivo(pDestino, errno)));
}

// Until this succeeds the target name still holds its former file, or none. Every writer of a
// QSaveFile here must end with it, or its output is discarded.
void Conclui(QSaveFile& pDestino)
{
    if (!pDestino.commit())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(pDestino.fileName(), Motivo(pDestino, errno)));
}

QString ErroZip(zip_error_t* pErro)
{
    return QString::fromUtf8(zip_error_strerror(pErro));
}
} // namespace

TFilesUtil& TFilesUtil::get()
{
    static TFilesUtil instancia;
    return instancia;
}

QByteArray TFilesUtil::ChaveZarv()
{
    const QString hexa = TAjustesInstalacao::Texto(QStringLiteral("ChaveArquivoZarv"), QString(32, '0'));
    const QByteArray chave = QByteArray::fromHex(hexa.toLatin1());
    // fromHex skips characters that are not hex digits, so the length of the text is checked as
    // well: 32 digits with a space among them decode to 16 bytes but make 33 characters, and are
    // refused.
    if (chave.size() != 16 || hexa.size() != 32)
        throw Exception(QStringLiteral("O parâmetro \"ChaveArquivoZarv\" da instalação deve ter 32 dígitos hexadecimais."));
    return chave;
}

namespace {

struct TFechaZip {
    void operator()(zip_t* pArquivo) const { zip_close(pArquivo); }
};
using TZipLeitura = std::unique_ptr<zip_t, TFechaZip>;

TZipLeitura AbreZip(const QString& pZip)
{
    int codigo = 0;
    zip_t* arquivo = zip_open(QFile::encodeName(pZip).constData(), ZIP_RDONLY, &codigo);
    // Any failure to open, a missing file included, is told with this one message.
    if (!arquivo)
        throw Exception(QStringLiteral("O arquivo %1 não é um arquivo ZIP válido.").arg(pZip));
    return TZipLeitura(arquivo);
}

bool EntradaLink(zip_t* pArquivo, zip_uint64_t pIndice)
{
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    // For entries made on Unix the upper 16 bits of the attributes are the file mode: 0xA1FF0000
    // shifted by 16 is octal 120777, a link. Attributes of another system, or none, count as no
    // link.
    return zip_file_get_external_attributes(pArquivo, pIndice, 0, &sistema, &atributos) == 0
        && sistema == ZIP_OPSYS_UNIX && S_ISLNK(atributos >> 16);
}

// Whether the entry's owner may execute it (only archives made on Unix say so).
bool EntradaExecutavel(zip_t* pArquivo, zip_uint64_t pIndice)
{
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    return zip_file_get_external_attributes(pArquivo, pIndice, 0, &sistema, &atributos) == 0
        && sistema == ZIP_OPSYS_UNIX && ((atributos >> 16) & S_IXUSR);
}

// The size the entry declares, -1 when it declares none.
qint64 TamanhoDeclarado(zip_t* pArquivo, zip_uint64_t pIndice)
{
    zip_stat_t dados;
    zip_stat_init(&dados);
    // The size field means something only when its flag is set. On -1, CopiaEntrada has no
    // declared size to hold the entry to and relies on pExcede alone.
    return zip_stat_index(pArquivo, pIndice, 0, &dados) == 0 && (dados.valid & ZIP_STAT_SIZE)
        ? static_cast<qint64>(dados.size)
        : -1;
}

// Streams one entry into pDestino, and into pResumo when given. pAntes: bytes written before this
// entry, for pExcede, which is asked at every growth; the entry may not grow past the size it
// declares. Its size.
qint64 CopiaEntrada(zip_t* pArquivo, zip_uint64_t pIndice, const QString& pZip, QSaveFile& pDestino, qint64 pAntes,
                    const std::function<void(qint64)>& pExcede, QCryptographicHash* pResumo)
{
    const QString nome = QString::fromUtf8(zip_get_name(pArquivo, pIndice, 0));
    const qint64 declarado = TamanhoDeclarado(pArquivo, pIndice);
    // Asked before the entry is opened, so one that declares too much is refused before any of it
    // is written. With 100 bytes written before and 50 declared, pExcede gets 150.
    if (declarado >= 0)
        pExcede(pAntes + declarado);
    zip_file_t* entrada = zip_fopen_index(pArquivo, pIndice, 0);
    if (!entrada)
        throw Exception(QStringLiteral("Não foi possível ler %1 de %2: %3").arg(nome, pZip, ErroZip(zip_get_error(pArquivo))));
    // Closes the entry on every way out of the loop, raised exceptions included.
    const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> fechaEntrada(entrada, zip_fclose);
    QByteArray pedaco(cPedaco, Qt::Uninitialized);
    qint64 feito = 0;
    for (;;) {
        // Asked again for each piece of at most 1 MiB, so that a long entry can be interrupted
        // midway.
        TInterrupcao::ExigeContinuacao();
        const zip_int64_t lidos = zip_fread(entrada, pedaco.data(), static_cast<zip_uint64_t>(pedaco.size()));
        if (lidos < 0)
            throw Exception(QStringLiteral("O arquivo %1 está corrompido: %2").arg(pZip, ErroZip(zip_file_get_error(entrada))));
        if (lidos == 0)
            return feito;
        feito += lidos;
        // the declared size may lie: the bounds hold for what really comes out
        if (declarado >= 0 && feito > declarado)
            throw Exception(QStringLiteral("O arquivo %1 está corrompido: a entrada é maior do que declara.").arg(pZip));
        // Comes before Grava, so bytes beyond a limit never reach the disk.
        pExcede(pAntes + feito);
        if (pResumo)
            pResumo->addData(QByteArrayView(pedaco.constData(), static_cast<qsizetype>(lidos)));
        // Only the bytes just read: the buffer keeps older data after them when a read comes back
        // short.
        Grava(pDestino, pedaco.left(lidos));
    }
}

// An entry's name as a path inside the extraction folder: relative parts only, none empty, "."
// or "..", no backslash or NUL. Empty when the name could leave the folder.
QString NomeRelativoSeguro(const QString& pNome)
{
    // A single trailing slash is how a ZIP marks a folder, so it is taken off first. "dados/"
    // gives "dados", while "a//b", "../x" and "/" give an empty string.
    QString nome = pNome;
    if (nome.endsWith('/'))
        nome.chop(1);
    if (nome.isEmpty() || nome.startsWith('/') || nome.contains('\\') || nome.contains(QChar(0)))
        return {};
    for (const QString& parte : nome.split('/'))
        if (parte.isEmpty() || parte == QStringLiteral(".") || parte == QStringLiteral(".."))
            return {};
    return nome;
}

[[noreturn]] void RecusaEntrada(const QString& pZip, const QString& pNome, const QString& pMotivo)
{
    throw Exception(QStringLiteral("O arquivo %1 foi recusado: a entrada \"%2\" %3.").arg(pZip, pNome, pMotivo));
}

// Creates pPasta/pRelativa part by part, refusing any part that exists as a link or a file.
void CriaSubpastas(const QString& pPasta, const QString& pRelativa)
{
    // pPasta itself must already exist, since mkdir makes one level at a time. "a/b/" makes
    // pPasta/a and then pPasta/a/b; an empty pRelativa makes nothing.
    QString caminho = pPasta;
    for (const QString& parte : pRelativa.split('/', Qt::SkipEmptyParts)) {
        caminho += '/' + parte;
        const QFileInfo info(caminho);
        // The link is tested by itself because exists() and isDir() follow links: one to a folder
        // would pass as a folder, and a dangling one as absent.
        if (info.isSymLink() || (info.exists() && !info.isDir()))
            throw Exception(QStringLiteral("A pasta %1 não pode receber a extração: não é uma pasta.").arg(caminho));
        if (!info.exists() && !QDir().mkdir(caminho))
            throw Exception(QStringLiteral("Não foi possível criar a pasta %1.").arg(caminho));
    }
}

} // namespace

// Works in two passes. The first reads only the archive's directory and refuses bad names, links
// and differences from the manifest; the second writes. An entry refused in the second pass stops
// the extraction there, and the files concluded before it stay in pPasta.
void TFilesUtil::ExtraiPasta(const QString& pZip, const QString& pPasta, const TConteudoEsperado* pEsperado)
{
    const TZipLeitura arquivo = AbreZip(pZip);
    const zip_int64_t quantidade = zip_get_num_entries(arquivo.get(), 0);
    // every name is checked before anything is written
    QStringList nomes;
    for (zip_int64_t i = 0; i < quantidade; ++i) {
        const auto indice = static_cast<zip_uint64_t>(i);
        const QString nome = QString::fromUtf8(zip_get_name(arquivo.get(), indice, 0));
        const QString relativo = NomeRelativoSeguro(nome);
        if (relativo.isEmpty())
            RecusaEntrada(pZip, nome, QStringLiteral("sairia da pasta de extração"));
        if (EntradaLink(arquivo.get(), indice))
            RecusaEntrada(pZip, nome, QStringLiteral("é um link"));
        // Folder entries are not looked up in the manifest, which is matched against files only.
        if (pEsperado && !nome.endsWith('/')) {
            const auto esperado = pEsperado->find(relativo);
            // The search in nomes refuses a file that appears twice, whose second copy would
            // replace the first.
            if (esperado == pEsperado->end() || nomes.contains(relativo))
                RecusaEntrada(pZip, nome, QStringLiteral("não consta do manifesto"));
            if (TamanhoDeclarado(arquivo.get(), indice) != esperado->Tamanho)
                RecusaEntrada(pZip, nome, QStringLiteral("não tem o tamanho do manifesto"));
        }
        // One name is added for each entry, so position i here is entry i of the archive in the
        // second pass. The slash is put back because that pass tells folders by it.
        nomes << (nome.endsWith('/') ? relativo + '/' : relativo);
    }
    // Without a manifest this bound never bites, and only the ratio and the free space limit the
    // extraction.
    qint64 limite = std::numeric_limits<qint64>::max();
    if (pEsperado) {
        limite = 0;
        for (auto esperado = pEsperado->begin(); esperado != pEsperado->end(); ++esperado) {
            // Together with the checks above, this makes the archive's files and the manifest's
            // the same set, neither missing nor extra.
            if (!nomes.contains(esperado.key()))
                RecusaEntrada(pZip, esperado.key(), QStringLiteral("do manifesto não está no arquivo"));
            // The bound is on the sum: a manifest of 100 and 250 bytes allows 350 in all.
            limite += esperado->Tamanho;
        }
    }
    const QString pasta = QDir::cleanPath(QDir(pPasta).absolutePath());
    // At least 1, because LimiteExpansao takes a size of 0 to mean that no ratio applies.
    const auto expansao = LimiteExpansao(std::max<qint64>(QFileInfo(pZip).size(), 1), pZip, pasta);
    const auto excede = [&](qint64 pTamanho) {
        if (pTamanho > limite)
            throw Exception(QStringLiteral("O arquivo %1 se expandiria a mais do que os %2 bytes do manifesto.").arg(pZip).arg(limite));
        expansao(pTamanho);
    };
    // What was really written so far, over all entries, so that the limits hold for the whole
    // archive and not entry by entry.
    qint64 total = 0;
    for (zip_int64_t i = 0; i < quantidade; ++i) {
        const auto indice = static_cast<zip_uint64_t>(i);
        const QString& nome = nomes.at(static_cast<int>(i));
        if (nome.endsWith('/')) {
            CriaSubpastas(pasta, nome);
            continue;
        }
        // QFileInfo gives "." as the path of a name without folders; it becomes empty so that
        // nothing is created.
        CriaSubpastas(pasta, QFileInfo(nome).path() == QStringLiteral(".") ? QString() : QFileInfo(nome).path());
        const QString caminho = pasta + '/' + nome;
        // An older plain file of the same name may be replaced; a link or a folder may not.
        if (QFileInfo(caminho).isSymLink() || QFileInfo(caminho).isDir())
            throw Exception(QStringLiteral("O arquivo %1 não pode substituir %2.").arg(pZip, caminho));
        QSaveFile destino(caminho);
        AbreDestino(destino);
        QCryptographicHash resumo(QCryptographicHash::Sha256);
        const qint64 tamanho = CopiaEntrada(arquivo.get(), indice, pZip, destino, total, excede, pEsperado ? &resumo : nullptr);
        total += tamanho;
        // not put in place unless it is the manifest's file, byte for byte
        if (pEsperado && (tamanho != pEsperado->value(nome).Tamanho || resumo.result() != pEsperado->value(nome).Sha256))
            RecusaEntrada(pZip, nome, QStringLiteral("não confere com o manifesto (SHA-256)"));
        // Opened to others only now that the contents are checked: 0644, or 0755 when the archive
        // marks the entry executable. Until here the temporary file was its owner's alone.
        QFile::Permissions permissoes = cSoDono | QFile::ReadGroup | QFile::ReadOther;
        if (EntradaExecutavel(arquivo.get(), indice))
            permissoes |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        destino.setPermissions(permissoes);
        Conclui(destino);
    }
}

struct TCifraZarv::TContexto {
    TContextoCifra Cifra;
};

TCifraZarv::TCifraZarv(const QByteArray& pChave, bool pCifrar, TSaidaFluxo pSaida)
    : vContexto(std::make_unique<TContexto>(TContexto{NovaCifra(pChave, pCifrar)})), vCifrar(pCifrar), vSaida(std::move(pSaida))
{
}

TCifraZarv::~TCifraZarv() = default;

// Gathers input in vResto, passes on the whole blocks at its front and keeps the rest for the next
// call or Conclui. The sizes of the calls therefore do not change the output.
void TCifraZarv::Escreve(const char* pDados, qsizetype pTamanho)
{
    vResto.append(pDados, pTamanho);
    // deciphering, the last block is held back: it says how many of its bytes are the file's
    const qsizetype guardados = vCifrar ? vResto.size() % cBloco : (vResto.size() - 1) % cBloco + 1;
    // With 40 bytes, either way 8 stay and 32 go on. With 32, enciphering keeps none, while
    // deciphering keeps 16, as those may be the final block. An empty vResto gives 0 in both
    // cases.
    const qsizetype inteiros = vResto.size() - guardados;
    if (inteiros <= 0)
        return;
    // fromRawData only views vResto without copying, so the bytes may be removed from it only
    // after Processa is done.
    const QByteArray saida = Processa(vContexto->Cifra.get(), QByteArray::fromRawData(vResto.constData(), inteiros));
    vSaida(saida.constData(), saida.size());
    vResto.remove(0, inteiros);
}

// Ends the stream and must be called once after the last Escreve: the final block is made or read
// only here.
void TCifraZarv::Conclui()
{
    if (vCifrar) {
        // the final block: the remaining bytes, zeros, and their count as the last byte
        QByteArray final = vResto;
        // With 5 bytes left this adds 10 zeros, and the count 5 makes 16. With none left it is 15
        // zeros and a 0, so a final block is always added, even to a length that is a multiple of
        // 16.
        final.append(cBloco - 1 - vResto.size(), '\0');
        final.append(static_cast<char>(vResto.size()));
        const QByteArray saida = Processa(vContexto->Cifra.get(), final);
        vSaida(saida.constData(), saida.size());
    } else {
        // Escreve leaves exactly one block here when the input was whole blocks. An empty input or
        // a cut block leaves another size and is refused.
        if (vResto.size() != cBloco)
            throw Exception(QStringLiteral("Invalid file format"));
        const QByteArray final = Processa(vContexto->Cifra.get(), vResto);
        // Read as unsigned because char may be signed: a byte of 0xF0 would turn negative and pass
        // the test below.
        const int quantidade = static_cast<unsigned char>(final.at(cBloco - 1));
        if (quantidade > cBloco - 1)
            throw Exception(QStringLiteral("O arquivo .zarv está corrompido: o último bloco indica %1 bytes.").arg(quantidade));
        vSaida(final.constData(), quantidade);
    }
    vResto.clear();
}

// Returns a check to be called with the total bytes expanded so far; it raises when they pass a
// limit. The setting and the free space are read once, here, and captured by value, so the check
// can outlive the arguments.
std::function<void(qint64)> TFilesUtil::LimiteExpansao(qint64 pTamanhoArquivo, const QString& pArquivo, const QString& pPasta)
{
    const qint64 razao = TAjustesInstalacao::Inteiro(QStringLiteral("LimiteExpansaoZip"), 200, 1, 1000000);
    // With a ratio of 200, an archive of 1000 bytes may expand to 200000. A size of 0 or less
    // lifts this limit.
    const qint64 limiteRazao = pTamanhoArquivo > 0 ? pTamanhoArquivo * razao : std::numeric_limits<qint64>::max();
    const qint64 livre = QStorageInfo(pPasta).bytesAvailable();
    return [=](qint64 pTamanho) {
        if (pTamanho > limiteRazao)
            throw Exception(QStringLiteral("O arquivo %1 se expandiria a mais de %2 vezes o seu tamanho: não é um arquivo "
                                           "válido (limite \"LimiteExpansaoZip\").")
                                .arg(pArquivo)
                                .arg(razao));
        // livre is the space before extraction began and pTamanho counts from that same point, so
        // the two compare directly. A negative livre means that Qt could not tell, and the test is
        // skipped.
        if (livre >= 0 && pTamanho > livre)
            throw Exception(QStringLiteral("Não há espaço em %1 para descompactar %2: são necessários %3 bytes, há %4.")
                                .arg(pPasta, pArquivo)
                                .arg(pTamanho)
                                .arg(livre));
    };
}

// Cuts the file into numbered parts beside it and returns how many. 0 stands for an empty file, a
// part size that is not positive, or a failure, which is logged and not raised; parts concluded
// before a failure stay on disk.
int TFilesUtil::SplitFile(const QString& FileName, qint64 SizeofFiles)
{
    try {
        QFile origem(FileName);
        Abre(origem, QIODevice::ReadOnly);
        const qint64 tamanho = origem.size();
        Log().Debug(this, QStringLiteral("Tamanho arquivo para Split: ") + QString::number(tamanho));
        if (SizeofFiles <= 0)
            return 0;
        // Rounds up: 10 bytes in parts of 4 give (10 + 3) / 4 = 3 parts, of 4, 4 and 2 bytes.
        const int partes = static_cast<int>((tamanho + SizeofFiles - 1) / SizeofFiles);
        const QFileInfo info(FileName);
        // Only the last extension is dropped: "dados.tar.gz" gives "dados.tar.001",
        // "dados.tar.002" and so on.
        const QString base = info.path() + '/' + info.completeBaseName() + '.';
        for (int parte = 1; parte <= partes; ++parte) {
            QSaveFile destino(base + QStringLiteral("%1").arg(parte, 3, 10, QChar('0')));
            AbreDestino(destino);
            for (qint64 falta = std::min(SizeofFiles, tamanho - (parte - 1) * SizeofFiles); falta > 0;) {
                TInterrupcao::ExigeContinuacao();
                const QByteArray dados = origem.read(std::min(falta, cPedaco));
                // The file ended before the size taken at the start. Returning here leaves this
                // part unconcluded, so it never appears under its name.
                if (dados.isEmpty())
                    return 0;
                Grava(destino, dados);
                falta -= dados.size();
            }
            Conclui(destino);
        }
        return partes;
    } catch (const std::exception& e) {
        Log().Erro(this, MensagemExcecao(e));
        return 0;
    }
}

// The digest as 32 uppercase hex digits, read a piece at a time so that the file's size does not
// matter to memory. A null string means that the file is absent or cannot be opened.
QString TFilesUtil::CalculaMD5(const QString& Arquivo)
{
    QFile arquivo(Arquivo);
    if (!arquivo.exists() || !arquivo.open(QIODevice::ReadOnly))
        return QString();
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> contexto(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(contexto.get(), EVP_md5(), nullptr);
    while (!arquivo.atEnd()) {
        const QByteArray dados = arquivo.read(cPedaco);
        EVP_DigestUpdate(contexto.get(), dados.constData(), static_cast<size_t>(dados.size()));
    }
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    EVP_DigestFinal_ex(contexto.get(), resumo, &tamanho);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(resumo), static_cast<int>(tamanho)).toHex().toUpper());
}

bool TFilesUtil::NomeSimples(const QString& pNome)
{
    // Accepts one path component only. Trimming serves just to refuse blank names; spaces around
    // an accepted name remain part of it.
    return !pNome.trimmed().isEmpty() && !pNome.contains('/') && !pNome.contains('\\') && pNome != QStringLiteral(".")
        && pNome != QStringLiteral("..") && !pNome.contains(QChar(0));
}

QString TFilesUtil::MotivoGravacao(const QFileDevice& pArquivo)
{
    // Reads errno at the moment of the call, so call it straight after the operation that failed.
    return Motivo(pArquivo, errno);
}

QString TFilesUtil::NomeParcial(const QString& pArquivo)
{
    // In the same folder as the final file, which ConcluiParcial relies on: rename() does not
    // cross file systems.
    return pArquivo + QStringLiteral(".parcial");
}

// The partial file must be completely written and closed before this call. On failure it is
// removed and an older pArquivo stays as it was.
void TFilesUtil::ConcluiParcial(const QString& pArquivo)
{
    const QString parcial = NomeParcial(pArquivo);
    QFile::setPermissions(parcial, cSoDono);
    // rename() puts the complete file in place of an older one of the same name in one step
    if (std::rename(QFile::encodeName(parcial).constData(), QFile::encodeName(pArquivo).constData()) != 0) {
        // Kept before the removal, which may set errno itself.
        const int erro = errno;
        QFile::remove(parcial);
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                            .arg(pArquivo, QString::fromLocal8Bit(std::strerror(erro))));
    }
}

// Missing parents are made by the same method, from the top down: for /a/b/c with only /a there, b
// and then c are created, each for the owner only. Parents that already exist keep their
// permissions. False tells any failure, without a reason.
bool TFilesUtil::CriaPastaPrivada(const QString& pPasta)
{
    // folders made here are private from the start; the working folder itself always ends so
    const QString pasta = QDir::cleanPath(QFileInfo(pPasta).absoluteFilePath());
    // a link put where the folder must be (its parent may be shared) is refused, never followed
    if (QFileInfo(pasta).isSymLink())
        return false;
    if (!QFileInfo(pasta).isDir()) {
        const QString acima = QFileInfo(pasta).path();
        // At the root the parent is the folder itself, which ends the recursion.
        if (acima == pasta || !(QFileInfo(acima).isDir() || CriaPastaPrivada(acima)))
            return false;
        // The second look accepts a folder that another process created between the test and
        // mkdir.
        if (!QDir().mkdir(pasta, cSoDono | QFile::ExeOwner) && !QFileInfo(pasta).isDir())
            return false;
    }
    // Also applied to a folder that was already there, so false may mean that it exists but its
    // permissions could not be changed.
    return QFile::setPermissions(pasta, cSoDono | QFile::ExeOwner);
}

QString TFilesUtil::GetFileDate(const QString& Arquivo)
{
    // Written in the short format of the system's locale, so the text is for display and differs
    // between machines. A file that is not there has no valid date and gives an empty string.
    return QLocale::system().toString(QFileInfo(Arquivo).lastModified().date(), QLocale::ShortFormat);
}

// Writes the data to a new file beside the target and renames it over the target: whoever opens
// pArquivo finds either the old contents or the new ones whole.
void TFilesUtil::SubstituiArquivo(const QString& pArquivo, const QByteArray& pDados)
{
    // Reads errno when called, not when defined; that is why errno is put back before the last use
    // below.
    const auto falha = [&](const QString& pOnde) {
        return Exception(QStringLiteral("Não foi possível gravar %1: %2").arg(pOnde, QString::fromLocal8Bit(std::strerror(errno))));
    };
    const QByteArray final = QFile::encodeName(pArquivo);
    QByteArray novo;
    int fd = -1;
    // A new random suffix is tried only when the name is taken; any other error ends at once.
    for (int tentativa = 0; fd < 0 && tentativa < 16; ++tentativa) {
        novo = final + ".novo-" + QByteArray::number(QRandomGenerator::system()->generate(), 16);
        // O_EXCL makes sure that the file is a new one and no existing file or link is opened. The
        // mode is 0666 less the umask; that of the file being replaced is not carried over.
        fd = ::open(novo.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            throw falha(pArquivo);
    }
    if (fd < 0)
        throw falha(pArquivo);
    qint64 feito = 0;
    // write() may take fewer bytes than asked, so it goes on from feito; a call interrupted by a
    // signal is simply repeated.
    while (feito < pDados.size()) {
        const ssize_t n = ::write(fd, pDados.constData() + feito, static_cast<size_t>(pDados.size() - feito));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        feito += n;
    }
    // The data is forced to disk before the rename, or a crash could leave the final name on a
    // file whose contents never got there.
    const bool gravado = feito == pDados.size() && ::fsync(fd) == 0;
    const int erro = errno;
    ::close(fd);
    if (!gravado || std::rename(novo.constData(), final.constData()) != 0) {
        // The reason is rename()'s when the data was written, else that of the write or fsync,
        // saved before close() could change it. unlink() may change errno too, hence the restoring
        // after it.
        const int motivo = gravado ? errno : erro;
        ::unlink(novo.constData());
        errno = motivo;
        throw falha(pArquivo);
    }
}

// Changes the given keys and keeps the others the file already had. pArquivo itself is touched
// only by the final replacement, so an error before that leaves it unchanged.
void TFilesUtil::GravaValoresIni(const QString& pArquivo, const QList<QPair<QString, QString>>& pValores)
{
    // the values are set on a private copy, which then takes the file's place
    QTemporaryDir pasta;
    if (!pasta.isValid())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(pArquivo, pasta.errorString()));
    const QString copia = pasta.filePath(QStringLiteral("copia.ini"));
    const QFileInfo info(pArquivo);
    // When pArquivo is missing, is a link or is not a regular file, the copy starts empty and ends
    // with just pValores.
    if (info.isFile() && !info.isSymLink() && !QFile::copy(pArquivo, copia))
        throw Exception(QStringLiteral("Não foi possível ler o arquivo %1.").arg(pArquivo));
    {
        QSettings ini(copia, QSettings::IniFormat);
        for (const auto& [chave, valor] : pValores)
            ini.setValue(chave, valor);
        // Writes the values out now, so that status() can tell of a failure; the inner block then
        // closes the settings before the copy is read.
        ini.sync();
        if (ini.status() != QSettings::NoError)
            throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(pArquivo));
    }
    QFile lida(copia);
    if (!lida.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(pArquivo, lida.errorString()));
    // Read whole into memory here; the temporary folder and the copy go away on return.
    SubstituiArquivo(pArquivo, lida.readAll());
}
