#include "TestSupport.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.PacoteFluxo.h"
#include "runtime/Util.WindowsRegistry.h"
#include "runtime/Util.ZipFluxo.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QMap>
#include <memory>
#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {
const QString cNome = QStringLiteral("BACKUP_42_abc_13122026083000.FBK");

// Some MiB of what a backup holds: runs of zeros, repeated text and bytes no compression shrinks.
QByteArray Misturados(qsizetype pTamanho)
{
    QByteArray dados;
    QRandomGenerator gerador(42);
    while (dados.size() < pTamanho) {
        dados.append(QByteArray(70000, '\0'));
        dados.append(QByteArray("registro de backup ").repeated(3000));
        QByteArray aleatorios(300000, Qt::Uninitialized);
        gerador.fillRange(reinterpret_cast<quint32*>(aleatorios.data()), aleatorios.size() / 4);
        dados.append(aleatorios);
    }
    return dados.left(pTamanho);
}

// pDados handed to pEscreve in pieces of several sizes (none, small, past a MiB).
void EmPedacos(const QByteArray& pDados, const std::function<void(const char*, qsizetype)>& pEscreve)
{
    const qsizetype pedacos[] = {0, 1, 5000, 3 << 20};
    for (qsizetype feito = 0, i = 0; feito < pDados.size(); ++i) {
        const qsizetype parte = std::min(pedacos[i % 4], pDados.size() - feito);
        pEscreve(pDados.constData() + feito, parte);
        feito += parte;
    }
}

// The writer's archive of pDados, given to it in pieces.
QByteArray ZipDoEscritor(const QByteArray& pDados, const QString& pNome = cNome, int pNivel = 1,
                    const QDateTime& pData = QDateTime::currentDateTime())
{
    QByteArray zip;
    TZipFluxoEscrita escrita(pNome, pNivel, [&](const char* pBytes, qsizetype pTamanho) { zip.append(pBytes, pTamanho); }, pData);
    EmPedacos(pDados, [&escrita](const char* pBytes, qsizetype pTamanho) { escrita.Escreve(pBytes, pTamanho); });
    escrita.Conclui();
    EXPECT_EQ(escrita.TamanhoOriginal(), pDados.size());
    EXPECT_EQ(escrita.TamanhoArquivo(), zip.size());
    return zip;
}

// The backup file made of pDados as a run makes it, handed over in pieces.
void Empacota(TPacoteFluxo& pPacote, const QByteArray& pDados)
{
    EmPedacos(pDados, [&pPacote](const char* pBytes, qsizetype pTamanho) { pPacote.Recebe(QByteArray(pBytes, pTamanho)); });
    pPacote.Conclui();
}

// What the reader takes out of pZip, handed to it in pieces of several sizes, from one byte on,
// so that the pieces end inside every record. pParcial, when given, receives it instead, also
// when the reader raises.
QByteArray Descompacta(const QByteArray& pZip, const std::function<void(qint64)>& pExcede = {}, QByteArray* pParcial = nullptr)
{
    QByteArray propria;
    QByteArray& saida = pParcial ? *pParcial : propria;
    qsizetype lidos = 0;
    int vez = 0;
    const qsizetype pedacos[] = {1, 3, 64, 4099, 1 << 20};
    TZipFluxoLeitura::Le(
        [&](char* pDados, qsizetype pMaximo) {
            const qsizetype parte = std::min({pMaximo, pedacos[vez++ % 5], pZip.size() - lidos});
            std::memcpy(pDados, pZip.constData() + lidos, static_cast<size_t>(parte));
            lidos += parte;
            return parte;
        },
        [&](const char* pDados, qsizetype pTamanho) { saida.append(pDados, pTamanho); }, pExcede);
    return saida;
}

