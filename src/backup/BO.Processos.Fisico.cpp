// The physical copy of a backup run (nbackup in levels) and its proof, steps of TProcessosBO.
#include "backup/BO.Processos.h"

#include "backup/BO.CopiaFisica.h"
#include "backup/BO.HistoricoFisico.h"
#include "backup/BO.RestauracaoFisica.h"
#include "backup/Util.CadeiaLocal.h"
#include "backup/Util.NiveisFisicos.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
#include "store/DAO.PlanoBackup.h"
#include "store/Util.ExecucoesInterrompidas.h"
#include "store/Util.SessaoBkp.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

namespace {
// GUIDs come from three places, the run records, the source's own history and the manifests, so
// both sides of a comparison pass through here: " {ab-1} " and "{AB-1}" become equal. A key of
// porGuid stored or looked up without it could miss its run.
QString Normalizado(const QString& pGuid)
{
    return pGuid.trimmed().toUpper();
}
} // namespace

// Chooses the level and gathers the runs it builds on. The wanted level comes from pPedido or from
// the plan's scheme, NivelComPai then adjusts it to the parents the source has, and the walk at
// the end checks that the chain down to level 0 is registered. A gap found by the walk ends in
// level 0, with the reason in Motivo and an empty Cadeia.
TProcessosBO::TNivelFisico TProcessosBO::NivelFisico(const TPlanoBackup& pPlano, int pPedido, const QDateTime& pMomento)
{
    const TNiveisFisicos niveis = TNiveisFisicos::Le(pPlano.Niveis);
    // the plan's own levels: concluded and registered in the cloud
    const auto concluidas = TExecucaoBackupDAO(&vConexao)
                                .RetornaLista({QStringLiteral(" ID_BACKUP = ? AND NIVEL IS NOT NULL AND") + CondicaoExecucoesTransferidas()
                                                   + QStringLiteral(" ORDER BY ID"),
                                               {pPlano.ID}})
                                .value_or(TExecucaoBackupDAO::TLista{});
    // One pass fills three views of the same runs: feitos for the scheme's choice, proprios to
    // tell this plan's GUIDs from those of other copies of the database, porGuid to follow the
    // parents. The rows come by ID, so a repeated GUID leaves the newest run in porGuid.
    QList<TNiveisFisicos::TConcluido> feitos;
    QSet<QString> proprios;
    QMap<QString, TExecucaoBackup> porGuid;
    for (const TExecucaoBackup& execucao : concluidas) {
        feitos.append({execucao.Nivel, execucao.Inicio});
        proprios.insert(Normalizado(execucao.Guid_Fisico));
        porGuid.insert(Normalizado(execucao.Guid_Fisico), execucao);
    }
    TNivelFisico escolha;
    // Zero is a valid request and asks for a full copy; a negative pPedido leaves the choice to
    // the scheme.
    escolha.Nivel = pPedido >= 0 ? pPedido : niveis.NivelDaExecucao(pMomento, feitos);
    QMap<int, QString> ultimos;
    {
        // The braces close the connection to the source once its history is read.
        const auto conexao = THistoricoFisico::ConectaOrigem(pPlano);
        ultimos = THistoricoFisico(*conexao).UltimosGuids();
    }
    const TNivelEscolhido comPai = THistoricoFisico::NivelComPai(escolha.Nivel, ultimos, proprios);
    escolha.Nivel = comPai.Nivel;
    escolha.Motivo = comPai.Motivo;
    // from the parent down, each level's record names the one below it
    QString guid = escolha.Nivel > 0 ? ultimos.value(escolha.Nivel - 1) : QString();
    // For level 2 the walk starts at the source's newest level 1: nivel 1 finds that run and puts
    // it in front, its Guid_Pai leads to nivel 0, and Cadeia ends as level 0, level 1. For level 0
    // the loop does not run and Cadeia stays empty.
    for (int nivel = escolha.Nivel - 1; nivel >= 0; --nivel) {
        const auto registro = porGuid.constFind(Normalizado(guid));
        // A GUID may be registered and still belong to the wrong level. Both cases would give a
        // chain that cannot be restored, so the part gathered so far is dropped too.
        if (registro == porGuid.constEnd() || registro->Nivel != nivel) {
            escolha.Motivo = QStringLiteral("O backup de nível %1 %2 não é um backup registrado deste plano: será feito o nível 0.")
                                 .arg(nivel)
                                 .arg(guid);
            escolha.Nivel = 0;
            escolha.Cadeia.clear();
            break;
        }
        escolha.Cadeia.prepend(*registro);
        guid = registro->Guid_Pai;
    }
    return escolha;
}

