// The headless twin of the desktop program: the same engine, no windows.
#include "Platform.ApplicationFolder.h"
#include "Platform.FuncoesBD.h"
#include "Platform.RegistryFile.h"
#include "BO.Backup.h"
#include "BO.BackupLocal.h"
#include "BO.Empresa.h"
#include "Util.SessaoBkp.h"
#include "DAO.PlanoBackup.h"
#include "Service.AcompanhamentoAtualizacao.h"
#include "Util.Criptografia.h"
#include "Startup.SequenciaInicial.h"
#include "Store.Conexao.h"
#include "Util.ExecucoesInterrompidas.h"
#include "Util.Funcoes.h"
#include "Util.Interrupcao.h"
#include "Util.Log.h"
#include "Util.TrataException.h"
#include "Util.Versao.h"

#include <QCoreApplication>
#include <optional>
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
               "  add-company --name NOME --cnpj CNPJ [--code CODIGO] --cloud-user USUARIO --cloud-password SENHA\n"
               "                   cadastra uma empresa com a sua conta na nuvem\n"
               "  companies        lista as empresas\n"
               "  plans            lista os planos de backup\n"
               "  next-runs        o próximo e o último backup de cada plano\n"
               "  local-backup --plan ID\n"
               "                   verifica, copia, prova, compacta e criptografa o backup do plano na pasta de trabalho\n"
               "  version          mostra a versão\n"
               "  help             mostra esta ajuda\n\n"
               "--database BANCO   usa este banco (um arquivo, ou servidor:/caminho) em vez do configurado\n";
}

