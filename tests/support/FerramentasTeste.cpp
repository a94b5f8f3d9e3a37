/*
 * Shell scripts in a temporary folder stand in for the Firebird tools. Two progress limits stay in
 * the registry utility from constructor to destructor. A script with @SONO@ writes its child's pid
 * to filho.pid, where FilhoVivo and EncerraFilho find it.
 */
#include "FerramentasTeste.h"

#include "TestSupport.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.WindowsRegistry.h"

#include <QFile>
#include <csignal>

namespace {
const char* const cSemProgresso = "TempoLimiteFerramentaSemProgressoSeg";
const char* const cAposFim = "TempoLimiteFerramentaAposFimSeg";
} // namespace

TFerramentasTeste::TFerramentasTeste(int pLimiteSemProgressoSeg, int pLimiteAposFimSeg)
{
    for (const char* ferramenta : {"gbak", "gfix", "nbackup"})
        Substitui(ferramenta, "exec @REAL@ \"$@\"");
    auto& registro = TWindowsRegistryUtil::get();
    registro.WriteString(TAjustesInstalacao::NomeChave(), cSemProgresso, QString::number(pLimiteSemProgressoSeg));
    registro.WriteString(TAjustesInstalacao::NomeChave(), cAposFim, QString::number(pLimiteAposFimSeg));
}

TFerramentasTeste::~TFerramentasTeste()
{
    auto& registro = TWindowsRegistryUtil::get();
    registro.DeleteValue(TAjustesInstalacao::NomeChave(), cSemProgresso);
    registro.DeleteValue(TAjustesInstalacao::NomeChave(), cAposFim);
}

void TFerramentasTeste::Substitui(const QString& pFerramenta, const QString& pCorpo)
{
    const QString caminho = vPasta.filePath(pFerramenta);
    QString corpo = pCorpo;
    // For gbak, "exec @REAL@" becomes "exec /usr/bin/gbak", which keeps the script's pid. The
    // sleep runs in the background because $! gives the pid of a background command only.
    corpo.replace("@REAL@", "/usr/bin/" + pFerramenta)
        .replace("@SONO@", "sleep 60 & echo $! > '" + vPasta.filePath("filho.pid") + "'; wait");
    GravaArquivo(caminho, ("#!/bin/sh\n" + corpo + "\n").toUtf8());
    QFile::setPermissions(caminho, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool TFerramentasTeste::FilhoVivo() const
{
    const QByteArray pid = LeArquivoBytes(vPasta.filePath("filho.pid")).trimmed();
    if (pid.isEmpty())
        return false;
    // "pid (name) state ...": gone, or a zombie nobody has reaped yet
    const QByteArray estado = LeArquivoBytes("/proc/" + QString::fromLatin1(pid) + "/stat");
    // The name may hold brackets itself, so the last one counts: in "123 (sleep) S" it is at 10
    // and the state at 12. Empty text gives -1, hence false.
    const qsizetype fim = estado.lastIndexOf(')');
    return fim > 0 && estado.mid(fim + 2, 1) != "Z";
}

void TFerramentasTeste::EncerraFilho() const
{
    // Without a pid the number would be 0, and kill would signal the test's own process group.
    if (FilhoVivo())
        ::kill(static_cast<pid_t>(LeArquivoBytes(vPasta.filePath("filho.pid")).trimmed().toLongLong()), SIGKILL);
}
