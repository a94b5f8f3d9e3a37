#include "ui/Controller.Principal.h"

#include "backup/BO.Feriado.h"
#include "cloud/BO.ZarvCloud.h"
#include "notify/BO.EnvioEmail.h"
#include "platform/Platform.ApplicationFolder.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"
#include "runtime/Util.Versao.h"
#include "store/DAO.Configuracoes.h"
#include "store/DAO.PlanoBackup.h"
#include "store/Store.Conexao.h"
#include "store/Util.SessaoBkp.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <cmath>

namespace {
const QString cSecao = QStringLiteral("SISTEMA/");

QString LeIni(const QString& pChave, const QString& pPadrao)
{
    return QSettings(TPrincipalController::ArquivoIni(), QSettings::IniFormat).value(cSecao + pChave, pPadrao).toString();
}

void GravaIni(const QList<std::pair<QString, QString>>& pValores)
{
    QSettings ini(TPrincipalController::ArquivoIni(), QSettings::IniFormat);
    for (const auto& [chave, valor] : pValores)
        ini.setValue(cSecao + chave, valor);
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw std::runtime_error(("Não foi possível gravar o arquivo " + TPrincipalController::ArquivoIni()).toStdString());
}

double DuasCasas(double pValor)
{
    return std::round(pValor * 100) / 100;
}
} // namespace

TPrincipalController::TPrincipalController() = default;

bool TPrincipalController::CarregaCdsBackups(TTabelaMemoria& pCDSBackup, bool pSomenteAtivos)
{
    pCDSBackup.Colunas = {QStringLiteral("ID"), QStringLiteral("DESCRICAO"), QStringLiteral("ATIVO")};
    pCDSBackup.Linhas.clear();
    const auto planos = TPlanoBackupDAO().RetornaLista(pSomenteAtivos ? TCondicao(QStringLiteral(" ATIVO = 1"))
                                                                      : TCondicao());
    if (!planos)
        return false;
    for (const auto& plano : *planos)
        pCDSBackup.Linhas.append({plano.ID, plano.Descricao, plano.Ativo});
    return true;
}

std::optional<TZarvCloudInfo> TPrincipalController::SincronizarZarvCloud(int pEmpresaID, TSQLConnection& pConexao,
                                                                         const TZarvCloudInfo& pAnterior)
{
    if (pEmpresaID <= 0)
        return std::nullopt;
    const auto resposta = TZarvCloudBO(&pConexao).SincronizarZarvCloud(pEmpresaID);
    if (!resposta)
        return std::nullopt;
    TZarvCloudInfo info = pAnterior;
    info.EspacoUtilizado = resposta->espacoUtilizado;
    info.QuantidadeBkps = static_cast<int>(resposta->quantidadeBackups);
    info.DataUltimoBkp = resposta->getDataUltimoBackup();
    if (resposta->plano && resposta->plano->id > 0) {
        info.Plano = resposta->plano->descricao;
        info.EspacoPlano = resposta->plano->tamanho;
        info.EspacoDisponivel =
            info.EspacoPlano >= info.EspacoUtilizado ? DuasCasas(info.EspacoPlano - info.EspacoUtilizado) : 0;
    } else {
        info.Plano = TZarvCloudInfo::SemPlano();
    }
    return info;
}

TStatusZarvCloudAPI TPrincipalController::VerificaStatusZarvCloudAPI()
{
    try {
        auto conexao = TConexao::get().CreateConnection();
        return TZarvCloudBO(conexao.get()).RetornaStatusAPI();
    } catch (const std::exception& e) {
        Log().Erro(nullptr, QStringLiteral("Ocorreu um erro ao tentar verificar o status da API do Salvex. Motivo: ")
                                + QString::fromUtf8(e.what()));
        return saNull;
    }
}

bool TPrincipalController::TestaConexaoZarvCloudAPI()
{
    try {
        auto conexao = TConexao::get().CreateConnection();
        return TZarvCloudBO(conexao.get()).TestaConexao();
    } catch (const std::exception& e) {
        Log().Erro(nullptr, QStringLiteral("Ocorreu um erro ao tentar verificar a conectividade com a API do Salvex. "
                                           "Motivo: ")
                                + QString::fromUtf8(e.what()));
        return false;
    }
}

void TPrincipalController::VerificaAtualizacaoFeriadoNacional()
{
    auto conexao = TConexao::get().CreateConnection();
    TFeriadoBO(TConexao::Exige(conexao.get())).AtualizaFeriadosNacionais();
}

QString TPrincipalController::ArquivoIni()
{
    return QDir(TApplicationFolder::Pasta()).filePath(QStringLiteral("VelmorSalvex.ini"));
}

bool TPrincipalController::PrimeiraInicializacao()
{
    Log().Info(nullptr, QStringLiteral("Verificando arquivo INI 'VelmorSalvex.ini'"));
    if (QFileInfo::exists(ArquivoIni()))
        return false;
    Log().Info(nullptr, QStringLiteral("Arquivo INI 'VelmorSalvex.ini' não localizado. O sistema entrará em modo de "
                                       "primeira inicialização."));
    return true;
}

void TPrincipalController::VerificaConfiguracaoInicial()
{
    GravaIni({{QStringLiteral("VERSAO"), VersaoSistema()}, {QStringLiteral("PRIMEIROACESSO"), QStringLiteral("S")}});
}

bool TPrincipalController::PrimeiroAcesso()
{
    return LeIni(QStringLiteral("PRIMEIROACESSO"), QStringLiteral("S")) == QStringLiteral("S");
}

TVerificacaoEmail TPrincipalController::VerificaConfiguracaoEmail()
{
    if (LeIni(QStringLiteral("VERIFICACONFIGURACAOEMAIL"), QStringLiteral("S")) != QStringLiteral("S"))
        return TVerificacaoEmail::evNaoVerificar;
    auto conexao = TConexao::get().CreateConnection();
    TEnvioEmailBO envio(conexao.get());
    QString erro;
    TVerificacaoEmail resultado = TVerificacaoEmail::evConfirmado;
    if (!envio.EnvioEmailTeste(0, false, erro)) {
        if (!envio.EnvioEmailTeste(587, false, erro))
            return TVerificacaoEmail::evFalhou;
        TConfiguracoesDAO configuracoes(conexao.get());
        for (const auto& [nome, valor] : {std::pair{QStringLiteral("EMAIL_PORTA"), QStringLiteral("587")},
                                          std::pair{QStringLiteral("EMAIL_CRIPTOGRAFIASSL"), QStringLiteral("0")},
                                          std::pair{QStringLiteral("EMAIL_CRIPTOGRAFIATLS"), QStringLiteral("0")}}) {
            configuracoes.Atualiza(TConfiguracoes{nome, valor});
            TSessaoBkp::get().setConfiguracoes(nome, valor);
        }
        resultado = TVerificacaoEmail::evTrocadoPara587;
    }
    GravaIni({{QStringLiteral("VERIFICACONFIGURACAOEMAIL"), QStringLiteral("N")},
              {QStringLiteral("DATAVERIFICACAOEMAIL"), TRelogio::Hoje().toString(QStringLiteral("dd/MM/yyyy"))}});
    return resultado;
}
