#include "NuvemTeste.h"
#include "RelogioTeste.h"
#include "ServidorMudo.h"
#include "TestSupport.h"
#include "ui/UI.MensagensQt.h"
#include "ui/View.Configuracoes.h"
#include "ui/View.TesteUpload.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>
#include <QtTest/QTest>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using nlohmann::json;

namespace {
constexpr qint64 cLimiteMs = 60000;
const QString cArquivoTeste = QStringLiteral("UPLOAD_TEST_FILE.zarv");
const QString cSucesso = QStringLiteral("Teste finalizado com sucesso.");

// What the window shows at one moment.
struct TTela {
    QString Mensagem, Velocidade;
    bool Sair = false, Novamente = false, Progresso = false, Animacao = false;
    int Percentual = -1;
};

TTela Tela(const QWidget& pJanela)
{
    TTela tela;
    tela.Mensagem = pJanela.findChild<QLabel*>("lblMensagem")->text();
    tela.Velocidade = pJanela.findChild<QLabel*>("lblVelocidadePorSegundo")->text();
    tela.Sair = pJanela.findChild<QPushButton*>("btnSair")->isEnabled();
    tela.Novamente = pJanela.findChild<QPushButton*>("btnTransferirNovamente")->isEnabled();
    const auto* progresso = pJanela.findChild<QProgressBar*>("pgbProgresso");
    tela.Progresso = progresso->isVisible();
    tela.Percentual = progresso->value();
    tela.Animacao = pJanela.findChild<QProgressBar*>("anyAnimator")->isVisible();
    return tela;
}

int JanelasAbertas()
{
    int abertas = 0;
    for (QWidget* janela : QApplication::topLevelWidgets())
        abertas += qobject_cast<TfrmTesteUpload*>(janela) != nullptr;
    return abertas;
}

// The speed test window against the cloud simulator, with the program's own message boxes, in a
// working folder of its own (the test file is written there) and with a clock that moves a
// second each time it is read, so that even a test over loopback measures a speed.
class TesteUploadJanela : public TNuvemTeste {
protected:
    void SetUp() override
    {
        TNuvemTeste::SetUp();
        TMensagemUtilFMX::setApresentador(&vDialogos);
    }
    void TearDown() override
    {
        TMensagemUtilFMX::setApresentador(nullptr);
        TNuvemTeste::TearDown();
    }

    // Runs pAbre, which shows the window modally, while a timer hands whatever is modal (the
    // window, a box over it) to pPasso; the timer keeps firing inside the boxes' own event loops.
    // pPasso must not open a box itself: what opens one is queued. A window still open after the
    // time limit fails the test and is closed.
    static void Conduz(const std::function<void()>& pAbre, const std::function<void(QWidget&)>& pPasso)
    {
        QElapsedTimer decorrido;
        decorrido.start();
        QTimer passo;
        passo.setInterval(20);
        QObject::connect(&passo, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (decorrido.elapsed() < cLimiteMs) {
                pPasso(*modal);
            } else if (auto* dialogo = qobject_cast<QDialog*>(modal)) {
                ADD_FAILURE() << "still open: " << dialogo->metaObject()->className();
                dialogo->done(QDialog::Rejected);
            }
        });
        passo.start();
        pAbre();
    }

    QTemporaryDir vTrabalho;
    TPastaAtual vPastaAtual{vTrabalho.path()};
    TRelogioAndando vRelogio{QDateTime(QDate(2026, 12, 14), QTime(9, 0)), 1000};
    TMensagensQt vDialogos;
};

struct TCasoResultado {
    const char* Nome;
    json Falha;
    QString Mensagem;
    bool Enviado;
};
void PrintTo(const TCasoResultado& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }
class TesteUploadResultado : public TesteUploadJanela, public ::testing::WithParamInterface<TCasoResultado> {};
} // namespace

