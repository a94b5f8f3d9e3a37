// The companion daemon: runs the plans' scheduled backups on the program's own database.
// It stays in the foreground (systemd starts it as it is) and ends on SIGTERM or SIGINT; a run
// in progress then stops at its next step and is recorded as ended before the process exits.
#include "platform/Platform.ApplicationFolder.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.Log.h"
#include "service/Service.VelmorSalvexService.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    TInterrupcao::InstalaSinais();
    QCoreApplication aplicacao(argc, argv);
    const QStringList argumentos = aplicacao.arguments().mid(1);
    if (!argumentos.isEmpty()) {
        QTextStream saida(argumentos.first() == QStringLiteral("--help") ? stdout : stderr);
        saida << "Uso: velmorsalvex-service\n\n"
                 "Realiza os backups agendados dos planos ativos, no banco local do programa (o do registro,\n"
                 "/etc/velmorsalvex/registry.ini, ou o de VELMORSALVEX_REGISTRY). Fica em primeiro plano até\n"
                 "receber SIGTERM ou SIGINT. O log fica em log/ na pasta do programa (VELMORSALVEX_HOME).\n";
        return argumentos.first() == QStringLiteral("--help") ? 0 : 2;
    }
    // for the service's whole life a signal is a stop request: a run in progress ends itself with
    // a true status, and the loop ends after it
    const TEscopoInterrupcao escopo;
    TInterrupcao::setAviso([] { QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection); });
    Log().Info(nullptr, QStringLiteral("Serviço Velmor Salvex iniciado. Pasta do programa: ") + TApplicationFolder::Pasta());
    TVelmorSalvexService servico;
    servico.Inicia();
    const int codigo = aplicacao.exec();
    TInterrupcao::setAviso({});
    Log().Info(nullptr, QStringLiteral("Serviço Velmor Salvex encerrado."));
    return codigo;
}
