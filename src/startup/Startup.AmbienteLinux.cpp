/*
 * Answers the start-up's questions about its surroundings on Linux by passing them on to the
 * platform, connection, service and update classes. What it decides itself is how a failure
 * counts: a missing session lock lets the program go on, while a registry that cannot be read ends
 * the start.
 */
#include "startup/Startup.AmbienteLinux.h"

#include "maintenance/Service.AtualizacaoAutomatica.h"
#include "platform/Platform.ApplicationFolder.h"
#include "platform/Platform.FuncoesBD.h"
#include "platform/Platform.SessaoUnica.h"
#include "store/Store.Conexao.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.WindowsRegistry.h"

#include <QFileInfo>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>

QString TAmbienteLinux::NomeExecutavel()
{
    return QFileInfo(TApplicationFolder::Executavel()).fileName();
}

QString TAmbienteLinux::PastaAplicacao()
{
    return TApplicationFolder::Pasta();
}

// Tries to take the lock of the application folder, so two installations in different folders do
// not see each other as sessions. False means either that the lock was obtained or that it could
// not be tried.
bool TAmbienteLinux::OutraSessao()
{
    QString motivo;
    switch (TSessaoUnica::Obtem(PastaAplicacao(), &motivo)) {
    case TSessaoUnica::srObtida:
        return false;
    case TSessaoUnica::srOutraSessao:
        return true;
    case TSessaoUnica::srSemTrava:
        break;
    }
    // without its lock nothing tells another session apart: the program goes on
    Log().Alerta(nullptr, QStringLiteral("Não foi possível verificar se há outra sessão do sistema: %1").arg(motivo));
    return false;
}

QString TAmbienteLinux::RetornaVersaoFB()
{
    return TFuncoesBD::RetornaVersaoFB();
}

bool TAmbienteLinux::FireBirdRodando()
{
    return TFuncoesBD::FireBirdRodando();
}

// A folder of that name answers false; a link to a file answers true.
bool TAmbienteLinux::ArquivoExiste(const QString& pCaminho)
{
    return QFileInfo(pCaminho).isFile();
}

bool TAmbienteLinux::VerificaParametrosConexao(const QString& pKeyName)
{
    // The connection's check logs and answers false on any failure; a registry that cannot be
    // read must end the start with its reason instead of passing for one without parameters.
    TWindowsRegistryUtil::get().KeyExists(pKeyName);
    // Reached only when the call above did not raise; its answer is not used, since a missing key
    // is for this check to report.
    return TConexao::get().VerificaParametrosConexaoRegistroWindows(pKeyName);
}

bool TAmbienteLinux::AtualizaCaminhoConexao(const QString& pKeyName, const QString& pCaminhoBD)
{
    return TConexao::get().AtualizaOuInsereParametrosConexaoRegistroWindows(pKeyName, pCaminhoBD, QString(), QString());
}

TStatusServico TAmbienteLinux::VerificaServico(const QString& pNomeServico)
{
    return TFuncoes::get().VerificaServico(pNomeServico);
}

bool TAmbienteLinux::PararServico(const QString& pNomeServico)
{
    return TServiceControl::Stop(pNomeServico);
}

bool TAmbienteLinux::IniciarServico(const QString& pNomeServico)
{
    return TServiceControl::Start(pNomeServico);
}

bool TAmbienteLinux::AtualizaProgramas(const QString& pCaminhoServico)
{
    return TAtualizacaoAutomaticaService::get().AtualizaVersaoLocalBaixada(TAtualizacaoAutomaticaService::Programas(pCaminhoServico));
}

// Takes the same list of programs as AtualizaProgramas, so both act on the same set.
bool TAmbienteLinux::RestauraProgramas(const QString& pCaminhoServico)
{
    return TAtualizacaoAutomaticaService::get().RestauraVersaoAnterior(TAtualizacaoAutomaticaService::Programas(pCaminhoServico));
}

void TAmbienteLinux::RegistraVersao(const QString& pArquivoIni)
{
    TAtualizacaoAutomaticaService::get().AtualizaVersaoSistemaINI(pArquivoIni);
}

// True when the whole time went by, false when a stop request cut it short.
bool TAmbienteLinux::Aguarda(int pMilissegundos)
{
    // in short steps, so that a stop request is seen within a tenth of a second
    QDeadlineTimer prazo(pMilissegundos);
    // Without a stop function the wait runs its full time. The request is tested before the time,
    // so a pending stop gives false even for a wait of 0.
    while (!vTerminoSolicitado || !vTerminoSolicitado()) {
        const qint64 resta = prazo.remainingTime();
        if (resta <= 0)
            return true;
        // A wait of 250 ms sleeps about 100, 100 and 50.
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(resta, 100)));
    }
    return false;
}
