// Uploads a .zarv file to the cloud as a backup run does, whole or in parts, and reports the
// time and the peak memory of the process.
// Usage: bench-transferencia DATABASE FILE inteiro|partes
// DATABASE is a program database whose first company has a cloud account and whose URLZARVCLOUD
// points at the cloud; FILE is copied into the working folder by the caller beforehand.
#include "cloud/BO.Transferencia.h"
#include "store/BO.Empresa.h"
#include "store/DAO.Configuracoes.h"
#include "store/DAO.PlanoBackup.h"
#include "store/Store.Conexao.h"
#include "store/Store.SQLConnection.h"
#include "store/Util.SessaoBkp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    QCoreApplication aplicacao(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench-transferencia DATABASE FILE inteiro|partes\n");
        return 2;
    }
    const QString modo = QString::fromLocal8Bit(argv[3]);
    const QFileInfo arquivo(QString::fromLocal8Bit(argv[2]));
    try {
        const QString banco = QString::fromLocal8Bit(argv[1]);
        // execution records read their plan through the program's own connection
        TConexao::get().DefineParametros(banco, QString(), QString());
        TSQLConnection conexao(banco, QStringLiteral("SYSDBA"), QString());
        TConfiguracoesDAO(&conexao).Atualiza(TConfiguracoes{"DIRETORIOTMP", arquivo.absolutePath()});
        TSessaoBkp::get().RecarregaDados();
        const std::optional<TEmpresa> empresa = TEmpresaBO(&conexao).retornaFirst();
        if (!empresa)
            throw Exception(QStringLiteral("A base não tem empresa."));
        TPlanoBackup plano;
        plano.UniqueID = QStringLiteral("bench-") + modo;
        plano.Descricao = QStringLiteral("Benchmark");
        plano.Origem = QStringLiteral("/dev/null");
        plano.EmpresaID = empresa->ID;
        TPlanoBackupDAO(&conexao).Insere(plano);

        TExecucaoBackup execucao;
        execucao.ID_Backup = plano.ID;
        execucao.NomeArquivo = arquivo.fileName();
        execucao.TamanhoArquivoEmBytes = arquivo.size();
        TTransferenciaBO transferencia(&conexao);
        QElapsedTimer relogio;
        relogio.start();
        if (modo == QStringLiteral("partes"))
            transferencia.TransfereArquivoHTTPPartial(plano.ID, execucao, nullptr, nullptr);
        else
            transferencia.TransfereArquivoHTTP(plano.ID, execucao, nullptr);
        const qint64 ms = relogio.elapsed();
        if (!transferencia.UltimoErro().isEmpty())
            throw Exception(transferencia.UltimoErro());
        rusage uso{};
        getrusage(RUSAGE_SELF, &uso);
        std::printf("%s: %lld bytes em %lld ms (%.1f MB/s), pico de memória %ld KiB\n", qPrintable(modo),
                    static_cast<long long>(arquivo.size()), static_cast<long long>(ms),
                    arquivo.size() / 1048576.0 / (ms / 1000.0), uso.ru_maxrss);
        return 0;
    } catch (const std::exception& pErro) {
        std::fprintf(stderr, "bench-transferencia: %s\n", pErro.what());
        return 1;
    }
}
