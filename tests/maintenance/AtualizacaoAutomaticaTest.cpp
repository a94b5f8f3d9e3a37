/*
 * Runs the automatic update against a simulated version service and download site: asking for a
 * newer release, checking its signed manifest and archive, unpacking into VERSOES_N, then swapping
 * the installed programs and bringing them back. The fixture points registry settings and the
 * process-wide service object at its own temporary folders and simulator, so a case that changes a
 * setting has to have it put back before the next one. Most checks compare the folder tree, the
 * simulator's journal of requests and the log. Two further tests feed the version service's answer
 * reader directly and with an oversized stream.
 */
#include "maintenance/Service.AtualizacaoAutomatica.h"
#include "maintenance/Service.VersaoWeb.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Versao.h"
#include "runtime/Util.WindowsRegistry.h"
#include "ServidorHttpTeste.h"
#include "SimuladorVersoes.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A ZIP archive made by Python's zipfile: pCorpo adds entries to "z".
void CriaZip(const QString& pArquivo, const QString& pCorpo)
{
    // The body is Python source run with -c, and the archive path travels as sys.argv[1], so it
    // needs no quoting. A failed assertion here returns only from this helper; the calling test
    // goes on.
    QProcess python;
    python.start("python3", {"-c", "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n" + pCorpo + "\nz.close()",
                             pArquivo});
    python.waitForFinished();
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

// "z.writestr" of an entry with Unix mode bits.
QString Entrada(const QString& pNome, const QString& pConteudo, const QString& pModo = "0o100644")
{
    // The three-argument arg() substitutes in one pass, so a percent sign in a name or content is
    // not taken for a placeholder. create_system 3 marks the entry as made on Unix, whose mode
    // sits in the upper 16 bits of external_attr: 0o100755 is an executable plain file, 0o120777 a
    // link whose content is its target. Name and content land inside single-quoted Python
    // literals, so Python reads their backslashes as escapes.
    return QString("i = zipfile.ZipInfo(%1)\ni.create_system = 3\ni.external_attr = %2 << 16\nz.writestr(i, %3)\n")
        .arg("'" + pNome + "'", pModo, "'" + pConteudo + "'");
}

// Lists a folder recursively with paths relative to it, each folder before its children. A link is
// listed but not entered, so what lies behind it doesn't count as content. QDir::System is needed
// for links whose target doesn't exist; without it such a leftover would go unseen.
QStringList Arvore(const QString& pPasta)
{
    QStringList nomes;
    QDir pasta(pPasta);
    for (const QFileInfo& info : pasta.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden)) {
        nomes << info.fileName();
        if (info.isDir() && !info.isSymLink())
            for (const QString& filho : Arvore(info.filePath()))
                nomes << info.fileName() + "/" + filho;
    }
    return nomes;
}

// The published version is far above the local one, so the comparison with cLocal says "newer"
// unless a case picks other versions.
const QString cVersao = "v.99.00.000(RL)";
const QString cLocal = "v.01.00.000(RL)";
const QStringList cNomesProgramas = {"velmorsalvex-service", "VelmorSalvex", "velmorsalvex-cli"};

