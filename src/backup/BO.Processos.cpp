/*
 * Runs the Firebird tools for one plan: a gfix check of the source, a gbak copy streamed into a
 * package and, on request, a proof restore, and a gbak restore of an archive. The steps set
 * vTipoProcesso, clear vUltimoErro, load the plan, build the call with Comando and end in Conclui
 * or a failure helper; the caller gets a bool and finds the reason in the object. vTipoProcesso
 * must be set before a tool's text is judged, and vEtapaQueFalhou decides whether RealizaBackup
 * tries again. This state belongs to the object, so two steps must not run on it at once.
 */
#include "backup/BO.Processos.h"

#include "runtime/Util.AjustesInstalacao.h"

#include "store/DAO.Configuracoes.h"
#include "store/DAO.PlanoBackup.h"
#include "store/DAO.Verificacao.h"
#include "platform/Platform.ApplicationFolder.h"
#include "platform/Platform.ProcessList.h"
#include "store/Store.Conexao.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.PacoteFluxo.h"
#include "backup/Util.LeituraBackup.h"
#include "backup/Util.RestauracaoFluxo.h"
#include "backup/Util.VinculoPlano.h"
#include "runtime/Util.ZipFluxo.h"
#include "store/Util.SessaoBkp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <mutex>
#include <optional>

namespace {
constexpr int cPrioridadeAuxiliar = 10;

QString Citado(const QString& pCaminho)
{
    return QStringLiteral("\"") + QFileInfo(pCaminho).fileName() + QStringLiteral("\"");
}
} // namespace

// Returns normally only when the file is reported as free. Doubt counts as use: uaIncerto throws
// just as uaAberto does, with a text that asks for the file to be moved or deleted. The restores
// call it twice, before the long work and again right before the new database takes the name.
void TProcessosBO::ExigeBancoLivre(const QString& pBanco)
{
    switch (TProcessList::UsoArquivo(pBanco)) {
    case TProcessList::uaLivre:
        return;
    case TProcessList::uaAberto:
        throw Exception(QStringLiteral("O banco restaurado anteriormente, ") + Citado(pBanco)
                        + QStringLiteral(", está em uso por outro programa. Feche-o e tente novamente."));
    case TProcessList::uaIncerto:
        throw Exception(QStringLiteral("Não foi possível confirmar que o banco restaurado anteriormente, ") + Citado(pBanco)
                        + QStringLiteral(", não está em uso por outro programa. Mova-o ou exclua-o da pasta de "
                                         "restauração e tente novamente."));
    }
}

// The null test sits in the initializer because vConexao is a reference and must be bound before
// the body runs: a null pConexao throws before there is an object to use. The connection is
// borrowed and must outlive this object.
TProcessosBO::TProcessosBO(TSQLConnection* pConexao, TAtividadeBO* pAtividadeBO)
    : vConexao([pConexao]() -> TSQLConnection& {
          if (!pConexao)
              throw Exception(QStringLiteral("Não foi possível criar o ProcessosBO.\rMotivo: É necessário fornecer uma "
                                             "conexão com o banco de dados!"));
          return *pConexao;
      }())
{
    // Without a TAtividadeBO from the caller, the object makes one on the same connection and owns
    // it through vAtividadePropria; vAtividadeBO is then a plain pointer to it. One that the
    // caller passes stays the caller's and must outlive this object.
    if (!pAtividadeBO)
        vAtividadePropria = std::make_unique<TAtividadeBO>(pConexao);
    vAtividadeBO = pAtividadeBO ? pAtividadeBO : vAtividadePropria.get();
}

// The setting is kept once it has a value. An empty one is not kept, so the next call asks the
// store again and picks up a path configured meanwhile. A change to a path already kept is not
// seen by this object.
QString TProcessosBO::CaminhoGBAK()
{
    if (vCaminhoGBAK.isEmpty())
        vCaminhoGBAK = TConfiguracoesDAO(&vConexao).RetornaCampoValor(QStringLiteral("CAMINHOGBAK")).trimmed();
    return vCaminhoGBAK.isEmpty() ? QStringLiteral("/usr/bin/gbak") : vCaminhoGBAK;
}

// gfix is taken from gbak's folder: /opt/fb/bin/gbak gives /opt/fb/bin/gfix. The two must
// therefore be installed side by side.
QString TProcessosBO::CaminhoGFIX()
{
    return QFileInfo(CaminhoGBAK()).path() + QStringLiteral("/gfix");
}

std::optional<TPlanoBackup> TProcessosBO::Plano(int pID)
{
    return TPlanoBackupDAO(&vConexao).Retorna({QStringLiteral(" ID = ?"), {pID}});
}

std::optional<TPlanoBackup> TProcessosBO::PlanoExigido(int pID)
{
    auto plano = Plano(pID);
    if (!plano)
        throw Exception(QStringLiteral("ID backup inválido. Não foi possível carregar os dados do backup."));
    return plano;
}

