#include "startup/Startup.SequenciaInicial.h"

#include "platform/Platform.FuncoesBD.h"
#include "platform/Platform.Mensagens.h"
#include "store/Store.Conexao.h"

namespace {
// The log texts of the refusals name these limits (10 seconds, 30 attempts), so a change here
// needs one there too.
constexpr int cEsperasReinicio = 10;
constexpr int cEsperasFirebird = 30;
constexpr int cEsperasServico = 10;
constexpr int cPausaReinicioMs = 1000;
// With 30 waits of 5000 ms Firebird gets up to 150 seconds to appear.
constexpr int cPausaFirebirdMs = 5000;
constexpr int cPausaServicoMs = 1000;
// a new service counts as started when it is still running after this many checks
constexpr int cConfirmacoesServico = 5;

const QString cSessaoUnica = QStringLiteral("Somente uma sessão do sistema é permitida.\rO sistema será finalizado.");
} // namespace

TSequenciaInicial::TSequenciaInicial(TAmbienteInicial& pAmbiente, TLogArquivo& pLog)
    : vAmbiente(pAmbiente), vLog(pLog)
{
}

// The folder has to end in a separator, as none is added: "/x/" gives "/x/Banco/VelmorBackup.FB".
QString TSequenciaInicial::CaminhoBDPadrao(const QString& pPastaAplicacao)
{
    return pPastaAplicacao + QStringLiteral("Banco/VelmorBackup.FB");
}

// Returns the code as an optional so that Executa can pass it straight on. pTextoLog goes to the
// log and pAviso to the user; an empty pAviso shows nothing.
std::optional<int> TSequenciaInicial::Recusa(const QString& pTextoLog, const QString& pAviso)
{
    // a wait cut short by a stop request is no refusal: the program ends as it was asked to
    if (vInterrompida)
        return cCodigoInterrompido;
    vLog.Debug(nullptr, pTextoLog);
    if (!pAviso.isEmpty())
        TMensagemUtilFMX::Alerta(pAviso);
    return cCodigoRecusa;
}

std::optional<int> TSequenciaInicial::Executa(const QStringList& pArgumentos)
{
    const QString primeiro = pArgumentos.value(0).trimmed();
    const QString segundo = pArgumentos.value(1).trimmed();

    vNomeExecutavel = vAmbiente.NomeExecutavel();
    const QString caminhoBDPadrao = CaminhoBDPadrao(vAmbiente.PastaAplicacao());

    if (vNomeExecutavel != NomeExecutavelEsperado())
        return Recusa(QStringLiteral("Nome da aplicação está inválido. A aplicação será finalizada."),
                      QStringLiteral("O nome da aplicação está diferende de \"%1\".\rDefina o nome corretamente, ou "
                                     "não será possível utilizá-la.\rA aplicação será finalizada.")
                          .arg(NomeExecutavelEsperado()));

    if (primeiro == QStringLiteral("REINICIAR") && !AguardaInstanciaAnterior())
        return Recusa(QStringLiteral("Mesmo após 10 segundos de espera a outra sessão do sistema não foi encerrada "
                                     "automaticamente. Somente uma sessão é permitida. O sistem não será reiniciado.\r"
                                     "O sistema será finalizado."),
                      cSessaoUnica);

    if (!TFuncoesBD::VersaoFBAceita(vAmbiente.RetornaVersaoFB()))
        return Recusa(QStringLiteral("Versão do Firebird inválida.\rO sistema será finalizado."),
                      QStringLiteral("A versão do firebird instalado neste computador é incompatível com o sistema.\r"
                                     "Solicitamos que entre em contato com o suporte para adequação do sistema.\r"
                                     "O sistema será finalizado."));

    if (!AguardaFirebird())
        return Recusa(QStringLiteral("Após 30 tentativas, a instância do Firebird não foi encontrada.\rA aplicação será "
                                     "finalizada."),
                      QStringLiteral("O Firebird não está sendo executado!\rVerique a instalação e a disponibilidade do "
                                     "mesmo.\rA aplicação será finalizada."));

    if (auto codigo = PreparaRegistro(caminhoBDPadrao))
        return codigo;

    // the service-update mode is no operator's session: it opens no window, and a desktop program
    // of the installation left open keeps running from the file it started from
    const bool atualizaServico = primeiro == QStringLiteral("ATUALIZAR_SERVICO_VELMOR_SALVEX") && !segundo.isEmpty();
    if (!atualizaServico && vAmbiente.OutraSessao())
        return Recusa(cSessaoUnica, cSessaoUnica);

    if (atualizaServico)
        return AtualizaServico(segundo);

    return std::nullopt;
}

// False means that the program was asked to end. The flag stays set, so a caller further up can
// still tell why a wait failed.
bool TSequenciaInicial::Pausa(int pMilissegundos)
{
    if (vAmbiente.Aguarda(pMilissegundos))
        return true;
    vInterrompida = true;
    vLog.Info(nullptr, QStringLiteral("Pedido para terminar recebido durante a inicialização. O sistema será finalizado."));
    return false;
}