// Fixture for the update service. Since that service is a singleton, its flags and folder outlive
// each test; SetUp redirects it and TearDown points it away from the temporary folder.
class AtualizacaoAutomaticaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Also called by Limpa in the middle of a test, so it has to be repeatable: it only writes
        // settings and creates nothing.
        ASSERT_TRUE(vPasta.isValid() && vTrabalho.isValid());
        vServico.SetCaminhoPastaLocal(vPasta.path());
        auto& registro = TWindowsRegistryUtil::get();
        registro.WriteString(TAjustesInstalacao::NomeChave(), "URLServicoVersoes", vSimulador.UrlWsdl());
        registro.WriteString(TAjustesInstalacao::NomeChave(), "URLSiteVersoes", vSimulador.UrlSite());
        registro.WriteString(TAjustesInstalacao::NomeChave(), "ArquivoCertificadosCA", vSimulador.ArquivoCertificado());
    }
    void TearDown() override
    {
        auto& registro = TWindowsRegistryUtil::get();
        for (const char* nome : {"URLSiteVersoes", "ArquivoCertificadosCA"})
            registro.DeleteValue(TAjustesInstalacao::NomeChave(), nome);
        FechaServicoVersoes();
        // The singleton outlives the temporary folder, which is removed with the fixture, so it
        // must not keep that path.
        vServico.SetCaminhoPastaLocal(vPasta.path() + "/../");
    }
    QString Novas() const { return vPasta.path() + "/VERSOES_N"; }
    QString Programa(const QString& pNome) const { return vPasta.path() + "/" + pNome; }
    QStringList Programas() const { return TAtualizacaoAutomaticaService::Programas(Programa("velmorsalvex-service")); }
    // The release pVersao of the three programs (and a text in a folder), published signed as pNome.
    QString PublicaVersao(const QString& pVersao = cVersao, const QString& pNome = "VelmorSalvex.zip",
                          const std::function<void(nlohmann::json&)>& pAltera = {})
    {
        // The archive is built in vTrabalho, outside the folder under test, so Arvore(vPasta)
        // shows only what the service itself leaves there.
        const QString zip = vTrabalho.filePath("publicado.zip");
        QString corpo = Entrada("leia/LEIAME", "texto");
        for (const QString& nome : cNomesProgramas)
            corpo += Entrada(nome, "nova " + nome, "0o100755");
        CriaZip(zip, corpo);
        // pAltera edits the manifest's JSON. The cases that use it expect a refusal for the
        // manifest's content and not for its signature, so the edit has to be in place before
        // signing.
        vSimulador.PublicaAssinada(18, "SALVEX", pVersao, "VelmorSalvex", pNome, zip, pAltera);
        return vSimulador.Documento("VelmorSalvex", pNome);
    }
    // The paths of the site's documents asked for, in order.
    QStringList DocumentosPedidos()
    {
        // Filters the simulator's journal by route, leaving out the SOAP calls. Order is kept,
        // since one test checks which document is asked for first.
        QStringList caminhos;
        const nlohmann::json estado = vSimulador.Estado();
        for (const auto& pedido : estado["diario"])
            if (pedido["rota"] == "documentos")
                caminhos << QString::fromStdString(pedido["caminho"].get<std::string>());
        return caminhos;
    }
    static QString TextoLog()
    {
        Log().Aguarda();
        return LeArquivo(Log().NomeLog());
    }
    void Limpa()
    {
        // Hidden entries are included because a later check demands an empty tree, and a leftover
        // of one case would fail the next.
        for (const QString& nome : QDir(vPasta.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString caminho = vPasta.filePath(nome);
            if (QFileInfo(caminho).isDir())
                QDir(caminho).removeRecursively();
            else
                QFile::remove(caminho);
        }
        QDir(vSimulador.PastaDocumentos()).removeRecursively();
        QDir().mkpath(vSimulador.PastaDocumentos());
        // Rewrites the settings a case may have changed or deleted, such as the site's address or
        // the certificate file. ChavePublicaVersoes is not among them, so the case loop deletes it
        // itself.
        SetUp();
        vSimulador.Limpa();
    }

    QTemporaryDir vPasta, vTrabalho;
    TSimuladorVersoes vSimulador;
    TAtualizacaoAutomaticaService& vServico = TAtualizacaoAutomaticaService::get();
};

} // namespace

