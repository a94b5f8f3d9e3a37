/*
 * Drives the settings page through widgets found by object name and checks what comes out on three
 * sides: the stored keys, the mails the SMTP peer received and the message boxes gathered in
 * vMensagens. The fixture writes valid settings and sets the session's user before it builds and
 * opens the page, so a test only has to change or spoil what it is about. Salva turns a save that
 * finishes later into a plain yes or no. Values written with Grava reach the page only at the next
 * Abre, and a file must be queued with EscolheArquivo before the button that opens the dialog is
 * clicked.
 */
#include "JanelaTeste.h"
#include "ServidorMudo.h"
#include "SimuladorSmtp.h"
#include "TestSupport.h"
#include "runtime/Util.Criptografia.h"
#include "store/BO.Configuracoes.h"
#include "store/DAO.Cadastros.h"
#include "store/DAO.Configuracoes.h"
#include "ui/View.Configuracoes.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <functional>

namespace {
// A port of 127.0.0.1 where nothing listens.
int PortaFechada()
{
    // The server is a temporary, destroyed once its port has been read, so the number returned
    // belongs to a listener that is already gone. Nothing reserves it afterwards, which is why
    // callers ask for it right where they use it.
    return TServidorMudo().Porta();
}

// Records the folders the page asks the desktop to open.
class TAberturas : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    // QDesktopServices calls this by the name "Abre" given in SetUp, so it has to stay a slot
    // taking one QUrl; a rename would still compile and fail only at run time.
    void Abre(const QUrl& pUrl) { Urls << pUrl; }
};

// The settings page of the administrator, on a program database whose mail goes to the SMTP
// peer (one notification address) and whose GBAK path and recovery address are valid.
class ConfiguracoesTest : public TJanelaTeste {
public:
    void SetUp() override
    {
        TJanelaTeste::SetUp();
        ConfiguraEmail(vSmtp);
        // Opening for writing creates the file, and an empty one is enough: a save accepts the
        // path because something exists there.
        QFile gbak(vPasta.filePath("gbak"));
        ASSERT_TRUE(gbak.open(QIODevice::WriteOnly));
        vGbak = gbak.fileName();
        Grava("CAMINHOGBAK", vGbak);
        // Goes in through encriptaString because the page decodes the stored value: the first test
        // finds the plain address in edtEmailRecuperacao.
        Grava("EMAIL_RESTAURACAO", TCriptografia::get().encriptaString("ti@loja.com.br", 14));
        TUsuario admin;
        admin.Nome = "ADMIN";
        TSessaoBkp::get().setUsuario(admin, vBanco.Conexao());
        // The handler applies to the whole process. It turns the folder opened after an export
        // into an entry of vAberturas instead of a file manager window, and TearDown has to take
        // it off again.
        QDesktopServices::setUrlHandler("file", &vAberturas, "Abre");
        vPagina = std::make_unique<TfrmConfiguracoes>();
        vPagina->resize(1000, 560);
        vPagina->show();
        vPagina->Abre(true);
    }
    void TearDown() override
    {
        // The page goes first, while the base fixture's database and session are still there for
        // it.
        vPagina.reset();
        QDesktopServices::unsetUrlHandler("file");
        TJanelaTeste::TearDown();
    }

    void Grava(const QString& pChave, const QString& pValor)
    {
        TConfiguracoesDAO(&vBanco.Conexao()).Atualiza(TConfiguracoes{pChave, pValor});
        // The session reloads after the write so that what it holds follows the row. An open page
        // does not: its fields change at the next Abre.
        TSessaoBkp::get().RecarregaDados();
    }
    // Reads the table, not the page or the session, so it tells what was really saved. The refusal
    // tests rely on a key without a value coming back as "".
    QString Gravado(const QString& pChave) { return TConfiguracoesDAO(&vBanco.Conexao()).RetornaCampoValor(pChave); }

