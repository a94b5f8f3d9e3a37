#include "BancoTeste.h"

#include "runtime/Util.Criptografia.h"
#include "store/DAO.Cadastros.h"
#include "store/updater/Service.AtualizadorBD.h"

#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

TBancoTeste::TBancoTeste(bool pServidor)
{
    if (!pServidor) {
        vCaminho = vPasta.path() + "/VelmorBackup.FB";
        CriaBanco(vCaminho);
        return;
    }
    // the server's user reaches the file through the temporary folder
    QFile::setPermissions(vPasta.path(), QFile::permissions(vPasta.path()) | QFile::ExeGroup | QFile::ExeOther);
    const QString arquivo = vPasta.path() + "/servidor/VelmorBackup.FB";
    CriaBanco(arquivo, true);
    vCaminho = "localhost:" + arquivo;
}

TSQLConnection& TBancoTeste::Conexao()
{
    if (!vConexao)
        vConexao = std::make_unique<TSQLConnection>(vCaminho, "SYSDBA", "masterkey");
    return *vConexao;
}

void TBancoTeste::CriaBanco(const QString& pCaminho, bool pServidor)
{
    QProcess processo;
    processo.setProcessChannelMode(QProcess::MergedChannels);
    QStringList argumentos{pCaminho};
    if (pServidor)
        argumentos << "--server";
    processo.start(VELMOR_CREATE_DATABASE, argumentos);
    processo.waitForFinished(60000);
    if (processo.exitCode() != 0)
        ADD_FAILURE() << "create-database.sh: " << processo.readAll().toStdString();
}

QList<TFalhaAtualizacao> TBancoTeste::Atualiza()
{
    return Atualiza(Conexao());
}

void TBancoTeste::CriaBancoAtualizado(const QString& pArquivo)
{
    CriaBanco(pArquivo, true);
    TSQLConnection conexao("localhost:" + pArquivo, "SYSDBA", "masterkey");
    const auto falhas = Atualiza(conexao);
    if (!falhas.isEmpty())
        ADD_FAILURE() << DescreveFalhas(falhas).toStdString();
}

QList<TFalhaAtualizacao> TBancoTeste::Atualiza(TSQLConnection& pConexao)
{
    TAcompanhamentoAtualizacao acompanhamento;
    TAtualizadorBDService::get().ProcessaAtualizacao(
        pConexao, [](const QString&, int) {},
        [&](const QString& pFuncao, const QString& pErro) { acompanhamento.Falha(pFuncao, pErro); });
    return acompanhamento.Falhas();
}

void TBancoTeste::Executa(const QString& pSQL)
{
    Conexao().StartTransaction();
    {
        QSqlQuery query(vConexao->Banco());
        if (!query.exec(pSQL))
            ADD_FAILURE() << pSQL.toStdString() << ": " << query.lastError().text().toStdString();
    }
    vConexao->Commit();
}

QVariant TBancoTeste::Valor(const QString& pSQL)
{
    QSqlQuery query(Conexao().Banco());
    if (!query.exec(pSQL))
        ADD_FAILURE() << pSQL.toStdString() << ": " << query.lastError().text().toStdString();
    return query.next() ? query.value(0) : QVariant();
}

QStringList TBancoTeste::Linhas(const QString& pSQL)
{
    QSqlQuery query(Conexao().Banco());
    if (!query.exec(pSQL))
        ADD_FAILURE() << pSQL.toStdString() << ": " << query.lastError().text().toStdString();
    QStringList linhas;
    while (query.next()) {
        QStringList colunas;
        for (int i = 0; i < query.record().count(); ++i)
            colunas << (query.isNull(i) ? QStringLiteral("<null>") : query.value(i).toString().trimmed());
        linhas << colunas.join('|');
    }
    return linhas;
}

QString DescreveFalhas(const QList<TFalhaAtualizacao>& pFalhas)
{
    QString texto;
    for (const auto& falha : pFalhas)
        texto += falha.FUNCAO + " => " + falha.DESCRICAO + "\n";
    return texto;
}

TEmpresa InsereEmpresaLoja(TSQLConnection& pConexao)
{
    TEmpresa empresa;
    empresa.Nome = "Loja";
    empresa.CNPJ = "12.345.678/0001-90";
    empresa.CodigoZarv = 42;
    TEmpresaDAO(&pConexao).Insere(empresa);
    return empresa;
}

TPlanoBackup PlanoLoja(const QString& pOrigem)
{
    TPlanoBackup plano;
    plano.UniqueID = "6f1c2f1e-8b7a-4f55-9b1e-0a4b3c2d1e0f";
    plano.Descricao = "Loja";
    plano.Origem = pOrigem;
    plano.UsuarioBD = "SYSDBA";
    plano.SenhaBD = TCriptografia::get().encriptaString("masterkey", 9);
    return plano;
}