// Opens the local database, or says clearly why it cannot.
std::unique_ptr<TSQLConnection> AbreBancoLocal()
{
    auto conexao = TConexao::get().CreateConnection();
    TConexao::Exige(conexao.get());
    TExecucoesInterrompidas::Encerra(*conexao);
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

// Takes "--name VALUE" out of the arguments; nothing when absent.
std::optional<QString> TiraOpcao(QStringList& pArgumentos, const QString& pNome)
{
    const qsizetype posicao = pArgumentos.indexOf(pNome);
    if (posicao < 0)
        return std::nullopt;
    if (posicao + 1 >= pArgumentos.size() || pArgumentos[posicao + 1].startsWith(QStringLiteral("--")))
        throw Exception(QStringLiteral("A opção %1 precisa de um valor.").arg(pNome));
    const QString valor = pArgumentos[posicao + 1];
    pArgumentos.remove(posicao, 2);
    return valor;
}

QString Obrigatoria(QStringList& pArgumentos, const QString& pNome)
{
    const auto valor = TiraOpcao(pArgumentos, pNome);
    if (!valor || valor->trimmed().isEmpty())
        throw Exception(QStringLiteral("Informe %1.").arg(pNome));
    return valor->trimmed();
}

// Registers a company with its cloud account; the password is stored scrambled.
int AdicionaEmpresa(QStringList pArgumentos)
{
    TEmpresa empresa;
    empresa.Nome = Obrigatoria(pArgumentos, QStringLiteral("--name"));
    empresa.CNPJ = Obrigatoria(pArgumentos, QStringLiteral("--cnpj"));
    empresa.ZARVCLOUD_Usuario = Obrigatoria(pArgumentos, QStringLiteral("--cloud-user"));
    const QString senha = Obrigatoria(pArgumentos, QStringLiteral("--cloud-password"));
    if (const auto codigo = TiraOpcao(pArgumentos, QStringLiteral("--code"))) {
        bool ok = false;
        empresa.CodigoZarv = codigo->trimmed().toInt(&ok);
        if (!ok || empresa.CodigoZarv < 0)
            throw Exception(QStringLiteral("O código da empresa deve ser um número inteiro: %1").arg(*codigo));
    }
    if (!pArgumentos.isEmpty())
        throw Exception(QStringLiteral("Argumento desconhecido: %1").arg(pArgumentos.first()));
    const QString digitos = TFuncoes::get().SoNumero(empresa.CNPJ);
    if (digitos.size() != 14)
        throw Exception(QStringLiteral("CNPJ inválido: %1 (são 14 dígitos).").arg(empresa.CNPJ));
    if (empresa.Nome.size() > 100 || empresa.ZARVCLOUD_Usuario.size() > 30 || senha.size() > 30)
        throw Exception(QStringLiteral("Nome (até 100), usuário (até 30) ou senha da nuvem (até 30 caracteres) longos demais."));
    empresa.ZARVCLOUD_Senha = TCriptografia::get().encriptaString(senha, senha.size());

    auto conexao = AbreBancoLocal();
    TEmpresaBO empresas(conexao.get());
    if (empresas.EmpresaExiste(empresa.CNPJ))
        throw Exception(QStringLiteral("Já existe uma empresa com o CNPJ %1.").arg(empresa.CNPJ));
    empresas.GravaEmpresa(&empresa);
    Saida() << "Empresa cadastrada com o código " << empresa.ID << ".\n";
    return 0;
}

int ListaEmpresas()
{
    auto conexao = AbreBancoLocal();
    const auto empresas = TEmpresaBO(conexao.get()).RetornaLista();
    if (empresas.empty())
        Saida() << "Nenhuma empresa cadastrada.\n";
    for (const auto& empresa : empresas)
        Saida() << empresa.ID << "\t" << empresa.Nome << "\tCNPJ " << empresa.CNPJ << "\tcódigo " << empresa.CodigoZarv
                << "\tnuvem " << empresa.ZARVCLOUD_Usuario << "\n";
    return 0;
}

int ListaPlanos()
{
    auto conexao = AbreBancoLocal();
    const auto planos = TPlanoBackupDAO(conexao.get()).RetornaLista(" 1 = 1 ORDER BY ID");
    if (!planos)
        Saida() << "Nenhum plano de backup cadastrado.\n";
    for (const auto& plano : planos.value_or(TPlanoBackupDAO::TLista{}))
        Saida() << plano.ID << "\t" << plano.Descricao << "\t" << plano.Origem << "\tempresa " << plano.EmpresaID
                << (plano.Ativo ? "\tativo" : "\tinativo") << "\n";
    return 0;
}

QString TextoData(const QDateTime& pData)
{
    return pData.isValid() ? pData.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QStringLiteral("-");
}

// The next and last run of every plan; holidays count as the settings say.
int ProximosBackups()
{
    auto conexao = AbreBancoLocal();
    const bool verificaFeriado = !TSessaoBkp::get().getConfiguracoes(*conexao).PermiteBkpFeriado;
    TBackupBO regras(conexao.get());
    const auto planos = TPlanoBackupDAO(conexao.get()).RetornaLista(" 1 = 1 ORDER BY ID");
    if (!planos)
        Saida() << "Nenhum plano de backup cadastrado.\n";
    for (const auto& plano : planos.value_or(TPlanoBackupDAO::TLista{}))
        Saida() << plano.ID << "\t" << plano.Descricao << "\tpróximo: "
                << TextoData(plano.Ativo ? regras.RetornaDataProximoBackup(plano, verificaFeriado) : QDateTime())
                << "\túltimo: " << TextoData(regras.RetornaDataUltimoBackup(plano)) << "\n";
    return 0;
}

// The local half of a plan's backup; prints the file made.
int BackupLocal(QStringList pArgumentos)
{
    const QString texto = Obrigatoria(pArgumentos, QStringLiteral("--plan"));
    bool ok = false;
    const int plano = texto.toInt(&ok);
    if (!ok || plano <= 0)
        throw Exception(QStringLiteral("O plano deve ser informado pelo seu número: %1").arg(texto));
    if (!pArgumentos.isEmpty())
        throw Exception(QStringLiteral("Argumento desconhecido: %1").arg(pArgumentos.first()));
    auto conexao = AbreBancoLocal();
    const TResultadoBackupLocal resultado = TBackupLocal(*conexao).Executa(plano);
    if (!resultado.Sucesso) {
        QTextStream(stderr) << "velmorsalvex-cli: " << QString(resultado.Mensagem).replace('\r', '\n') << "\n";
        return 1;
    }
    Saida() << resultado.Arquivo << "\n";
    return 0;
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
    // a run stopped by SIGTERM or SIGINT records its end and exits with 1
    TInterrupcao::InstalaSinais();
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
        if (comando == QStringLiteral("add-company"))
            return AdicionaEmpresa(argumentos.mid(1));
        if (comando == QStringLiteral("companies"))
            return ListaEmpresas();
        if (comando == QStringLiteral("plans"))
            return ListaPlanos();
        if (comando == QStringLiteral("next-runs"))
            return ProximosBackups();
        if (comando == QStringLiteral("local-backup"))
            return BackupLocal(argumentos.mid(1));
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