    template <class T = QWidget>
    T* Controle(const char* pNome) const
    {
        auto* controle = vPagina->findChild<T*>(pNome);
        // An ASSERT cannot be used in a function that returns a value; this at least puts the
        // missing name in the log before the caller uses the null pointer.
        EXPECT_TRUE(controle) << pNome;
        return controle;
    }
    QLineEdit* Campo(const char* pNome) const { return Controle<QLineEdit>(pNome); }
    // Replaces the field's text as typing does.
    void Digita(const char* pCampo, const QString& pTexto) const
    {
        // Key events pass through the field's own input handling, which setText would skip. An
        // empty pTexto leaves the field cleared, as the PortaEmBranco case needs.
        Campo(pCampo)->selectAll();
        QTest::keyClick(Campo(pCampo), Qt::Key_Delete);
        QTest::keyClicks(Campo(pCampo), pTexto);
    }
    bool Ocupado() const { return !Controle("tabControl")->isEnabled(); }

    // "Salvar", waiting until the page is left or a refusal is shown; true when it was left.
    bool Salva()
    {
        // Connected before the click, so a signal emitted while click() is still running is
        // counted too.
        QSignalSpy concluido(vPagina.get(), &TfrmConfiguracoes::Concluido);
        // Information boxes are left out on purpose: "Mensagem enviada com sucesso!" appears in
        // the middle of a good save and must not pass for a refusal.
        const auto avisos = [this] { return vMensagens.Alertas.size() + vMensagens.Erros.size(); };
        const auto antes = avisos();
        Controle<QPushButton>("btnSalvar")->click();
        // A refusal counts only once the tabs are enabled again, so the caller can go on using the
        // page. The boxes are compared with the count from before the click, as older ones may
        // still be listed. A timeout records a failure of its own, so an EXPECT_FALSE around Salva
        // cannot hide it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return concluido.count() > 0 || (!Ocupado() && avisos() > antes); }, 60000));
        return concluido.count() > 0;
    }

    // Chooses pArquivo in the file dialog the page opens next.
    void EscolheArquivo(const QString& pArquivo)
    {
        // The dialog runs its own event loop inside the button's click, so the choice has to be
        // made from a timer started beforehand. The page owns the timer, which therefore goes with
        // it if no dialog ever opens.
        auto* espera = new QTimer(vPagina.get());
        espera->setInterval(20);
        // Captured by value, because this function has returned long before the first tick.
        QObject::connect(espera, &QTimer::timeout, [espera, pArquivo] {
            auto* dialogo = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialogo)
                return;
            // the whole path typed into the name field, then "Open"
            dialogo->findChild<QLineEdit*>("fileNameEdit")->setText(pArquivo);
            // Called by name because accept is protected in QFileDialog, and queued so that this
            // handler finishes before the dialog closes.
            QMetaObject::invokeMethod(dialogo, "accept", Qt::QueuedConnection);
            // Deletion is deferred since the timer is still emitting; stopping it keeps a further
            // tick from accepting a second time.
            espera->deleteLater();
            espera->stop();
        });
        espera->start();
    }

    TSimuladorSmtp vSmtp{ComSenhaSmtp()};
    QString vGbak;
    TAberturas vAberturas;
    std::unique_ptr<TfrmConfiguracoes> vPagina;
};
} // namespace