TEST_F(AtualizacaoAutomaticaTest, ASignedNewerReleaseIsCheckedDownloadedAndUnpackedUnderItsOwnName)
{
    // a name that must be percent-encoded in the address, and is saved as it is
    const QString nome = "Velmor Salvex+ação 2.zip";
    PublicaVersao(cVersao, nome);
    // With false as the last argument the call only asks the version service: the release becomes
    // available, but nothing is downloaded and VERSOES_N isn't created.
    vServico.VerificaAtualizacao(18, cLocal, "SALVEX", false);
    EXPECT_TRUE(vServico.TemNovaVersaoDisponivel());
    EXPECT_FALSE(vServico.TemNovaVersaoBaixada());
    EXPECT_FALSE(QFileInfo::exists(Novas()));

    vServico.VerificaAtualizacao(18, cLocal, "SALVEX", true);
    EXPECT_TRUE(vServico.TemNovaVersaoDisponivel());
    EXPECT_TRUE(vServico.TemNovaVersaoBaixada());
    EXPECT_TRUE(vServico.NovaVersaoBaixadaProntaParaAtualizacao());
    EXPECT_FALSE(vServico.VerificandoAtualizacao());
    EXPECT_FALSE(vServico.RealizandoDownloadVersao());
    EXPECT_EQ(vServico.NomeArquivoPublicado(), nome);
    // the checked files and the manifest that proves them, nothing else (the archive is gone)
    QStringList arvore = Arvore(vPasta.path());
    // Sorting makes the comparison independent of the order of the recursive listing. It goes by
    // character code, capitals before small letters, so VERSAO.manifest comes before VelmorSalvex,
    // and both before leia.
    arvore.sort();
    EXPECT_EQ(arvore, (QStringList{"VERSOES_N", "VERSOES_N/VERSAO.manifest", "VERSOES_N/VERSAO.manifest.sig",
                                   "VERSOES_N/VelmorSalvex", "VERSOES_N/leia", "VERSOES_N/leia/LEIAME",
                                   "VERSOES_N/velmorsalvex-cli", "VERSOES_N/velmorsalvex-service"}));
    EXPECT_EQ(LeArquivo(Novas() + "/velmorsalvex-service"), "nova velmorsalvex-service");
    // The executable bit comes from the mode stored in the archive: 0o100755 for the programs,
    // 0o100644 for LEIAME.
    EXPECT_TRUE(QFileInfo(Novas() + "/velmorsalvex-service").isExecutable());
    EXPECT_FALSE(QFileInfo(Novas() + "/leia/LEIAME").isExecutable());
    // The manifest must be kept byte for byte, because its signature covers the bytes and is
    // checked again before installing.
    EXPECT_EQ(LeArquivoBytes(Novas() + "/VERSAO.manifest"), LeArquivoBytes(vSimulador.Documento("VelmorSalvex", nome + ".manifest")));
    for (const QString& programa : Programas())
        EXPECT_TRUE(vServico.TemNovaVersaoLocalBaixada(programa, "")) << programa.toStdString();

    // the manifest before anything else, the archive last
    const QString pasta = "/documentos/VelmorSalvex/" + nome;
    // The journal still holds the requests of the first, check-only call, so exactly four
    // documents also proves that that call fetched none. The expected paths carry the plain name,
    // with its space, plus sign and accents, not the encoded one.
    EXPECT_EQ(DocumentosPedidos(), (QStringList{pasta + ".manifest", pasta + ".manifest.sig", pasta + ".sig", pasta}));
    const auto diario = vSimulador.Estado()["diario"];
    EXPECT_EQ(diario[0]["grupo"], 18);
    EXPECT_EQ(diario[0]["complemento"], "SALVEX");

    // the same version, or an older one, is no news
    for (const QString& local : {cVersao, QString("v.99.01.000(RL)")}) {
        // Both flags were true after the download above, so this also shows that a new check
        // resets them.
        vServico.VerificaAtualizacao(18, local, "SALVEX", true);
        EXPECT_FALSE(vServico.TemNovaVersaoDisponivel());
        EXPECT_FALSE(vServico.TemNovaVersaoBaixada());
    }
    EXPECT_TRUE(TextoLog().contains("A Versão Local é igual ou mais nova que a Versão Web. Complemento: SALVEX."));

    // a later release takes the place of the waiting one whole
    PublicaVersao("v.99.05.000(RL)");
    // This release uses the default archive name, unlike the first one, so the replacement doesn't
    // depend on both having the same name.
    vServico.VerificaAtualizacao(18, cLocal, "SALVEX", true);
    EXPECT_TRUE(vServico.NovaVersaoBaixadaProntaParaAtualizacao());
    EXPECT_TRUE(LeArquivo(Novas() + "/VERSAO.manifest").contains("v.99.05.000(RL)"));
    EXPECT_EQ(Arvore(vPasta.path()).filter("parcial").size(), 0);
}

