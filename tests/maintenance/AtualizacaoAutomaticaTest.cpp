/*
 * Runs the update service against a local simulator of the versions service, and runs its
 * unpacking and installing steps on files in a temporary folder. The fixture points the registry
 * at the simulator and the service at the folder; a test then publishes a version, asks for a
 * check and reads the outcome from the service's flags, the VERSOES_N folder and the log. The
 * service is a process-wide object, so its folder is set again in each SetUp. The last test needs
 * neither network nor fixture: it feeds ready-made answers to the parser.
 */
#include "maintenance/Service.AtualizacaoAutomatica.h"
#include "maintenance/Service.VersaoWeb.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Versao.h"
#include "runtime/Util.WindowsRegistry.h"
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
    // The archive path travels as a separate argument and arrives as sys.argv[1], so it needs no
    // quoting inside the script text.
    QProcess python;
    python.start("python3", {"-c", "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n" + pCorpo + "\nz.close()",
                             pArquivo});
    python.waitForFinished();
    // A failed ASSERT leaves only this function; the calling test goes on, without the archive it
    // expected.
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

// "z.writestr" of an entry with Unix mode bits.
QString Entrada(const QString& pNome, const QString& pConteudo, const QString& pModo = "0o100644")
{
    // Zip keeps the Unix mode in the upper 16 bits of external_attr, hence the shift, and
    // create_system 3 marks the entry as made on Unix. Name and content land inside single-quoted
    // Python literals, so a quote in them would end the literal and a doubled backslash becomes
    // one.
    return QString("i = zipfile.ZipInfo(%1)\ni.create_system = 3\ni.external_attr = %2 << 16\nz.writestr(i, %3)\n")
        .arg("'" + pNome + "'", pModo, "'" + pConteudo + "'");
}

// Sets the file's modification time pSegundosAtras seconds before one fixed moment, the same for
// every call: two files set alike have the very same time.
void MudaData(const QString& pArquivo, qint64 pSegundosAtras)
{
    // Being static, it is read at the first call and kept. Otherwise two calls with the same
    // offset would differ by the time that passed between them.
    static const QDateTime agora = QDateTime::currentDateTime();
    QFile arquivo(pArquivo);
    // setFileTime works only on an open file.
    ASSERT_TRUE(arquivo.open(QIODevice::ReadWrite));
    ASSERT_TRUE(arquivo.setFileTime(agora.addSecs(-pSegundosAtras), QFileDevice::FileModificationTime));
}

// Lists a folder recursively with paths relative to it, each folder before its content: a folder
// "leia" holding "LEIAME" gives "leia", "leia/LEIAME". A folder that does not exist gives an empty
// list, so an empty result does not tell a missing folder from a bare one.
QStringList Arvore(const QString& pPasta)
{
    QStringList nomes;
    QDir pasta(pPasta);
    // Hidden and System are included so that dot files and broken links show up too; a leftover of
    // either kind would make an emptiness check fail.
    for (const QFileInfo& info : pasta.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden)) {
        nomes << info.fileName();
        // A link is listed by name but not entered, so what lies behind it is not counted as
        // content of the folder.
        if (info.isDir() && !info.isSymLink())
            for (const QString& filho : Arvore(info.filePath()))
                nomes << info.fileName() + "/" + filho;
    }
    return nomes;
}

class AtualizacaoAutomaticaTest : public ::testing::Test {
protected:
    // Some tests also call this by hand between cases to put back registry values that a case
    // changed. It must therefore stay repeatable: it only overwrites values.
    void SetUp() override
    {
        ASSERT_TRUE(vPasta.isValid());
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
        // Runs while vSimulador still exists, since members are destroyed after TearDown.
        FechaServicoVersoes();
        vServico.SetCaminhoPastaLocal(vPasta.path() + "/../");
    }
    QString Novas() const { return vPasta.path() + "/VERSOES_N"; }
    // The archive published as the version 99, with the service's executable in it.
    void PublicaZip(const QString& pNome = "VelmorSalvex.zip")
    {
        // The archive is built beside VERSOES_N, not in it, so it cannot be mistaken for something
        // the service downloaded.
        const QString zip = vPasta.path() + "/publicado.zip";
        CriaZip(zip, Entrada("velmorsalvex-service", "nova", "0o100755") + Entrada("leia/LEIAME", "texto"));
        vSimulador.PublicaArquivo("VelmorSalvex", pNome, LeArquivoBytes(zip));
        vSimulador.Publica(18, "SALVEX", "99.0.0.0", "VelmorSalvex", pNome);
    }
    // Returns the whole log file, not just what the current case added to it.
    static QString TextoLog()
    {
        Log().Aguarda();
        return LeArquivo(Log().NomeLog());
    }

