/*
 * Produces one backup level of a local Firebird database as a byte stream and feeds it to several
 * consumers at once. Copia chooses between reading nbackup's output as it comes and reading a
 * finished file written by the server; both routes meet in Distribui, which parses the manifest
 * from the first bytes before passing the whole stream on. Short connections to the source frame
 * the copy: the first notes the newest history id, and a later one checks that a newer entry
 * matches the manifest. Inner steps report failure by raising, while vFalha and vDistribuido tell
 * Copia's handler what to blame and whether the destinations still need cancelling.
 */
#include "backup/BO.CopiaFisica.h"

#include "backup/BO.Processos.h"
#include "backup/Util.SaidaFirebird.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.ProcessoFluxo.h"
#include "store/Util.ArquivosExecucao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Bytes asked for in each round while Distribui looks for the manifest. It is a step, not a limit:
// a header that does not fit simply takes another round.
constexpr qsizetype cBlocoInicio = 65536;

// Keeps the file name alone, in quotes, for messages: /dados/loja.fdb becomes "loja.fdb".
QString Citado(const QString& pCaminho)
{
    return QStringLiteral("\"") + QFileInfo(pCaminho).fileName() + QStringLiteral("\"");
}

// Reads errno as it stands at this moment, so call it right after the failed system call, before
// anything else can overwrite the value.
QString ErroSistema()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The same GUID may arrive with other letter case or surrounding blanks from the history and from
// the copy; both sides go through here before Confirma compares them.
QString Normalizado(const QString& pGuid)
{
    return pGuid.trimmed().toUpper();
}

// Removes the folder and what it holds when the scope ends.
struct TPastaTemporaria {
    QString Caminho;
    ~TPastaTemporaria()
    {
        // An empty path must not reach QDir, which takes it as the current directory:
        // removeRecursively would then delete the program's working folder.
        if (!Caminho.isEmpty())
            QDir(Caminho).removeRecursively();
    }
};

// Whether the user pUid of group pGid can pass through every folder on the way to pPasta.
QString PrimeiraPastaFechada(const QString& pPasta, uid_t pUid, gid_t pGid)
{
    // Starts at the parent, since pPasta itself already belongs to the user, and climbs to the
    // root: for /tmp/x it tests /tmp and then /. The result is the first folder that stops the
    // user, or an empty string when the way is open.
    for (QString pasta = QFileInfo(pPasta).absolutePath(); ; pasta = QFileInfo(pasta).path()) {
        struct stat dados {};
        // A folder that cannot be examined counts as closed.
        if (::stat(QFile::encodeName(pasta).constData(), &dados) != 0)
            return pasta;
        // Just one permission class applies, as in the kernel: owner first, then group, then
        // others. With mode 0701 a member of the folder's group is stopped, although others may
        // pass. The group compared is pGid alone, without supplementary groups.
        const mode_t bit = dados.st_uid == pUid ? S_IXUSR : dados.st_gid == pGid ? S_IXGRP : S_IXOTH;
        if ((dados.st_mode & bit) == 0)
            return pasta;
        if (pasta == QStringLiteral("/"))
            return QString();
    }
}
} // namespace

TCopiaFisica::TCopiaFisica(TPlanoBackup pPlano, QString pPastaFerramentas, QString pPastaTrabalho, QString pIdentificador,
                           TVia pVia)
    : vPlano(std::move(pPlano)), vPastaFerramentas(std::move(pPastaFerramentas)), vPastaTrabalho(std::move(pPastaTrabalho)),
      vIdentificador(std::move(pIdentificador)), vVia(pVia)
{
}

QString TCopiaFisica::ArquivoSaida(const QString& pPastaTrabalho, const QString& pIdentificador)
{
    return QDir(pPastaTrabalho).filePath(QStringLiteral("output_nbackup_") + pIdentificador + QStringLiteral(".tmp"));
}

QString TCopiaFisica::PrefixoPastaServidor()
{
    return TArquivosExecucao::PrefixoPastaServidor();
}

