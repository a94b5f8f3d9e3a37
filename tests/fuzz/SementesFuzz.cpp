// Writes the binary seeds of the fuzz targets into the corpus folder given: archives of our
// writer and of libzip (as earlier versions of the program wrote them), .zarv files of both layouts
// made by our writers, and recipes of the version 2 target. Each seed starts with the byte that
// chooses its pieces. With the fixed randomness the files are the same at every run.
//   fuzz_sementes tests/fuzz/corpus
#include "FuzzApoio.h"
#include "runtime/Util.CifraZarvSenha.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.ZipFluxo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <zip.h>

#include <cstdio>

namespace {
const QByteArray cSenha = QByteArrayLiteral("senha do plano");
const QString cNome = QStringLiteral("BACKUP_42_abc_13122026083000.FBK");
const QByteArray cDados = QByteArray("registro de backup ").repeated(12) + QByteArray("\0\x01\xff\x80", 4);

void Grava(const QString& pPasta, const QString& pNome, const QByteArray& pConteudo)
{
    QDir().mkpath(pPasta);
    QFile arquivo(pPasta + '/' + pNome);
    Fuzz::Exige(arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate), "a semente se grava", arquivo.fileName());
    arquivo.write(pConteudo);
}

QByteArray ZipDoEscritor(const QByteArray& pDados, const QString& pNome = cNome)
{
    QByteArray zip;
    TZipFluxoEscrita escrita(pNome, 6, [&zip](const char* pBytes, qsizetype pQuantos) { zip.append(pBytes, pQuantos); },
                             QDateTime(QDate(2026, 12, 13), QTime(8, 30)));
    escrita.Escreve(pDados.constData(), pDados.size());
    escrita.Conclui();
    return zip;
}

// libzip seeks back to write the sizes into the local header: no descriptor. pLink marks the entry
// as a symbolic link made on Unix.
QByteArray ZipDoLibzip(const QByteArray& pDados, zip_int32_t pMetodo, bool pLink = false)
{
    QTemporaryDir pasta;
    const QByteArray caminho = QFile::encodeName(pasta.filePath(QStringLiteral("x.zip")));
    int erro = 0;
    zip_t* arquivo = zip_open(caminho.constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    Fuzz::Exige(arquivo != nullptr, "o libzip cria o arquivo");
    zip_source_t* fonte = zip_source_buffer(arquivo, pDados.constData(), static_cast<zip_uint64_t>(pDados.size()), 0);
    const zip_int64_t indice = zip_file_add(arquivo, cNome.toUtf8().constData(), fonte, ZIP_FL_ENC_UTF_8);
    Fuzz::Exige(indice == 0 && zip_set_file_compression(arquivo, 0, pMetodo, 1) == 0
                    && zip_file_set_mtime(arquivo, 0, 1797150600, 0) == 0
                && (!pLink || zip_file_set_external_attributes(arquivo, 0, 0, ZIP_OPSYS_UNIX, 0120777u << 16) == 0),
                "o libzip acrescenta a entrada");
    Fuzz::Exige(zip_close(arquivo) == 0, "o libzip fecha o arquivo");
    QFile zip(QFile::decodeName(caminho));
    Fuzz::Exige(zip.open(QIODevice::ReadOnly), "o arquivo do libzip se lê");
    return zip.readAll();
}

QByteArray ZarvLegado(const QByteArray& pDados)
{
    QByteArray zarv;
    TCifraZarv cifra(QByteArray(16, '\0'), true, [&zarv](const char* pBytes, qsizetype pQuantos) { zarv.append(pBytes, pQuantos); });
    cifra.Escreve(pDados.constData(), pDados.size());
    cifra.Conclui();
    return zarv;
}

QByteArray ZarvSenha(const QByteArray& pDados)
{
    QByteArray zarv;
    TCifraZarvSenha cifra(cSenha, [&zarv](const char* pBytes, qsizetype pQuantos) { zarv.append(pBytes, pQuantos); },
                          {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN});
    cifra.Escreve(pDados.constData(), pDados.size());
    cifra.Conclui();
    return zarv;
}

// A recipe of fuzz_cifra_zarv_senha: pieces, plaintext size, its repeated bytes, then changes.
QByteArray Receita(unsigned char pPedacos, quint32 pTamanho, const QByteArray& pMotivo,
                   const QList<QPair<unsigned char, quint32>>& pMudancas = {})
{
    QByteArray receita(1, static_cast<char>(pPedacos));
    char tres[4];
    qToLittleEndian(pTamanho, tres);
    receita.append(tres, 3);
    receita.append(static_cast<char>(pMotivo.size())).append(pMotivo);
    for (const auto& [operacao, deslocamento] : pMudancas) {
        qToLittleEndian(deslocamento, tres);
        receita.append(static_cast<char>(operacao)).append(tres, 3);
    }
    return receita;
}

QByteArray Com(char pPedacos, const QByteArray& pArquivo)
{
    return pPedacos + pArquivo;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "uso: fuzz_sementes PASTA_DO_CORPUS\n");
        return 2;
    }
    Fuzz::AleatorioFixo::Instala();
    const QString corpus = QFile::decodeName(argv[1]);

    const QString zip = corpus + QStringLiteral("/fuzz_zip_fluxo");
    const QByteArray doEscritor = ZipDoEscritor(cDados);
    Grava(zip, QStringLiteral("escritor.zip"), Com(0, doEscritor));
    Grava(zip, QStringLiteral("escritor-vazio.zip"), Com(2, ZipDoEscritor({})));
    Grava(zip, QStringLiteral("libzip-deflate.zip"), Com(0, ZipDoLibzip(cDados, ZIP_CM_DEFLATE)));
    Grava(zip, QStringLiteral("libzip-armazenado.zip"), Com(3, ZipDoLibzip(cDados.left(40), ZIP_CM_STORE)));
    // refused: a name that leaves the folder, a link
    Grava(zip, QStringLiteral("escritor-subida.zip"), Com(1, ZipDoEscritor("x", QStringLiteral("../fora.FBK"))));
    Grava(zip, QStringLiteral("libzip-link.zip"), Com(0, ZipDoLibzip("/etc/passwd", ZIP_CM_STORE, true)));

    const QString zarv = corpus + QStringLiteral("/fuzz_cifra_zarv");
    Grava(zarv, QStringLiteral("legado.zarv"), Com(0, ZarvLegado(doEscritor)));
    Grava(zarv, QStringLiteral("legado-vazio.zarv"), Com(3, ZarvLegado({})));
    Grava(zarv, QStringLiteral("senha.zarv"), Com(0, ZarvSenha(cDados)));
    Grava(zarv, QStringLiteral("senha-vazio.zarv"), Com(4, ZarvSenha({})));

    const QString receitas = corpus + QStringLiteral("/fuzz_cifra_zarv_senha");
    Grava(receitas, QStringLiteral("vazio"), Receita(0, 0, {}));
    Grava(receitas, QStringLiteral("um-bloco-intacto"), Receita(0x12, 1000, "abc"));
    Grava(receitas, QStringLiteral("bloco-cheio"), Receita(0x34, 65536, "z"));
    // a byte of the second chunk changed; the file cut right after the first chunk
    Grava(receitas, QStringLiteral("tres-blocos-mudado"), Receita(0x43, 3 * 65536 + 5, "0123456789", {{0x04, 65553 + 9}}));
    Grava(receitas, QStringLiteral("corte-entre-blocos"), Receita(0x20, 70000, "ab", {{0x01, 65553}}));
    Grava(receitas, QStringLiteral("byte-a-mais"), Receita(0x01, 300, "q", {{0x03, 317}}));
    return 0;
}
