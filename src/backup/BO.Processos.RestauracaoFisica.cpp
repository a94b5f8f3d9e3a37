// The restore of a physical chain and the proof of a restored database, of TProcessosBO.
#include "backup/BO.Processos.h"

#include "backup/BO.CopiaFisica.h"
#include "backup/BO.RestauracaoFisica.h"
#include "backup/Util.LeituraBackup.h"
#include "backup/Util.ManifestoFisico.h"
#include "backup/Util.VinculoPlano.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.ZipFluxo.h"
#include "store/Store.Conexao.h"
#include "store/Util.SessaoBkp.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

namespace {
// Where a level's data goes once its manifest fits the chain: a file of ours, written unbuffered
// (a full disk is told at the write that met it), in place only once it is whole.
class TArquivoNivel {
public:
    explicit TArquivoNivel(const QString& pArquivo) : vDestino(pArquivo) {}

    // Called once the manifest has been accepted, so a refused level creates no file. The returned
    // writer holds this object's address: the TArquivoNivel must outlive the reading that uses it.
    TSaidaFluxo Abre()
    {
        if (!vDestino.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw Exception(QStringLiteral("Não foi possível criar o arquivo %1: %2")
                                .arg(vDestino.fileName(), TFilesUtil::MotivoGravacao(vDestino)));
        // Access for the owner alone is set before the first byte is written, so the database's
        // pages are not open to other accounts while the file grows.
        vDestino.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return [this](const char* pDados, qsizetype pTamanho) {
            // A short count is as much a failure as -1; going on would leave a gap in the level.
            if (vDestino.write(pDados, pTamanho) != pTamanho)
                throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                                    .arg(vDestino.fileName(), TFilesUtil::MotivoGravacao(vDestino)));
        };
    }
    bool Aberto() const { return vDestino.isOpen(); }
    void Conclui()
    {
        // commit() puts the finished file under its real name; QSaveFile also refuses here when an
        // earlier write failed.
        if (!vDestino.commit())
            throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                                .arg(vDestino.fileName(), TFilesUtil::MotivoGravacao(vDestino)));
    }

private:
    QSaveFile vDestino; // never committed, it leaves nothing
};
} // namespace