// Splits the source into server and path. "srv/3051:/dados/loja.fdb" gives server "srv/3051", path
// "/dados/loja.fdb", and host "srv" for the local test; "/dados/loja.fdb" has no host part and
// gives an empty server with Local true.
TCopiaFisica::TOrigem TCopiaFisica::Origem(const QString& pOrigem)
{
    // "host:path" or "host/port:path"; a single letter before ":" is no host
    static const QRegularExpression remoto(QStringLiteral("^([^:/\\\\]{2,}(?:/[^:/\\\\]+)?):(.+)$"));
    const auto achado = remoto.match(pOrigem.trimmed());
    if (!achado.hasMatch())
        return {QString(), pOrigem.trimmed(), true};
    const QString servidor = achado.captured(1);
    const QString host = servidor.section(QLatin1Char('/'), 0, 0).toLower();
    // Names are compared as lower-case text and nothing is resolved, so a host written under some
    // other name of this machine counts as remote and Copia refuses it.
    const bool local = host == QStringLiteral("localhost") || host == QStringLiteral("127.0.0.1")
        || host == QStringLiteral("::1") || host == QSysInfo::machineHostName().toLower();
    return {servidor, achado.captured(2), local};
}

QString TCopiaFisica::Ferramenta(const QString& pPasta, const QString& pNome)
{
    const QString caminho = QDir(pPasta).filePath(pNome);
    // isFile rather than exists, so that a folder with the tool's name does not pass; a symbolic
    // link to a file does.
    if (!QFileInfo(caminho).isFile())
        throw Exception(QStringLiteral("Biblioteca %1 não encontrada no caminho configurado. Verifique nas configurações do "
                                       "sistema.\r")
                            .arg(pNome.toUpper())
                        + caminho);
    return caminho;
}

bool TCopiaFisica::Copia(int pNivel, const std::vector<IConsumidorFluxo*>& pDestinos, const TAoLerManifesto& pAoLerManifesto,
                         const TCallBackSaida_ExecComando& pCallback)
{
    // The object can run more than once, so results of an earlier copy are cleared first. The
    // handler below depends on vFalha starting as cfNenhuma to tell an unnamed failure from one
    // Distribui has already classified.
    vUltimoErro.clear();
    vFalha = cfNenhuma;
    vDestinoQueFalhou = -1;
    vManifesto = {};
    vPeloServidor = false;
    vDistribuido = false;
    try {
        const TOrigem origem = Origem(vPlano.Origem);
        if (!origem.Local)
            throw Exception(QStringLiteral("A cópia física só pode ser feita de um banco de dados deste computador, e a origem "
                                           "está no servidor %1.")
                                .arg(origem.Servidor));
        // The highest history id before the copy. It outlives the block below because Confirma
        // needs it to tell a new entry from an old one of the same level.
        qint64 ultimoId = 0;
        {
            // the embedded engine of nbackup must find the file free: this connection ends first
            const auto conexao = THistoricoFisico::ConectaOrigem(vPlano);
            THistoricoFisico historico(*conexao);
            // Comes before the copy because nbackup has to put the database into backup mode
            // itself, which fails while an earlier run's mode is still on.
            historico.EncerraModoBackup();
            vMotor = historico.Motor();
            ultimoId = historico.UltimoId();
            if (pNivel > 0 && !historico.UltimoDoNivel(pNivel - 1))
                throw Exception(QStringLiteral("O banco de dados não tem backup de nível %1 para servir de base ao nível %2.")
                                    .arg(pNivel - 1)
                                    .arg(pNivel));
        }
        // In automatic mode a trial open decides, and the temporary QFile closes again at the end
        // of this statement. A source given as an alias normally opens no file, so it goes through
        // the server. cvArquivo skips the trial and stays with nbackup even if the file is
        // unreadable.
        vPeloServidor = vVia == cvServidor || (vVia == cvAutomatica && !QFile(origem.Banco).open(QIODevice::ReadOnly));
        Log().Info(this, vPeloServidor ? QStringLiteral("Cópia física de nível %1 de %2 pelo servidor Firebird (gerenciador de "
                                                        "serviços): este programa não lê o arquivo do banco de dados.")
                                             .arg(pNivel)
                                             .arg(vPlano.Origem)
                                       : QStringLiteral("Cópia física de nível %1 de %2 pelo nbackup, que lê o arquivo do banco "
                                                        "de dados.")
                                             .arg(pNivel)
                                             .arg(vPlano.Origem));
        if (vPeloServidor)
            CopiaPeloServidor(pNivel, origem, pDestinos, pAoLerManifesto, pCallback);
        else
            CopiaDireta(pNivel, pDestinos, pAoLerManifesto, pCallback);
        // Runs after the destinations have concluded, so a mismatch found here makes the copy fail
        // although they were fed to the end and are not cancelled.
        Confirma(pNivel, ultimoId);
        return true;
    } catch (const std::exception& e) {
        // Distribui names a refusal or a destination's failure before raising; whatever arrives
        // unnamed is the copy's own.
        if (vFalha == cfNenhuma)
            vFalha = cfCopia;
        // destinations the stream never reached are cancelled as the stream cancels its own
        if (!vDistribuido)
            for (IConsumidorFluxo* destino : pDestinos)
                destino->Cancela();
        vUltimoErro = MensagemExcecao(e);
        Log().Erro(this, vUltimoErro);
        // Must follow the assignment of vUltimoErro, because it appends its own failure to that
        // text.
        SaiDoModoBackup();
        return false;
    }
}

