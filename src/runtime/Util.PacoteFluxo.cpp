/*
 * Packs a byte stream into a ZIP archive and writes it to disk as it arrives, enciphered when a
 * cipher is given. Each chunk goes from Recebe through the archive writer that Zip makes, then
 * through vCifra if there is one, and ends in Grava, which writes, hashes and counts it. Conclui
 * closes the stages in that same order before the file is put in place. An initial entry must
 * therefore come before the first Recebe.
 */
#include "runtime/Util.PacoteFluxo.h"

#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.CifraZarvSenha.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.ZipFluxo.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace {
QString MotivoGravacao(const QSaveFile& pArquivo)
{
    // The system's errno text stands in when Qt has no reason of its own, so nothing that may
    // change errno should run between the failed call and this one.
    return pArquivo.error() == QFileDevice::NoError || pArquivo.errorString() == QStringLiteral("Unknown error")
        ? QString::fromLocal8Bit(std::strerror(errno))
        : pArquivo.errorString();
}
} // namespace

TCriaCifra TPacoteFluxo::CifraLegada(const QByteArray& pChave)
{
    return [pChave](TSaidaFluxo pSaida) { return std::make_unique<TCifraZarv>(pChave, true, std::move(pSaida)); };
}

TCriaCifra TPacoteFluxo::CifraDaInstalacao(const QString& pSenha)
{
    if (TAjustesInstalacao::Texto(QStringLiteral("FormatoZarvLegado"), QStringLiteral("N")).trimmed().toUpper() == QLatin1String("S"))
        return CifraLegada(TFilesUtil::ChaveZarv());
    // The closure owns the password's UTF-8 bytes, so it can be called after pSenha is gone.
    return [senha = pSenha.toUtf8()](TSaidaFluxo pSaida) { return std::make_unique<TCifraZarvSenha>(senha, std::move(pSaida)); };
}

TPacoteFluxo::TPacoteFluxo(const QString& pArquivo, const QString& pNomeEntrada, int pNivel, const TCriaCifra& pCifra,
                           int pPrioridade)
    : vArquivo(pArquivo), vDestino(pArquivo), vNomeEntrada(pNomeEntrada), vNivel(pNivel), vPrioridade(pPrioridade)
{
    // unbuffered: a full disk is told at the write that met it
    if (!vDestino.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Exception(QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(pArquivo, MotivoGravacao(vDestino)));
    vDestino.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (pCifra)
        vCifra = pCifra([this](const char* pDados, qsizetype pTamanho) { Grava(pDados, pTamanho); });
}

TPacoteFluxo::~TPacoteFluxo() = default;

void TPacoteFluxo::PoeEntradaInicial(const QString& pNome, const QByteArray& pDados)
{
    // Once vZip exists its constructor has already taken the initial entry, or gone without one; a
    // later one could not get in front.
    if (vZip)
        throw Exception(QStringLiteral("A entrada %1 chegou depois do início do arquivo %2.").arg(pNome, vArquivo));
    vNomeInicial = pNome;
    vDadosInicial = pDados;
}

TZipFluxoEscrita& TPacoteFluxo::Zip()
{
    if (!vZip) {
        const TSaidaFluxo saida = [this](const char* pDados, qsizetype pTamanho) {
            // Tested at each call: archive bytes reach the file either through the cipher or
            // directly, and Grava is the end of both ways.
            if (vCifra)
                vCifra->Escreve(pDados, pTamanho);
            else
                Grava(pDados, pTamanho);
        };
        vZip = vNomeInicial.isEmpty() ? std::make_unique<TZipFluxoEscrita>(vNomeEntrada, vNivel, saida)
                                      : std::make_unique<TZipFluxoEscrita>(
                                            TZipFluxoEscrita::TEntradaInicial{vNomeInicial, vDadosInicial}, vNomeEntrada, vNivel, saida);
    }
    return *vZip;
}

void TPacoteFluxo::Grava(const char* pDados, qsizetype pTamanho)
{
    // A short write counts as a failure, not as something to resume.
    if (vDestino.write(pDados, pTamanho) != pTamanho)
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(vArquivo, MotivoGravacao(vDestino)));
    // Hashed and counted only after the write, so MD5 and size describe the bytes in the file: the
    // enciphered ones when there is a cipher.
    vResumo.addData(QByteArrayView(pDados, pTamanho));
    vTamanho += pTamanho;
}

void TPacoteFluxo::Recebe(const QByteArray& pPedaco)
{
    Zip().Escreve(pPedaco.constData(), pPedaco.size());
}

void TPacoteFluxo::Conclui()
{
    // Zip() rather than vZip: a stream that brought no bytes still makes its archive here. The
    // archive's last bytes pass through the cipher, so the cipher can only be concluded
    // afterwards.
    Zip().Conclui();
    if (vCifra)
        vCifra->Conclui();
    if (!vDestino.commit())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(vArquivo, MotivoGravacao(vDestino)));
    // Set only after the commit, so a failed file never shows an MD5.
    vMD5 = QString::fromLatin1(vResumo.result().toHex().toUpper());
    if (vAoConcluir)
        vAoConcluir(vTamanho);
}

void TPacoteFluxo::Cancela() noexcept
{
    vDestino.cancelWriting();
}