// Publishes one faulty release per case and expects the refusal to leave no file, no ready flag
// and the right reason in the log. The cases follow the order of the checks: address and name,
// manifest, archive signature, archive hash, then its entries.
TEST_F(AtualizacaoAutomaticaTest, WhatCannotBeTrustedIsNeitherInstalledNorKept)
{
    const QString arquivo = "/documentos/VelmorSalvex/VelmorSalvex.zip";
    const auto publicaSemAssinatura = [&](const QString& pNome) {
        // Publishes the bare file with no manifest or signatures beside it, so the first request,
        // for the manifest, ends in HTTP 404.
        vSimulador.PublicaArquivo("VelmorSalvex", pNome, "PK\x03\x04 qualquer coisa");
        vSimulador.Publica(18, "SALVEX", cVersao, "VelmorSalvex", pNome);
    };
    // Overwrites one published document with the bytes of another, leaving both names in place.
    const auto troca = [&](const QString& pDe, const QString& pPara) {
        GravaArquivo(vSimulador.Documento("VelmorSalvex", pPara), LeArquivoBytes(vSimulador.Documento("VelmorSalvex", pDe)));
    };
    struct Caso {
        const char* Nome;
        std::function<void()> Prepara;
        // Follows the version service's answer alone: it stays true when the release itself is
        // refused later, and is false only when that service gave no usable answer.
        bool Disponivel;
        bool PedeArquivo; // the archive itself was asked for
        QString Log;
    } const casos[] = {
        {"archive on a plain http site", [&] {
             PublicaVersao();
             // Fields 0 to 2 split at '/' are the scheme, the empty field and the host with its
             // port, so the path is cut off and the plain http server is left as the site.
             TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "URLSiteVersoes",
                                                     vSimulador.UrlWsdl().section('/', 0, 2));
         }, true, false, "somente endereços https são aceitos"},
        {"site whose certificate is not trusted", [&] {
             PublicaVersao();
             // Without this file the simulator's own certificate has no known issuer, so the TLS
             // connection fails before any document is sent.
             TWindowsRegistryUtil::get().DeleteValue(TAjustesInstalacao::NomeChave(), "ArquivoCertificadosCA");
         }, true, false, "Erro ao realizar download de versão (SSL)"},
        {"name that leaves the folder", [&] { vSimulador.Publica(18, "SALVEX", cVersao, "VelmorSalvex", "../x.zip"); },
         true, false, "O serviço de versões informou um arquivo inválido"},
        {"nothing published", [] {}, false, false, "Falha ao obter informações de nova versão. Motivo: O serviço de versões "
                                                   "recusou o pedido"},
        {"service down", [&] { vSimulador.Falha({{"rota", "soap"}, {"acao", "derrubar"}}); }, false, false,
         "Falha ao obter informações de nova versão. Motivo: O serviço de versões não respondeu"},
        {"unsigned archive", [&] { publicaSemAssinatura("VelmorSalvex.zip"); }, true, false,
         "A nova versão publicada não será instalada. Motivo: Erro ao realizar download de versão (SSL): HTTP 404"},
        {"a .deb publication", [&] { publicaSemAssinatura("velmorsalvex_99.0_all.deb"); }, true, false,
         "A versão publicada (velmorsalvex_99.0_all.deb) não é um arquivo .zip"},
        {"manifest changed after it was signed", [&] {
             const QString zip = PublicaVersao();
             // Changes one digit of the version and leaves the signature file as it was, so the
             // signature no longer matches the bytes.
             GravaArquivo(zip + ".manifest", LeArquivoBytes(zip + ".manifest").replace("v.99.00.000", "v.99.00.001"));
         }, true, false, "A assinatura do manifesto da versão publicada não confere com a chave das versões"},
        {"manifest signed by another key", [&] {
             PublicaVersao();
             // The release is signed as usual; what changes is the key the service verifies with,
             // here 32 arbitrary bytes. The loop deletes this value after each case.
             TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "ChavePublicaVersoes",
                                                     QByteArray(32, 'k').toBase64());
         }, true, false, "A assinatura do manifesto da versão publicada não confere"},
        {"manifest too large", [&] {
             const QString zip = PublicaVersao();
             // 200 * 1024 is 204800 bytes, beyond the 65536 a manifest may have, so the transfer
             // stops before any signature is looked at.
             GravaArquivo(zip + ".manifest", QByteArray(200 * 1024, ' '));
         }, true, false, "passou do limite de 65536 bytes"},
        {"older version", [&] {
             // An old release with a valid signature, which the second call then announces as
             // cVersao. The announcement passes as newer, so only the version inside the signed
             // manifest can give it away.
             PublicaVersao("v.00.50.000(RL)");
             vSimulador.Publica(18, "SALVEX", cVersao, "VelmorSalvex", "VelmorSalvex.zip");
         }, true, false, "A versão do manifesto (v.00.50.000(RL)) não é mais nova que a versão local (v.01.00.000(RL))."},
        {"equal version", [&] {
             PublicaVersao(cLocal);
             vSimulador.Publica(18, "SALVEX", cVersao, "VelmorSalvex", "VelmorSalvex.zip");
         }, true, false, "não é mais nova que a versão local"},
        {"manifest of another archive", [&] {
             PublicaVersao(cVersao, "VelmorSalvex.zip", [](nlohmann::json& m) { m["arquivo"]["nome"] = "Outro.zip"; });
         }, true, false, "O manifesto é do arquivo Outro.zip, não do arquivo publicado VelmorSalvex.zip."},
        {"bad archive signature", [&] {
             PublicaVersao();
             // The file put in place is a genuine signature by the right key, but over the
             // manifest's bytes. The archive has to be fetched to find that out, hence PedeArquivo
             // is true.
             troca("VelmorSalvex.zip.manifest.sig", "VelmorSalvex.zip.sig");
         }, true, true, "A assinatura do arquivo VelmorSalvex.zip não confere"},
        {"archive that is not the manifest's", [&] {
             // The archive and its signature are intact here; only the hash in the signed manifest
             // differs, so this reaches the SHA-256 comparison that follows the signature check.
             PublicaVersao(cVersao, "VelmorSalvex.zip",
                           [](nlohmann::json& m) { m["arquivo"]["sha256"] = std::string(64, 'a'); });
         }, true, true, "não confere com o manifesto (SHA-256)"},
        {"archive larger than its manifest says", [&] {
             const QString zip = PublicaVersao();
             // The manifest's size bounds the download. With 4096 bytes appended, the transfer is
             // cut off, and the message is about the limit and not the signature.
             GravaArquivo(zip, LeArquivoBytes(zip) + QByteArray(4096, 'x'));
         }, true, true, "A resposta do servidor passou do limite de"},
        {"a file not in the manifest", [&] {
             PublicaVersao(cVersao, "VelmorSalvex.zip", [](nlohmann::json& m) {
                 auto& arquivos = m["arquivos"];
                 // remove_if only moves the entries to keep to the front; erase then drops the
                 // tail. The archive still holds leia/LEIAME, so an entry without a manifest line
                 // must refuse the release.
                 arquivos.erase(std::remove_if(arquivos.begin(), arquivos.end(),
                                               [](const nlohmann::json& a) { return a["nome"] == "leia/LEIAME"; }),
                                arquivos.end());
             });
         }, true, true, "a entrada \"leia/LEIAME\" não consta do manifesto"},
        {"a file unlike the manifest's", [&] {
             PublicaVersao(cVersao, "VelmorSalvex.zip", [](nlohmann::json& m) {
                 for (auto& a : m["arquivos"])
                     if (a["nome"] == "velmorsalvex-cli")
                         a["sha256"] = std::string(64, '0');
             });
         }, true, true, "a entrada \"velmorsalvex-cli\" não confere com o manifesto (SHA-256)"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        // Has to come before Prepara: it deletes the published documents and restores the
        // settings, and would undo what the case sets up.
        Limpa();
        caso.Prepara();
        vServico.VerificaAtualizacao(18, cLocal, "SALVEX", true);
        EXPECT_EQ(vServico.TemNovaVersaoDisponivel(), caso.Disponivel);
        EXPECT_FALSE(vServico.TemNovaVersaoBaixada());
        EXPECT_FALSE(vServico.NovaVersaoBaixadaProntaParaAtualizacao());
        EXPECT_EQ(DocumentosPedidos().contains(arquivo), caso.PedeArquivo) << DocumentosPedidos().join(", ").toStdString();
        // nothing half-downloaded or half-unpacked stays, and nothing waits to be installed
        EXPECT_TRUE(Arvore(vPasta.path()).isEmpty()) << Arvore(vPasta.path()).join(", ").toStdString();
        EXPECT_TRUE(TextoLog().contains(caso.Log)) << TextoLog().right(700).toStdString();
        // Left in place, this key would make every later case fail on the manifest's signature and
        // hide the reason it is meant to test.
        TWindowsRegistryUtil::get().DeleteValue(TAjustesInstalacao::NomeChave(), "ChavePublicaVersoes");
    }
}