void TCopiaFisica::CopiaDireta(int pNivel, const std::vector<IConsumidorFluxo*>& pDestinos,
                               const TAoLerManifesto& pAoLerManifesto, const TCallBackSaida_ExecComando& pCallback)
{
    // With "stdout" as the target file nbackup writes the copy to its standard output, which
    // TProcessoFluxo hands over as data; the tool's messages go to the text file in the working
    // folder.
    const TComando comando = TProcessosBO::Comando(Ferramenta(vPastaFerramentas, QStringLiteral("nbackup")), {}, vPlano,
                                                   {vPlano.Origem, QStringLiteral("stdout")},
                                                   {QStringLiteral("-B"), QString::number(pNivel)});
    Log().Debug(this, QStringLiteral("Comando NBACKUP (Backup): ") + comando.TextoParaLog());
    const QString saida = ArquivoSaida(vPastaTrabalho, vIdentificador);
    TSaidaFirebird interpretador(TSaidaFirebird::sfNbackup, {vPlano.Origem});
    TProcessoFluxo copia(comando, TProcessoFluxo::cDadosNaSaida, pCallback, saida, &interpretador);
    QString motivo;
    if (!copia.Inicia(motivo))
        throw Exception(motivo);
    try {
        Distribui(
            pNivel,
            [&copia](char* pDados, qsizetype pMaximo) {
                // No more data does not yet mean success, since a tool that dies also closes its
                // output. The exit result is checked before 0 is returned; raising instead keeps
                // the destinations from concluding a truncated copy.
                const qsizetype lidos = copia.Le(pDados, pMaximo);
                if (lidos > 0)
                    return lidos;
                // the copy is whole only when nbackup says so
                const TResultadoProcesso resultado = copia.Aguarda();
                if (!resultado.Sucesso())
                    throw Exception(resultado.Motivo);
                return qsizetype(0);
            },
            [&copia] { copia.Encerra(); }, pDestinos, pAoLerManifesto);
    } catch (const std::exception& e) {
        // The exception may have come from this side while nbackup was still running, so it is
        // ended and waited for before its result and last lines are used for the message.
        copia.Encerra();
        const TResultadoProcesso resultado = copia.Aguarda();
        if (vFalha != cfNenhuma)
            throw; // the caller's refusal or a destination's failure: nbackup was ended for it
        throw Exception(TextoFalha(resultado, interpretador, MensagemExcecao(e), vPlano.Origem));
    }
    // Reached on success alone: after a failure the tool's text stays in the working folder.
    QFile::remove(saida);
}

