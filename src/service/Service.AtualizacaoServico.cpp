/*
 * Looks for a new version on a thread and hands it over in a later call of Verifica, so the
 * caller's loop does not wait for a download. One call starts the look and another, after it has
 * ended, joins it and acts on its result.
 */
#include "service/Service.AtualizacaoServico.h"

#include "maintenance/Service.AtualizacaoAutomatica.h"
#include "maintenance/Service.AtualizacaoPacote.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"
#include "runtime/Util.Versao.h"

#include <QFileInfo>
#include <QProcess>

TAtualizacaoServico::TAtualizacaoServico(QString pExecutavel, std::function<void()> pAoConcluir)
    : vExecutavel(std::move(pExecutavel)), vAoConcluir(std::move(pAoConcluir))
{
}

TAtualizacaoServico::~TAtualizacaoServico()
{
    // Destroying a thread that is still joinable would end the whole process.
    if (vProcura.joinable())
        vProcura.join();
}

bool TAtualizacaoServico::Verifica()
{
    // A joinable thread is a look not yet collected, whether running or finished.
    if (vProcura.joinable()) {
        if (!vConcluida)
            return false;
        vProcura.join();
        return vPronta && EntregaSubstituicao();
    }
    const QDateTime agora = TRelogio::Agora();
    if (vProxima.isValid() && agora < vProxima)
        return false;
    // Set before the look starts, so a failed one also waits the full 24 hours.
    vProxima = agora.addSecs(qint64{cHorasEntreVerificacoes} * 3600);
    // Left true from the previous look, it would make the next call block in join.
    vConcluida = false;
    vProcura = std::thread([this] {
        vPronta = Procura();
        // Set before the callback, so the loop it wakes finds the look finished.
        vConcluida = true;
        if (vAoConcluir)
            vAoConcluir();
    });
    return false;
}

bool TAtualizacaoServico::Procura()
{
    auto& atualizacao = TAtualizacaoAutomaticaService::get();
    const QString complemento = TAtualizacaoAutomaticaService::Complemento(vExecutavel);
    if (TAtualizacaoAutomaticaService::InstaladoPorPacote(vExecutavel)) {
        // the package manager replaces the files, through the root unit this request starts
        atualizacao.VerificaAtualizacao(18, VersaoSistema(), complemento, false);
        if (atualizacao.TemNovaVersaoDisponivel() && TAtualizacaoPacote::RegistraPedido())
            Log().Info(nullptr, QStringLiteral("Uma nova versão foi publicada: pedido de instalação registrado em %1.")
                                    .arg(TAtualizacaoPacote::ArquivoPedido()));
        // There is nothing to hand over here, even with a request registered.
        return false;
    }
    atualizacao.SetCaminhoPastaLocal(QFileInfo(vExecutavel).absolutePath());
    atualizacao.VerificaAtualizacao(18, VersaoSistema(), complemento, true);
    return atualizacao.NovaVersaoBaixadaProntaParaAtualizacao();
}

bool TAtualizacaoServico::EntregaSubstituicao()
{
    auto& atualizacao = TAtualizacaoAutomaticaService::get();
    // the three programs go in together, by the service-update mode: a running desktop program
    // keeps the file it started from, and the service cannot replace itself while it runs
    const QStringList programas = TAtualizacaoAutomaticaService::Programas(vExecutavel);
    // One copy missing or bad holds back all the programs, so versions are not mixed.
    for (const QString& programa : programas)
        if (!atualizacao.TemNovaVersaoLocalBaixada(programa, QString()))
            return false;
    const QString desktop = programas.at(1);
    Log().Info(nullptr, QStringLiteral("Nova versão do Serviço Velmor Salvex baixada. A substituição dos executáveis fica a "
                                       "cargo de %1.").arg(desktop));
    // Detached, because the new process must outlive this one, which it stops.
    if (!QProcess::startDetached(desktop, {QStringLiteral("ATUALIZAR_SERVICO_VELMOR_SALVEX"), vExecutavel})) {
        Log().Erro(nullptr, QStringLiteral("Não foi possível executar %1 para concluir a atualização automática.").arg(desktop));
        return false;
    }
    return true;
}
