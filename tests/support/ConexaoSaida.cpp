// velmor_conexao_saida DATABASE [--pedido-de-parada]: reads through the shared connection, logs a
// line and exits. With --pedido-de-parada it handles SIGTERM as the desktop program does (a
// handler of its own, installed before the first attach), takes one after reading and must still
// read through the connection: 4 when it cannot.
#include "store/Store.Conexao.h"
#include "runtime/Util.Log.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QThread>
#include <csignal>

namespace {
volatile std::sig_atomic_t gPedidos = 0;
void AoPedirParada(int) { gPedidos = gPedidos + 1; }

bool Le()
{
    QSqlQuery consulta(TConexao::Exige(TConexao::get().getConn()).Banco());
    return consulta.exec(QStringLiteral("SELECT 1 FROM RDB$DATABASE")) && consulta.next();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication aplicacao(argc, argv);
    const QStringList argumentos = aplicacao.arguments();
    const bool pedido = argumentos.size() == 3 && argumentos[2] == QStringLiteral("--pedido-de-parada");
    if (argumentos.size() != 2 && !pedido)
        return 2;
    if (pedido) {
        struct sigaction acao {};
        acao.sa_handler = AoPedirParada;
        sigemptyset(&acao.sa_mask);
        ::sigaction(SIGTERM, &acao, nullptr);
    }
    TConexao::get().DefineParametros(argumentos[1], QString(), QString());
    if (!Le())
        return 3;
    if (pedido) {
        std::raise(SIGTERM);
        QThread::msleep(1000); // what else took the signal has had its time
        if (gPedidos != 1 || !Le())
            return 4;
    }
    Log().Info(&aplicacao, QStringLiteral("Conexão compartilhada usada"));
    return 0;
}
