#include "platform/Platform.RegistryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A file descriptor closed when it goes out of scope (which also releases a lock on it).
class TDescritor {
public:
    explicit TDescritor(int pFd) : vFd(pFd) {}
    ~TDescritor()
    {
        if (vFd >= 0)
            ::close(vFd);
    }
    TDescritor(const TDescritor&) = delete;
    TDescritor& operator=(const TDescritor&) = delete;
    int Fd() const { return vFd; }
    // Closes now, reporting the error that close may bring (a delayed write failure).
    bool Fecha()
    {
        const int fd = vFd;
        vFd = -1;
        return ::close(fd) == 0;
    }

private:
    int vFd;
};

// A temporary file removed when it goes out of scope, unless it took the final name.
class TArquivoTemporario {
public:
    explicit TArquivoTemporario(QByteArray pCaminho) : vCaminho(std::move(pCaminho)) {}
    ~TArquivoTemporario()
    {
        if (!vConfirmado)
            ::unlink(vCaminho.constData());
    }
    TArquivoTemporario(const TArquivoTemporario&) = delete;
    TArquivoTemporario& operator=(const TArquivoTemporario&) = delete;
    void Confirma() { vConfirmado = true; }

private:
    QByteArray vCaminho;
    bool vConfirmado = false;
};

[[noreturn]] void Falha(const QString& pTexto, int pErro)
{
    throw std::runtime_error((pTexto + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(pErro))).toStdString());
}

// Value names and values are written with \\, \r, \n, tabs (and = and [ in names) escaped, and
// a blank at either end as \s, since blanks around names and values are not read; a ; or # that
// starts a name is escaped too, or the line would be read as a comment.
QString Escapa(const QString& pTexto, bool pNome)
{
    QString saida;
    saida.reserve(pTexto.size());
    for (qsizetype i = 0; i < pTexto.size(); ++i) {
        const QChar c = pTexto[i];
        if (c == '\\')
            saida += QStringLiteral("\\\\");
        else if (c == '\r')
            saida += QStringLiteral("\\r");
        else if (c == '\n')
            saida += QStringLiteral("\\n");
        else if (pNome && (c == '=' || c == '[' || (i == 0 && (c == ';' || c == '#'))))
            saida.append('\\').append(c);
        else if (c == ' ' && (i == 0 || i == pTexto.size() - 1))
            saida += QStringLiteral("\\s");
        else if (c == '\t')
            saida += QStringLiteral("\\t");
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
        saida += seguinte == 'r'   ? QChar('\r')
            : seguinte == 'n' ? QChar('\n')
            : seguinte == 't' ? QChar('\t')
            : seguinte == 's' ? QChar(' ')
                              : seguinte;
    }
    return saida;
}