    QTemporaryDir vPasta;
    TSimuladorVersoes vSimulador;
    TAtualizacaoAutomaticaService& vServico = TAtualizacaoAutomaticaService::get();
};

} // namespace

TEST_F(AtualizacaoAutomaticaTest, APublishedNewerVersionIsDetectedDownloadedAndUnpacked)
{
    PublicaZip();
    // With false as the last argument the check only detects: the version is reported as
    // available, nothing is fetched and VERSOES_N is not even created. The second call, with true,
    // goes on to download and unpack.
    vServico.VerificaAtualizacao(18, "1.0.0.0", "SALVEX", false);
    EXPECT_TRUE(vServico.TemNovaVersaoDisponivel());
    EXPECT_FALSE(vServico.TemNovaVersaoBaixada());
    EXPECT_FALSE(QFileInfo::exists(Novas()));

    vServico.VerificaAtualizacao(18, "1.0.0.0", "SALVEX", true);
    EXPECT_TRUE(vServico.TemNovaVersaoDisponivel());
    EXPECT_TRUE(vServico.TemNovaVersaoBaixada());
    EXPECT_TRUE(vServico.NovaVersaoBaixadaProntaParaAtualizacao());
    EXPECT_FALSE(vServico.VerificandoAtualizacao());
    EXPECT_FALSE(vServico.RealizandoDownloadVersao());
    // unpacked with its folder and its execute bit; the archive itself removed
    EXPECT_EQ(Arvore(Novas()), (QStringList{"leia", "leia/LEIAME", "velmorsalvex-service"}));
    EXPECT_EQ(LeArquivo(Novas() + "/velmorsalvex-service"), "nova");
    EXPECT_TRUE(QFileInfo(Novas() + "/velmorsalvex-service").isExecutable());
    // LEIAME was stored with 0o100644 and the executable with 0o100755, so the execute bit has to
    // follow each entry's own mode.
    EXPECT_FALSE(QFileInfo(Novas() + "/leia/LEIAME").isExecutable());

    const auto diario = vSimulador.Estado()["diario"];
    // The two checks above must each have reached the service; the assertion also guards the
    // indexing below.
    ASSERT_GE(diario.size(), 2u);
    EXPECT_EQ(diario[0]["grupo"], 18);
    EXPECT_EQ(diario[0]["complemento"], "SALVEX");

    // the same version, or an older one, is no news
    for (const QString local : {"99.0.0.0", "99.1.0.0"}) {
        vServico.VerificaAtualizacao(18, local, "SALVEX", true);
        EXPECT_FALSE(vServico.TemNovaVersaoDisponivel());
        EXPECT_FALSE(vServico.TemNovaVersaoBaixada());
    }
    EXPECT_TRUE(TextoLog().contains("A Versão Local é igual ou mais nova que a Versão Web. Complemento: SALVEX."));
}