// Calls the unpacking directly, without manifest or signature, so the refusals rest on the
// entries' names and types alone.
TEST_F(AtualizacaoAutomaticaTest, AHostileArchiveIsRefusedWithNothingWritten)
{
    // Where the plain entry "bom" comes first, an empty folder afterwards shows that it wasn't
    // left behind either. The backslash name is unescaped twice: four in the C++ literal are two
    // in the Python source and one in the entry's name.
    struct Caso {
        const char* Nome;
        QString Corpo;
    } const casos[] = {
        {"parent entry", Entrada("bom", "x") + Entrada("../fora", "x")},
        {"parent inside a path", Entrada("a/../../fora", "x")},
        {"absolute entry", Entrada("/tmp/fora", "x")},
        {"backslash entry", Entrada("a\\\\..\\\\fora", "x")},
        {"link entry", Entrada("bom", "x") + Entrada("atalho", "/etc/passwd", "0o120777")},
    };
    const QString destino = vPasta.path() + "/destino";
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        QDir(destino).removeRecursively();
        QDir().mkpath(destino);
        const QString zip = vPasta.path() + "/hostil.zip";
        CriaZip(zip, caso.Corpo);
        EXPECT_FALSE(vServico.ExtraiArquivo(zip, destino, true));
        EXPECT_TRUE(Arvore(destino).isEmpty());
        // Both parent entries would land here: "../fora" from destino goes up one level, and
        // "a/../../fora" goes down one and up two.
        EXPECT_FALSE(QFileInfo::exists(vPasta.path() + "/fora"));
        EXPECT_TRUE(QFileInfo::exists(zip));
    }
    EXPECT_TRUE(TextoLog().contains("Falha ao extrair arquivo. O arquivo " + vPasta.path() + "/hostil.zip foi recusado: a "
                                    "entrada \"atalho\" é um link."));

    // a link already in the folder is not followed
    QDir(destino).removeRecursively();
    QDir().mkpath(destino);
    QDir().mkpath(vPasta.path() + "/fora-da-pasta");
    // The entry name "sub/arquivo" is harmless by itself; only the link on disk would carry the
    // file out of destino. So checking names isn't enough, and the folders already there have to
    // be looked at too.
    QFile::link(vPasta.path() + "/fora-da-pasta", destino + "/sub");
    const QString zip = vPasta.path() + "/sub.zip";
    CriaZip(zip, Entrada("sub/arquivo", "x"));
    EXPECT_FALSE(vServico.ExtraiArquivo(zip, destino, false));
    EXPECT_TRUE(Arvore(vPasta.path() + "/fora-da-pasta").isEmpty());
}