// Three saves build on each other, and the peer's mail count goes 1, 1, 2.
TEST_F(ConfiguracoesTest, ASaveStoresEveryFieldAndMailsOnceUntilAMailOrProxyFieldChanges)
{
    EXPECT_EQ(Campo("edtEmailRemetente")->text(), "salvex@loja.com.br");
    EXPECT_EQ(Campo("edtEmailRecuperacao")->text(), "ti@loja.com.br");
    EXPECT_TRUE(Campo("edtEmailRecuperacao")->isEnabled());
    Digita("edtNomeRemetente", "Loja Central");
    Controle<QCheckBox>("chkUploadParticionado")->setChecked(true);
    Controle<QCheckBox>("chkEmailNotificacao")->setChecked(true);
    Controle<QCheckBox>("chkAlertaEspaco")->setChecked(true);
    Controle<QSpinBox>("spnPercentualEspaco")->setValue(25);
    // Changed while the proxy is switched off: the port is stored all the same, in the record read
    // by TParaLoginDAO and not under a settings key.
    Controle<QSpinBox>("spnPortaProxy")->setValue(3128);

    ASSERT_TRUE(Salva()) << vMensagens.Alertas.join("|").toStdString() << vMensagens.Erros.join("|").toStdString();
    ASSERT_EQ(vSmtp.Mensagens().size(), 1u);
    EXPECT_EQ(vSmtp.Mensagens()[0].Assunto, "Teste de configuração - Salvex");
    EXPECT_EQ(vSmtp.Mensagens()[0].Destinatarios, QStringList{"operador@loja.com.br"});
    EXPECT_EQ(vMensagens.Informacoes,
              (QStringList{"Mensagem enviada com sucesso!", "Configurações gravadas com sucesso."}));
    EXPECT_EQ(Gravado("EMAIL_NOMEREMETENTE"), "Loja Central");
    EXPECT_EQ(Gravado("UPLOADHTTP"), "1");
    EXPECT_EQ(Gravado("ALERTAESPACO"), "1");
    EXPECT_EQ(Gravado("PERCENTUALESPACO"), "25");
    EXPECT_EQ(TParaLoginDAO(&vBanco.Conexao()).Retorna().value_or(TParalogin{}).PORTA, 3128);
    EXPECT_EQ(QSettings(TPrincipalController::ArquivoIni(), QSettings::IniFormat).value("SISTEMA/PRIMEIROACESSO").toString(),
              "N");

    // opened and saved again as it was: no second test mail
    vPagina->Abre(true);
    ASSERT_TRUE(Salva());
    EXPECT_EQ(vSmtp.Mensagens().size(), 1u);

    // a proxy typed in calls for another test, and a proxy that does not reach the cloud is
    // refused before anything is stored
    vPagina->Abre(true);
    Controle<QCheckBox>("chkUsaProxy")->setChecked(true);
    Digita("edtEnderecoProxy", "127.0.0.1");
    Controle<QSpinBox>("spnPortaProxy")->setValue(PortaFechada());
    vMensagens.Limpa();
    EXPECT_FALSE(Salva());
    // The count rises from 1 to 2 although this save is refused: a proxy that fails does not hold
    // back the test mail.
    EXPECT_EQ(vSmtp.Mensagens().size(), 2u);
    ASSERT_EQ(vMensagens.Alertas.size(), 1);
    // Compared only up to the colon, as the port after it differs from run to run.
    EXPECT_TRUE(vMensagens.Alertas[0].startsWith("Não foi possível acessar a API do Salvex através do proxy 127.0.0.1:"))
        << vMensagens.Alertas[0].toStdString();
    EXPECT_EQ(TParaLoginDAO(&vBanco.Conexao()).Retorna().value_or(TParalogin{}).UTILIZAPROXY, "N");
}