// Restores a chain of levels into one database. pNiveis must come in chain order, lowest first,
// since each manifest is checked together with those already read. Each level is unpacked to its
// own .NBK file and nbackup runs after the last one, so a bad level stops the work before a
// database is written. pPasta is joined to file names as it stands and must end with a separator.
bool TProcessosBO::RealizaRestoreFisico(TExecucaoRestore& pExecucaoRestore, const std::vector<TNivelRestauracao>& pNiveis,
                                        const TCallBackSaida_ExecComando& pCallback, const QString& pPasta)
{
    vTipoProcesso = tpRestore;
    vUltimoErro.clear();
    vContagemRestaurada = {};
    const int idPlano = pExecucaoRestore.ID_Backup;
    // Names are checked for the whole chain first, so a wrong last file is found before the first
    // download.
    for (const TNivelRestauracao& nivel : pNiveis)
        if (!ExtensaoAceita(nivel.NomeArquivo))
            return false;
    // the levels' files and nbackup's text go on every way out: only the database stays
    QStringList temporarios;
    // The guard holds the list by reference and therefore sees paths added later. The list must be
    // declared before it, so that it still exists when the guard runs.
    const auto limpa = qScopeGuard([&temporarios] {
        for (const QString& arquivo : temporarios)
            QFile::remove(arquivo);
    });
    try {
        const QString pasta = pPasta.isEmpty() ? TSessaoBkp::get().DiretorioRestore(vConexao) : pPasta;
        if (!CriaPasta(pasta, QStringLiteral("Falha ao criar diretório de restauração: ")))
            return false;
        const auto plano = PlanoExigido(idPlano);
        // nbackup is there before anything is downloaded
        const QString ferramentas = QFileInfo(CaminhoGBAK()).path();
        TCopiaFisica::Ferramenta(ferramentas, QStringLiteral("nbackup"));
        const QString banco = pasta + pExecucaoRestore.NomeBanco;
        // An early look, to avoid downloading for nothing; the test is repeated when the new
        // database is about to take the name.
        ExigeBancoLivre(banco);
        const int versao = TRestauracaoFisica::VersaoMaiorLocal();
        Registra(idPlano, taInicio, QStringLiteral("Iniciado download, descriptografia e descompactação dos %1 níveis do backup físico.")
                                        .arg(pNiveis.size()), seCompactacao);

        QList<TNivelCadeia> cadeia;
        for (const TNivelRestauracao& nivel : pNiveis) {
            // the level in the name: two levels may share their runs' identifier (runs of one second)
            const QString arquivo = pasta + QStringLiteral("RESTORE_") + QFileInfo(nivel.NomeArquivo).completeBaseName()
                + QStringLiteral(".NBK");
            // Listed before the file exists, so that the guard also covers a level that fails
            // halfway.
            temporarios << arquivo;
            TArquivoNivel destino(arquivo);
            // Stays empty until the archive's second entry begins; the Aberto() test further down
            // makes sure it has a value before it joins the chain.
            std::optional<TManifestoFisico> manifesto;
            const auto excede = TFilesUtil::LimiteExpansao(nivel.TamanhoArquivoEmBytes, nivel.NomeArquivo, pasta);
            // the manifest first: the data goes on only when it continues the chain
            const auto leArquivo = [&](const TEntradaFluxo& pEntrada) {
                QByteArray json;
                bool primeira = true;
                TZipFluxoLeitura::LeArquivos(
                    pEntrada, 2,
                    [&](const QString& pNome) -> TSaidaFluxo {
                        // Entries arrive in archive order. The first must be the manifest and goes
                        // to memory; when the next one begins, the manifest is complete and can be
                        // parsed and judged before the data gets a destination.
                        if (primeira) {
                            primeira = false;
                            if (pNome != TManifestoFisico::NomeEntrada())
                                throw Exception(QStringLiteral("O backup físico \"%1\" não começa pelo seu manifesto (%2): não é um "
                                                               "backup físico deste programa.")
                                                    .arg(nivel.NomeArquivo, TManifestoFisico::NomeEntrada()));
                            return [&json, &nivel](const char* pDados, qsizetype pTamanho) {
                                json.append(pDados, pTamanho);
                                // Tested at each chunk, so that memory use stays within the limit
                                // plus one chunk, whatever size the archive has.
                                if (json.size() > TManifestoFisico::cTamanhoMaximo)
                                    throw Exception(QStringLiteral("O manifesto do backup físico \"%1\" é grande demais.")
                                                        .arg(nivel.NomeArquivo));
                            };
                        }
                        manifesto = TManifestoFisico::Le(json);
                        // The owner is checked on the first level; the later ones are tied to it
                        // by the chain test that follows.
                        if (cadeia.isEmpty())
                            TVinculoPlano::ConfereDono(manifesto->Plano, *plano, nivel.NomeArquivo);
                        QList<TManifestoFisico> manifestos;
                        for (const TNivelCadeia& anterior : cadeia)
                            manifestos << anterior.Manifesto;
                        // The list is rebuilt with the new manifest at its end: for the third
                        // level, two accepted manifests and the candidate are judged together. An
                        // empty reason means that the chain holds.
                        const QString motivo = TRestauracaoFisica::MotivoCadeiaInvalida(manifestos << *manifesto, versao);
                        if (!motivo.isEmpty())
                            throw Exception(motivo + QStringLiteral(" Nada foi restaurado."));
                        return destino.Abre();
                    },
                    excede);
                // Without a second entry neither the parsing nor Abre() has run, so going on would
                // commit an unopened file and read an empty manifesto.
                if (!destino.Aberto())
                    throw Exception(QStringLiteral("O backup físico \"%1\" não traz dados depois do seu manifesto.").arg(nivel.NomeArquivo));
            };
            const TLeituraBackup::TResultado leitura =
                TLeituraBackup::Le(nivel.Fonte, TLeituraBackup::Senha(nivel.NomeArquivo, nivel.Senha_Criptografia), leArquivo);
            // Three kinds of failure, three ways out: a reading error goes to the catch and is
            // recorded as a failed restore, an error of the source leaves vUltimoErro empty, and
            // one of the cipher is recorded under its own status.
            if (leitura.Falha == TLeituraBackup::flLeitura)
                throw Exception(leitura.Motivo);
            if (leitura.Falha == TLeituraBackup::flFonte)
                return false; // the source's own reason tells
            if (leitura.Falha == TLeituraBackup::flCifra) {
                vUltimoErro = leitura.Motivo;
                Log().Erro(this, vUltimoErro);
                RegistraFalha(idPlano, vUltimoErro, seCriptografia);
                return false;
            }
            // whole: the source's MD5, the cipher's authentication and the archive's CRC agree
            destino.Conclui();
            cadeia << TNivelCadeia{*manifesto, arquivo};
        }
        Registra(idPlano, taConclusao, QStringLiteral("Níveis do backup físico descompactados com sucesso: ") + pExecucaoRestore.NomeArquivo,
                 seCompactacao);

        Registra(idPlano, taInicio, QStringLiteral("Iniciando processo de restauração física (NBACKUP)."));
        const QString saida = pasta + QStringLiteral("output_nbackup_restore_")
            + RetornaIdentificadorUnicoNome(pExecucaoRestore.NomeBanco) + QStringLiteral(".tmp");
        temporarios << saida;
        TRestauracaoFisica restauracao(*plano, ferramentas);
        // the earlier restore of the same name gives way only to a complete one, and only when
        // nothing has it open (it may have been opened while nbackup ran)
        if (!restauracao.Restaura(cadeia, banco, saida, pCallback, [&banco] { ExigeBancoLivre(banco); }))
            throw Exception(restauracao.UltimoErro());
        return Conclui(idPlano, QStringLiteral("Processo de restauração física (NBACKUP) concluído."),
                       QStringLiteral("Processo de restauração física (NBACKUP) concluído: ") + banco, saida);
    } catch (const std::exception& e) {
        return Falha(idPlano, QStringLiteral("Falha no processo de restauração física (NBACKUP). Motivo: "), e);
    }
}