TEST_F(AtualizacaoAutomaticaTest, WhatCannotBeTrustedIsNeitherDownloadedNorUnpacked)
{
    // Prepara changes the simulator or the registry for one case. Disponivel can be true while
    // Baixada is false: the service did announce a version, but its archive was refused or could
    // not be fetched.
    struct Caso {
        const char* Nome;
        std::function<void()> Prepara;
        bool Disponivel, Baixada;
        QString Log;
    } const casos[] = {
        {"archive on a plain http site", [&] {
             PublicaZip();
             TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), "URLSiteVersoes",
                                                     vSimulador.UrlWsdl().section('/', 0, 2));
         }, true, false, "somente endereços https são aceitos"},
        {"site whose certificate is not trusted", [&] {
             PublicaZip();
             // Without this setting nothing vouches for the simulator's certificate, so the https
             // connection itself has to fail.
             TWindowsRegistryUtil::get().DeleteValue(TAjustesInstalacao::NomeChave(), "ArquivoCertificadosCA");
         }, true, false, "Erro ao realizar download de versão (SSL)"},
        {"name that leaves the folder", [&] { vSimulador.Publica(18, "SALVEX", "99.0.0.0", "VelmorSalvex", "../x.zip"); },
         true, false, "O serviço de versões informou um arquivo inválido"},
        {"missing archive", [&] { vSimulador.Publica(18, "SALVEX", "99.0.0.0", "VelmorSalvex", "nada.zip"); }, true, false,
         "HTTP 404"},
        {"nothing published", [] {}, false, false, "Falha ao obter informações de nova versão. Motivo: O serviço de versões "
                                                   "recusou o pedido"},
        {"service down", [&] { vSimulador.Falha({{"rota", "soap"}, {"acao", "derrubar"}}); }, false, false,
         "Falha ao obter informações de nova versão. Motivo: O serviço de versões não respondeu"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        // The order matters: SetUp restores the registry values that the previous case changed,
        // Limpa resets the simulator, and only then does Prepara set up this case.
        SetUp();
        vSimulador.Limpa();
        caso.Prepara();
        vServico.VerificaAtualizacao(18, "1.0.0.0", "SALVEX", true);
        EXPECT_EQ(vServico.TemNovaVersaoDisponivel(), caso.Disponivel);
        EXPECT_EQ(vServico.TemNovaVersaoBaixada(), caso.Baixada);
        EXPECT_FALSE(vServico.NovaVersaoBaixadaProntaParaAtualizacao());
        // nothing half-downloaded stays
        EXPECT_TRUE(Arvore(Novas()).isEmpty()) << Arvore(Novas()).join(", ").toStdString();
        EXPECT_TRUE(TextoLog().contains(caso.Log));
    }

    // a ".rar" is downloaded but not unpacked
    SetUp();
    vSimulador.PublicaArquivo("VelmorSalvex", "VelmorSalvex.rar", "rar");
    vSimulador.Publica(18, "SALVEX", "99.0.0.0", "VelmorSalvex", "VelmorSalvex.rar");
    vServico.VerificaAtualizacao(18, "1.0.0.0", "SALVEX", true);
    EXPECT_TRUE(vServico.TemNovaVersaoBaixada());
    // Downloaded and ready are separate states: the first needs only the file, the second needs
    // its unpacked content.
    EXPECT_FALSE(vServico.NovaVersaoBaixadaProntaParaAtualizacao());
    EXPECT_EQ(LeArquivo(Novas() + "/VelmorSalvex.rar"), "rar");
}

TEST_F(AtualizacaoAutomaticaTest, AHostileArchiveIsRefusedWithNothingWritten)
{
    struct Caso {
        const char* Nome;
        // Python statements for CriaZip. In the backslash case the C++ literal yields two
        // backslashes in the script, which Python reads as one, so the entry is named a\..\fora.
        // Where "bom" comes before the bad entry, the empty folder expected below shows that a
        // good entry is not left behind either.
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
        // From "destino", both "../fora" and "a/../../fora" resolve to this path, one level above
        // the folder.
        EXPECT_FALSE(QFileInfo::exists(vPasta.path() + "/fora"));
        EXPECT_TRUE(QFileInfo::exists(zip));
    }
    // This message belongs to the last case and must name the entry that caused the refusal.
    EXPECT_TRUE(TextoLog().contains("Falha ao extrair arquivo. O arquivo " + vPasta.path() + "/hostil.zip foi recusado: a "
                                    "entrada \"atalho\" é um link."));

    // a link already in the folder is not followed
    QDir(destino).removeRecursively();
    QDir().mkpath(destino);
    QDir().mkpath(vPasta.path() + "/fora-da-pasta");
    // The target comes first and the link second, so destino/sub leads to fora-da-pasta.
    QFile::link(vPasta.path() + "/fora-da-pasta", destino + "/sub");
    const QString zip = vPasta.path() + "/sub.zip";
    // The entry name is harmless in itself, with no parent step and no leading slash; only looking
    // at the folder on disk reveals that it would be written elsewhere.
    CriaZip(zip, Entrada("sub/arquivo", "x"));
    EXPECT_FALSE(vServico.ExtraiArquivo(zip, destino, false));
    EXPECT_TRUE(Arvore(vPasta.path() + "/fora-da-pasta").isEmpty());
}

