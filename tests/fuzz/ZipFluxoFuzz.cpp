// The restore's archive reader on any bytes the cloud may hand over, in pieces of any size: it
// raises our Exception or gives the one file; the expansion stays within the bound it is given.
// An archive it takes is one that libzip, a reader sharing no code with it, also reads as exactly
// one plain file under a bare name with the same bytes.
//
// Input: one byte choosing the pieces, then the archive.
#include "FuzzApoio.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.ZipFluxo.h"

#include <zip.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {
// As the restore bounds it: 200 times the archive's size, and here never past 64 MiB.
constexpr qint64 cRazao = 200;
constexpr qint64 cTeto = qint64(64) << 20;

struct TResultado {
    qint64 Tamanho = 0;
    uLong Crc = crc32(0, nullptr, 0);
};

void Acrescenta(TResultado& pResultado, const char* pDados, qsizetype pTamanho)
{
    pResultado.Crc = crc32_z(pResultado.Crc, reinterpret_cast<const Bytef*>(pDados), static_cast<z_size_t>(pTamanho));
    pResultado.Tamanho += pTamanho;
}

// What libzip reads from the same bytes.
void ConfereComLibzip(const char* pZip, size_t pTamanho, const TResultado& pNosso)
{
    zip_error_t erro;
    zip_error_init(&erro);
    zip_source_t* fonte = zip_source_buffer_create(pZip, pTamanho, 0, &erro);
    Fuzz::Exige(fonte != nullptr, "libzip aceita a memória");
    zip_t* arquivo = zip_open_from_source(fonte, ZIP_RDONLY, &erro);
    if (!arquivo)
        zip_source_free(fonte);
    Fuzz::Exige(arquivo != nullptr, "o arquivo que aceitamos o libzip também abre", zip_error_strerror(&erro));
    const std::unique_ptr<zip_t, decltype(&zip_discard)> fecha(arquivo, &zip_discard);
    zip_error_fini(&erro);
    Fuzz::Exige(zip_get_num_entries(arquivo, 0) == 1, "o arquivo que aceitamos tem uma entrada");
    const char* nome = zip_get_name(arquivo, 0, ZIP_FL_ENC_RAW);
    Fuzz::Exige(nome && TFilesUtil::NomeSimples(QString::fromUtf8(nome)), "a entrada que aceitamos tem um nome simples",
                QString::fromUtf8(nome ? nome : ""));
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    if (zip_file_get_external_attributes(arquivo, 0, 0, &sistema, &atributos) == 0 && sistema == ZIP_OPSYS_UNIX) {
        const zip_uint32_t tipo = (atributos >> 16) & 0170000;
        Fuzz::Exige(tipo == 0 || tipo == 0100000, "a entrada que aceitamos é um arquivo simples");
    }
    zip_file_t* entrada = zip_fopen_index(arquivo, 0, 0);
    Fuzz::Exige(entrada != nullptr, "o libzip abre a entrada que aceitamos", zip_strerror(arquivo));
    TResultado deles;
    char bloco[65536];
    zip_int64_t lidos = 0;
    while ((lidos = zip_fread(entrada, bloco, sizeof bloco)) > 0)
        Acrescenta(deles, bloco, static_cast<qsizetype>(lidos));
    const QString falha = lidos < 0 ? QString::fromUtf8(zip_file_strerror(entrada)) : QString();
    zip_fclose(entrada);
    Fuzz::Exige(falha.isEmpty(), "o libzip lê a entrada que aceitamos", falha);
    Fuzz::Exige(deles.Tamanho == pNosso.Tamanho && deles.Crc == pNosso.Crc, "o libzip lê os mesmos bytes");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pDados, size_t pTamanho)
{
    if (pTamanho == 0)
        return 0;
    const char* zip = reinterpret_cast<const char*>(pDados) + 1;
    const auto tamanhoZip = static_cast<qsizetype>(pTamanho - 1);
    // the pieces as they come: their sizes cycle, and none is larger than what is asked for
    static const qsizetype pedacos[][3] = {{1 << 30, 1 << 30, 1 << 30}, {1, 1, 1}, {1, 3, 64}, {4099, 17, 1}};
    const qsizetype* tamanhos = pedacos[pDados[0] % 4];
    qsizetype lidos = 0;
    int vez = 0;
    const qint64 limite = std::min(cTeto, cRazao * std::max<qint64>(tamanhoZip, 1));
    TResultado nosso;
    try {
        TZipFluxoLeitura::Le(
            [&](char* pDestino, qsizetype pMaximo) {
                const qsizetype parte = std::min({pMaximo, tamanhos[vez++ % 3], tamanhoZip - lidos});
                std::memcpy(pDestino, zip + lidos, static_cast<size_t>(parte));
                lidos += parte;
                return parte;
            },
            [&](const char* pBytes, qsizetype pQuantos) {
                Acrescenta(nosso, pBytes, pQuantos);
                Fuzz::Exige(nosso.Tamanho <= limite, "nada passa do limite de expansão");
            },
            [limite](qint64 pProduzidos) {
                if (pProduzidos > limite)
                    throw Exception(QStringLiteral("grande demais"));
            });
    } catch (const Exception&) {
        return 0;
    }
    ConfereComLibzip(zip, static_cast<size_t>(tamanhoZip), nosso);
    return 0;
}