// The archive a python3 zipfile program writes with the bytes d: to a pipe, so as a stream with
// a descriptor after the data, or to memory, which it may seek, with the sizes in the local header.
QByteArray ZipDoPython(const QString& pPrograma, const QByteArray& pDados, bool pSeekable = false)
{
    QProcess python;
    python.start("python3", {"-c",
                             "import io, sys, zipfile\n"
                             "d = sys.stdin.buffer.read()\n"
                             "f = io.BytesIO() if sys.argv[1] == 'memoria' else sys.stdout.buffer\n"
                             "z = zipfile.ZipFile(f, 'w', zipfile.ZIP_DEFLATED)\n"
                                 + pPrograma
                                 + "\nz.close()\n"
                                   "if sys.argv[1] == 'memoria': sys.stdout.buffer.write(f.getvalue())\n",
                             pSeekable ? "memoria" : "fluxo"});
    python.write(pDados);
    python.closeWriteChannel();
    python.waitForFinished(60000);
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput();
}

// The archive a tool makes of pDados in a file, which it may seek: the sizes in the local header,
// no descriptor. ziptool is libzip, with which earlier versions of this program wrote their
// archives (deflate, level 1); zip is Info-ZIP's.
enum class TFerramentaZip { Libzip, InfoZip };
QByteArray ZipComTamanhos(const QByteArray& pDados, TFerramentaZip pFerramenta = TFerramentaZip::Libzip)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(cNome);
    const QString zip = pasta.filePath("x.zip");
    GravaArquivo(arquivo, pDados);
    QProcess ferramenta;
    if (pFerramenta == TFerramentaZip::Libzip)
        ferramenta.start("ziptool", {"-n", "--", zip, "add_file", cNome, arquivo, "0", "-1", "set_file_compression", "0",
                                     "deflate", "1"});
    else
        ferramenta.start("zip", {"-q", "-1", "-j", zip, arquivo});
    ferramenta.waitForFinished(60000);
    EXPECT_EQ(ferramenta.exitCode(), 0) << ferramenta.readAllStandardError().toStdString();
    return LeArquivoBytes(zip);
}

// Offsets in an archive without comment, whose end record is its last 22 bytes.
qsizetype InicioCentral(const QByteArray& pZip)
{
    return qFromLittleEndian<quint32>(pZip.constData() + pZip.size() - 6);
}

template <class T>
QByteArray Altera(QByteArray pZip, qsizetype pPosicao, T pValor)
{
    qToLittleEndian(pValor, pZip.data() + pPosicao);
    return pZip;
}
} // namespace

TEST(ZipFluxo, WhatIsWrittenIsReadBack)
{
    for (const QByteArray& dados : {QByteArray(), QByteArray("x"), Misturados(3 * 1024 * 1024 + 17)}) {
        const QByteArray zip = ZipDoEscritor(dados);
        EXPECT_EQ(Descompacta(zip), dados) << dados.size();
    }
}

// libzip (how earlier versions of this program read a backup) and python's zipfile read the
// archive and its records as written; unzip tests the backup file itself (ZipDoBackup).
TEST(ZipFluxo, OtherReadersTakeTheWritersArchive)
{
    QTemporaryDir pasta;
    const QByteArray dados = Misturados(2 * 1024 * 1024);
    const QString zip = pasta.filePath("42_abc_13122026083000.zip");
    GravaArquivo(zip, ZipDoEscritor(dados, cNome, 1, QDateTime(QDate(2026, 12, 13), QTime(8, 30, 5))));

    ASSERT_TRUE(QDir().mkpath(pasta.filePath("libzip")));
    TFilesUtil::get().ExtraiPasta(zip, pasta.filePath("libzip"));
    EXPECT_EQ(LeArquivoBytes(pasta.filePath("libzip/" + cNome)), dados);

    QProcess python;
    python.start("python3", {"-c",
                             "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "i = z.infolist()[0]\n"
                             "print(z.testzip(), len(z.infolist()), i.filename, i.date_time, i.create_system, oct(i.external_attr >> 16))",
                             zip});
    python.waitForFinished(60000);
    EXPECT_EQ(python.readAllStandardOutput().trimmed(),
              "None 1 BACKUP_42_abc_13122026083000.FBK (2026, 12, 13, 8, 30, 4) 3 0o100644");
}