void TProcessosBO::Registra(int pID_Backup, TTipoAcao pAcao, const QString& pTexto, TStatusExecucao pStatus)
{
    vAtividadeBO->RegistraAtividade(pID_Backup, pStatus, pAcao, pTexto);
}

// Called from catch blocks and just before a return, where a second exception would escape the
// step and hide the first reason. It is logged instead, and vUltimoErro keeps the original text.
void TProcessosBO::RegistraFalha(int pID_Backup, const QString& pTexto, TStatusExecucao pStatus)
{
    try {
        Registra(pID_Backup, taErro, pTexto, pStatus);
    } catch (const std::exception& erro) {
        Log().ErroExcecao(this, erro);
    }
}

// The tool's text file is removed last, so it is still on disk if recording the conclusion throws.
// The result is true on every normal return, which lets a step end with "return Conclui(...)".
bool TProcessosBO::Conclui(int pID_Backup, const QString& pAtividade, const QString& pLog, const QString& pSaida)
{
    Registra(pID_Backup, taConclusao, pAtividade);
    Log().Debug(this, pLog);
    QFile::remove(pSaida);
    return true;
}

bool TProcessosBO::Falha(int pID_Backup, const QString& pPrefixo, const std::exception& pErro)
{
    vUltimoErro = pPrefixo + MensagemExcecao(pErro);
    Log().Erro(this, vUltimoErro);
    RegistraFalha(pID_Backup, vUltimoErro, seBackup);
    return false;
}

// Tests for a file, through a link as well, but not for the right to run it. A miss sets
// vUltimoErro and the log but records no activity; the callers then return false without throwing,
// so RealizaBackup makes no new attempt for a missing tool.
bool TProcessosBO::FerramentaExiste(const QString& pCaminho, const QString& pNome)
{
    if (QFileInfo(pCaminho).isFile())
        return true;
    vUltimoErro = QStringLiteral("Biblioteca %1 não encontrada no caminho configurado. Verifique nas configurações do "
                                 "sistema.\r")
                      .arg(pNome)
        + pCaminho;
    Log().Erro(this, vUltimoErro);
    return false;
}

bool TProcessosBO::CriaPasta(const QString& pPasta, const QString& pTexto)
{
    if (TFilesUtil::CriaPastaPrivada(pPasta))
        return true;
    vUltimoErro = pTexto + pPasta;
    Log().Erro(this, vUltimoErro);
    return false;
}

// Puts the command line in the order options, -user and name, pAcao, files: a copy becomes -b -v
// -user SYSDBA /dados/loja.fdb stdout. The password goes through ISC_PASSWORD in the environment
// and not among the arguments, which a process list would show. A plan without a user gets SYSDBA,
// and one whose decrypted password is empty gets the default from TConexao.
TComando TProcessosBO::Comando(const QString& pFerramenta, const QStringList& pOpcoes, const TPlanoBackup& pPlano,
                               const QStringList& pArquivos, const QStringList& pAcao)
{
    const QString usuario = pPlano.UsuarioBD.trimmed().isEmpty() ? QStringLiteral("SYSDBA") : pPlano.UsuarioBD;
    QString senha = TCriptografia::get().decriptaString(pPlano.SenhaBD);
    if (senha.isEmpty())
        senha = TConexao::SenhaPadraoSYSDBA();
    TComando comando{pFerramenta, pOpcoes, {{QStringLiteral("ISC_USER"), usuario}, {QStringLiteral("ISC_PASSWORD"), senha}}};
    comando.Argumentos << QStringLiteral("-user") << usuario << pAcao;
    // a tool that stops making progress is ended (a stalled engine must not hold the run): a
    // large database may keep it silent for a long while, its final line leaves it little to do
    comando.LimiteSemProgressoMs =
        TAjustesInstalacao::Inteiro(QStringLiteral("TempoLimiteFerramentaSemProgressoSeg"), 1800, 1, 86400) * 1000;
    comando.LimiteAposFinalMs = TAjustesInstalacao::Inteiro(QStringLiteral("TempoLimiteFerramentaAposFimSeg"), 60, 1, 86400) * 1000;
    // the tools take no "--": a relative path that begins with "-" would be read as a switch
    for (const QString& arquivo : pArquivos)
        comando.Argumentos << (arquivo.startsWith('-') ? QStringLiteral("./") + arquivo : arquivo);
    return comando;
}

// Runs a tool to its end and judges its text. On success pUltimasLinhas is left as it was; on
// failure it gets the last lines, with the process's reason added when they lack it, and
// VerificaSaidaComando sets the flags. The caller must have set vTipoProcesso. An old text file of
// the same name is removed first, so that it cannot be taken for this run's.
TResultadoProcesso TProcessosBO::Executa(const TComando& pComando, const QString& pSaida,
                                         const TCallBackSaida_ExecComando& pCallback, TSaidaFirebird& pInterpretador,
                                         QString& pUltimasLinhas)
{
    // a verdict belongs to one run only
    vArquivoBancoCorrompido = vArquivoBancoIndisponivel = vArquivoBackupIndisponivel = false;
    QFile::remove(pSaida);
    const TResultadoProcesso resultado = TFuncoes::get().ExecComandoECapturaSaida(pComando, pCallback, pSaida, &pInterpretador);
    if (resultado.Sucesso())
        return resultado;
    pUltimasLinhas = pInterpretador.UltimasLinhas();
    if (!pUltimasLinhas.contains(resultado.Motivo))
        pUltimasLinhas += resultado.Motivo;
    VerificaSaidaComando(pInterpretador);
    return resultado;
}

