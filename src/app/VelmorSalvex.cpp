// The desktop program.
#include "platform/Platform.Mensagens.h"
#include "startup/Startup.AmbienteLinux.h"
#include "ui/UI.Aplicacao.h"
#include "ui/UI.MensagensQt.h"
#include "runtime/Util.TrataException.h"
#include "ui/View.Principal.h"

// Starts the desktop program: the start-up sequence runs first, and only when it gives no exit
// code is the main window built and the event loop entered.
int main(int argc, char** argv)
{
    TTrataExceptionFMX::get();
    // Without any display the program runs as in console use: nothing is shown, texts are logged.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    TAplicacao aplicacao(argc, argv);
    TMensagensQt dialogos;
    if (TAplicacao::TemTela())
        TMensagemUtilFMX::setApresentador(&dialogos);

    int codigo = 0;
    try {
        TAmbienteLinux ambiente([] { return TAplicacao::TerminoSolicitado(); });
        if (const auto fim = TSequenciaInicial(ambiente).Executa(aplicacao.arguments().mid(1))) {
            codigo = *fim;
        } else {
            TfrmPrincipal principal;
            principal.showMaximized();
            codigo = aplicacao.exec();
        }
    } catch (const std::exception& e) {
        TTrataExceptionFMX::get().TrataException(nullptr, e);
        // An exception that reaches this point ends the program with the same code as a start-up
        // refusal.
        codigo = TSequenciaInicial::cCodigoRecusa;
    }
    // dialogos is a local of main, so the pointer to it is cleared before it goes away.
    TMensagemUtilFMX::setApresentador(nullptr);
    return codigo;
}