// Opened from the settings page's button, the window sends the test file and ends with the test's
// own text, the progress and the animation gone and both buttons free again; the last speed
// measured stays in view.
TEST_P(TesteUploadResultado, EndsWithTheOutcomeAndFreesTheButtons)
{
    const TCasoResultado& caso = GetParam();
    if (!caso.Falha.is_null())
        vSimulador.Falha(caso.Falha);
    TfrmConfiguracoes pagina;
    QString titulo;
    std::optional<TTela> final;
    Conduz([&] { pagina.findChild<QPushButton*>("btnTestarVelocidade")->click(); },
           [&](QWidget& pModal) {
               auto* janela = qobject_cast<TfrmTesteUpload*>(&pModal);
               if (!janela || !Tela(*janela).Sair)
                   return;
               titulo = janela->windowTitle();
               final = Tela(*janela);
               janela->findChild<QPushButton*>("btnSair")->click();
           });

    ASSERT_TRUE(final);
    EXPECT_EQ(titulo, "Teste de Velocidade");
    EXPECT_TRUE(final->Mensagem.startsWith(caso.Mensagem)) << final->Mensagem.toStdString();
    EXPECT_TRUE(final->Novamente);
    EXPECT_FALSE(final->Progresso);
    EXPECT_FALSE(final->Animacao);
    EXPECT_EQ(JanelasAbertas(), 0);
    const json arquivo = ArquivoNuvem(cArquivoTeste);
    EXPECT_EQ(!arquivo.is_null(), caso.Enviado);
    if (caso.Enviado) {
        EXPECT_EQ(arquivo.value("tamanho", 0), 5248000);
        EXPECT_EQ(final->Percentual, 100); // the last report before the bar was hidden
        // KiB per second of the test's clock: at most the whole file in one
        const auto velocidade = QRegularExpression(R"(^(\d+),\d\d KB/s$)").match(final->Velocidade);
        ASSERT_TRUE(velocidade.hasMatch()) << final->Velocidade.toStdString();
        EXPECT_LE(velocidade.captured(1).toInt(), 5130) << final->Velocidade.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    TesteUpload, TesteUploadResultado,
    ::testing::Values(TCasoResultado{"Succeeds", nullptr, cSucesso, true},
                      // refused at each of the test's tries
                      TCasoResultado{"CloudRefusesTheUpload",
                                     {{"rota", "/api/upload"}, {"acao", "status"}, {"status", 500}, {"vezes", 5}},
                                     "Ocorreu uma falha ao realizar upload para Zarv Cloud. ", false}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

// While the test runs, neither the window's close nor Esc leaves it, each refusal said in a box,
// and no second window opens. "Testar novamente" then starts over as at the opening and sends the
// file once more.
TEST_F(TesteUploadJanela, CannotBeLeftWhileTheTestRunsAndTestsAgain)
{
    // the first answer is held: time to try to leave
    vSimulador.Falha({{"rota", "/api/upload"}, {"acao", "atrasar"}, {"atrasoMs", 2000}});
    enum { etFecha, etAguardaCaixa, etEsc, etAguardaOutraCaixa, etNovamente, etSai, etFim } etapa = etFecha;
    QStringList caixas;
    bool segunda = true;
    int abertas = 0;
    std::optional<TTela> reinicio, final;
    Conduz([] { TfrmTesteUpload::RealizaTesteVelocidade(nullptr); },
           [&](QWidget& pModal) {
               if (auto* caixa = qobject_cast<QMessageBox*>(&pModal)) {
                   caixas << caixa->text();
                   caixa->button(QMessageBox::Ok)->click();
                   etapa = etapa == etAguardaCaixa ? etEsc : etNovamente;
                   return;
               }
               auto* janela = qobject_cast<TfrmTesteUpload*>(&pModal);
               if (!janela)
                   return;
               switch (etapa) {
               case etFecha:
                   // queued: a second window, if one opened, would not hold this timer
                   QTimer::singleShot(0, [&] { segunda = TfrmTesteUpload::RealizaTesteVelocidade(nullptr); });
                   QMetaObject::invokeMethod(janela, &QWidget::close, Qt::QueuedConnection);
                   etapa = etAguardaCaixa;
                   break;
               case etEsc:
                   abertas = JanelasAbertas();
                   QMetaObject::invokeMethod(
                       janela, [janela = QPointer(janela)] { QTest::keyClick(janela, Qt::Key_Escape); },
                       Qt::QueuedConnection);
                   etapa = etAguardaOutraCaixa;
                   break;
               case etNovamente:
                   if (!Tela(*janela).Sair)
                       return;
                   janela->findChild<QPushButton*>("btnTransferirNovamente")->click();
                   reinicio = Tela(*janela);
                   etapa = etSai;
                   break;
               case etSai:
                   if (!Tela(*janela).Sair)
                       return;
                   final = Tela(*janela);
                   janela->findChild<QPushButton*>("btnSair")->click();
                   etapa = etFim;
                   break;
               default:
                   break;
               }
           });

    EXPECT_FALSE(segunda);
    EXPECT_EQ(abertas, 1);
    EXPECT_EQ(caixas, QStringList(2, "Aguarde a conclusão do teste para sair."));
    ASSERT_TRUE(reinicio && final);
    EXPECT_EQ(reinicio->Mensagem, "Iniciando teste.");
    EXPECT_EQ(reinicio->Velocidade, QString());
    EXPECT_FALSE(reinicio->Sair);
    EXPECT_FALSE(reinicio->Novamente);
    EXPECT_TRUE(reinicio->Progresso);
    EXPECT_EQ(reinicio->Percentual, 0);
    EXPECT_TRUE(reinicio->Animacao);
    EXPECT_EQ(final->Mensagem, cSucesso);
    EXPECT_EQ(StatusPedidos("/api/upload"), (std::vector<int>{200, 200}));
}

// The page that opened the window goes (the program closes) while the test waits on a cloud that
// takes the connection and never answers: the window goes with it at once, its test is told to
// stop and ends on its own thread, and what that thread reports then finds no window.
TEST_F(TesteUploadJanela, GoesAtOnceWhileTheCloudIsSilentAndItsTestEndsOnItsOwn)
{
    TServidorMudo mudo;
    DefineUrl(QStringLiteral("http://127.0.0.1:%1/zarvcloud").arg(mudo.Porta()));
    // a window that waited for its test would hold this thread for hours: past the limit the
    // silent port is shut, which ends the upload, and the test fails instead of hanging
    std::mutex trava;
    std::condition_variable fim;
    bool fechada = false, liberada = false;
    std::thread vigia([&] {
        std::unique_lock<std::mutex> espera(trava);
        if (!fim.wait_for(espera, std::chrono::milliseconds(cLimiteMs), [&] { return fechada; })) {
            liberada = true;
            ::shutdown(mudo.Socket(), SHUT_RDWR);
        }
    });

    auto* pagina = new QWidget;
    QString enviando;
    Conduz([&] { TfrmTesteUpload::RealizaTesteVelocidade(pagina); },
           [&](QWidget& pModal) {
               auto* janela = qobject_cast<TfrmTesteUpload*>(&pModal);
               if (!janela || !Tela(*janela).Mensagem.startsWith("Quantidade transferida"))
                   return;
               enviando = Tela(*janela).Mensagem;
               delete pagina;
           });
    {
        const std::lock_guard<std::mutex> aviso(trava);
        fechada = true;
    }
    fim.notify_one();
    vigia.join();

    EXPECT_FALSE(liberada) << "the window waited for its test";
    EXPECT_FALSE(enviando.isEmpty());
    EXPECT_EQ(JanelasAbertas(), 0);
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(cLimiteMs));
    // the test's last reports are delivered now, to no window
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
