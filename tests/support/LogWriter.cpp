// velmor_log_writer FOLDER PREFIX COUNT TAG: writes COUNT long lines and exits at once.
#include "runtime/Util.Log.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication aplicacao(argc, argv);
    const QStringList argumentos = aplicacao.arguments();
    if (argumentos.size() != 5)
        return 2;
    TLogArquivo log(argumentos[1], argumentos[2]);
    const int quantidade = argumentos[3].toInt();
    const QString recheio(300, QChar(u'ç'));
    for (int i = 0; i < quantidade; ++i)
        log.Info(&aplicacao, QStringLiteral("%1 %2 %3 fim").arg(argumentos[4]).arg(i).arg(recheio));
    return 0;
}
