// Renders the desktop program's windows with sample data into the folder named by VELMOR_TELAS
// (scripts/screenshots.sh). Not a test: it runs only when asked.
#include "NuvemTeste.h"
#include "TestSupport.h"
#include "runtime/Util.Funcoes.h"
#include "ui/Controller.Principal.h"
#include "ui/View.Principal.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {
class TAmbienteTela : public TAmbientePrincipal {
public:
    TStatusServico VerificaServico() override { return ssEmExecucao; }
    bool IniciarServico() override { return true; }
    void Reinicia(const QString&) override {}
    void Encerra(int) override {}
};

class Telas : public TNuvemTeste {
protected:
    void SetUp() override
    {
        TNuvemTeste::SetUp();
        vDestino = qEnvironmentVariable("VELMOR_TELAS");
        ASSERT_FALSE(vDestino.isEmpty()) << "VELMOR_TELAS names the folder of the pictures";
        QDir().mkpath(vDestino);
        vSondaAnterior = TFuncoes::get().UrlTesteInternet();
        // the internet probe and the version history answer from the simulator
        TFuncoes::get().setUrlTesteInternet(vSimulador.Url() + "/api/upload/verifica_conexao");
        Ajusta("URLHISTORICOVERSAO", vSimulador.Url() + "/api/upload/verifica_conexao");
        QSettings ini(TPrincipalController::ArquivoIni(), QSettings::IniFormat);
        ini.setValue("SISTEMA/PRIMEIROACESSO", "N");
        ini.setValue("SISTEMA/VERIFICACONFIGURACAOEMAIL", "N");
    }

    // Lets pending work and painting settle, then saves the widget's picture.
    void Salva(QWidget& pJanela, const QString& pNome, int pEsperaMs = 300)
    {
        QTest::qWait(pEsperaMs);
        const QString arquivo = vDestino + "/" + pNome + ".png";
        EXPECT_TRUE(pJanela.grab().save(arquivo)) << arquivo.toStdString();
        std::printf("%s\n", qPrintable(arquivo));
    }

    QString vDestino;
    TMensagensGravadas vMensagens;
    QString vSondaAnterior;
    TAmbienteTela vAmbiente;
};
} // namespace

TEST_F(Telas, Principal)
{
    TfrmPrincipal janela(&vAmbiente);
    janela.resize(1178, 603);
    janela.show();
    Salva(janela, "01-login");
}