// Without the blanks (spaces and tabs) at its ends.
QStringView SemBrancos(QStringView pTexto)
{
    const auto branco = [](QChar c) { return c == ' ' || c == '\t'; };
    while (!pTexto.isEmpty() && branco(pTexto.front()))
        pTexto = pTexto.mid(1);
    while (!pTexto.isEmpty() && branco(pTexto.back()))
        pTexto.chop(1);
    return pTexto;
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

// One line of the file as read: its bytes (without the line end) and what it holds.
struct TLinhaArquivo {
    enum TTipo { tlOutra, tlCabecalho, tlValor };
    QByteArray Bruta;
    TTipo Tipo = tlOutra;
    QString Nome;  // the key of a header, the name of a value
    QString Valor;
};

struct TConteudo {
    QList<TLinhaArquivo> Linhas;
    QByteArray FimLinha = "\n"; // CR LF when the file's first line ends so
};

TConteudo Interpreta(const QByteArray& pDados)
{
    TConteudo conteudo;
    QList<QByteArray> brutas = pDados.split('\n');
    if (!brutas.isEmpty() && brutas.last().isEmpty())
        brutas.removeLast();
    bool dentroDeChave = false;
    for (qsizetype i = 0; i < brutas.size(); ++i) {
        TLinhaArquivo linha;
        linha.Bruta = brutas[i];
        if (linha.Bruta.endsWith('\r')) {
            linha.Bruta.chop(1);
            if (i == 0)
                conteudo.FimLinha = "\r\n";
        }
        const QString texto = SemBrancos(QString::fromUtf8(linha.Bruta)).toString();
        const qsizetype separador = SeparadorValor(texto);
        if (texto.startsWith('[') && texto.endsWith(']')) {
            linha.Tipo = TLinhaArquivo::tlCabecalho;
            linha.Nome = texto.mid(1, texto.size() - 2);
            dentroDeChave = true;
        } else if (dentroDeChave && separador >= 0 && !texto.startsWith(';') && !texto.startsWith('#')) {
            linha.Tipo = TLinhaArquivo::tlValor;
            linha.Nome = Desescapa(SemBrancos(QStringView(texto).left(separador)));
            linha.Valor = Desescapa(SemBrancos(QStringView(texto).mid(separador + 1)));
        }
        conteudo.Linhas.append(std::move(linha));
    }
    return conteudo;
}

QList<TChaveRegistro> Chaves(const TConteudo& pConteudo)
{
    QList<TChaveRegistro> chaves;
    for (const auto& linha : pConteudo.Linhas) {
        if (linha.Tipo == TLinhaArquivo::tlCabecalho)
            chaves.append({linha.Nome, {}});
        else if (linha.Tipo == TLinhaArquivo::tlValor)
            chaves.last().Valores.append({linha.Nome, linha.Valor});
    }
    return chaves;
}

// A line copied as it was read. Reading takes one CR before the LF as part of the line end, so a
// line whose own bytes end in CR ("x\r\r\n", or a last line without LF) gets CR LF after it: with
// the file's LF alone, its CR would be read back as the line end and the line would change.
QByteArray Copia(const QByteArray& pBruta, const QByteArray& pFimLinha)
{
    return pBruta + (pBruta.endsWith('\r') ? QByteArrayLiteral("\r\n") : pFimLinha);
}

QByteArray LinhaValor(const QPair<QString, QString>& pValor, const QByteArray& pFimLinha)
{
    return (Escapa(pValor.first, true) + '=' + Escapa(pValor.second, false)).toUtf8() + pFimLinha;
}

// The changed keys written over the file as it was read: lines of keys and values that did
// not change are copied as they were, with every comment and unknown line; changed values are
// written anew in their place, new values after the last value of their key, new keys at the
// end. A key or value removed takes its lines along.
QByteArray Serializa(const TConteudo& pOriginal, const QList<TChaveRegistro>& pChaves)
{
    const QByteArray& fim = pOriginal.FimLinha;
    QByteArray saida;
    QList<bool> chaveEscrita(pChaves.size(), false);
    qsizetype atual = -1;     // the key whose section is being copied; -1 before any or when removed
    bool antesDeChaves = true;
    QList<bool> valorEscrito;
    qsizetype posicaoNovos = 0; // where this key's new values go

    const auto fechaChave = [&] {
        if (atual < 0)
            return;
        QByteArray novos;
        for (qsizetype j = 0; j < pChaves[atual].Valores.size(); ++j)
            if (!valorEscrito[j])
                novos += LinhaValor(pChaves[atual].Valores[j], fim);
        saida.insert(posicaoNovos, novos);
    };

    for (const auto& linha : pOriginal.Linhas) {
        if (linha.Tipo == TLinhaArquivo::tlCabecalho) {
            fechaChave();
            antesDeChaves = false;
            atual = -1;
            for (qsizetype i = 0; i < pChaves.size() && atual < 0; ++i)
                if (!chaveEscrita[i] && pChaves[i].Nome == linha.Nome)
                    atual = i;
            if (atual < 0)
                continue;
            chaveEscrita[atual] = true;
            valorEscrito = QList<bool>(pChaves[atual].Valores.size(), false);
            saida += Copia(linha.Bruta, fim);
            posicaoNovos = saida.size();
            continue;
        }
        if (!antesDeChaves && atual < 0)
            continue; // a key that was removed
        if (linha.Tipo != TLinhaArquivo::tlValor) {
            saida += Copia(linha.Bruta, fim);
            continue;
        }
        const auto& valores = pChaves[atual].Valores;
        qsizetype j = 0;
        while (j < valores.size() && (valorEscrito[j] || valores[j].first.compare(linha.Nome, Qt::CaseInsensitive) != 0))
            ++j;
        if (j == valores.size())
            continue; // a value that was removed
        valorEscrito[j] = true;
        saida += valores[j].first == linha.Nome && valores[j].second == linha.Valor ? Copia(linha.Bruta, fim)
                                                                                      : LinhaValor(valores[j], fim);
        posicaoNovos = saida.size();
    }
    fechaChave();

    for (qsizetype i = 0; i < pChaves.size(); ++i) {
        if (chaveEscrita[i])
            continue;
        if (!saida.isEmpty() && !saida.endsWith(fim + fim))
            saida += fim;
        saida += ('[' + pChaves[i].Nome + ']').toUtf8() + fim;
        for (const auto& valor : pChaves[i].Valores)
            saida += LinhaValor(valor, fim);
        saida += fim;
    }
    return saida;
}

// The file as read, empty when it does not exist.
TConteudo LeConteudo(const QString& pCaminho)
{
    const QByteArray nome = QFile::encodeName(pCaminho);
    TDescritor arquivo(::open(nome.constData(), O_RDONLY | O_CLOEXEC));
    if (arquivo.Fd() < 0) {
        if (errno == ENOENT)
            return {};
        Falha(QStringLiteral("O registro \"%1\" não pôde ser lido").arg(pCaminho), errno);
    }
    QByteArray dados;
    char bloco[8192];
    for (;;) {
        const ssize_t lidos = ::read(arquivo.Fd(), bloco, sizeof bloco);
        if (lidos < 0 && errno == EINTR)
            continue;
        if (lidos < 0)
            Falha(QStringLiteral("O registro \"%1\" não pôde ser lido").arg(pCaminho), errno);
        if (lidos == 0)
            break;
        dados.append(bloco, lidos);
    }
    return Interpreta(dados);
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

QList<TChaveRegistro> TRegistryFile::Le() const
{
    return Chaves(LeConteudo(vCaminho));
}

void TRegistryFile::Altera(const std::function<void(QList<TChaveRegistro>&)>& pAlteracao) const
{
    const QFileInfo info(vCaminho);
    const QString pasta = info.absolutePath();
    const QString falhaGravacao = QStringLiteral("O registro \"%1\" não pôde ser gravado").arg(vCaminho);
    if (!QDir().mkpath(pasta))
        throw std::runtime_error(
            QStringLiteral("%1: a pasta \"%2\" não pôde ser criada").arg(falhaGravacao, pasta).toStdString());
    TDescritor trava(::open(QFile::encodeName(pasta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (trava.Fd() < 0)
        Falha(falhaGravacao, errno);
    while (::flock(trava.Fd(), LOCK_EX) != 0)
        if (errno != EINTR)
            Falha(falhaGravacao, errno);

    const TConteudo original = LeConteudo(vCaminho);
    QList<TChaveRegistro> chaves = Chaves(original);
    pAlteracao(chaves);
    const QByteArray dados = Serializa(original, chaves);

    const QByteArray final = QFile::encodeName(info.absoluteFilePath());
    QByteArray modelo = final + ".XXXXXX";
    TDescritor arquivo(::mkstemp(modelo.data())); // created with mode 0600
    if (arquivo.Fd() < 0)
        Falha(falhaGravacao, errno);
    TArquivoTemporario temporario(modelo);
    // a rewrite keeps the file's mode, owner and group (the package's registry is readable by
    // the service's group); one that cannot keep them is not made
    struct stat anterior {};
    if (::lstat(final.constData(), &anterior) == 0 && S_ISREG(anterior.st_mode)
        && (::fchown(arquivo.Fd(), anterior.st_uid, anterior.st_gid) != 0
            || ::fchmod(arquivo.Fd(), anterior.st_mode & 07777) != 0))
        Falha(falhaGravacao, errno);
    if (!GravaTudo(arquivo.Fd(), dados) || ::fsync(arquivo.Fd()) != 0 || !arquivo.Fecha())
        Falha(falhaGravacao, errno);
    if (::rename(modelo.constData(), final.constData()) != 0)
        Falha(falhaGravacao, errno);
    temporario.Confirma();
}
