/*
 * Makes throwaway Firebird databases for tests and runs SQL on them. An object starts with an
 * empty file made by the project's script; Estrutura then replaces its content with a model that
 * the updater built once and Modelo keeps on disk, while Atualiza runs the updater itself on the
 * open connection. The connection opens on first use, so Estrutura has to come before any call
 * that goes through Conexao. A failed script, copy or statement is recorded as a gtest failure and
 * throws nothing here.
 */
#include "BancoTeste.h"

#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Criptografia.h"
#include "store/DAO.Cadastros.h"
#include "store/updater/Service.AtualizadorBD.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

namespace {
// The updater's work on an empty database, done once for this test program (and the installation
// settings its seeds read) in a file beside it; tests running at once find it whole or not at all.
QString Modelo()
{
    // Worked out at the first call and kept for the life of the process. An empty name left by a
    // failure is kept too, so later calls return it without building again.
    static const QString modelo = []() -> QString {
        const QFileInfo executavel(QCoreApplication::applicationFilePath());
        // The file name carries a digest of the program's path, size and modification time and of
        // three settings, so a rebuilt program or a changed setting gets a new model instead of a
        // stale one.
        QCryptographicHash chave(QCryptographicHash::Md5);
        chave.addData(executavel.canonicalFilePath().toUtf8());
        chave.addData(QByteArray::number(executavel.size()));
        chave.addData(QByteArray::number(executavel.lastModified().toMSecsSinceEpoch()));
        for (const char* ajuste : {"HostServicosZarv", "SenhaAdminInicial", "SenhaAdmin2304"})
            chave.addData(TAjustesInstalacao::Texto(QLatin1String(ajuste), QString()).toUtf8());
        const QString nome =
            executavel.absolutePath() + "/velmor-modelo-" + QString::fromLatin1(chave.result().toHex().left(16)) + ".FB";
        if (QFileInfo::exists(nome))
            return nome;
        // Built beside the final name so that the rename below stays within one file system. The
        // folder is deleted when this function returns, whichever way it does.
        QTemporaryDir pasta(executavel.absolutePath() + "/velmor-modelo-XXXXXX");
        const QString arquivo = pasta.path() + "/MODELO.FB";
        TBancoTeste::CriaBanco(arquivo);
        {
            // The enclosing block closes this connection before the file is renamed, so nothing is
            // still writing to it when other tests can see it.
            TSQLConnection conexao(arquivo, "SYSDBA", "masterkey");
            const auto falhas = TBancoTeste::Atualiza(conexao);
            if (!falhas.isEmpty()) {
                ADD_FAILURE() << DescreveFalhas(falhas).toStdString();
                return {};
            }
        }
        // The system's rename replaces an existing target in one step, where QFile::rename would
        // refuse it. Two test processes that build the model together therefore both succeed, and
        // the last one's file stays.
        if (::rename(QFile::encodeName(arquivo).constData(), QFile::encodeName(nome).constData()) != 0) {
            ADD_FAILURE() << "rename " << nome.toStdString() << ": " << std::strerror(errno);
            return {};
        }
        return nome;
    }();
    return modelo;
}
} // namespace

TBancoTeste::TBancoTeste(bool pServidor)
{
    if (!pServidor) {
        vCaminho = vArquivo = vPasta.path() + "/VelmorBackup.FB";
        CriaBanco(vCaminho);
        return;
    }
    // the server's user reaches the file through the temporary folder
    QFile::setPermissions(vPasta.path(), QFile::permissions(vPasta.path()) | QFile::ExeGroup | QFile::ExeOther);
    vArquivo = vPasta.path() + "/servidor/VelmorBackup.FB";
    CriaBanco(vArquivo, true);
    // The prefix sends the connection through the local server. vArquivo keeps the plain path,
    // because CopiaModelo opens the file itself.
    vCaminho = "localhost:" + vArquivo;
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
    // Joins the script's error output to its standard output, so that the failure message below
    // shows both.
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
    CopiaModelo(pArquivo);
}

bool TBancoTeste::Estrutura()
{
    // Replacing the file under an open connection would leave the engine with pages that no longer
    // match it. Libera resets vConexao, so the check passes again after it.
    if (vConexao) {
        ADD_FAILURE() << "Estrutura: the database is already open";
        return false;
    }
    return CopiaModelo(vArquivo);
}

bool TBancoTeste::CopiaModelo(const QString& pArquivo)
{
    const QString modelo = Modelo();
    if (modelo.isEmpty())
        return false;
    // the file made by the script keeps its owner and rights; only its content is replaced
    QFile destino(pArquivo);
    QFile origem(modelo);
    // The model is opened first: if that fails, the destination has not been truncated yet. A
    // short write counts as a failure as well.
    if (!origem.open(QIODevice::ReadOnly) || !destino.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || destino.write(origem.readAll()) != origem.size()) {
        ADD_FAILURE() << "copying " << modelo.toStdString() << " to " << pArquivo.toStdString();
        return false;
    }
    return true;
}

QList<TFalhaAtualizacao> TBancoTeste::Atualiza(TSQLConnection& pConexao)
{
    // The updater reports each failure through the second callback, and this object gathers them;
    // progress is ignored. An empty list means that no failure was reported.
    TAcompanhamentoAtualizacao acompanhamento;
    TAtualizadorBDService::get().ProcessaAtualizacao(
        pConexao, [](const QString&, int) {},
        [&](const QString& pFuncao, const QString& pErro) { acompanhamento.Falha(pFuncao, pErro); });
    return acompanhamento.Falhas();
}

void TBancoTeste::Executa(const QString& pSQL)
{
    // Conexao() opens the connection if needed, which is why vConexao can be used directly below.
    Conexao().StartTransaction();
    {
        // The block ends the query before the commit, so no statement is still active on the
        // transaction.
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
    // Gives the first column of the first row; a query without rows gives an invalid QVariant.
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
        // A row of 1, "Loja" padded with spaces and a null becomes "1|Loja|<null>": trimming drops
        // the padding of CHAR columns, and the marker tells a null from an empty text.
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
    // The second argument is the length of the password, 9 for "masterkey", and has to change with
    // it.
    plano.SenhaBD = TCriptografia::get().encriptaString("masterkey", 9);
    return plano;
}
