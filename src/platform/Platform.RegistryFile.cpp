#include "Platform.RegistryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
// Value names and values are written with \\, \r, \n (and = and [ in names) escaped.
QString Escapa(const QString& pTexto, bool pNome)
{
    QString saida;
    saida.reserve(pTexto.size());
    for (const QChar c : pTexto) {
        if (c == '\\')
            saida += QStringLiteral("\\\\");
        else if (c == '\r')
            saida += QStringLiteral("\\r");
        else if (c == '\n')
            saida += QStringLiteral("\\n");
        else if (pNome && (c == '=' || c == '['))
            saida.append('\\').append(c);
        else
            saida += c;
    }
    return saida;
}

QString Desescapa(QStringView pTexto)
{
    QString saida;
    for (qsizetype i = 0; i < pTexto.size(); ++i) {
        const QChar c = pTexto[i];
        if (c != '\\' || i + 1 == pTexto.size()) {
            saida += c;
            continue;
        }
        const QChar seguinte = pTexto[++i];
        saida += seguinte == 'r' ? QChar('\r') : seguinte == 'n' ? QChar('\n') : seguinte;
    }
    return saida;
}

// Position of the first '=' that is not escaped.
qsizetype SeparadorValor(const QString& pLinha)
{
    for (qsizetype i = 0; i < pLinha.size(); ++i) {
        if (pLinha[i] == '\\')
            ++i;
        else if (pLinha[i] == '=')
            return i;
    }
    return -1;
}

QByteArray Serializa(const QList<TChaveRegistro>& pChaves)
{
    QString texto;
    for (const auto& chave : pChaves) {
        texto += '[' + chave.Nome + QStringLiteral("]\n");
        for (const auto& [nome, valor] : chave.Valores)
            texto += Escapa(nome, true) + '=' + Escapa(valor, false) + '\n';
        texto += '\n';
    }
    return texto.toUtf8();
}

bool GravaTudo(int pFd, const QByteArray& pDados)
{
    const char* dados = pDados.constData();
    qsizetype falta = pDados.size();
    while (falta > 0) {
        const ssize_t escritos = ::write(pFd, dados, static_cast<size_t>(falta));
        if (escritos < 0 && errno == EINTR)
            continue;
        if (escritos <= 0)
            return false;
        dados += escritos;
        falta -= escritos;
    }
    return true;
}
} // namespace

TRegistryFile::TRegistryFile(QString pCaminho) : vCaminho(std::move(pCaminho)) {}

QString TRegistryFile::CaminhoPadrao()
{
    const QString caminho = qEnvironmentVariable("VELMORSALVEX_REGISTRY");
    return caminho.isEmpty() ? QStringLiteral("/etc/velmorsalvex/registry.ini") : caminho;
}

std::optional<QList<TChaveRegistro>> TRegistryFile::Le() const
{
    QList<TChaveRegistro> chaves;
    QFile arquivo(vCaminho);
    if (!arquivo.exists())
        return chaves;
    if (!arquivo.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString texto = QString::fromUtf8(arquivo.readAll());
    for (const QString& bruta : texto.split('\n')) {
        const QString linha = bruta.trimmed();
        if (linha.isEmpty() || linha.startsWith(';'))
            continue;
        if (linha.startsWith('[') && linha.endsWith(']')) {
            chaves.append({linha.mid(1, linha.size() - 2), {}});
            continue;
        }
        const qsizetype separador = SeparadorValor(bruta);
        if (chaves.isEmpty() || separador < 0)
            continue;
        chaves.last().Valores.append({Desescapa(QStringView(bruta).left(separador).trimmed()),
                                      Desescapa(QStringView(bruta).mid(separador + 1))});
    }
    return chaves;
}

bool TRegistryFile::Altera(const std::function<void(QList<TChaveRegistro>&)>& pAlteracao) const
{
    const QFileInfo info(vCaminho);
    const QString pasta = info.absolutePath();
    if (!QDir().mkpath(pasta))
        return false;
    const int fdPasta = ::open(QFile::encodeName(pasta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdPasta < 0)
        return false;
    bool gravado = false;
    if (::flock(fdPasta, LOCK_EX) == 0) {
        if (auto chaves = Le()) {
            pAlteracao(*chaves);
            QByteArray modelo = QFile::encodeName(info.absoluteFilePath() + QStringLiteral(".XXXXXX"));
            const int fd = ::mkstemp(modelo.data()); // created with mode 0600
            if (fd >= 0) {
                gravado = GravaTudo(fd, Serializa(*chaves)) && ::fsync(fd) == 0;
                gravado = ::close(fd) == 0 && gravado;
                gravado = gravado && ::rename(modelo.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) == 0;
                if (!gravado)
                    ::unlink(modelo.constData());
            }
        }
    }
    ::close(fdPasta);
    return gravado;
}