TEST(ZipFluxo, ReadsTheArchivesOfOtherWriters)
{
    const QByteArray dados = Misturados(600000);
    const QByteArray nosso = ZipDoEscritor(dados);
    const qsizetype descritor = InicioCentral(nosso) - 24;
    // the descriptor's signature is optional: without it the central directory comes 4 bytes sooner
    QByteArray semAssinatura = QByteArray(nosso).remove(descritor, 4);
    semAssinatura = Altera<quint32>(semAssinatura, semAssinatura.size() - 6, static_cast<quint32>(InicioCentral(nosso) - 4));
    const std::tuple<const char*, QByteArray, QByteArray> casos[] = {
        {"libzip", ZipComTamanhos(dados), dados},
        {"libzip, vazio", ZipComTamanhos({}), {}},
        {"Info-ZIP", ZipComTamanhos(dados, TFerramentaZip::InfoZip), dados},
        {"python, fluxo", ZipDoPython("z.writestr('BACKUP.FBK', d)", dados), dados},
        {"python, fluxo ZIP64", ZipDoPython("with z.open('BACKUP.FBK', 'w', force_zip64=True) as e: e.write(d)", dados), dados},
        {"python, sem compressão", ZipDoPython("z.writestr('BACKUP.FBK', d, zipfile.ZIP_STORED)", dados, true), dados},
        {"descritor sem assinatura", semAssinatura, dados},
    };
    for (const auto& [nome, zip, esperado] : casos)
        EXPECT_EQ(Descompacta(zip), esperado) << nome;
}