// Runs gfix on the plan's source. Failures found before the tool starts (the folder, the source,
// gfix itself) return false with vUltimoErro set and no error activity; those of the tool, like
// other exceptions, pass through Falha, which records one.
bool TProcessosBO::RealizaVerificacao(TExecucaoBackup& pExecucaoBackup, const TCallBackSaida_ExecComando& pCallback)
{
    vTipoProcesso = tpVerificacao;
    vUltimoErro.clear();
    const int idPlano = pExecucaoBackup.ID_Backup;
    try {
        Registra(idPlano, taInicio, QStringLiteral("Iniciando processo de verificação GFIX."));
        const auto plano = PlanoExigido(idPlano);
        const QString pasta = TSessaoBkp::get().DiretorioTMP(vConexao);
        if (!CriaPasta(pasta, QStringLiteral("Falha ao criar diretório temporário: ")))
            return false;
        // Origem need not be a local path: an alias or a remote address is no file here and may
        // still be a good database. A missing file is therefore an error only when a connection
        // fails as well. motivo stays empty when Origem is empty, because VerificaConexaoBanco
        // returns before it tries.
        if (!QFileInfo(plano->Origem).isFile()) {
            Log().Debug(this, QStringLiteral("Testando se banco existe e está funcional por uma conexão com o Firebird."));
            QString motivo;
            if (!VerificaConexaoBanco(&*plano, &motivo)) {
                vUltimoErro = QStringLiteral("O arquivo de banco de dados, ") + Citado(plano->Origem)
                    + QStringLiteral(", não foi encontrado no caminho configurado. Verifique nas configurações do sistema.")
                    + (motivo.isEmpty() ? QString() : QStringLiteral("\r") + motivo);
                Log().Erro(this, vUltimoErro);
                return false;
            }
        }
        const QString gfix = CaminhoGFIX();
        if (!FerramentaExiste(gfix, QStringLiteral("GFIX")))
            return false;
        // the source is the customer's working database: it is only read, unless the installation
        // asks for the mend, which marks damaged records unavailable before any copy of them exists;
        // otherwise the validation is read-only (-n): the check never writes to the source
        const bool corrige =
            TAjustesInstalacao::Texto(QStringLiteral("CorrigirBancoOrigem"), QStringLiteral("N")).trimmed().toUpper() == QLatin1String("S");
        const TComando comando =
            Comando(gfix,
                    corrige ? QStringList{QStringLiteral("-mend"), QStringLiteral("-full"), QStringLiteral("-ignore")}
                            : QStringList{QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-n")},
                    *plano, {plano->Origem});
        const QString saida = pasta + QStringLiteral("output_gfix_")
            + RetornaIdentificadorUnicoNome(pExecucaoBackup.NomeBackup) + QStringLiteral(".tmp");
        Log().Debug(this, QStringLiteral("Comando GFIX: ") + comando.TextoParaLog());
        QString linhas;
        TSaidaFirebird interpretador(TSaidaFirebird::sfGfix, {plano->Origem});
        const TResultadoProcesso resultado = Executa(comando, saida, pCallback, interpretador, linhas);
        if (!resultado.Sucesso()) {
            const QString primeira = QStringLiteral("Não foi possível realizar a verificação de dados (GFIX).\r");
            // The order of the tests matters: a stalled tool goes first, as its text may be cut
            // short and the flags drawn from it are then no verdict on the database. Damage is
            // told before use by another program.
            if (resultado.Travado)
                throw Exception(primeira + resultado.Motivo + QStringLiteral("\r") + interpretador.UltimasLinhas());
            // what the check found stays with the verdict
            if (vArquivoBancoCorrompido)
                throw Exception(primeira + QStringLiteral("O arquivo de banco de dados, ") + Citado(plano->Origem)
                                + QStringLiteral(", está corrompido.\r") + linhas);
            throw Exception(vArquivoBancoIndisponivel
                                ? primeira + QStringLiteral("O arquivo ") + Citado(plano->Origem)
                                      + QStringLiteral(" está sendo utilizado por outro aplicativo/processo.")
                                : primeira + QStringLiteral("Não foi possível obter informações sobre o banco de dados.\r")
                                      + linhas);
        }
        return Conclui(idPlano, QStringLiteral("Processo de verificação GFIX concluído."),
                       QStringLiteral("Processo de backup GFIX concluído."), saida);
    } catch (const std::exception& e) {
        return Falha(idPlano, QStringLiteral("Falha no processo de verificação GFIX. Motivo: "), e);
    }
}

// One gbak process writes the copy to stdout; DistribuiFluxo hands the same bytes to the package
// and, if asked, to a second gbak that restores them from stdin, so no plain .FBK file is needed
// in between. Failures of the copy are tried again; those of the package or the proof end the step
// through FalhaDestino. pExecucaoBackup gets name, size, MD5 and password after the stream has
// ended well.
bool TProcessosBO::RealizaBackup(TExecucaoBackup& pExecucaoBackup, const TCallBackSaida_ExecComando& pCallback,
                                 const TDestinosCopia& pDestinos)
{
    vTipoProcesso = tpBackup;
    vEtapaQueFalhou = ecCopia;
    const int idPlano = pExecucaoBackup.ID_Backup;
    // the tools' texts come from threads of their own: one at a time to the caller
    std::mutex travaSaida;
    const TCallBackSaida_ExecComando saida = [&](const QString& pTexto) {
        const std::lock_guard<std::mutex> trava(travaSaida);
        if (pCallback)
            pCallback(pTexto);
    };
    // tentativa counts failures: it starts at 0, rises in the catch, and a value above 3 ends the
    // loop. Four attempts can therefore run, announced as 0 to 3, while their failures are logged
    // as 1 to 4.
    for (int tentativa = 0;;) {
        vUltimoErro.clear();
        // This method does not use Executa, so it clears the verdicts itself; a flag left from the
        // last attempt could give this one a wrong message.
        vArquivoBancoCorrompido = vArquivoBancoIndisponivel = vArquivoBackupIndisponivel = false;
        vEtapaQueFalhou = ecCopia;
        try {
            const QString inicio = QStringLiteral("Iniciando processo de backup GBAK. Tentativa: %1.").arg(tentativa);
            Registra(idPlano, taInicio, inicio);
            Log().Debug(this, inicio);
            const auto plano = PlanoExigido(idPlano);
            const QString pasta = TSessaoBkp::get().DiretorioTMP(vConexao);
            if (!CriaPasta(pasta, QStringLiteral("Falha ao criar diretório temporário: ")))
                return false;
            const QString gbak = CaminhoGBAK();
            if (!FerramentaExiste(gbak, QStringLiteral("GBAK")))
                return false;
            const QString identificador = RetornaIdentificadorUnicoNome(pExecucaoBackup.NomeBackup);
            TComando comando = Comando(gbak, {QStringLiteral("-b"), QStringLiteral("-v")}, *plano,
                                       {plano->Origem, QStringLiteral("stdout")});
            // the proof restore is the slowest part of the stream: the copy and the packing give
            // way to it, and their queues keep them ahead of it
            const int prioridade = pDestinos.ProvaRestauracao ? cPrioridadeAuxiliar : 0;
            comando.Prioridade = prioridade;
            Log().Debug(this, QStringLiteral("Comando GBAK (Backup): ") + comando.TextoParaLog());
            TSaidaFirebird interpretador(TSaidaFirebird::sfGbak, {plano->Origem});
            TProcessoFluxo copia(comando, TProcessoFluxo::cDadosNaSaida, saida,
                                 pasta + QStringLiteral("output_gbak_backup_") + identificador + QStringLiteral(".tmp"),
                                 &interpretador);

            // what the copy feeds, made anew for each attempt; a part that cannot start ends the step
            const QString banco = TFilesUtil::NomeParcial(pasta + QStringLiteral("RESTORE_TMP_") + identificador + QStringLiteral(".FB"));
            const QString saidaRestauracao = pasta + QStringLiteral("output_gbak_restore_") + identificador + QStringLiteral(".tmp");
            std::unique_ptr<TPacoteFluxo> pacote;
            std::unique_ptr<TRestauracaoFluxo> prova;
            // From here until the copy starts, vEtapaQueFalhou names the part being set up, so
            // that an exception leads the catch to FalhaDestino and not to a new attempt. It must
            // go back to ecCopia before copia.Inicia(), or a copy that cannot start would not be
            // tried again.
            vEtapaQueFalhou = ecEmpacotamento;
            Registra(idPlano, taInicio, QStringLiteral("Inicializado compactação de backup"), seCompactacao);
            if (pDestinos.Cifra)
                Registra(idPlano, taInicio, QStringLiteral("Iniciado processo de criptografia do backup."), seCriptografia);
            pacote = std::make_unique<TPacoteFluxo>(pasta + pDestinos.Arquivo, pExecucaoBackup.NomeBackup, cNivelCompactacao,
                                                    pDestinos.Cifra, prioridade);
            pacote->setAoConcluir(pDestinos.AoEmpacotar);
            // Index 0 is the package and 1, when present, the proof: FalhouConsumidor refers to
            // this order. The list holds plain pointers; pacote and prova own the objects.
            std::vector<IConsumidorFluxo*> destinos{pacote.get()};
            if (pDestinos.ProvaRestauracao) {
                vEtapaQueFalhou = ecRestauracao;
                Registra(idPlano, taInicio, QStringLiteral("Iniciando processo de restauração GBAK."));
                const TComando restauracao = Comando(gbak, {QStringLiteral("-r"), QStringLiteral("-v"), QStringLiteral("-FIX_FSS_M"),
                                                           QStringLiteral("WIN1252")},
                                                     *plano, {QStringLiteral("stdin"), banco});
                Log().Debug(this, QStringLiteral("Comando GBAK (Restore): ") + restauracao.TextoParaLog());
                prova = std::make_unique<TRestauracaoFluxo>(restauracao, banco, saidaRestauracao, saida);
                prova->Inicia();
                destinos.push_back(prova.get());
            }
            vEtapaQueFalhou = ecCopia;
            QString motivoCopia;
            if (!copia.Inicia(motivoCopia))
                throw Exception(motivoCopia);
            qint64 copiados = 0;
            bool vazia = false;
            // The producer hands on data while Le gives a positive count and returns 0 for a whole
            // copy. gbak's result is checked before that 0, because a stream that merely stops may
            // be a broken copy; no bytes at all is an error even after a good exit. AoCopiar runs
            // at that point, with the copy confirmed and DistribuiFluxo still at work.
            const TResultadoFluxo fluxo = DistribuiFluxo(
                [&](char* pDados, qsizetype pMaximo) {
                    const qsizetype lidos = copia.Le(pDados, pMaximo);
                    copiados += lidos;
                    if (lidos > 0)
                        return lidos;
                    // the copy is whole only when gbak says so
                    const TResultadoProcesso resultado = copia.Aguarda();
                    if (!resultado.Sucesso())
                        throw Exception(resultado.Motivo);
                    vazia = copiados == 0;
                    if (vazia)
                        throw Exception(QStringLiteral("Tamanho do arquivo de backup (.FBK) inválido."));
                    if (pDestinos.AoCopiar)
                        pDestinos.AoCopiar();
                    return qsizetype(0);
                },
                destinos, [&copia] { copia.Encerra(); });
            copia.Encerra();
            const TResultadoProcesso resultadoCopia = copia.Aguarda();
            // Tested before the producer: when a destination fails, the copy is cut off, and an
            // error of its own would be a consequence, not the reason. Comparing the pointer with
            // prova tells which destination it was.
            if (fluxo.FalhouConsumidor >= 0) {
                // the backup file or the proof restore failed: the copy itself was good
                vEtapaQueFalhou = destinos[static_cast<std::size_t>(fluxo.FalhouConsumidor)] == prova.get() ? ecRestauracao
                                                                                                            : ecEmpacotamento;
                // a part that had already ended keeps nothing either
                QFile::remove(pasta + pDestinos.Arquivo);
                QFile::remove(banco);
                return FalhaDestino(idPlano, fluxo.Motivo);
            }
            if (vazia)
                throw Exception(fluxo.Motivo);
            if (fluxo.FalhouProdutor) {
                QString linhas = interpretador.UltimasLinhas();
                if (!linhas.contains(fluxo.Motivo))
                    linhas += fluxo.Motivo;
                // Must run before the tests below, which read the flags it sets; the damage flag
                // also ends the attempts in the catch.
                VerificaSaidaComando(interpretador);
                const QString primeira = QStringLiteral("Não foi possível realizar o backup do banco de dados (GBAK).\r");
                if (resultadoCopia.Travado)
                    throw Exception(primeira + resultadoCopia.Motivo + QStringLiteral("\r") + interpretador.UltimasLinhas());
                if (vArquivoBancoCorrompido)
                    throw Exception(primeira + QStringLiteral("O arquivo de banco de dados, ") + Citado(plano->Origem)
                                    + QStringLiteral(", está corrompido."));
                if (!vArquivoBancoIndisponivel)
                    throw Exception(primeira + QStringLiteral("Não foi possível obter informações sobre o banco de dados.\r")
                                    + linhas);
                throw Exception(primeira + QStringLiteral("O arquivo de banco de dados, ") + Citado(plano->Origem)
                                + QStringLiteral(", está sendo utilizado por outro aplicativo/processo."));
            }
            Conclui(idPlano, QStringLiteral("Processo de backup GBAK concluído."), QStringLiteral("Processo de backup GBAK concluído."),
                    pasta + QStringLiteral("output_gbak_backup_") + identificador + QStringLiteral(".tmp"));
            GravaContagem(pExecucaoBackup, interpretador.Contagem());
            pExecucaoBackup.NomeArquivo = pDestinos.Arquivo;
            pExecucaoBackup.TamanhoArquivoEmBytes = pacote->Tamanho();
            pExecucaoBackup.Tamanho_Arquivo = pacote->Tamanho() / 1024.0;
            pExecucaoBackup.MD5 = pacote->MD5();
            Registra(idPlano, taConclusao, QStringLiteral("Arquivo de backup compactado com sucesso."), seCompactacao);
            if (pDestinos.Cifra) {
                // the password the file was enciphered with, even if the plan's changed meanwhile
                pExecucaoBackup.Senha_Criptografia = pDestinos.SenhaCriptografia;
                Registra(idPlano, taConclusao, QStringLiteral("Criptografia de backup concluída."), seCriptografia);
            }
            if (prova) {
                // the scratch database has proved the copy: it goes at once
                QFile::remove(banco);
                Conclui(idPlano, QStringLiteral("Processo de restauração GBAK concluído."),
                        QStringLiteral("Processo de restauração GBAK concluído."), saidaRestauracao);
            }
            return true;
        } catch (const std::exception& e) {
            // A failure while the package or the proof was being set up is final; a failure of the
            // copy may pass with time and goes on to the count below.
            if (vEtapaQueFalhou != ecCopia)
                return FalhaDestino(idPlano, MensagemExcecao(e));
            ++tentativa;
            vUltimoErro = QStringLiteral("Falha no processo de backup GBAK. Tentativa: %1. Motivo: ").arg(tentativa)
                + MensagemExcecao(e);
            Log().Erro(this, vUltimoErro);
            // No new attempt follows on a damaged source, after the fourth failure or once an
            // interruption was asked for. The error becomes an activity at this point; the failed
            // attempts before it leave just a log line.
            if (vArquivoBancoCorrompido || tentativa > 3 || TInterrupcao::Solicitada()) {
                RegistraFalha(idPlano, vUltimoErro, seBackup);
                return false;
            }
        }
    }
}

void TProcessosBO::GravaContagem(const TExecucaoBackup& pExecucaoBackup, const TContagemTabelas& pContagem)
{
    // what a later verification compares its restore with; the backup itself does not depend on it
    try {
        if (pExecucaoBackup.ID > 0)
            TContagemTabelaDAO(&vConexao).Grava(pExecucaoBackup.ID, pContagem.Registros());
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Não foi possível gravar os registros por tabela da cópia: ") + MensagemExcecao(e));
    }
}

// Ends RealizaBackup for a failure outside the copy. vEtapaQueFalhou must be set before the call,
// as it picks the text and the status: ecRestauracao gives the restore's, another step the
// packing's.
bool TProcessosBO::FalhaDestino(int pID_Backup, const QString& pMotivo)
{
    const bool restauracao = vEtapaQueFalhou == ecRestauracao;
    vUltimoErro = (restauracao ? QStringLiteral("Falha no processo de restauração GBAK. Motivo: ")
                               : QStringLiteral("Falha no processo de compactação: "))
        + pMotivo;
    Log().Erro(this, vUltimoErro);
    RegistraFalha(pID_Backup, vUltimoErro, restauracao ? seBackup : seCompactacao);
    return false;
}

// Looks at the last suffix without regard to case: LOJA.V2.ZIP passes, LOJA.zip.bak does not. The
// contents are not examined here. A refusal sets vUltimoErro and the log but records no activity.
bool TProcessosBO::ExtensaoAceita(const QString& pNomeArquivo)
{
    const QString extensao = QFileInfo(pNomeArquivo).suffix().toLower();
    if (extensao == QStringLiteral("zarv") || extensao == QStringLiteral("zip"))
        return true;
    vUltimoErro = QStringLiteral("Arquivo com extensão diferente da esperada: ") + pNomeArquivo
        + QStringLiteral(". Extensão esperada: (.zarv) ou (.zip)");
    Log().Erro(this, vUltimoErro);
    return false;
}

// Restores one archive as a stream: the source delivers it, TLeituraBackup deciphers it and the
// zip reader feeds gbak's stdin, so this method writes no unpacked copy to disk. gbak works on the
// partial name, and the database takes its real name after the whole archive was read without a
// failure. pPasta is joined to file names as it stands and must end with a separator.
bool TProcessosBO::RealizaRestore(TExecucaoRestore& pExecucaoRestore, const TCallBackSaida_ExecComando& pCallback,
                                  const TFonteRestauracao& pFonte, const QString& pPasta)
{
    vTipoProcesso = tpRestore;
    vUltimoErro.clear();
    vContagemRestaurada = {};
    const int idPlano = pExecucaoRestore.ID_Backup;
    if (!ExtensaoAceita(pExecucaoRestore.NomeArquivo))
        return false;
    const bool cifrado = QFileInfo(pExecucaoRestore.NomeArquivo).suffix().compare(QStringLiteral("zarv"), Qt::CaseInsensitive) == 0;
    try {
        const QString pasta = pPasta.isEmpty() ? TSessaoBkp::get().DiretorioRestore(vConexao) : pPasta;
        if (!CriaPasta(pasta, QStringLiteral("Falha ao criar diretório de restauração: ")))
            return false;
        const auto plano = PlanoExigido(idPlano);
        const QString gbak = CaminhoGBAK();
        if (!FerramentaExiste(gbak, QStringLiteral("GBAK")))
            return false;
        const QString banco = pasta + pExecucaoRestore.NomeBanco;
        ExigeBancoLivre(banco);
        if (cifrado)
            Registra(idPlano, taInicio, QStringLiteral("Iniciado processo de descriptografia do backup."), seCriptografia);
        Registra(idPlano, taInicio, QStringLiteral("Inicializado descompactação de backup: ") + QString::number(idPlano), seCompactacao);
        Registra(idPlano, taInicio, QStringLiteral("Iniciando processo de restauração GBAK."));
        Log().Debug(this, QStringLiteral("Iniciando processo de restauração GBAK."));
        const TComando comando = Comando(gbak, {QStringLiteral("-r"), QStringLiteral("-v"), QStringLiteral("-FIX_FSS_M"),
                                                QStringLiteral("WIN1252")},
                                         *plano, {QStringLiteral("stdin"), TFilesUtil::NomeParcial(banco)});
        Log().Debug(this, QStringLiteral("Comando GBAK (Restore): ") + comando.TextoParaLog());
        const QString saida = pasta + QStringLiteral("output_gbak_restore_")
            + RetornaIdentificadorUnicoNome(pExecucaoRestore.NomeBanco) + QStringLiteral(".tmp");
        TRestauracaoFluxo restauracao(comando, TFilesUtil::NomeParcial(banco), saida, pCallback);
        restauracao.Inicia();

        // the archive is read and fed to gbak on a thread of its own while the source runs here
        const auto excede = TFilesUtil::LimiteExpansao(pExecucaoRestore.TamanhoArquivoEmBytes, pExecucaoRestore.NomeArquivo, pasta);
        const TLeituraBackup::TResultado leitura = TLeituraBackup::Le(
            pFonte, TLeituraBackup::Senha(pExecucaoRestore.NomeArquivo, pExecucaoRestore.Senha_Criptografia),
            [&](const TEntradaFluxo& pEntrada) {
                TZipFluxoLeitura::Le(
                    pEntrada,
                    [&restauracao](const char* pDados, qsizetype pTamanho) {
                        // fromRawData wraps the reader's buffer without copying it: the bytes are
                        // valid during this call, and whatever keeps them longer needs a copy of
                        // its own.
                        restauracao.Recebe(QByteArray::fromRawData(pDados, pTamanho));
                    },
                    excede, [&](const QString& pNome) { TVinculoPlano::Confere(pNome, *plano, pExecucaoRestore.NomeArquivo); });
                // Reached after the reader has returned normally. An exception from it or from the
                // plan's check skips this line, so a stream that was cut off is not concluded as
                // if it were whole.
                restauracao.Conclui();
            },
            [&restauracao] { restauracao.Cancela(); });
        if (!leitura.Sucesso()) {
            // gbak may have finished from what came: nothing of it stays
            QFile::remove(TFilesUtil::NomeParcial(banco));
            if (leitura.Falha == TLeituraBackup::flLeitura)
                throw Exception(leitura.Motivo);
            if (leitura.Falha == TLeituraBackup::flFonte)
                return false; // the source's own reason tells
            vUltimoErro = leitura.Motivo;
            Log().Erro(this, vUltimoErro);
            RegistraFalha(idPlano, vUltimoErro, seCriptografia);
            return false;
        }
        // the earlier restore of the same name gives way only to a complete one, and only when
        // nothing has it open (it may have been opened while gbak ran)
        ExigeBancoLivre(banco);
        if (QFile::exists(banco))
            Log().Debug(this, QStringLiteral("Deletando arquivo de restauração antigo: ") + banco);
        // From here the new database stands under its final name; until this line a failure leaves
        // the earlier restore in place.
        TFilesUtil::ConcluiParcial(banco);
        vContagemRestaurada = restauracao.Contagem();
        if (cifrado)
            Registra(idPlano, taConclusao, QStringLiteral("descriptografia de backup concluída."), seCriptografia);
        Registra(idPlano, taConclusao, QStringLiteral("Arquivo de backup descompactado com sucesso: ") + pExecucaoRestore.NomeArquivo,
                 seCompactacao);
        return Conclui(idPlano, QStringLiteral("Processo de restauração GBAK concluído."),
                       QStringLiteral("Processo de restauração GBAK concluído."), saida);
    } catch (const std::exception& e) {
        return Falha(idPlano, QStringLiteral("Falha no processo de restauração GBAK. Motivo: "), e);
    }
}

// Turns the tool's text into the flags that the messages and the attempts read. The same finding,
// a file that could not be opened, concerns the database in a check or a copy and the backup in a
// restore, hence the choice by vTipoProcesso. tpNull leaves the flags as they are.
void TProcessosBO::VerificaSaidaComando(const TSaidaFirebird& pSaida)
{
    switch (vTipoProcesso) {
    case tpVerificacao:
    case tpBackup:
        vArquivoBancoCorrompido = pSaida.BancoDanificado();
        vArquivoBancoIndisponivel = pSaida.ArquivoNaoAberto();
        break;
    case tpRestore: vArquivoBackupIndisponivel = pSaida.ArquivoNaoAberto(); break;
    case tpNull: break;
    }
}

// Joins the last three parts between underscores, without the extension, into the identifier used
// in the names of a run's temporary files: LOJA_A_B_C.zarv gives A_B_C. The loop runs backwards
// and puts each part in front: C, then B_C, then A_B_C. A name with fewer than three parts gives
// an empty string.
QString TProcessosBO::RetornaIdentificadorUnicoNome(const QString& pNome)
{
    const QStringList partes = pNome.split('_');
    if (pNome.trimmed().isEmpty() || partes.size() < 3)
        return QString();
    QString resultado;
    for (qsizetype i = partes.size() - 1; i >= partes.size() - 3; --i) {
        const QString& parte = partes[i];
        const qsizetype ponto = parte.indexOf('.');
        resultado = ponto < 0 ? parte + '_' + resultado : parte.left(ponto) + resultado;
    }
    return resultado;
}

// Opens a connection to the source and drops it at once. pMotivo is optional and is written only
// when the attempt throws; a null plan or an empty Origem gives false and leaves it as it was.
bool TProcessosBO::VerificaConexaoBanco(const TPlanoBackup* pBackup, QString* pMotivo)
{
    Log().Debug(this, QStringLiteral("VerificaConexaoBanco"));
    if (!pBackup || pBackup->Origem.isEmpty())
        return false;
    Log().Debug(this, QStringLiteral("VerificaConexaoBanco Origem: ") + pBackup->Origem);
    try {
        return TConexao::get().CreateConnection(pBackup->Origem, pBackup->UsuarioBD,
                                                TCriptografia::get().decriptaString(pBackup->SenhaBD))
            != nullptr;
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Ocorreu um erro ao tentar verificar se banco de origem. existe e está funcional. "
                                        "Motivo: ")
                             + MensagemExcecao(e));
        if (pMotivo)
            *pMotivo = MensagemExcecao(e);
        return false;
    }
}

