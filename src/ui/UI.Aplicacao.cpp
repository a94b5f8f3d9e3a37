#include "ui/UI.Aplicacao.h"

#include "runtime/Util.TrataException.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int gParSinais[2] = {-1, -1};

void AoReceberSinal(int)
{
    const char sinal = 1;
    [[maybe_unused]] const auto escrito = ::write(gParSinais[0], &sinal, 1);
}
} // namespace

TAplicacao::TAplicacao(int& argc, char** argv) : QApplication(argc, argv)
{
    InstalaSinais();
}

bool TAplicacao::notify(QObject* pReceptor, QEvent* pEvento)
{
    try {
        return QApplication::notify(pReceptor, pEvento);
    } catch (const std::exception& e) {
        TTrataExceptionFMX::get().TrataException(pReceptor, e);
    } catch (...) {
        TTrataExceptionFMX::get().TrataExceptionDesconhecida(pReceptor);
    }
    return false;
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
        quit();
    });
    struct sigaction acao {};
    acao.sa_handler = AoReceberSinal;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &acao, nullptr);
    ::sigaction(SIGINT, &acao, nullptr);
}