// The archive comes from the cloud: anything but one plain file whose data is exactly what its
// records say is refused, with the reason.
TEST(ZipFluxo, HostileArchivesAreRefusedWithTheirReason)
{
    const QByteArray dados = Misturados(200000);
    const QByteArray nosso = ZipDoEscritor(dados);
    const qsizetype central = InicioCentral(nosso);
    const qsizetype descritor = central - 24;
    const qsizetype final = nosso.size() - 22;
    // the central entry twice, the end record counting both
    QByteArray duasCentrais = QByteArray(nosso).insert(final, nosso.mid(central, final - central));
    duasCentrais = Altera<quint32>(Altera<quint16>(Altera<quint16>(duasCentrais, duasCentrais.size() - 14, 2),
                                                   duasCentrais.size() - 12, 2),
                                   duasCentrais.size() - 10, static_cast<quint32>(2 * (final - central)));
    const QString link = "i = zipfile.ZipInfo('BACKUP.FBK')\ni.create_system = 3\ni.external_attr = 0o120777 << 16\n"
                         "i.compress_type = zipfile.ZIP_DEFLATED\nz.writestr(i, b'/etc/passwd')";
    const qsizetype inicioDados = 30 + cNome.size() + 20;

    const std::tuple<const char*, QByteArray, const char*> casos[] = {
        {"não é zip", "isto não é um zip", "não começa por uma entrada"},
        {"vazio", QByteArray(), "está incompleto"},
        {"subida", ZipDoEscritor("x", "../fora.FBK"), "não é um arquivo simples"},
        {"absoluto", ZipDoEscritor("x", "/tmp/absoluto.FBK"), "não é um arquivo simples"},
        {"barra invertida", ZipDoEscritor("x", "pasta\\fora.FBK"), "não é um arquivo simples"},
        {"pasta", ZipDoEscritor("x", "pasta/"), "não é um arquivo simples"},
        {"ponto-ponto", ZipDoEscritor("x", ".."), "não é um arquivo simples"},
        {"nome vazio", ZipDoEscritor("x", ""), "não é um arquivo simples"},
        {"NUL no nome", ZipDoEscritor("x", QString("a") + QChar(0) + "b.FBK"), "não é um arquivo simples"},
        {"link", ZipDoPython(link, {}), "não é um arquivo simples"},
        {"duas entradas", ZipDoPython("z.writestr('a.FBK', d)\nz.writestr('b.FBK', d)", "x"), "contém mais de um arquivo"},
        {"duas entradas centrais", duasCentrais, "contém mais de um arquivo"},
        {"criptografado", Altera<quint16>(nosso, 6, 0x0809), "está criptografada"},
        {"bzip2", ZipDoPython("z.writestr('a.FBK', d, zipfile.ZIP_BZIP2)", "x"), "método de compressão 12"},
        {"sem compressão com descritor", ZipDoPython("z.writestr('a.FBK', d, zipfile.ZIP_STORED)", "x"), "não declara o seu tamanho"},
        {"dados danificados", Altera<quint8>(nosso, inicioDados, 0xFF), "dados compactados estão corrompidos"},
        {"CRC trocado", Altera<quint32>(nosso, descritor + 4, 0x12345678), "CRC da entrada não confere"},
        {"descritor mente o tamanho", Altera<quint64>(nosso, descritor + 16, dados.size() - 1), "tamanhos da entrada não conferem"},
        {"cabeçalho mente o tamanho", Altera<quint32>(ZipComTamanhos(dados), 22, 1000), "maior do que declara"},
        {"central com outro nome", Altera<quint8>(nosso, central + 46, 'X'), "diretório central não confere"},
        {"final com outra contagem", Altera<quint16>(nosso, nosso.size() - 12, 2), "registro final não confere"},
        {"sem diretório central", nosso.left(central) + nosso.mid(final), "falta o diretório central"},
        {"bytes a mais", nosso + "x", "há dados depois do fim"},
    };
    for (const auto& [nome, zip, motivo] : casos) {
        const QString erro = MensagemDe([&] { Descompacta(zip); });
        EXPECT_TRUE(erro.startsWith("Arquivo ZIP inválido: ") && erro.contains(motivo)) << nome << ": " << erro.toStdString();
    }
    // cut anywhere: in the local header, the name, the data, the descriptor, the central directory, the end
    for (const qsizetype tamanho : {qsizetype(4), qsizetype(40), inicioDados - 5, nosso.size() / 2, descritor + 10, central + 30,
                                    final, nosso.size() - 1}) {
        const QString erro = MensagemDe([&] { Descompacta(nosso.left(tamanho)); });
        EXPECT_EQ(erro, "Arquivo ZIP inválido: o arquivo está incompleto.") << tamanho;
    }
}

TEST(ZipFluxo, ExpansionIsBoundedAsItGrows)
{
    const QByteArray zeros(20 * 1024 * 1024, '\0');
    const qint64 limite = 1024 * 1024;
    const auto excede = [&](qint64 pTamanho) {
        if (pTamanho > limite)
            throw Exception("grande demais");
    };
    QByteArray parcial;
    // a stream declares no size: it is stopped as it grows, before the excess is handed over
    EXPECT_EQ(MensagemDe([&] { Descompacta(ZipDoEscritor(zeros), excede, &parcial); }), "grande demais");
    EXPECT_GT(parcial.size(), 0);
    EXPECT_LE(parcial.size(), limite);
    const QByteArray deLibzip = ZipComTamanhos(zeros);
    // a declared size is asked first, so a large one is stopped before anything comes out
    QList<qint64> perguntas;
    EXPECT_EQ(MensagemDe([&] {
                  Descompacta(deLibzip, [&](qint64 pTamanho) {
                      perguntas << pTamanho;
                      excede(pTamanho);
                  });
              }),
              "grande demais");
    EXPECT_EQ(perguntas, QList<qint64>{zeros.size()});
    // and a smaller declared size does not let more come out
    parcial.clear();
    const QString erro = MensagemDe([&] { Descompacta(Altera<quint32>(deLibzip, 22, 1000), {}, &parcial); });
    EXPECT_TRUE(erro.contains("maior do que declara")) << erro.toStdString();
    EXPECT_LE(parcial.size(), 1000);
}