// Installs a waiting release over three old programs. Refusals come first, then a failure
// half-way, then a success and its reversal, so the old programs must still be untouched when the
// successful swap starts.
TEST_F(AtualizacaoAutomaticaTest, TheWaitingProgramsReplaceTheInstalledOnesAllOrNone)
{
    for (const QString& nome : cNomesProgramas) {
        GravaArquivo(Programa(nome), "antiga " + nome.toUtf8());
        QFile::setPermissions(Programa(nome), QFile::permissions(Programa(nome)) | QFile::ExeOwner);
    }
    const auto instalados = [&] {
        QStringList conteudos;
        // The first word tells the generations apart: "antiga velmorsalvex-cli" gives "antiga",
        // "nova velmorsalvex-cli" gives "nova".
        for (const QString& nome : cNomesProgramas)
            conteudos << LeArquivo(Programa(nome)).section(' ', 0, 0);
        return conteudos;
    };
    const QStringList antigos = {"antiga", "antiga", "antiga"};
    const auto baixa = [&](const QString& pVersao) {
        PublicaVersao(pVersao);
        // Downloads with cLocal as the local version, so a release equal to the running program's
        // version still gets into VERSOES_N; the installation then compares it with the real
        // version.
        vServico.VerificaAtualizacao(18, cLocal, "SALVEX", true);
        ASSERT_TRUE(vServico.NovaVersaoBaixadaProntaParaAtualizacao());
    };

    // what VERSOES_N holds is checked again: a change after the download, or a release no newer
    // than the running program however recent its files are, installs nothing
    const QString cli = Novas() + "/velmorsalvex-cli";
    struct Caso {
        const char* Nome;
        QString Versao;
        std::function<void()> Altera;
    } const casos[] = {
        {"waiting copy changed", cVersao, [&] { GravaArquivo(cli, "outra coisa"); }},
        {"waiting copy missing", cVersao, [&] { QFile::remove(cli); }},
        {"manifest changed", cVersao, [&] {
             GravaArquivo(Novas() + "/VERSAO.manifest",
                          LeArquivoBytes(Novas() + "/VERSAO.manifest").replace("v.99.00.000", "v.99.99.999"));
         }},
        {"manifest's signature missing", cVersao, [&] { QFile::remove(Novas() + "/VERSAO.manifest.sig"); }},
        {"release of the running version", VersaoSistema(), [&] {
             QFile arquivo(cli);
             ASSERT_TRUE(arquivo.open(QIODevice::ReadWrite));
             // Modification times five years ahead must not count: the version in the signed
             // manifest decides. setFileTime works only on an open file, hence the open above.
             arquivo.setFileTime(QDateTime::currentDateTime().addYears(5), QFileDevice::FileModificationTime);
         }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        // Downloads again for each case, replacing the copy the previous case altered.
        baixa(caso.Versao);
        caso.Altera();
        EXPECT_FALSE(vServico.AtualizaVersaoLocalBaixada(Programas()));
        EXPECT_EQ(instalados(), antigos);
        // No VERSOES_OLD means the refusal came before the first backup, not through a restore.
        EXPECT_FALSE(QFileInfo::exists(vPasta.path() + "/VERSOES_OLD"));
    }
    EXPECT_TRUE(TextoLog().contains("Processo de atualização não será realizado."));

    // a replacement that fails half-way puts back the ones already done
    baixa(cVersao);
    const QString bloqueio = Programa("velmorsalvex-cli.parcial");
    // A non-empty folder occupies the name the new velmorsalvex-cli needs on its way in, and a
    // file can't simply replace it. By then VelmorSalvex has already been swapped, which the log
    // line about its restoration confirms.
    QDir().mkpath(bloqueio + "/ocupado");
    EXPECT_FALSE(vServico.AtualizaVersaoLocalBaixada(Programas()));
    EXPECT_EQ(instalados(), antigos);
    for (const QString& programa : Programas())
        EXPECT_TRUE(QFileInfo(programa).isExecutable());
    EXPECT_TRUE(TextoLog().contains("A versão anterior de " + Programa("VelmorSalvex") + " foi restaurada."));
    QDir(bloqueio).removeRecursively();

    baixa(cVersao);
    EXPECT_TRUE(vServico.AtualizaVersaoLocalBaixada(Programas()));
    // Every program is new, its old copy lies in VERSOES_OLD with the OLD- prefix, and the waiting
    // copies are gone from VERSOES_N, so the same release isn't offered again.
    EXPECT_EQ(instalados(), (QStringList{"nova", "nova", "nova"}));
    for (const QString& nome : cNomesProgramas) {
        EXPECT_TRUE(QFileInfo(Programa(nome)).isExecutable());
        EXPECT_EQ(LeArquivo(vPasta.path() + "/VERSOES_OLD/OLD-" + nome), "antiga " + nome);
        EXPECT_FALSE(QFileInfo::exists(Novas() + "/" + nome));
    }
    EXPECT_EQ(Arvore(vPasta.path()).filter("parcial").size(), 0);
    EXPECT_FALSE(vServico.TemNovaVersaoDisponivel());

    // and all of them come back together
    EXPECT_TRUE(vServico.RestauraVersaoAnterior(Programas()));
    EXPECT_EQ(instalados(), antigos);
    for (const QString& programa : Programas())
        EXPECT_TRUE(QFileInfo(programa).isExecutable());

    // the version record
    const QString ini = vPasta.path() + "/VelmorSalvex.ini";
    // The existing key is there to show that writing the version keeps the rest of the file.
    GravaArquivo(ini, "[SISTEMA]\nPRIMEIROACESSO=N\n");
    vServico.AtualizaVersaoSistemaINI(ini);
    QSettings leitura(ini, QSettings::IniFormat);
    EXPECT_EQ(leitura.value("SISTEMA/VERSAO").toString(), VersaoSistema());
    EXPECT_EQ(leitura.value("SISTEMA/PRIMEIROACESSO").toString(), "N");
    // The folder doesn't exist, so nothing can be written; the call just has to return without
    // raising.
    vServico.AtualizaVersaoSistemaINI(vPasta.path() + "/nao/existe/x.ini");
}

// Reads answers without any network. Prefixed and unprefixed element names both appear, so the
// reader has to go by local names.
TEST(VersaoWebTest, AnswersAreReadOrRefusedWithTheirReason)
{
    const QByteArray resposta =
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><ns2:retornaVersaoResponse "
        "xmlns:ns2=\"http://ws.integrador.zarv/\"><return><arquivoCabecalho><descricao>Pasta &amp; 1</descricao>"
        "</arquivoCabecalho><complemento>SALVEX</complemento><nome>V.zip</nome><usuario><login>x</login></usuario>"
        "<versao>2.1.0.0</versao></return></ns2:retornaVersaoResponse></soap:Body></soap:Envelope>";
    const TArquivoItem item = TVersaoWebService::LeResposta(resposta, 200);
    EXPECT_EQ(item.Descricao, "Pasta & 1");
    EXPECT_EQ(item.Nome, "V.zip");
    EXPECT_EQ(item.Versao, "2.1.0.0");
    EXPECT_EQ(item.Complemento, "SALVEX");

    // Each refusal has its own source: a fault gives the service's reason even with HTTP 500,
    // unreadable XML and an empty body name the status, and a return without versao is refused
    // despite HTTP 200. startsWith leaves room for detail after the message.
    struct Caso {
        QByteArray Xml;
        long Status;
        QString Mensagem;
    } const casos[] = {
        {"<Envelope><Body><Fault><faultstring>sem versão</faultstring></Fault></Body></Envelope>", 500,
         "O serviço de versões recusou o pedido: sem versão"},
        {"<html>erro", 502, "Resposta inválida do serviço de versões (HTTP 502)"},
        {"<Envelope><Body><return><nome>x</nome></return></Body></Envelope>", 200,
         "O serviço de versões não informou a versão publicada."},
        {"<Envelope><Body/></Envelope>", 503, "O serviço de versões respondeu HTTP 503."},
    };
    for (const auto& caso : casos)
        EXPECT_TRUE(MensagemDe([&] { TVersaoWebService::LeResposta(caso.Xml, caso.Status); }).startsWith(caso.Mensagem))
            << caso.Xml.toStdString();
}

TEST(VersaoWebTest, AnAnswerOfGigabytesEndsAtItsBound)
{
    // a service that streams 1.5 GiB: the call ends after the first 256 KiB, nothing more held
    TServidorHttpTeste servidor;
    const size_t tamanho = size_t(1536) * 1024 * 1024;
    servidor.Servidor.Post("/servico", [&](const httplib::Request&, httplib::Response& pResposta) {
        // The provider is called with the offset and the bytes still due. The first piece is the
        // 10 characters of an opening tag, then come spaces in blocks of up to 64 KiB: well-formed
        // so far, but never complete. The bound of 262144 is crossed in the fourth block, at 10 +
        // 4 * 65536 = 262154 bytes.
        pResposta.set_content_provider(tamanho, "text/xml", [](size_t pInicio, size_t pFalta, httplib::DataSink& pSaida) {
            static const std::string bloco(64 * 1024, ' ');
            return pSaida.write(pInicio == 0 ? "<Envelope>" : bloco.data(), pInicio == 0 ? 10 : std::min(pFalta, bloco.size()));
        });
    });
    servidor.Inicia();
    auto& registro = TWindowsRegistryUtil::get();
    registro.WriteString(TAjustesInstalacao::NomeChave(), "URLServicoVersoes", servidor.Url("/servico?wsdl"));
    EXPECT_EQ(MensagemDe([] { TVersaoWebService::RetornaVersao(18, "SALVEX"); }),
              "O serviço de versões não respondeu: A resposta do servidor passou do limite de 262144 bytes; a transferência "
              "foi encerrada.");
    // This test has no fixture to clean up after it, so it closes the service itself, before the
    // local server goes out of scope.
    FechaServicoVersoes();
}