bool TSequenciaInicial::AguardaInstanciaAnterior()
{
    for (int k = 0;; ++k) {
        if (!vAmbiente.OutraSessao())
            return true;
        if (k == cEsperasReinicio || !Pausa(cPausaReinicioMs))
            return false;
    }
}

bool TSequenciaInicial::AguardaFirebird()
{
    for (int i = 0;; ++i) {
        if (vAmbiente.FireBirdRodando())
            return true;
        if (i == cEsperasFirebird)
            return false;
        vLog.Debug(nullptr, QStringLiteral("Firebird não está em execução. Verificando novamente."));
        if (!Pausa(cPausaFirebirdMs))
            return false;
    }
}

std::optional<int> TSequenciaInicial::PreparaRegistro(const QString& pCaminhoBDPadrao)
{
    try {
        // The default path is written only when the parameters fail the check and the default file
        // is there. With neither parameters nor file nothing is written, and the start still goes
        // on.
        if (!vAmbiente.VerificaParametrosConexao(NomeChaveProduto()) && vAmbiente.ArquivoExiste(pCaminhoBDPadrao))
            vAmbiente.AtualizaCaminhoConexao(NomeChaveProduto(), TConexao::NomeBDPadrao(pCaminhoBDPadrao));
        return std::nullopt;
    } catch (const std::exception& e) {
        // the advice stays, and the real reason (an unreadable registry, an invalid setting) follows it
        const QString motivo = QStringLiteral("\rMotivo: ") + MensagemExcecao(e);
        vLog.Erro(nullptr, QStringLiteral("Sem acesso ao registro do Windows. Verifique se a aplicação está executando "
                                          "como Administrador.\rA aplicação será finalizada.")
                               + motivo);
        TMensagemUtilFMX::Alerta(QStringLiteral("Infelizmente não foi possível iniciar a aplicação corretamente.\r"
                                                "Verifique se a mesma está sendo executada com privilégios de "
                                                "Administrador e se o Firebird está instalado corretamente e em "
                                                "execução.")
                                 + motivo);
        return cCodigoRecusa;
    }
}

int TSequenciaInicial::AtualizaServico(const QString& pCaminhoServico)
{
    vLog.Debug(nullptr, QStringLiteral("Parando o Serviço Velmor Salvex para concluir a atualização automática."));
    vAmbiente.PararServico(NomeServico());
    for (int k = 0; vAmbiente.VerificaServico(NomeServico()) == ssEmExecucao; ++k) {
        if (k == cEsperasServico) {
            vLog.Debug(nullptr, QStringLiteral("O Serviço Velmor Salvex não pôde ser encerrado para conclusão da "
                                               "atualização automática."));
            return cCodigoRecusa;
        }
        if (!Pausa(cPausaServicoMs))
            return cCodigoInterrompido;
    }
    if (!vAmbiente.AtualizaProgramas(pCaminhoServico)) {
        vLog.Debug(nullptr, QStringLiteral("O Serviço Velmor Salvex não será reiniciado pois a atualização automática não "
                                           "pôde ser concluída."));
        return cCodigoRecusa;
    }
    vAmbiente.RegistraVersao(vAmbiente.PastaAplicacao() + QStringLiteral("VelmorSalvex.ini"));
    vLog.Debug(nullptr, QStringLiteral("Reiniciando o Serviço Velmor Salvex para concluir a atualização automática."));
    if (ServicoIniciou() || vInterrompida)
        return vInterrompida ? cCodigoInterrompido : 0;
    // the new version does not run: all the kept programs go back and the old service is started again
    vLog.Alerta(nullptr, QStringLiteral("A nova versão do Serviço Velmor Salvex não entrou em execução. A versão anterior "
                                        "será restaurada."));
    if (vAmbiente.RestauraProgramas(pCaminhoServico) && ServicoIniciou())
        vLog.Alerta(nullptr, QStringLiteral("O Serviço Velmor Salvex voltou a executar com a versão anterior."));
    else if (!vInterrompida)
        vLog.Erro(nullptr, QStringLiteral("O Serviço Velmor Salvex não pôde ser reiniciado com a versão anterior."));
    return vInterrompida ? cCodigoInterrompido : cCodigoRecusa;
}

// An accepted start order is not enough, as a service may end moments later. It must be found
// running after each of five pauses of one second, so true takes at least about five seconds,
// while one failed check gives false at once.
bool TSequenciaInicial::ServicoIniciou()
{
    if (!vAmbiente.IniciarServico(NomeServico()))
        return false;
    for (int k = 0; k < cConfirmacoesServico; ++k) {
        if (!Pausa(cPausaServicoMs))
            return false;
        if (vAmbiente.VerificaServico(NomeServico()) != ssEmExecucao)
            return false;
    }
    return true;
}