TEST(ZipFluxo, StopRequestEndsWritingAndReading)
{
    const QByteArray dados = Misturados(300000);
    const QByteArray zip = ZipDoEscritor(dados);
    TInterrupcao::Solicita();
    EXPECT_EQ(MensagemDe([&] { ZipDoEscritor(dados); }), "Operação interrompida.");
    EXPECT_EQ(MensagemDe([&] { Descompacta(zip); }), "Operação interrompida.");
    TInterrupcao::Limpa();
}

// The entry's name is told before any of its bytes, from the archives of each writer; refused
// there, the reader hands over nothing.
TEST(ZipFluxo, TheNameIsToldBeforeTheBytesAndCanRefuseThem)
{
    const QByteArray dados = Misturados(300000);
    for (const QByteArray& zip : {ZipDoEscritor(dados), ZipComTamanhos(dados)}) {
        for (const bool recusa : {false, true}) {
            QStringList nomes;
            QByteArray saida;
            qsizetype lidos = 0;
            const QString erro = MensagemDe([&] {
                TZipFluxoLeitura::Le(
                    [&](char* pDados, qsizetype pMaximo) {
                        const qsizetype parte = std::min(pMaximo, zip.size() - lidos);
                        std::memcpy(pDados, zip.constData() + lidos, static_cast<size_t>(parte));
                        lidos += parte;
                        return parte;
                    },
                    [&](const char* pDados, qsizetype pTamanho) { saida.append(pDados, pTamanho); }, {},
                    [&](const QString& pNome) {
                        EXPECT_TRUE(saida.isEmpty());
                        nomes << pNome;
                        if (recusa)
                            throw Exception("recusado");
                    });
            });
            EXPECT_EQ(nomes, QStringList{cNome});
            EXPECT_EQ(erro, recusa ? "recusado" : "(nenhuma exceção)");
            EXPECT_EQ(saida, recusa ? QByteArray() : dados);
        }
    }
}

// An archive of a few files in a row (a manifest before the data): each file's bytes go where its
// name sent them, the expansion is bounded over them all, and the central directory must list
// exactly those files where they are.
TEST(ZipFluxo, SeveralFilesAreReadInTheirOrder)
{
    const QByteArray dados = Misturados(300000);
    const QString duas = "z.writestr('MANIFESTO.json', b'{}')\nz.writestr('BACKUP.NBK', d)";
    const QByteArray fluxo = ZipDoPython(duas, dados);
    const QByteArray comTamanhos = ZipDoPython(duas, dados, true);
    const auto le = [](const QByteArray& pZip, QMap<QString, QByteArray>& pArquivos, const std::function<void(qint64)>& pExcede = {}) {
        qsizetype lidos = 0;
        TZipFluxoLeitura::LeArquivos(
            [&](char* pDados, qsizetype pMaximo) {
                const qsizetype parte = std::min<qsizetype>({pMaximo, 4099, pZip.size() - lidos});
                std::memcpy(pDados, pZip.constData() + lidos, static_cast<size_t>(parte));
                lidos += parte;
                return parte;
            },
            2,
            [&](const QString& pNome) {
                EXPECT_FALSE(pArquivos.contains(pNome));
                pArquivos[pNome];
                return [&pArquivos, pNome](const char* pDados, qsizetype pTamanho) { pArquivos[pNome].append(pDados, pTamanho); };
            },
            pExcede);
    };
    for (const QByteArray& zip : {fluxo, comTamanhos}) {
        QMap<QString, QByteArray> arquivos;
        le(zip, arquivos);
        EXPECT_EQ(arquivos.keys(), (QStringList{"BACKUP.NBK", "MANIFESTO.json"}));
        EXPECT_EQ(arquivos["MANIFESTO.json"], "{}");
        EXPECT_EQ(arquivos["BACKUP.NBK"], dados);
    }
    // one file alone is an archive of up to two; the bound counts the bytes of every file
    QMap<QString, QByteArray> arquivos;
    le(ZipDoEscritor(dados), arquivos);
    EXPECT_EQ(arquivos[cNome], dados);
    qint64 maior = 0;
    arquivos.clear();
    le(fluxo, arquivos, [&maior](qint64 pTamanho) { maior = std::max(maior, pTamanho); });
    EXPECT_EQ(maior, dados.size() + 2);

    // the second central entry pointing at the first file
    const qsizetype segundaCentral = InicioCentral(comTamanhos) + 46 + QByteArray("MANIFESTO.json").size();
    const std::tuple<const char*, QByteArray, const char*> casos[] = {
        {"três arquivos", ZipDoPython(duas + "\nz.writestr('c', d)", dados), "contém mais de 2 arquivos"},
        {"central aponta outro arquivo", Altera<quint32>(comTamanhos, segundaCentral + 42, 0), "diretório central não confere"},
        {"final conta um só", Altera<quint16>(comTamanhos, comTamanhos.size() - 12, 1), "registro final não confere"},
    };
    for (const auto& [nome, zip, motivo] : casos) {
        arquivos.clear();
        const QString erro = MensagemDe([&] { le(zip, arquivos); });
        EXPECT_TRUE(erro.startsWith("Arquivo ZIP inválido: ") && erro.contains(motivo)) << nome << ": " << erro.toStdString();
    }
}