TEST_F(AtualizacaoAutomaticaTest, TheWaitingCopyReplacesTheExecutableInOneStepAndTheKeptOneCanComeBack)
{
    const QString exe = vPasta.path() + "/velmorsalvex-service";
    const QString esperando = Novas() + "/velmorsalvex-service";
    const QString mantida = vPasta.path() + "/VERSOES_OLD/OLD-velmorsalvex-service";
    GravaArquivo(exe, "antiga");
    // Only the executable gets the bit; the waiting copy is not given one here. The installed file
    // must still end up executable.
    QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner);
    QDir().mkpath(Novas());
    GravaArquivo(esperando, "nova");

    // a copy no newer than the executable is not installed
    MudaData(exe, 60);
    // Equal times on purpose: the waiting copy has to be strictly newer to be installed.
    MudaData(esperando, 60);
    EXPECT_FALSE(vServico.TemNovaVersaoLocalBaixada(exe, ""));
    EXPECT_FALSE(vServico.AtualizaVersaoLocalBaixada(exe, ""));
    EXPECT_EQ(LeArquivo(exe), "antiga");
    EXPECT_FALSE(QFileInfo::exists(mantida));

    // The executable is now 120 seconds old and the waiting copy 60, so the copy is newer and gets
    // installed.
    MudaData(exe, 120);
    EXPECT_TRUE(vServico.AtualizaVersaoLocalBaixada(exe, ""));
    EXPECT_EQ(LeArquivo(exe), "nova");
    EXPECT_TRUE(QFileInfo(exe).isExecutable());
    EXPECT_EQ(LeArquivo(mantida), "antiga");
    EXPECT_FALSE(QFileInfo::exists(esperando));
    // Neither temporary name may remain anywhere under the folder after the exchange.
    EXPECT_EQ(Arvore(vPasta.path()).filter(".part").size() + Arvore(vPasta.path()).filter(".tmp").size(), 0);
    EXPECT_FALSE(vServico.TemNovaVersaoDisponivel());

    EXPECT_TRUE(vServico.RestauraVersaoAnterior(exe));
    EXPECT_EQ(LeArquivo(exe), "antiga");
    EXPECT_TRUE(QFileInfo(exe).isExecutable());

    // the version record
    const QString ini = vPasta.path() + "/VelmorSalvex.ini";
    // The file starts with another key and no VERSAO, so the update must add its own value and
    // leave the other alone.
    GravaArquivo(ini, "[SISTEMA]\nPRIMEIROACESSO=N\n");
    vServico.AtualizaVersaoSistemaINI(ini);
    QSettings leitura(ini, QSettings::IniFormat);
    EXPECT_EQ(leitura.value("SISTEMA/VERSAO").toString(), VersaoSistema());
    EXPECT_EQ(leitura.value("SISTEMA/PRIMEIROACESSO").toString(), "N");
    // The folder does not exist; the call just has to return without throwing.
    vServico.AtualizaVersaoSistemaINI(vPasta.path() + "/nao/existe/x.ini");
}

TEST(VersaoWebTest, AnswersAreReadOrRefusedWithTheirReason)
{
    // Carries namespace prefixes, a description nested one level deeper than the other fields, an
    // unrelated usuario element and an escaped ampersand that must come back as a plain one.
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

    // Body and status decide the reason together: a fault gives its own text, unreadable XML is
    // reported with the status, a 200 without a version says so, and an empty body with 503
    // reports the status. Only the start of each message is compared, which leaves room for
    // further detail after it.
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
