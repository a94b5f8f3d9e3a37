// velmor_conexao_saida DATABASE: reads through the shared connection, logs a line and exits.
#include "store/Store.Conexao.h"
#include "runtime/Util.Log.h"

#include <QCoreApplication>
#include <QSqlQuery>

int main(int argc, char** argv)
{
    QCoreApplication aplicacao(argc, argv);
    const QStringList argumentos = aplicacao.arguments();
    // The exit code tells the caller what happened: 2 for wrong arguments, 3 when the query fails
    // or gives no row, 0 on success.
    if (argumentos.size() != 2)
        return 2;
    TConexao::get().DefineParametros(argumentos[1], QString(), QString());
    QSqlQuery consulta(TConexao::Exige(TConexao::get().getConn()).Banco());
    if (!consulta.exec(QStringLiteral("SELECT 1 FROM RDB$DATABASE")) || !consulta.next())
        return 3;
    Log().Info(&aplicacao, QStringLiteral("Conexão compartilhada usada"));
    // Nothing here closes the shared connection, so it is still open when main returns.
    return 0;
}
