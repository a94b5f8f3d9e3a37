/*
 * Carries out the main window's requests to the machine and to its own process by forwarding them
 * to the service control, the update service, QProcess and Qt's event loop. It keeps no state of
 * its own.
 */
#include "ui/UI.AmbientePrincipal.h"

#include "maintenance/Service.AtualizacaoAutomatica.h"
#include "platform/Platform.ApplicationFolder.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Versao.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <cstdlib>

TStatusServico TAmbientePrincipal::VerificaServico()
{
    return TServiceControl::Status(TServiceControl::NomeServicoVelmor());
}

bool TAmbientePrincipal::IniciarServico()
{
    return TServiceControl::Start(TServiceControl::NomeServicoVelmor());
}

bool TAmbientePrincipal::TemNovaVersaoPublicada()
{
    auto& atualizacao = TAtualizacaoAutomaticaService::get();
    atualizacao.VerificaAtualizacao(18, VersaoSistema(), TAtualizacaoAutomaticaService::Complemento(TApplicationFolder::Executavel()),
                                    false);
    return atualizacao.TemNovaVersaoDisponivel();
}

void TAmbientePrincipal::Reinicia(const QString& pArgumento)
{
    ReiniciaPrograma(pArgumento);
}

void TAmbientePrincipal::Encerra(int pCodigo)
{
    // The application is the timer's context and the code is captured by value, so the call does
    // not depend on this object still existing.
    QTimer::singleShot(0, QCoreApplication::instance(), [pCodigo] { QCoreApplication::exit(pCodigo); });
}

void TAmbientePrincipal::AbandonaTrabalhos(int pCodigo)
{
    // Must come before _Exit, which runs no destructors or exit handlers.
    Log().Aguarda();
    std::_Exit(pCodigo);
}

void TAmbientePrincipal::ReiniciaPrograma(const QString& pArgumento)
{
    // Detached, so the new process outlives this one; ending the current one is a separate step.
    QProcess::startDetached(TApplicationFolder::Executavel(), {pArgumento});
}
