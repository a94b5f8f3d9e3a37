#include "service/Service.AtualizacaoServico.h"

#include "maintenance/Service.AtualizacaoAutomatica.h"
#include "maintenance/Service.AtualizacaoPacote.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"
#include "runtime/Util.Versao.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {
const QString cDesktop = QStringLiteral("VelmorSalvex");
const QString cLinhaComando = QStringLiteral("velmorsalvex-cli");
} // namespace

TAtualizacaoServico::TAtualizacaoServico(QString pExecutavel, std::function<void()> pAoConcluir)
    : vExecutavel(std::move(pExecutavel)), vAoConcluir(std::move(pAoConcluir))
{
}

TAtualizacaoServico::~TAtualizacaoServico()
{
    if (vProcura.joinable())
        vProcura.join();
}

bool TAtualizacaoServico::InstaladoPorPacote(const QString& pExecutavel)
{
    return QFileInfo(pExecutavel).absoluteFilePath().startsWith(QStringLiteral("/usr/"));
}

bool TAtualizacaoServico::Verifica()
{
    if (vProcura.joinable()) {
        if (!vConcluida)
            return false;
        vProcura.join();
        return vPronta && EntregaSubstituicao();
    }
    const QDateTime agora = TRelogio::Agora();
    if (vProxima.isValid() && agora < vProxima)
        return false;
    vProxima = agora.addSecs(qint64{cHorasEntreVerificacoes} * 3600);
    vConcluida = false;
    vProcura = std::thread([this] {
        vPronta = Procura();
        vConcluida = true;
        if (vAoConcluir)
            vAoConcluir();
    });
    return false;
}

bool TAtualizacaoServico::Procura()
{
    auto& atualizacao = TAtualizacaoAutomaticaService::get();
    if (InstaladoPorPacote(vExecutavel)) {
        // the package manager replaces the files, through the root unit this request starts
        atualizacao.VerificaAtualizacao(18, VersaoSistema(), QStringLiteral("SALVEX"), false);
        if (atualizacao.TemNovaVersaoDisponivel() && TAtualizacaoPacote::RegistraPedido())
            Log().Info(nullptr, QStringLiteral("Uma nova versão foi publicada: pedido de instalação registrado em %1.")
                                    .arg(TAtualizacaoPacote::ArquivoPedido()));
        return false;
    }
    atualizacao.SetCaminhoPastaLocal(QFileInfo(vExecutavel).absolutePath());
    atualizacao.VerificaAtualizacao(18, VersaoSistema(), QStringLiteral("SALVEX"), true);
    return atualizacao.NovaVersaoBaixadaProntaParaAtualizacao();
}

bool TAtualizacaoServico::EntregaSubstituicao()
{
    auto& atualizacao = TAtualizacaoAutomaticaService::get();
    const QDir pasta = QFileInfo(vExecutavel).absoluteDir();
    atualizacao.SetCaminhoPastaLocal(pasta.absolutePath());
    // the programs that are not running as a service are replaced here (a running desktop
    // program keeps the file it started from)
    for (const QString& nome : {cDesktop, cLinhaComando})
        if (atualizacao.TemNovaVersaoLocalBaixada(pasta.filePath(nome), QString()))
            atualizacao.AtualizaVersaoLocalBaixada(pasta.filePath(nome), QString());
    if (!atualizacao.TemNovaVersaoLocalBaixada(vExecutavel, QString()))
        return false;
    const QString desktop = pasta.filePath(cDesktop);
    Log().Info(nullptr, QStringLiteral("Nova versão do Serviço Velmor Salvex baixada. A substituição do executável fica a "
                                       "cargo de %1.").arg(desktop));
    if (!QProcess::startDetached(desktop, {QStringLiteral("ATUALIZAR_SERVICO_VELMOR_SALVEX"), vExecutavel})) {
        Log().Erro(nullptr, QStringLiteral("Não foi possível executar %1 para concluir a atualização automática.").arg(desktop));
        return false;
    }
    return true;
}