// Copies one level of the source into two destinations at once, the package and the local chain,
// and on request proves it by restoring the whole chain. pCadeia holds the levels below pNivel,
// lowest first, as NivelFisico builds them. Once the copy has started, a failure removes the
// package and discards the new local level, so that a broken level does not become a parent.
bool TProcessosBO::RealizaBackupFisico(TExecucaoBackup& pExecucaoBackup, const TCallBackSaida_ExecComando& pCallback,
                                       const TDestinosCopia& pDestinos, int pNivel, const QList<TNivelCadeia>& pCadeia,
                                       TCadeiaLocal& pCadeiaLocal)
{
    vTipoProcesso = tpBackup;
    vUltimoErro.clear();
    vArquivoBancoCorrompido = vArquivoBancoIndisponivel = vArquivoBackupIndisponivel = false;
    vEtapaQueFalhou = ecCopia;
    const int idPlano = pExecucaoBackup.ID_Backup;
    const QString identificador = RetornaIdentificadorUnicoNome(pExecucaoBackup.NomeBackup);
    // Declared outside the try so that the catch can remove the package; if it is still empty
    // there, no package was begun.
    QString pasta;
    try {
        const QString inicio = QStringLiteral("Iniciando processo de backup físico (NBACKUP) de nível %1.").arg(pNivel);
        Registra(idPlano, taInicio, inicio);
        Log().Debug(this, inicio);
        const auto plano = PlanoExigido(idPlano);
        pasta = TSessaoBkp::get().DiretorioTMP(vConexao);
        if (!CriaPasta(pasta, QStringLiteral("Falha ao criar diretório temporário: ")))
            return false;
        const QString ferramentas = QFileInfo(CaminhoGBAK()).path();

        // The step changes as the code moves on, because the catch picks the message and the
        // activity's status from it: opening the package counts as packing, the copy that follows
        // does not.
        vEtapaQueFalhou = ecEmpacotamento;
        Registra(idPlano, taInicio, QStringLiteral("Inicializado compactação de backup"), seCompactacao);
        if (pDestinos.Cifra)
            Registra(idPlano, taInicio, QStringLiteral("Iniciado processo de criptografia do backup."), seCriptografia);
        TPacoteFluxo pacote(pasta + pDestinos.Arquivo, pExecucaoBackup.NomeBackup, cNivelCompactacao, pDestinos.Cifra);
        pacote.setAoConcluir(pDestinos.AoEmpacotar);
        vEtapaQueFalhou = ecCopia;
        const auto novo = pCadeiaLocal.DestinoNovo(identificador);
        const QString pai = pCadeia.isEmpty() ? QString() : pCadeia.last().Manifesto.Guid;
        TCopiaFisica copia(*plano, ferramentas, pasta, identificador);
        // The callback gets the manifest during the copy and puts it in as the package's initial
        // entry, because RealizaRestoreFisico refuses a package that starts with something else.
        // For level 0 pai is empty, so the manifest's GuidPai must be empty too.
        const bool copiado = copia.Copia(
            pNivel, {&pacote, novo.get()},
            [&](const TManifestoFisico& pManifesto) {
                // nbackup bases the level on the newest one below it: it must be the one the chain holds
                if (Normalizado(pManifesto.GuidPai) != Normalizado(pai))
                    throw Exception(QStringLiteral("A cópia física de nível %1 continua o backup %2, e a cadeia do plano termina no "
                                                   "backup %3.")
                                        .arg(pNivel)
                                        .arg(pManifesto.GuidPai, pai));
                pacote.PoeEntradaInicial(TManifestoFisico::NomeEntrada(), pManifesto.Json());
            },
            pCallback);
        if (!copiado) {
            // a part that had already ended keeps nothing either
            QFile::remove(pasta + pDestinos.Arquivo);
            pCadeiaLocal.Descarta(identificador);
            // Destinations are counted in the order given to Copia: 0 is the package, so a failure
            // of the local chain's file, which is 1, is told as a failed copy.
            const bool pacoteFalhou = copia.Falha() == TCopiaFisica::cfDestino && copia.DestinoQueFalhou() == 0;
            vEtapaQueFalhou = pacoteFalhou ? ecEmpacotamento : ecCopia;
            vUltimoErro = (pacoteFalhou ? QStringLiteral("Falha no processo de compactação: ")
                                        : QStringLiteral("Falha no processo de backup físico (NBACKUP). Motivo: "))
                + copia.UltimoErro();
            Log().Erro(this, vUltimoErro);
            RegistraFalha(idPlano, vUltimoErro, pacoteFalhou ? seCompactacao : seBackup);
            return false;
        }
        const TManifestoFisico& manifesto = copia.Manifesto();
        pCadeiaLocal.GuardaManifestoNovo(identificador, manifesto);
        Conclui(idPlano, QStringLiteral("Processo de backup físico (NBACKUP) de nível %1 concluído.").arg(manifesto.Nivel),
                QStringLiteral("Processo de backup físico (NBACKUP) concluído: nível %1, GUID %2, SCN %3, pelo %4.")
                    .arg(manifesto.Nivel)
                    .arg(manifesto.Guid)
                    .arg(manifesto.Scn)
                    .arg(copia.PeloServidor() ? QStringLiteral("servidor Firebird") : QStringLiteral("nbackup")),
                TCopiaFisica::ArquivoSaida(pasta, identificador));
        // These fields are what NivelFisico reads back for a later run: Nivel and Guid_Fisico
        // identify this level, Guid_Pai names the one below it.
        pExecucaoBackup.Nivel = manifesto.Nivel;
        pExecucaoBackup.Guid_Fisico = manifesto.Guid;
        pExecucaoBackup.Guid_Pai = manifesto.GuidPai;
        pExecucaoBackup.Scn = manifesto.Scn;
        pExecucaoBackup.NomeArquivo = pDestinos.Arquivo;
        pExecucaoBackup.TamanhoArquivoEmBytes = pacote.Tamanho();
        pExecucaoBackup.Tamanho_Arquivo = pacote.Tamanho() / 1024.0;
        pExecucaoBackup.MD5 = pacote.MD5();
        Registra(idPlano, taConclusao, QStringLiteral("Arquivo de backup compactado com sucesso."), seCompactacao);
        if (pDestinos.Cifra) {
            // the password the file was enciphered with, even if the plan's changed meanwhile
            pExecucaoBackup.Senha_Criptografia = pDestinos.SenhaCriptografia;
            Registra(idPlano, taConclusao, QStringLiteral("Criptografia de backup concluída."), seCriptografia);
        }
        if (!pDestinos.ProvaRestauracao)
            return true;

        // the proof: the chain up to the new level restored, validated and counted
        vEtapaQueFalhou = ecRestauracao;
        Registra(idPlano, taInicio, QStringLiteral("Iniciando processo de restauração física (NBACKUP)."));
        QList<TNivelCadeia> cadeia = pCadeia;
        cadeia.append({manifesto, pCadeiaLocal.ArquivoNovo(identificador)});
        const QString banco = pasta + QStringLiteral("RESTORE_TMP_") + identificador + QStringLiteral(".FB");
        const QString saida = pasta + QStringLiteral("output_nbackup_restore_") + identificador + QStringLiteral(".tmp");
        TRestauracaoFisica restauracao(*plano, ferramentas);
        // The validation runs only on a database that was restored. It clears vUltimoErro and
        // fills it with its own reason, which is why the text below comes from the restore when
        // that has one and from vUltimoErro otherwise.
        const bool provado = restauracao.Restaura(cadeia, banco, saida, pCallback) && ValidaBancoRestaurado(idPlano, banco, pCallback);
        const QString motivo = restauracao.UltimoErro().isEmpty() ? vUltimoErro : restauracao.UltimoErro();
        // the scratch database has said what it had to
        QFile::remove(banco);
        if (!provado) {
            pCadeiaLocal.Descarta(identificador);
            QFile::remove(pasta + pDestinos.Arquivo);
            vUltimoErro = QStringLiteral("Falha no processo de restauração física (NBACKUP). Motivo: ") + motivo;
            Log().Erro(this, vUltimoErro);
            RegistraFalha(idPlano, vUltimoErro, seBackup);
            return false;
        }
        GravaContagem(pExecucaoBackup, ContagemRestaurada());
        return Conclui(idPlano, QStringLiteral("Processo de restauração física (NBACKUP) concluído."),
                       QStringLiteral("Processo de restauração física (NBACKUP) concluído: níveis 0 a %1.").arg(manifesto.Nivel), saida);
    } catch (const std::exception& e) {
        if (!pasta.isEmpty())
            QFile::remove(pasta + pDestinos.Arquivo);
        pCadeiaLocal.Descarta(identificador);
        vUltimoErro = (vEtapaQueFalhou == ecEmpacotamento ? QStringLiteral("Falha no processo de compactação: ")
                                                          : QStringLiteral("Falha no processo de backup físico (NBACKUP). Motivo: "))
            + MensagemExcecao(e);
        Log().Erro(this, vUltimoErro);
        RegistraFalha(idPlano, vUltimoErro, vEtapaQueFalhou == ecEmpacotamento ? seCompactacao : seBackup);
        return false;
    }
}