// The backup file gives back the bytes it was made of: to our reader, deciphered first when it
// has a key, and to readers that share no code with ours. Its size and MD5 are the file's. The
// archive is deflated on as many threads as the installation says (by default one a core): the
// plain one here on several, the enciphered one on one, whatever the machine.
TEST(ZipDoBackup, TheFileGivesBackWhatItWasMadeOf)
{
    QTemporaryDir pasta;
    const QByteArray dados = Misturados(2 * 1024 * 1024 + 5);
    const QString zip = pasta.filePath("42_abc_13122026083000.zip");
    const QString zarv = pasta.filePath("42_abc_13122026083000.zarv");
    for (const auto& [arquivo, chave, linhas] :
         {std::tuple{zip, QByteArray(), "3"}, std::tuple{zarv, TFilesUtil::ChaveZarv(), "1"}}) {
        TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "LinhasCompactacao", linhas);
        TPacoteFluxo pacote(arquivo, cNome, 1, chave.isEmpty() ? TCriaCifra() : TPacoteFluxo::CifraLegada(chave));
        Empacota(pacote, dados);
        EXPECT_EQ(pacote.Tamanho(), QFileInfo(arquivo).size());
        EXPECT_EQ(pacote.MD5(), TFilesUtil::get().CalculaMD5(arquivo));
    }
    TWindowsRegistryUtil::get().DeleteValue(TAjustesInstalacao::NomeChave(), "LinhasCompactacao");
    EXPECT_EQ(Descompacta(LeArquivoBytes(zip)), dados);
    QByteArray decifrado;
    TCifraZarv decifra(TFilesUtil::ChaveZarv(), false,
                       [&decifrado](const char* pBytes, qsizetype pTamanho) { decifrado.append(pBytes, pTamanho); });
    const QByteArray cifrado = LeArquivoBytes(zarv);
    decifra.Escreve(cifrado.constData(), cifrado.size());
    decifra.Conclui();
    EXPECT_EQ(Descompacta(decifrado), dados);

    QProcess python;
    python.start("python3", {"-c",
                             "import hashlib, sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "print(z.namelist(), hashlib.md5(z.read(z.namelist()[0])).hexdigest())",
                             zip});
    python.waitForFinished(60000);
    EXPECT_EQ(python.readAllStandardOutput().trimmed(),
              "['BACKUP_42_abc_13122026083000.FBK'] " + QCryptographicHash::hash(dados, QCryptographicHash::Md5).toHex())
        << python.readAllStandardError().toStdString();
    QProcess unzip;
    unzip.start("unzip", {"-t", zip});
    unzip.waitForFinished(60000);
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
}