void TCopiaFisica::CopiaPeloServidor(int pNivel, const TOrigem& pOrigem, const std::vector<IConsumidorFluxo*>& pDestinos,
                                     const TAoLerManifesto& pAoLerManifesto, const TCallBackSaida_ExecComando& pCallback)
{
    // The server of Firebird 3 stops taking connections when its nbackup fails to write the copy
    // (measured: a file that exists, a missing folder, a missing parent level): the folder is made
    // and checked before it is asked, and the parent level was checked with the history.
    const QString fbsvcmgr = Ferramenta(vPastaFerramentas, QStringLiteral("fbsvcmgr"));
    TPastaTemporaria pasta{PreparaPastaServidor()};
    // Estimates the copy by the full size of the database: 100000 pages of 8192 bytes ask for
    // 819200000 bytes. A level above 0 holds just the changed pages and usually needs far less, so
    // the estimate errs on the large side.
    const qint64 tamanho = vMotor.Paginas * vMotor.TamanhoPagina;
    const qint64 livre = QStorageInfo(pasta.Caminho).bytesAvailable();
    // QStorageInfo answers a negative number when it cannot tell the free space; the check is then
    // skipped instead of refusing the copy.
    if (livre >= 0 && livre < tamanho)
        throw Exception(QStringLiteral("Não há espaço para a cópia física em %1: o banco de dados tem %2 e há %3 livres.")
                            .arg(pasta.Caminho, TFuncoes::get().TamanhoArquivoFromBytesToString(false, tamanho),
                                 TFuncoes::get().TamanhoArquivoFromBytesToString(false, livre)));
    const QString arquivo = QDir(pasta.Caminho).filePath(QStringLiteral("BACKUP_") + vIdentificador + QStringLiteral(".NBK"));
    // the login and bounds the tools get; fbsvcmgr takes the login from the environment, and
    // words of its own instead of switches
    TComando comando = TProcessosBO::Comando(fbsvcmgr, {}, vPlano, {});
    comando.Argumentos = QStringList{(pOrigem.Servidor.isEmpty() ? QStringLiteral("localhost") : pOrigem.Servidor)
                                         + QStringLiteral(":service_mgr"),
                                     QStringLiteral("action_nbak"),
                                     QStringLiteral("dbname"),
                                     pOrigem.Banco,
                                     QStringLiteral("nbk_file"),
                                     arquivo,
                                     QStringLiteral("nbk_level"),
                                     QString::number(pNivel)};
    Log().Debug(this, QStringLiteral("Comando FBSVCMGR (Backup): ") + comando.TextoParaLog());
    const QString saida = ArquivoSaida(vPastaTrabalho, vIdentificador);
    TSaidaFirebird interpretador(TSaidaFirebird::sfNbackup, {pOrigem.Banco, arquivo});
    // Unlike the direct route, this waits for the tool to end, so the destinations get their first
    // byte after the server has finished the file.
    const TResultadoProcesso resultado = TFuncoes::get().ExecComandoECapturaSaida(comando, pCallback, saida, &interpretador);
    if (!resultado.Sucesso())
        throw Exception(TextoFalha(resultado, interpretador, resultado.Motivo, pOrigem.Banco));
    QFile copia(arquivo);
    if (!copia.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível ler a cópia física que o servidor gravou em %1: %2")
                            .arg(arquivo, copia.errorString()));
    // The stop action is empty because no process is left to end. The QFile was declared after the
    // folder's guard, so it closes before the folder is removed.
    Distribui(
        pNivel,
        [&copia](char* pDados, qsizetype pMaximo) {
            const qint64 lidos = copia.read(pDados, pMaximo);
            if (lidos < 0)
                throw Exception(QStringLiteral("Não foi possível ler a cópia física %1: %2").arg(copia.fileName(), copia.errorString()));
            return static_cast<qsizetype>(lidos);
        },
        {}, pDestinos, pAoLerManifesto);
    QFile::remove(saida);
}

