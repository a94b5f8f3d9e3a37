/*
 * Carries a package update from a request file to an installed version. RegistraPedido only
 * creates the file; Instala, run with the rights to install, deletes it, has
 * TAtualizacaoAutomaticaService download the published file, and then asks the Debian tools for
 * its name and version before running the installer. The download service reports through its
 * getters, so Instala reads them in a fixed order after the check. Having nothing newer to install
 * is a normal returned text, while a failure is raised.
 */
#include "maintenance/Service.AtualizacaoPacote.h"

#include "maintenance/Service.AtualizacaoAutomatica.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Files.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Versao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Runs a program; its exit code and its output.
TResultadoProcesso Roda(const QString& pPrograma, const QStringList& pArgumentos, QString& pSaida)
{
    TComando comando;
    comando.Programa = pPrograma;
    comando.Argumentos = pArgumentos;
    pSaida.clear();
    return TFuncoes::get().ExecComandoECapturaSaida(comando, [&](const QString& pTexto) { pSaida += pTexto; }, QString());
}

// Finds the first line that starts with the name and a colon: for "Package", the line "Package:
// abc" is cut after 8 characters and trimmed to "abc". Without such a line the result is empty.
QString Campo(const QString& pSaida, const QString& pNome)
{
    for (const QString& linha : pSaida.split('\n'))
        if (linha.startsWith(pNome + ':'))
            return linha.mid(pNome.size() + 1).trimmed();
    return {};
}
} // namespace

QString TAtualizacaoPacote::ArquivoPedido(const QString& pPastaAplicacao)
{
    return QDir(pPastaAplicacao).filePath(TAtualizacaoAutomaticaService::NomePastaNovas() + QStringLiteral("/ATUALIZAR"));
}

// The file stays empty, since its presence is the whole message; asking again while it exists also
// gives true. The result of mkpath is not tested because a missing folder shows up as a failure to
// open.
bool TAtualizacaoPacote::RegistraPedido(const QString& pPastaAplicacao)
{
    const QString pedido = ArquivoPedido(pPastaAplicacao);
    QDir().mkpath(QFileInfo(pedido).absolutePath());
    QFile arquivo(pedido);
    if (!arquivo.open(QIODevice::WriteOnly)) {
        Log().Erro(nullptr, QStringLiteral("Não foi possível registrar o pedido de atualização em %1: %2")
                                .arg(pedido, arquivo.errorString()));
        return false;
    }
    return true;
}

QString TAtualizacaoPacote::Instala(const QString& pPastaDownload, const QString& pPedido)
{
    // the request only wakes this up (and would wake it again): a link is removed, not followed
    if (!pPedido.isEmpty())
        QFile::remove(pPedido);
    if (!TFilesUtil::CriaPastaPrivada(pPastaDownload))
        throw Exception(QStringLiteral("Não foi possível criar a pasta %1.").arg(pPastaDownload));
    auto& atualizacao = TAtualizacaoAutomaticaService::get();
    atualizacao.SetCaminhoPastaLocal(pPastaDownload);
    atualizacao.VerificaAtualizacao(18, VersaoSistema(), QStringLiteral("SALVEX"), true);
    // Tested before the next flag: an unanswered check also leaves TemNovaVersaoDisponivel false
    // and would otherwise read as nothing new published.
    if (!atualizacao.MotivoFalhaVerificacao().isEmpty())
        throw Exception(QStringLiteral("Não foi possível saber a versão publicada: %1").arg(atualizacao.MotivoFalhaVerificacao()));
    if (!atualizacao.TemNovaVersaoDisponivel())
        return QStringLiteral("Nenhuma versão nova publicada.");
    const QString pacote = atualizacao.CaminhoPastaLocal() + TAtualizacaoAutomaticaService::NomePastaNovas() + '/'
        + atualizacao.NomeArquivoPublicado();
    if (!atualizacao.NovaVersaoBaixadaProntaParaAtualizacao())
        throw Exception(QStringLiteral("A nova versão publicada não pôde ser baixada (veja o log)."));
    // Deletes the downloaded package on every way out from here, whether by return or exception.
    // It comes after the readiness test, once there is a file to look after.
    struct TRemove {
        QString Arquivo;
        ~TRemove() { QFile::remove(Arquivo); }
    } const remove{pacote};
    if (!pacote.endsWith(QStringLiteral(".deb"), Qt::CaseInsensitive))
        throw Exception(QStringLiteral("A versão publicada (%1) não é um pacote Debian.").arg(QFileInfo(pacote).fileName()));

    QString saida;
    // Two fields are requested, so dpkg-deb puts the field name before each value, which Campo
    // needs; a single field would be printed bare.
    if (!Roda(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), pacote, QStringLiteral("Package"), QStringLiteral("Version")}, saida)
             .Sucesso())
        throw Exception(QStringLiteral("O arquivo %1 não é um pacote Debian válido: %2").arg(pacote, saida.trimmed()));
    const QString nome = Campo(saida, QStringLiteral("Package"));
    const QString versao = Campo(saida, QStringLiteral("Version"));
    if (nome != NomePacote() || versao.isEmpty())
        throw Exception(QStringLiteral("O pacote publicado é \"%1\", não \"%2\": não será instalado.").arg(nome, NomePacote()));
    QString instalada;
    // The comparison is left out when the package is not installed or has no recorded version.
    // Otherwise dpkg must find the published version strictly greater: 1.10 over 1.9 goes on, 1.10
    // over 1.10 returns here. Its own rules are used because plain text order would put 1.10
    // before 1.9.
    if (Roda(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), NomePacote()}, instalada)
            .Sucesso()
        && !instalada.trimmed().isEmpty()
        && !Roda(QStringLiteral("dpkg"), {QStringLiteral("--compare-versions"), versao, QStringLiteral("gt"), instalada.trimmed()}, saida)
                .Sucesso())
        return QStringLiteral("A versão instalada (%1) é igual ou mais nova que a publicada (%2).").arg(instalada.trimmed(), versao);

    // An empty variable counts as unset. It replaces only the program that installs; the queries
    // above stay with the dpkg tools.
    const QString instalador = qEnvironmentVariableIsEmpty("VELMORSALVEX_INSTALADOR_PACOTE")
        ? QStringLiteral("dpkg")
        : qEnvironmentVariable("VELMORSALVEX_INSTALADOR_PACOTE");
    Log().Info(nullptr, QStringLiteral("Instalando a versão %1 do pacote: %2 -i %3").arg(versao, instalador, pacote));
    const TResultadoProcesso resultado = Roda(instalador, {QStringLiteral("-i"), pacote}, saida);
    if (!resultado.Sucesso())
        throw Exception(QStringLiteral("A instalação do pacote %1 falhou (%2):\r%3").arg(pacote, resultado.Motivo, saida.trimmed()));
    Log().Info(nullptr, QStringLiteral("Versão %1 instalada.").arg(versao));
    return QStringLiteral("Versão %1 instalada.").arg(versao);
}