// During a physical copy Firebird keeps the database in backup mode and sends its changes to a
// delta file; an interrupted run can leave it that way. This goes through the plans of the
// physical type, ends the mode where the last run bears the interruption mark, and returns how
// many times it did so.
int TProcessosBO::EncerraModosBackupInterrompidos()
{
    int encerrados = 0;
    try {
        const auto planos = TPlanoBackupDAO(&vConexao).RetornaLista({QStringLiteral(" TIPOCOPIA = ? ORDER BY ID"), {static_cast<int>(tcFisica)}});
        TExecucaoBackupDAO execucoes(&vConexao);
        for (const TPlanoBackup& plano : planos.value_or(TPlanoBackupDAO::TLista{})) {
            // Just the newest run counts: when a later one without the mark exists, this plan's
            // source is left alone.
            const auto ultima = execucoes.RetornaListaFirst({QStringLiteral(" ID_BACKUP = ? ORDER BY ID DESC"), {plano.ID}}, 1);
            if (!ultima || ultima->empty() || ultima->front().Observacao != TExecucoesInterrompidas::Observacao())
                continue;
            // A try for each plan: a source that cannot be reached is logged and the next plan
            // still gets its turn.
            try {
                const auto conexao = THistoricoFisico::ConectaOrigem(plano);
                if (THistoricoFisico(*conexao).EncerraModoBackup()) {
                    Log().Info(this, QStringLiteral("O banco de origem do plano %1, cuja execução %2 foi interrompida, saiu do modo de backup.")
                                         .arg(plano.Descricao)
                                         .arg(ultima->front().ID));
                    ++encerrados;
                }
            } catch (const std::exception& e) {
                Log().Erro(this, QStringLiteral("O banco de origem do plano %1 pode ter ficado em modo de backup: %2")
                                     .arg(plano.Descricao, MensagemExcecao(e)));
            }
        }
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
    }
    return encerrados;
}