// A physical level's backup file: its manifest, given before the stream, is the archive's first
// entry and the stream the second; unzip, python and the reader take both, in that order. A
// manifest that comes after the stream began is refused.
TEST(ZipDoBackup, AManifestGivenFirstIsTheFirstEntry)
{
    QTemporaryDir pasta;
    const QByteArray dados = Misturados(1024 * 1024 + 3);
    const QByteArray json = "{\"tipo\":\"nbackup\",\"nivel\":1}";
    const QString zip = pasta.filePath("42_abc_13122026083000_N1.zip");
    TPacoteFluxo pacote(zip, cNome, 1, TCriaCifra());
    pacote.PoeEntradaInicial("MANIFESTO.json", json);
    Empacota(pacote, dados);
    EXPECT_EQ(pacote.MD5(), TFilesUtil::get().CalculaMD5(zip));

    QProcess unzip;
    unzip.start("unzip", {"-Z1", zip});
    unzip.waitForFinished(60000);
    EXPECT_EQ(unzip.readAllStandardOutput(), "MANIFESTO.json\n" + cNome.toUtf8() + "\n");
    unzip.start("unzip", {"-t", zip});
    unzip.waitForFinished(60000);
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
    QProcess python;
    python.start("python3", {"-c",
                             "import hashlib, sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "print(z.namelist(), z.read('MANIFESTO.json').decode(), hashlib.md5(z.read(z.namelist()[1])).hexdigest())",
                             zip});
    python.waitForFinished(60000);
    EXPECT_EQ(python.readAllStandardOutput().trimmed(),
              "['MANIFESTO.json', '" + cNome.toUtf8() + "'] " + json + " " + QCryptographicHash::hash(dados, QCryptographicHash::Md5).toHex())
        << python.readAllStandardError().toStdString();
    const QByteArray arquivo = LeArquivoBytes(zip);
    qsizetype lidos = 0;
    QStringList nomes;
    QMap<QString, QByteArray> conteudos;
    TZipFluxoLeitura::LeArquivos(
        [&](char* pDados, qsizetype pMaximo) {
            const qsizetype parte = std::min<qsizetype>({pMaximo, 777, arquivo.size() - lidos});
            std::memcpy(pDados, arquivo.constData() + lidos, static_cast<size_t>(parte));
            lidos += parte;
            return parte;
        },
        2,
        [&](const QString& pNome) {
            nomes << pNome;
            return [&conteudos, pNome](const char* pDados, qsizetype pTamanho) { conteudos[pNome].append(pDados, pTamanho); };
        });
    EXPECT_EQ(nomes, (QStringList{"MANIFESTO.json", cNome}));
    EXPECT_EQ(conteudos["MANIFESTO.json"], json);
    EXPECT_EQ(conteudos[cNome], dados);

    TPacoteFluxo tarde(pasta.filePath("tarde.zip"), cNome, 1, TCriaCifra());
    tarde.Recebe("x");
    EXPECT_THROW(tarde.PoeEntradaInicial("MANIFESTO.json", json), Exception);
    tarde.Cancela();
}

// A stream that does not end whole (here its source fails, and the file is cancelled as every
// consumer of the stream is) leaves no file, not even a temporary one, and an older file of the
// same name as it was.
TEST(ZipDoBackup, AStreamThatFailsLeavesNothing)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("42_abc_13122026083000.zarv");
    GravaArquivo(arquivo, "anterior");
    const QByteArray dados = Misturados(3 * 1024 * 1024);
    qsizetype lidos = 0;
    TResultadoFluxo resultado;
    {
        TPacoteFluxo pacote(arquivo, cNome, 1, TPacoteFluxo::CifraLegada(TFilesUtil::ChaveZarv()));
        resultado = DistribuiFluxo(
            [&](char* pDados, qsizetype pMaximo) {
                if (lidos > dados.size() / 2)
                    throw Exception("a cópia falhou");
                const qsizetype parte = std::min(pMaximo, dados.size() - lidos);
                std::memcpy(pDados, dados.constData() + lidos, static_cast<size_t>(parte));
                lidos += parte;
                return parte;
            },
            {&pacote}, {});
    }
    EXPECT_TRUE(resultado.FalhouProdutor);
    EXPECT_EQ(resultado.Motivo, "a cópia falhou");
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"42_abc_13122026083000.zarv"});
    EXPECT_EQ(LeArquivoBytes(arquivo), "anterior");
}

