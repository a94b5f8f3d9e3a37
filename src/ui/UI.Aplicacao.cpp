#include "ui/UI.Aplicacao.h"

#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.TrataException.h"

#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The signal handler writes to end 0 and the notifier reads end 1; both are -1 until InstalaSinais
// makes the pair.
int gParSinais[2] = {-1, -1};
volatile std::sig_atomic_t gTerminoSolicitado = 0;

// What Qt's own windows show that its Brazilian translation does not carry: the kinds of entry in
// the file dialogs ("Folder").
class TTraducaoComplementar : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* pContexto, const char* pTexto, const char*, int) const override
    {
        static const QHash<QByteArray, QString> cTipos = {{"Folder", QStringLiteral("Pasta")},
                                                          {"File", QStringLiteral("Arquivo")},
                                                          {"%1 File", QStringLiteral("Arquivo %1")},
                                                          {"Drive", QStringLiteral("Unidade")}};
        return qstrcmp(pContexto, "QAbstractFileIconProvider") == 0 ? cTipos.value(pTexto) : QString();
    }
};

void AoReceberSinal(int)
{
    // The flag goes first, so whoever the byte wakes already finds it set.
    gTerminoSolicitado = 1;
    const char sinal = 1;
    [[maybe_unused]] const auto escrito = ::write(gParSinais[0], &sinal, 1);
}
} // namespace

TAplicacao::TAplicacao(int& argc, char** argv) : QApplication(argc, argv)
{
    InstalaSinais();
    // Qt's widgets (calendars, date fields, numbers) follow the program's locale, not the machine's
    QLocale::setDefault(TFuncoes::Localidade());
    // Qt's own texts (the boxes' "Sim", "Não", "Cancelar") in Portuguese, from Qt's translations
    installTranslator(new TTraducaoComplementar(this));
    auto* traducao = new QTranslator(this);
    if (traducao->load(TFuncoes::Localidade(), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(traducao);
    else
        Log().Alerta(nullptr, QStringLiteral("As traduções do Qt para o português não foram encontradas em ")
                                  + QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

bool TAplicacao::notify(QObject* pReceptor, QEvent* pEvento)
{
    try {
        // An exception must not travel through Qt's event loop, so it stops here and the event
        // counts as not handled.
        return QApplication::notify(pReceptor, pEvento);
    } catch (const std::exception& e) {
        TTrataExceptionFMX::get().TrataException(pReceptor, e);
    } catch (...) {
        TTrataExceptionFMX::get().TrataExceptionDesconhecida(pReceptor);
    }
    return false;
}

bool TAplicacao::TerminoSolicitado()
{
    return gTerminoSolicitado != 0;
}

bool TAplicacao::TemTela()
{
    const QString plataforma = platformName();
    return plataforma != QStringLiteral("offscreen") && plataforma != QStringLiteral("minimal");
}

void TAplicacao::InstalaSinais()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gParSinais) != 0)
        return;
    auto aviso = new QSocketNotifier(gParSinais[1], QSocketNotifier::Read, this);
    connect(aviso, &QSocketNotifier::activated, this, [] {
        char sinal = 0;
        [[maybe_unused]] const auto lido = ::read(gParSinais[1], &sinal, 1);
        // every loop ends, a box's too, also before the main loop runs (quit() would wait for it)
        exit(0);
    });
    struct sigaction acao {};
    acao.sa_handler = AoReceberSinal;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &acao, nullptr);
    ::sigaction(SIGINT, &acao, nullptr);
}
