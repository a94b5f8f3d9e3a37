// The headless twin of the desktop program: the same engine, no windows.
#include "Platform.ApplicationFolder.h"
#include "Platform.FuncoesBD.h"
#include "Platform.RegistryFile.h"
#include "Service.AcompanhamentoAtualizacao.h"
#include "Startup.SequenciaInicial.h"
#include "Store.Conexao.h"
#include "Util.Funcoes.h"
#include "Util.Log.h"
#include "Util.TrataException.h"
#include "Util.Versao.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

namespace {
QTextStream& Saida()
{
    static QTextStream saida(stdout);
    return saida;
}

QString SimNao(bool pValor)
{
    return pValor ? QStringLiteral("sim") : QStringLiteral("não");
}

QString TextoServico(TStatusServico pStatus)
{
    switch (pStatus) {
    case ssEmExecucao: return QStringLiteral("em execução");
    case ssParado: return QStringLiteral("parado");
    case ssPausado: return QStringLiteral("pausado");
    case ssNaoInstalado: return QStringLiteral("não instalado");
    case ssIndefinido: break;
    }
    return QStringLiteral("indefinido");
}

void Ajuda()
{
    Saida() << "Uso: velmorsalvex-cli [--database BANCO] [comando]\n\n"
               "Comandos:\n"
               "  check            verifica o ambiente como a inicialização do programa (padrão)\n"
               "  update-database  atualiza a estrutura e os dados iniciais do banco local\n"
               "  version          mostra a versão\n"
               "  help             mostra esta ajuda\n\n"
               "--database BANCO   usa este banco (um arquivo, ou servidor:/caminho) em vez do configurado\n";
}

// Opens the local database, or says clearly why it cannot.
std::unique_ptr<TSQLConnection> AbreBancoLocal()
{
    auto conexao = TConexao::get().CreateConnection();
    TConexao::Exige(conexao.get());
    return conexao;
}

// The start-up checks, reported instead of refused: version, server, registry, service.
int Verifica(bool pBancoInformado)
{
    const QString versaoFB = TFuncoesBD::RetornaVersaoFB();
    const bool versaoAceita = TFuncoesBD::VersaoFBAceita(versaoFB);
    const bool firebirdRodando = TFuncoesBD::FireBirdRodando();
    Log().Info(nullptr, QStringLiteral("Verificação do ambiente pela linha de comando."));

    auto& conexao = TConexao::get();
    const QString chave = TSequenciaInicial::NomeChaveProduto();
    const QString caminhoPadrao = TSequenciaInicial::CaminhoBDPadrao(TApplicationFolder::Pasta());
    bool parametros = pBancoInformado || conexao.VerificaParametrosConexaoRegistroWindows(chave);
    if (!parametros && QFileInfo(caminhoPadrao).isFile()) {
        conexao.AtualizaOuInsereParametrosConexaoRegistroWindows(chave, TConexao::NomeBDPadrao(caminhoPadrao), QString(),
                                                                 QString());
        parametros = conexao.VerificaParametrosConexaoRegistroWindows(chave);
    }
    QString acesso = QStringLiteral("não configurado");
    if (parametros) {
        try {
            AbreBancoLocal();
            acesso = QStringLiteral("sim");
        } catch (const std::exception& e) {
            acesso = QStringLiteral("não: ") + MensagemExcecao(e).simplified();
        }
    }

    auto& saida = Saida();
    saida << "VelmorSalvex " << VersaoSistema() << "\n";
    saida << "Pasta da aplicação:       " << TApplicationFolder::Pasta() << "\n";
    saida << "Log:                      " << Log().NomeLog() << "\n";
    saida << "Registro:                 " << TRegistryFile::CaminhoPadrao() << "\n";
    saida << "Computador:               " << TFuncoesBD::NomeMaquina() << "\n";
    saida << "Firebird instalado:       " << (versaoFB.isEmpty() ? QStringLiteral("versão desconhecida") : versaoFB)
          << (versaoAceita ? " (aceito)" : " (incompatível: mínimo 2.5)") << "\n";
    saida << "Firebird em execução:     " << SimNao(firebirdRodando) << "\n";
    saida << "Banco local configurado:  "
          << (parametros ? conexao.CaminhoBD()
                         : QStringLiteral("não (o banco padrão seria %1)").arg(TConexao::NomeBDPadrao(caminhoPadrao)))
          << "\n";
    saida << "Banco local acessível:    " << acesso << "\n";
    saida << "Serviço " << TSequenciaInicial::NomeServico() << ": "
          << TextoServico(TFuncoes::get().VerificaServico(TSequenciaInicial::NomeServico())) << "\n";
    saida.flush();
    return versaoAceita && firebirdRodando ? 0 : 1;
}

// The schema updater without a window: prints the failures, non-zero when there were any.
int AtualizaBanco()
{
    auto conexao = AbreBancoLocal();
    Saida() << "Atualizando a base de dados " << conexao->CaminhoBD() << " ...\n";
    Saida().flush();
    const auto falhas = TAcompanhamentoAtualizacao::AtualizaSemJanela(*conexao);
    if (falhas.isEmpty()) {
        Saida() << "Base de dados atualizada.\n";
        return 0;
    }
    QTextStream erros(stderr);
    erros << "Ocorreram falhas durante a atualização:\n";
    for (const auto& falha : falhas)
        erros << "  " << falha.FUNCAO << ": " << falha.DESCRICAO << "\n";
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication aplicacao(argc, argv);
    QStringList argumentos = aplicacao.arguments().mid(1);
    const qsizetype opcaoBanco = argumentos.indexOf(QStringLiteral("--database"));
    const bool bancoInformado = opcaoBanco >= 0;
    if (bancoInformado) {
        if (opcaoBanco + 1 >= argumentos.size() || argumentos[opcaoBanco + 1].trimmed().isEmpty()) {
            QTextStream(stderr) << "velmorsalvex-cli: --database precisa do nome do banco\n";
            return 2;
        }
        TConexao::get().DefineParametros(argumentos[opcaoBanco + 1].trimmed(), QString(), QString());
        argumentos.remove(opcaoBanco, 2);
    }
    const QString comando = argumentos.value(0, QStringLiteral("check"));
    try {
        if (comando == QStringLiteral("check"))
            return Verifica(bancoInformado);
        if (comando == QStringLiteral("update-database"))
            return AtualizaBanco();
        if (comando == QStringLiteral("version")) {
            Saida() << VersaoSistema() << "\n";
            return 0;
        }
        if (comando == QStringLiteral("help") || comando == QStringLiteral("--help")) {
            Ajuda();
            return 0;
        }
        QTextStream(stderr) << "velmorsalvex-cli: comando desconhecido: " << comando << "\n";
        Ajuda();
        return 2;
    } catch (const std::exception& e) {
        TTrataExceptionFMX::get().TrataException(nullptr, e);
        QTextStream(stderr) << "velmorsalvex-cli: " << MensagemExcecao(e) << "\n";
        return 1;
    }
}