TEST_F(ConfiguracoesTest, EachCheckRefusesWithItsTextAndStoresNothing)
{
    // Each row spoils one field of a page that is otherwise valid, so exactly one warning is
    // expected.
    const struct {
        const char* Nome;
        std::function<void(ConfiguracoesTest&)> Prepara;
        QString Aviso;
    } casos[] = {
        {"SemDestinatario", [](ConfiguracoesTest& t) { t.Controle<QPushButton>("btnExcluirEmail")->click(); },
         "Informe pele menos um e-mail na lista de \"Emails que receberão as notificações\"."},
        {"SemRemetente", [](ConfiguracoesTest& t) { t.Digita("edtNomeRemetente", "   "); },
         "Nome do remetente de envio de e-mail não pode ficar em branco."},
        {"PortaEmBranco", [](ConfiguracoesTest& t) { t.Digita("edtPortaEmail", ""); },
         "Porta de envio de e-mail não pode ficar em branco."},
        {"PortaForaDaFaixa", [](ConfiguracoesTest& t) { t.Digita("edtPortaEmail", "0"); },
         "Porta de envio de e-mail deve ser um número de 1 a 65535."},
        {"RemetenteInvalido", [](ConfiguracoesTest& t) { t.Digita("edtEmailRemetente", "salvex@loja"); },
         "E-mail do remetente informado não é um e-mail válido."},
        {"GbakEmBranco", [](ConfiguracoesTest& t) { t.Digita("edtCaminhoGbak", " "); },
         "Caminho da biblioteca GBAK não pode ficar em branco."},
        {"GbakInexistente", [](ConfiguracoesTest& t) { t.Digita("edtCaminhoGbak", t.vGbak + "-nao-existe"); },
         "Caminho da biblioteca GBAK inválido."},
        {"RecuperacaoInvalida", [](ConfiguracoesTest& t) { t.Digita("edtEmailRecuperacao", "ti@"); },
         "E-mail de restauração informado não é um e-mail válido."},
        {"TemporarioInexistente", [](ConfiguracoesTest& t) { t.Digita("edtDiretorioTmp", "/nao/existe"); },
         "Diretório de armazenamento temporário informado não existe ou não está acessível."},
        {"ProxySemEndereco", [](ConfiguracoesTest& t) { t.Controle<QCheckBox>("chkUsaProxy")->setChecked(true); },
         "Endereço do proxy não pode ficar em branco quando o proxy é utilizado."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        // Reloads the stored values and so undoes the previous case; otherwise its spoiled field
        // would still be there to raise a warning.
        vPagina->Abre(true);
        // A valid edit that acts as a marker: had a refused save stored anything, "Nome novo"
        // would turn up in the check below.
        Digita("edtNomeRemetente", "Nome novo");
        caso.Prepara(*this);
        // Cleared after Prepara, so a box raised by the edit itself is not taken for the save's
        // answer.
        vMensagens.Limpa();
        EXPECT_FALSE(Salva());
        EXPECT_EQ(vMensagens.Alertas, QStringList{caso.Aviso});
        EXPECT_EQ(Gravado("EMAIL_NOMEREMETENTE"), "");
        // SemDestinatario removes the only address from the page's list, yet the stored list must
        // still hold it. A failed read gives an empty list, size 0, and fails here too.
        EXPECT_EQ(TEmailNotificacaoDAO(&vBanco.Conexao()).RetornaLista().value_or(TEmailNotificacaoDAO::TLista{}).size(), 1u);
    }
}

TEST_F(ConfiguracoesTest, ACloudThatDoesNotAnswerRefusesTheSaveBeforeAnyMail)
{
    // Set after the page was opened, so the save has to use the address in force when the button
    // is pressed.
    DefineUrl(QString("http://127.0.0.1:%1").arg(PortaFechada()));
    Digita("edtNomeRemetente", "Nome novo");
    EXPECT_FALSE(Salva());
    EXPECT_EQ(vMensagens.Alertas.last(),
              "Não foi possível verificar a conectividade com a API do Salvex.\rFavor verificar a conexão com a internet.");
    EXPECT_TRUE(vSmtp.Mensagens().empty());
    EXPECT_EQ(Gravado("EMAIL_NOMEREMETENTE"), "");
}

TEST_F(ConfiguracoesTest, AnExportComesBackOnAnotherInstallationWithoutWhatItDoesNotCarry)
{
    const QString senhaScrambled = Gravado("EMAIL_SENHA");
    Grava("PERCENTUALESPACO", "30");
    Grava("UPLOADHTTP", "1");
    vPagina->Abre(true);
    Controle<QPushButton>("btnExportar")->click();
    const QString arquivo = TConfiguracoesBO::ArquivoExportacao();
    EXPECT_EQ(vMensagens.Informacoes, QStringList{"Configurações exportadas com sucesso.\rArquivo: " + arquivo});
    EXPECT_EQ(vAberturas.Urls, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(arquivo).absolutePath())});
    QFile exportado(arquivo);
    ASSERT_TRUE(exportado.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(exportado.readAll());
    EXPECT_TRUE(texto.contains("EMAIL_SENHA=" + senhaScrambled)) << texto.toStdString();
    EXPECT_FALSE(texto.contains(ComSenhaSmtp().Senha)) << "a password in the clear";
    EXPECT_TRUE(texto.contains("PERCENTUALESPACO=30"));
    // UPLOADHTTP was stored as "1" above, so its absence shows that the export leaves it out, not
    // that it had no value.
    EXPECT_FALSE(texto.contains("UPLOADHTTP"));

    // the importing installation has its own sender, GBAK path and partitioned upload
    Grava("EMAIL_EMAILREMENTE", "outra@filial.com.br");
    Grava("PERCENTUALESPACO", "50");
    Grava("UPLOADHTTP", "0");
    vPagina->Abre(true);
    Digita("edtCaminhoGbak", vGbak);
    // Ticked on the page while "0" is stored. The import drops this unsaved tick and goes back to
    // the stored value, which the unticked box below proves.
    Controle<QCheckBox>("chkUploadParticionado")->setChecked(true);
    EscolheArquivo(arquivo);
    Controle<QPushButton>("btnImportar")->click();
    EXPECT_EQ(vMensagens.Informacoes.last(), "Configurações importadas com sucesso!");
    EXPECT_EQ(Campo("edtEmailRemetente")->text(), "salvex@loja.com.br");
    EXPECT_EQ(Campo("edtSenhaEmail")->text(), ComSenhaSmtp().Senha);
    // 30 comes from the file and replaces the 50 stored since the export.
    EXPECT_EQ(Controle<QSpinBox>("spnPercentualEspaco")->value(), 30);
    // what the file does not carry keeps the installation's stored value
    EXPECT_FALSE(Controle<QCheckBox>("chkUploadParticionado")->isChecked());
    EXPECT_EQ(Campo("edtCaminhoGbak")->text(), vGbak);
    EXPECT_EQ(Gravado("EMAIL_EMAILREMENTE"), "outra@filial.com.br") << "nothing is stored before Salvar";

    // files that are not exports change nothing
    const struct {
        const char* Conteudo;
        const char* Motivo;
    } invalidos[] = {
        {"[OUTRA]\nCHAVE=1\n", "falta a seção [CONFIG]."},
        {"[CONFIG]\nCHAVE=1\n", "a seção [CONFIG] não tem nenhuma configuração conhecida."},
        {"[CONFIG]\nEMAIL_EMAILREMENTE=x@y.com\nPERCENTUALESPACO=abc\n",
         "O valor \"abc\" de PERCENTUALESPACO no arquivo não é um número de 10 a 99."},
    };
    for (const auto& invalido : invalidos) {
        SCOPED_TRACE(invalido.Conteudo);
        QFile ruim(vPasta.filePath("ruim.ini"));
        ASSERT_TRUE(ruim.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ruim.write(invalido.Conteudo);
        // Closing flushes the text to disk before the page reads the file.
        ruim.close();
        vMensagens.Limpa();
        EscolheArquivo(ruim.fileName());
        Controle<QPushButton>("btnImportar")->click();
        ASSERT_EQ(vMensagens.Alertas.size(), 1);
        EXPECT_TRUE(vMensagens.Alertas[0].endsWith(QString::fromUtf8(invalido.Motivo))) << vMensagens.Alertas[0].toStdString();
        EXPECT_EQ(Campo("edtEmailRemetente")->text(), "salvex@loja.com.br");
    }
}

TEST_F(ConfiguracoesTest, TheCloudTabAsksForItsCompanyAndShowsTheFigures)
{
    // Connected before the tab changes, because the request is emitted by the change itself.
    QSignalSpy pedidos(vPagina.get(), &TfrmConfiguracoes::SolicitaAtualizacaoNuvem);
    Controle<QTabWidget>("tabControl")->setCurrentWidget(Controle("tabZarvCloud"));
    ASSERT_EQ(pedidos.count(), 1);
    EXPECT_EQ(pedidos[0][0].toInt(), vEmpresa.ID);
    // The test answers the request itself, filling the figures by hand, so only their display is
    // checked.
    TZarvCloudInfo info;
    info.Plano = "Profissional";
    info.EspacoPlano = 10240;
    info.EspacoUtilizado = 2560;
    info.EspacoDisponivel = 7680;
    info.QuantidadeBkps = 3;
    info.DataUltimoBkp = QDateTime(QDate(2026, 12, 10), QTime(22, 5));
    vPagina->MostraDadosNuvem(info);
    EXPECT_EQ(Controle<QLabel>("lblPlano")->text(), "Profissional");
    // Units step by 1000, not 1024: 10240 / 1000 gives 10,24, with two decimals and a comma.
    EXPECT_EQ(Controle<QLabel>("lblContratado")->text(), "10,24 GB");
    EXPECT_EQ(Controle<QLabel>("lblQtdBackups")->text(), "3");
    EXPECT_EQ(Controle<QLabel>("lblUltimoBackup")->text(), "10/12/2026 22:05");
    // Midnight of 1 January 2017 stands for "no known backup" and is shown as text, not as a date.
    info.DataUltimoBkp = QDateTime(QDate(2017, 1, 1), QTime(0, 0));
    vPagina->MostraDadosNuvem(info);
    EXPECT_EQ(Controle<QLabel>("lblUltimoBackup")->text(), "Não identificado");
}

#include "ConfiguracoesTest.moc"

// What the page shows, its information boxes and the GBAK file dialog included, names this
// machine's programs, folders and system: no Windows program, path or name.
TEST_F(ConfiguracoesTest, ThePageSpeaksOfLinuxProgramsAndFolders)
{
    QStringList textos;
    // Finds labels on every tab, including those not showing at the moment.
    for (const QLabel* rotulo : vPagina->findChildren<QLabel*>())
        textos << rotulo->text();
    for (const QLineEdit* campo : vPagina->findChildren<QLineEdit*>())
        textos << campo->placeholderText();
    for (const QAbstractButton* botao : vPagina->findChildren<QAbstractButton*>())
        textos << botao->text() << botao->toolTip();
    vMensagens.Limpa();
    for (QToolButton* info : vPagina->findChildren<QToolButton*>(QRegularExpression("^btnInfo")))
        info->click();
    // Without this, a renamed set of buttons would leave nothing to examine and the test would
    // pass for no reason.
    ASSERT_FALSE(vMensagens.Informacoes.isEmpty());
    textos << vMensagens.Informacoes;

    QStringList filtros;
    QTimer espera;
    espera.setInterval(20);
    // Capturing by reference works here because the click below does not return until the dialog
    // is closed, with all these locals still alive.
    QObject::connect(&espera, &QTimer::timeout, [&] {
        if (auto* dialogo = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // Read before reject, while the dialog still exists. The list stays empty if none
            // opened, which the comparison after the click catches.
            filtros = dialogo->nameFilters();
            dialogo->reject();
        }
    });
    espera.start();
    Controle<QToolButton>("btnSelecionaGbak")->click();
    EXPECT_EQ(filtros, QStringList{"Biblioteca GBAK (gbak)"});
    textos << filtros;

    EXPECT_EQ(Campo("edtDiretorioTmp")->placeholderText(), "./TMP");
    // Matches ".exe" as a whole extension, any backslash, or the system's name in any case.
    // "C:\gbak" is caught by its backslash, while ".execucao" passes because \b wants the word to
    // end after "exe".
    const QRegularExpression windows(R"(\.exe\b|\\|Windows)", QRegularExpression::CaseInsensitiveOption);
    for (const QString& texto : textos)
        EXPECT_FALSE(texto.contains(windows)) << texto.toStdString();
}