// Past 4 GiB the sizes and the central directory's offset go to the ZIP64 fields and end
// records. Level 0 keeps it fast: the archive goes from the writer to the reader as it is made,
// and python reads its records from a sparse copy of its two ends.
TEST(ZipFluxo, PastFourGiBTheRecordsAreZip64)
{
    // with a small first entry too: the large one then starts after it
    const TZipFluxoEscrita::TEntradaInicial manifesto{"MANIFESTO.json", "{\"nivel\":0}"};
    for (const bool inicial : {false, true}) {
        SCOPED_TRACE(inicial ? "with a first entry" : "one entry");
        const qint64 total = (qint64(4) << 30) + 12345;
        const QByteArray zeros(4 << 20, '\0');
        QByteArray pendente;
        qsizetype entregues = 0;
        const TSaidaFluxo saidaZip = [&](const char* pDados, qsizetype pTamanho) { pendente.append(pDados, pTamanho); };
        auto escrita = inicial ? std::make_unique<TZipFluxoEscrita>(manifesto, cNome, 0, saidaZip)
                               : std::make_unique<TZipFluxoEscrita>(cNome, 0, saidaZip);
        const QByteArray inicio = pendente;
        QByteArray fim;
        qint64 falta = total;
        qint64 saida = 0;
        QByteArray lido;
        TZipFluxoLeitura::LeArquivos(
            [&](char* pDados, qsizetype pMaximo) {
                while (entregues == pendente.size() && fim.isEmpty()) {
                    pendente.resize(0); // keeps its memory
                    entregues = 0;
                    if (falta == 0) {
                        escrita->Conclui();
                        fim = pendente;
                        break;
                    }
                    const qsizetype parte = std::min<qint64>(falta, zeros.size());
                    escrita->Escreve(zeros.constData(), parte);
                    falta -= parte;
                }
                const qsizetype parte = std::min(pMaximo, pendente.size() - entregues);
                std::memcpy(pDados, pendente.constData() + entregues, static_cast<size_t>(parte));
                entregues += parte;
                return parte;
            },
            2,
            [&](const QString& pNome) -> TSaidaFluxo {
                if (pNome == manifesto.Nome)
                    return [&](const char* pDados, qsizetype pTamanho) { lido.append(pDados, pTamanho); };
                return [&](const char*, qsizetype pTamanho) { saida += pTamanho; };
            });
        EXPECT_EQ(saida, total);
        EXPECT_EQ(lido, inicial ? manifesto.Dados : QByteArray());

        QTemporaryDir pasta;
        QFile esparso(pasta.filePath("grande.zip"));
        ASSERT_TRUE(esparso.open(QIODevice::WriteOnly));
        esparso.write(inicio);
        esparso.seek(escrita->TamanhoArquivo() - fim.size());
        esparso.write(fim);
        esparso.close();
        QProcess python;
        python.start("python3", {"-c",
                                 "import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "i = z.infolist()[-1]\n"
                                 "print(len(z.infolist()), i.file_size, i.compress_size > 0xFFFFFFFF, i.header_offset, "
                                 "z.read(z.infolist()[0]) if len(z.infolist()) > 1 else '')",
                                 esparso.fileName()});
        python.waitForFinished(60000);
        const QString esperado = inicial ? QString("2 %1 True %2 b'{\"nivel\":0}'").arg(total).arg(30 + 14 + manifesto.Dados.size())
                                         : QString("1 %1 True 0 ").arg(total);
        EXPECT_EQ(python.readAllStandardOutput().trimmed(), esperado.trimmed()) << python.readAllStandardError().toStdString();
    }
}