QString TCopiaFisica::PreparaPastaServidor()
{
    const QString usuario = TAjustesInstalacao::Texto(QStringLiteral("UsuarioServidorFirebird"), QStringLiteral("firebird")).trimmed();
    // The record belongs to the C library and a later account lookup may overwrite it, so its ids
    // are to be used before another one is made.
    const passwd* conta = ::getpwnam(usuario.toLocal8Bit().constData());
    if (!conta)
        throw Exception(QStringLiteral("O usuário %1 do servidor Firebird não existe neste computador (ajuste "
                                       "\"UsuarioServidorFirebird\").")
                            .arg(usuario));
    // a new folder of a name no one else can take, 0700, in the system's temporary folder, which
    // the server's user can reach (the working folder is this user's only)
    QByteArray modelo = QFile::encodeName(PrefixoPastaServidor() + vIdentificador + QStringLiteral("-XXXXXX"));
    // mkdtemp replaces the six X characters inside modelo itself, which is why the buffer must be
    // writable and the real path is read back from it afterwards.
    if (!::mkdtemp(modelo.data()))
        throw Exception(QStringLiteral("Não foi possível criar a pasta da cópia física em %1: %2").arg(QDir::tempPath(), ErroSistema()));
    const QString pasta = QFile::decodeName(modelo);
    // Handing a folder to a different user needs privilege, on Linux root or the equivalent
    // capability; without it the server route ends here.
    if (::chown(modelo.constData(), conta->pw_uid, conta->pw_gid) != 0) {
        // The error text is taken before the removal, whose own system calls could change errno.
        // The folder is removed by hand since the caller's guard does not hold it until this
        // method returns.
        const QString erro = ErroSistema();
        QDir(pasta).removeRecursively();
        throw Exception(QStringLiteral("Não foi possível entregar a pasta %1 ao usuário %2 do servidor Firebird: %3")
                            .arg(pasta, usuario, erro));
    }
    // Owning the folder is not enough: the server's user also needs search permission on each
    // folder above it.
    const QString fechada = PrimeiraPastaFechada(pasta, conta->pw_uid, conta->pw_gid);
    if (!fechada.isEmpty()) {
        QDir(pasta).removeRecursively();
        throw Exception(QStringLiteral("O usuário %1 do servidor Firebird não tem acesso à pasta %2, a caminho de %3.")
                            .arg(usuario, fechada, pasta));
    }
    return pasta;
}

void TCopiaFisica::Distribui(int pNivel, const TEntradaFluxo& pLe, const std::function<void()>& pPara,
                             const std::vector<IConsumidorFluxo*>& pDestinos, const TAoLerManifesto& pAoLerManifesto)
{
    QByteArray inicio;
    std::optional<TManifestoFisico> manifesto;
    // A read may bring less than a block, so the buffer grows and is then cut to what came. If
    // 4096 bytes arrive first, it goes from 0 to 65536 and back to 4096, and the next round writes
    // from offset 4096. The loop ends when the manifest can be parsed, or raises when the data
    // ends first.
    while (!manifesto) {
        const qsizetype antes = inicio.size();
        inicio.resize(antes + cBlocoInicio);
        const qsizetype lidos = pLe(inicio.data() + antes, cBlocoInicio);
        inicio.resize(antes + lidos);
        if (lidos == 0)
            throw Exception(QStringLiteral("A cópia física terminou em %1 bytes, antes do fim do seu cabeçalho.").arg(inicio.size()));
        manifesto = TManifestoFisico::DoInicioCopia(inicio);
    }
    if (manifesto->Nivel != pNivel)
        throw Exception(QStringLiteral("A cópia física é de nível %1, e foi pedido o nível %2.").arg(manifesto->Nivel).arg(pNivel));
    manifesto->VersaoFirebird = vMotor.Versao;
    manifesto->Plano = vPlano.UniqueID;
    vManifesto = *manifesto;
    if (pAoLerManifesto) {
        // The caller's exception passes on unchanged, marked as a refusal. vDistribuido is still
        // false here, so Copia cancels the destinations.
        try {
            pAoLerManifesto(vManifesto);
        } catch (...) {
            vFalha = cfRecusa;
            throw;
        }
    }
    // The bytes used for the manifest belong to the copy and are replayed first. With 65536
    // buffered and requests of 40000, the consumers get 40000, then 25536, and from the third
    // request on fresh data from pLe.
    qsizetype entregues = 0;
    // Set before the call because from here on cancelling is the stream's task; if it were still
    // false after a failure, Copia would cancel the destinations again.
    vDistribuido = true;
    const TResultadoFluxo fluxo = DistribuiFluxo(
        [&](char* pDados, qsizetype pMaximo) {
            if (entregues < inicio.size()) {
                const qsizetype parte = std::min(pMaximo, inicio.size() - entregues);
                std::memcpy(pDados, inicio.constData() + entregues, static_cast<size_t>(parte));
                entregues += parte;
                return parte;
            }
            return pLe(pDados, pMaximo);
        },
        pDestinos, pPara);
    // A negative index means that no consumer failed; the stream can still have failed while
    // reading, which the next test catches and Copia reports as cfCopia.
    if (fluxo.FalhouConsumidor >= 0) {
        vFalha = cfDestino;
        vDestinoQueFalhou = fluxo.FalhouConsumidor;
    }
    if (!fluxo.Sucesso())
        throw Exception(fluxo.Motivo);
}