// Proves a restored database: a read-only gfix validation, then a count of the records by table.
// Success leaves the count in vContagemRestaurada, which RealizaBackupFisico stores with the run
// right afterwards; the next restore or validation clears it. A count that throws fails the
// validation just as a gfix error does.
bool TProcessosBO::ValidaBancoRestaurado(int pID_Backup, const QString& pBanco, const TCallBackSaida_ExecComando& pCallback)
{
    vTipoProcesso = tpVerificacao;
    vUltimoErro.clear();
    vContagemRestaurada = {};
    try {
        Registra(pID_Backup, taInicio, QStringLiteral("Iniciando verificação GFIX do banco restaurado."));
        const auto plano = PlanoExigido(pID_Backup);
        const QString gfix = CaminhoGFIX();
        if (!FerramentaExiste(gfix, QStringLiteral("GFIX")))
            return false;
        const QString saida = QFileInfo(pBanco).path() + QStringLiteral("/output_gfix_")
            + RetornaIdentificadorUnicoNome(QFileInfo(pBanco).fileName()) + QStringLiteral(".tmp");
        const TComando comando = Comando(gfix, {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-n")}, *plano, {pBanco});
        Log().Debug(this, QStringLiteral("Comando GFIX (banco restaurado): ") + comando.TextoParaLog());
        TSaidaFirebird interpretador(TSaidaFirebird::sfGfix, {pBanco});
        QString linhas;
        const TResultadoProcesso resultado = Executa(comando, saida, pCallback, interpretador, linhas);
        if (!resultado.Sucesso()) {
            // linhas already holds the text that the message needs, so the file can go before the
            // exception is built.
            QFile::remove(saida);
            throw Exception(QStringLiteral("A verificação de dados (GFIX) do banco restaurado falhou.\r") + linhas);
        }
        {
            // The braces end the connection as soon as the count is done, so it no longer holds
            // the database open when the step is recorded as concluded.
            const auto conexao =
                TConexao::get().CreateConnection(pBanco, plano->UsuarioBD, TCriptografia::get().decriptaString(plano->SenhaBD));
            vContagemRestaurada = TContagemTabelas::Conta(TConexao::Exige(conexao.get()));
        }
        return Conclui(pID_Backup, QStringLiteral("Verificação GFIX do banco restaurado concluída."),
                       QStringLiteral("Verificação GFIX do banco restaurado concluída."), saida);
    } catch (const std::exception& e) {
        return Falha(pID_Backup, QStringLiteral("Falha na verificação do banco restaurado. Motivo: "), e);
    }
}