// True means that at least one other program is attached to the source. False is no proof of the
// contrary: it is also the answer for a null plan, an empty Origem or a failed query, which is
// logged.
bool TProcessosBO::VerificaUsuariosConectadosBancoOrigem(const TPlanoBackup* pBackup, TSQLConnection* pConexaoBancoOrigem)
{
    if (!pBackup || pBackup->Origem.isEmpty())
        return false;
    try {
        auto conexao = pConexaoBancoOrigem ? pConexaoBancoOrigem->Clone()
                                           : TConexao::get().CreateConnection(pBackup->Origem, pBackup->UsuarioBD,
                                                                              TCriptografia::get().decriptaString(pBackup->SenhaBD));
        // this program, its command-line twin and the companion service do not count
        const QString pasta = TApplicationFolder::Pasta();
        QSqlQuery query(TConexao::Exige(conexao.get()).Banco());
        // MON$ATTACHMENTS is Firebird's list of connections; system ones and those without a
        // process name are left out. Names are compared in upper case and with their full path, so
        // a copy of these programs that runs from another folder counts as a connected user.
        query.prepare(QStringLiteral(" SELECT MON$REMOTE_ADDRESS as IP, MON$REMOTE_PROCESS as APP FROM MON$ATTACHMENTS  "
                                     " WHERE MON$SYSTEM_FLAG = 0 AND MON$REMOTE_PROCESS IS NOT NULL "
                                     " AND UPPER(MON$REMOTE_PROCESS) <> ? AND UPPER(MON$REMOTE_PROCESS) <> ? "
                                     " AND UPPER(MON$REMOTE_PROCESS) <> ?"));
        query.addBindValue((pasta + QStringLiteral("VelmorSalvex")).toUpper());
        query.addBindValue((pasta + QStringLiteral("ServicoVelmorSalvex")).toUpper());
        query.addBindValue(TApplicationFolder::Executavel().toUpper());
        if (!query.exec())
            throw Exception(TSQLConnection::MensagemErro(query.lastError()));
        QStringList linhas;
        while (query.next())
            linhas << QStringLiteral("Maquina: %1 | Aplicativo: %2").arg(query.value(0).toString(), query.value(1).toString());
        return !linhas.isEmpty();
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Ocorreu um erro ao tentar verificar usuários conectados no banco de origem. Motivo: ")
                             + MensagemExcecao(e));
        return false;
    }
}

// For callers that hold just the ID. 0 stands for no plan, and an ID without a row also gives
// false. The try is for the loading of the plan, since the overload it calls catches the errors of
// its own query.
bool TProcessosBO::VerificaUsuariosConectadosBancoOrigem(int pID_Backup, TSQLConnection* pConexaoBancoOrigem)
{
    if (pID_Backup == 0)
        return false;
    try {
        const auto plano = Plano(pID_Backup);
        return plano && VerificaUsuariosConectadosBancoOrigem(&*plano, pConexaoBancoOrigem);
    } catch (const std::exception& e) {
        Log().Erro(this, QStringLiteral("Ocorreu um erro ao tentar verificar usuários conectados no banco de origem. Motivo: ")
                             + MensagemExcecao(e));
        return false;
    }
}
