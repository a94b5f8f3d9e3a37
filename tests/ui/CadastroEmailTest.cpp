#include "TestSupport.h"
#include "ui/View.CadastroEmail.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {
class CadastroEmail : public ::testing::Test {
protected:
    // A window shown and active (focus changes reach its fields), over pNome and pEmail.
    std::unique_ptr<TfrmCadastroEmail> Abre()
    {
        auto janela = std::make_unique<TfrmCadastroEmail>(vNome, vEmail);
        janela->show();
        janela->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(janela.get()));
        return janela;
    }
    template <class T = QLineEdit>
    static T* Controle(const QWidget& pJanela, const char* pNome)
    {
        auto* controle = pJanela.findChild<T*>(pNome);
        EXPECT_TRUE(controle) << pNome;
        return controle;
    }
    // Runs pAcao inside the window's own event loop once CadastrarEmail shows it.
    static bool Cadastra(QString& pNome, QString& pEmail, const std::function<void(TfrmCadastroEmail&)>& pAcao)
    {
        QTimer::singleShot(0, [pAcao] {
            auto* janela = TfrmCadastroEmail::Instancia();
            ASSERT_TRUE(janela && janela->isVisible());
            pAcao(*janela);
        });
        return TfrmCadastroEmail::CadastrarEmail(pNome, pEmail);
    }

    TMensagensGravadas vMensagens;
    QString vNome, vEmail;
};
} // namespace

// OK gives back the texts exactly as typed; Cancelar and Esc give back nothing.
TEST_F(CadastroEmail, OkGivesTheTextsAsTypedAndTheOtherWaysOutGiveNothing)
{
    QString nome = "antes", email = "antes@loja.com.br";
    EXPECT_TRUE(Cadastra(nome, email, [](TfrmCadastroEmail& pJanela) {
        EXPECT_EQ(pJanela.focusWidget(), Controle(pJanela, "edtNome"));
        QTest::keyClicks(Controle(pJanela, "edtNome"), " Maria da Silva ");
        Controle(pJanela, "edtEmail")->setText("Maria <maria@loja.com.br>");
        QTest::mouseClick(Controle<QPushButton>(pJanela, "btnOK"), Qt::LeftButton);
    }));
    EXPECT_EQ(nome, " Maria da Silva ");
    EXPECT_EQ(email, "Maria <maria@loja.com.br>");

    const std::function<void(TfrmCadastroEmail&)> saidas[] = {
        [](TfrmCadastroEmail& pJanela) { QTest::mouseClick(Controle<QPushButton>(pJanela, "btnCancelar"), Qt::LeftButton); },
        [](TfrmCadastroEmail& pJanela) { QTest::keyClick(Controle(pJanela, "edtEmail"), Qt::Key_Escape); },
    };
    for (const auto& saida : saidas) {
        QString outroNome = "antes", outroEmail = "antes@loja.com.br";
        EXPECT_FALSE(Cadastra(outroNome, outroEmail, [&saida](TfrmCadastroEmail& pJanela) {
            Controle(pJanela, "edtNome")->setText("Jose");
            Controle(pJanela, "edtEmail")->setText("jose@loja.com.br");
            saida(pJanela);
        }));
        EXPECT_EQ(outroNome, "antes");
        EXPECT_EQ(outroEmail, "antes@loja.com.br");
    }
    EXPECT_TRUE(vMensagens.Alertas.isEmpty()) << vMensagens.Alertas.join('|').toStdString();
    EXPECT_EQ(TfrmCadastroEmail::Instancia(), nullptr);
}

// OK checks the name, then the address; the first failing check warns, empties its own field
// and keeps the window open.
TEST_F(CadastroEmail, OkRefusesABlankNameOrABlankOrInvalidAddress)
{
    const struct {
        const char* Nome;
        const char* Email;
        const char* Aviso;
        const char* Esvaziado;
    } casos[] = {
        {"   ", "a", "Nome não pode ficar em branco.", "edtNome"},
        // pasted with a line break, or with what the database cannot hold
        {"Maria\nda Silva", "maria@loja.com.br", "O nome deve ter uma só linha, sem quebras de linha nem tabulações.",
         "edtNome"},
        {"Maria \U0001F600", "maria@loja.com.br",
         "O nome tem o caractere \"\U0001F600\", que o banco de dados não guarda; use letras, números e símbolos comuns "
         "(sem emojis nem outros alfabetos).",
         "edtNome"},
        {"Maria", "   ", "E-mail não pode ficar em branco.", "edtEmail"},
        {"Maria", "maria@loja.c", "E-mail informado não é um e-mail válido.", "edtEmail"},
        // what is given back is the text as typed: blanks around it are no address
        {"Maria", " maria@loja.com.br ", "E-mail informado não é um e-mail válido.", "edtEmail"},
    };
    auto janela = Abre();
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Aviso);
        vMensagens.Limpa();
        Controle(*janela, "edtNome")->setText(caso.Nome);
        Controle(*janela, "edtEmail")->setText(caso.Email);
        QTest::mouseClick(Controle<QPushButton>(*janela, "btnOK"), Qt::LeftButton);
        EXPECT_EQ(vMensagens.Alertas, QStringList{caso.Aviso});
        EXPECT_TRUE(Controle(*janela, caso.Esvaziado)->text().isEmpty());
        const char* outro = QLatin1String(caso.Esvaziado) == "edtNome" ? "edtEmail" : "edtNome";
        EXPECT_FALSE(Controle(*janela, outro)->text().isEmpty()) << "only the failing field is emptied";
        EXPECT_TRUE(janela->isVisible());
    }
    EXPECT_EQ(vNome, QString());
}

// Enter moves on like Tab, and a field is checked as it is left while Enter is the last key
// pressed in the window, whatever moves the focus: a click back from the empty address after
// Enter in the name checks the address.
TEST_F(CadastroEmail, AFieldLeftWhileEnterIsTheLastKeyIsChecked)
{
    auto janela = Abre();
    auto* nome = Controle(*janela, "edtNome");
    auto* email = Controle(*janela, "edtEmail");

    QTest::keyClicks(nome, "  ");
    QTest::keyClick(nome, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(janela->focusWidget(), email);
    EXPECT_EQ(vMensagens.Alertas, QStringList{"Nome não pode ficar em branco."});
    EXPECT_TRUE(nome->text().isEmpty());

    // no key since: the address is left after Enter too
    vMensagens.Limpa();
    QTest::mouseClick(nome, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(janela->focusWidget(), nome);
    EXPECT_EQ(vMensagens.Alertas, QStringList{"E-mail não pode ficar em branco."});

    // a name that passes moves on quietly; after any other key, leaving checks nothing
    vMensagens.Limpa();
    QTest::keyClicks(nome, "Maria");
    QTest::keyClick(nome, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(janela->focusWidget(), email);
    QTest::keyClicks(email, "maria@");
    QTest::mouseClick(nome, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(vMensagens.Alertas.isEmpty()) << vMensagens.Alertas.join('|').toStdString();
    EXPECT_EQ(nome->text(), "Maria");
    EXPECT_EQ(email->text(), "maria@");

    // "OK" clicked right after Enter checks each field once
    email->clear();
    QTest::keyClick(nome, Qt::Key_Return);
    QTest::mouseClick(Controle<QPushButton>(*janela, "btnOK"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(vMensagens.Alertas, QStringList{"E-mail não pode ficar em branco."});
    EXPECT_TRUE(janela->isVisible());
}
