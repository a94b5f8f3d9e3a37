/*
 * Builds a whole backup scenario in the test database, the registry and the cloud simulator, so
 * that a separate process can be run on it with Argumentos. The constructor fills the source
 * database first, then the settings, the company with its cloud account, and last the plan, whose
 * ID the command line needs. PrimeiroFilho stands apart from the fixture: it follows a running
 * process through /proc until a child appears.
 */
#include "PlanoProcesso.h"

#include "TestSupport.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.WindowsRegistry.h"
#include "store/BO.Empresa.h"
#include "store/DAO.Configuracoes.h"
#include "store/DAO.PlanoBackup.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TPlanoProcesso::TPlanoProcesso(bool pServidor) : Banco(pServidor)
{
    EXPECT_TRUE(Banco.Estrutura());
    const QString origem = Pasta.filePath("LOJA.FDB");
    TBancoTeste::CriaBanco(origem);
    // Stores IDs 0 to 99999 with names padded to 200 characters. The table is committed before the
    // block that uses it, and SET TERM keeps isql from ending the block at its first inner
    // semicolon.
    Isql(origem, "CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(200));\nCOMMIT;\nSET TERM ^;\n"
                 "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 100000) DO BEGIN "
                 "INSERT INTO CLIENTES VALUES (:I, LPAD(:I, 200, 'x')); I = I + 1; END END^\nSET TERM ;^\nCOMMIT;\n");
    TConfiguracoesDAO configuracoes(&Banco.Conexao());
    configuracoes.Atualiza(TConfiguracoes{"DIRETORIOTMP", Pasta.filePath("TMP")});
    configuracoes.Atualiza(TConfiguracoes{"URLZARVCLOUD", Nuvem.Url()});
    configuracoes.Atualiza(TConfiguracoes{"UPLOADHTTP", "0"});
    for (const char* espera : {"EsperaAposRequisicaoMs", "EsperaAntesParteMs", "EsperaEntreExclusoesMs",
                               "EsperaVerificaJuncaoMs", "EsperaConsultaMs", "EsperaPlanoMs"})
        TWindowsRegistryUtil::get().WriteString(TAjustesInstalacao::NomeChave(), espera, "0");
    const TEmpresa empresa = InsereEmpresaLoja(Banco.Conexao());
    // CNPJ, user and password must agree with the account created in Nuvem below; only the form of
    // the password differs, stored here and plain there.
    Banco.Executa(QString("UPDATE EMPRESA SET CNPJ = '12345678000190', ZARVCLOUD_USUARIO = 'loja', ZARVCLOUD_SENHA = '%1'")
                      .arg(TEmpresaBO::SenhaNuvemGuardada("segredo")));
    Nuvem.CriaConta("12345678000190", "loja", "segredo");
    TPlanoBackup plano = PlanoLoja(origem);
    TPlanoBackupDAO(&Banco.Conexao()).Insere(plano);
    ID = plano.ID;
    Banco.Executa(QString("UPDATE BACKUPS SET EMPRESAID = %1, VERIFICADADOS = 1, REALIZARESTORE = 1, CRIPTOGRAFIA = 1, "
                          "SENHACRIPTOGRAFIA = '%2'").arg(empresa.ID).arg(TCriptografia::get().encriptaString("cofre", 5)));
}

TPlanoProcesso::~TPlanoProcesso()
{
    TWindowsRegistryUtil::get().DeleteKey(TAjustesInstalacao::NomeChave());
}

QStringList TPlanoProcesso::Argumentos() const
{
    return {"--database", Banco.Caminho(), "backup", "--plan", QString::number(ID)};
}

qint64 PrimeiroFilho(QProcess& pPai)
{
    // Read once, so pPai must already be running.
    const QByteArray pai = QByteArray::number(pPai.processId());
    while (!pPai.waitForFinished(2)) {
        for (const QString& entrada : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat("/proc/" + entrada + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // The name may itself hold spaces or parentheses, so fields are counted from the last
            // ')': "12 (a b) S 7" leaves "S 7", whose second field is the parent.
            const QByteArray linha = stat.readAll();
            // "pid (name) state ppid ..."
            if (linha.mid(linha.lastIndexOf(')') + 2).split(' ').value(1) == pai)
                return entrada.toLongLong();
        }
    }
    return 0;
}