QString TCopiaFisica::TextoFalha(const TResultadoProcesso& pResultado, const TSaidaFirebird& pInterpretador,
                                 const QString& pMotivo, const QString& pBanco)
{
    const QString primeira = QStringLiteral("Não foi possível realizar a cópia física do banco de dados (NBACKUP).\r");
    // A run flagged Travado gets its own reason, without the diagnoses below.
    if (pResultado.Travado)
        return primeira + pResultado.Motivo + QStringLiteral("\r") + pInterpretador.UltimasLinhas();
    QString linhas = pInterpretador.UltimasLinhas();
    // The reason is often one of the tool's own lines, so it is added only if missing from them.
    if (!linhas.contains(pMotivo))
        linhas += pMotivo;
    // Damage is tested before failure to open, so it prevails when the output shows both.
    if (pInterpretador.BancoDanificado())
        return primeira + QStringLiteral("O arquivo de banco de dados, ") + Citado(pBanco) + QStringLiteral(", está corrompido.\r")
            + linhas;
    if (pInterpretador.ArquivoNaoAberto())
        return primeira + QStringLiteral("O arquivo de banco de dados, ") + Citado(pBanco)
            + QStringLiteral(", não pôde ser aberto ou está sendo utilizado por outro aplicativo/processo.\r") + linhas;
    return primeira + linhas;
}

void TCopiaFisica::Confirma(int pNivel, qint64 pUltimoId)
{
    const auto conexao = THistoricoFisico::ConectaOrigem(vPlano);
    THistoricoFisico historico(*conexao);
    historico.EncerraModoBackup(); // nbackup ends it; a copy that left it on is put right here
    // The entry must be newer than everything seen before the copy: with pUltimoId 41, id 42 is
    // accepted, while 41 or less is an older backup of the same level and raises.
    const auto registrado = historico.UltimoDoNivel(pNivel);
    if (!registrado || registrado->Id <= pUltimoId)
        throw Exception(QStringLiteral("O histórico de backups do banco de dados não registrou a cópia física de nível %1.").arg(pNivel));
    // A newer entry could still come from another backup made meanwhile; GUID and SCN together tie
    // it to the bytes that were delivered.
    if (Normalizado(registrado->Guid) != Normalizado(vManifesto.Guid) || registrado->Scn != vManifesto.Scn)
        throw Exception(QStringLiteral("O histórico de backups do banco de dados registrou o nível %1 com o GUID %2 e o SCN %3, "
                                       "e a cópia traz o GUID %4 e o SCN %5.")
                            .arg(pNivel)
                            .arg(registrado->Guid)
                            .arg(registrado->Scn)
                            .arg(vManifesto.Guid)
                            .arg(vManifesto.Scn));
}

void TCopiaFisica::SaiDoModoBackup()
{
    // Opens a connection of its own, as the earlier ones are closed by now. Its exceptions stop
    // here, so that a source that cannot be reached does not hide the first error or escape from
    // Copia's handler.
    try {
        const auto conexao = THistoricoFisico::ConectaOrigem(vPlano);
        THistoricoFisico(*conexao).EncerraModoBackup();
    } catch (const std::exception& e) {
        const QString texto = QStringLiteral("O banco de dados pode ter ficado em modo de backup, o que a próxima execução "
                                             "corrige: ")
            + MensagemExcecao(e);
        Log().Erro(this, texto);
        vUltimoErro += QStringLiteral("\r") + texto;
    }
}
