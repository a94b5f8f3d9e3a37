#include "restore/Controller.Restore.h"

#include "backup/BO.Processos.h"
#include "cloud/BO.ZarvCloud.h"
#include "cloud/Util.CadeiaFisica.h"
#include "notify/BO.EnvioEmail.h"
#include "restore/Service.RestoreThread.h"
#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.Relogio.h"
#include "runtime/Util.Validador.h"
#include "store/DAO.Configuracoes.h"
#include "store/DAO.Execucao.h"
#include "store/DAO.PlanoBackup.h"
#include "store/Store.Conexao.h"
#include "store/Util.SessaoBkp.h"


TRestoreController::TRestoreController() : vConexao(TConexao::get().CreateConnection())
{
    TConexao::Exige(vConexao.get());
}

TRestoreController::~TRestoreController() = default;

bool TRestoreController::CarregaCDSBackups(TTabelaMemoria& pTabela, int pEmpresaID, const QString& pUniqueID,
                                           QString* pErro)
{
    pTabela.Colunas = {QStringLiteral("ID_ZARVCLOUD"), QStringLiteral("UNIQUEID"),       QStringLiteral("DESCRICAO"),
                       QStringLiteral("DATAORDER"),    QStringLiteral("DATA"),           QStringLiteral("NOMEARQUIVO"),
                       QStringLiteral("TAMANHOARQUIVO"), QStringLiteral("TAMANHOARQFLOAT"), QStringLiteral("SENHA_CRIPTO"),
                       QStringLiteral("MD5"),          QStringLiteral("PONTO")};
    pTabela.Linhas.clear();
    QString erro;
    try {
        TZarvCloudBO nuvem(vConexao.get());
        const std::unique_ptr<ZarvCloudAPI::TListaBackup> lista = nuvem.RetornaListaBackup(pEmpresaID, pUniqueID);
        if (lista) {
            for (const ZarvCloudAPI::TBackup& backup : TCadeiaFisica::MaisRecentesPrimeiro(lista->backups)) {
                const QDateTime data = backup.getData();
                // each backup of a physical plan is a point to restore: its level tells which
                const QString nivel = TCadeiaFisica::TextoNivel(backup.nomeArquivo);
                pTabela.Linhas.append(
                    QVariantList{static_cast<qint64>(backup.id), backup.uniqueID, backup.descricao, data,
                     data.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), backup.nomeArquivo,
                     TFuncoes::get().TamanhoArquivoFromKilobytesToString(false, backup.tamanhoArquivo),
                     backup.tamanhoArquivo, backup.senhaCripto, backup.md5,
                     nivel.isEmpty() ? backup.descricao : QStringLiteral("%1 (%2)").arg(backup.descricao, nivel)});
            }
            return true;
        }
        erro = nuvem.UltimoErro().isEmpty() ? QStringLiteral("A empresa do plano não foi encontrada.") : nuvem.UltimoErro();
    } catch (const std::exception& e) {
        erro = MensagemExcecao(e);
    }
    Log().Erro(this, QStringLiteral("Falha ao listar backups para restauração. ") + erro);
    if (pErro)
        *pErro = erro;
    return false;
}

// Encrypts what was typed and compares the result with the stored encrypted text, so the original
// is never decrypted here. This needs encriptaString to give the same output for the same text and
// length.
bool TRestoreController::SenhaConfere(const QString& pSenhaDigitada, const QString& pSenhaOriginal)
{
    // The trim serves only this test: blanks around a typed password still count in the
    // comparison. A backup without a stored password matches nothing.
    if (pSenhaDigitada.trimmed().isEmpty() || pSenhaOriginal.isEmpty())
        return false;
    return TCriptografia::get().encriptaString(pSenhaDigitada, static_cast<int>(pSenhaDigitada.length())) == pSenhaOriginal;
}

TRestoreController::TRecuperacaoSenha TRestoreController::RecuperaSenha(const QString& pUniqueID, const QString& pDescricao,
                                                                        const QString& pData, const QString& pSenhaOriginal,
                                                                        const QString& pUsuario)
{
    // The second flag sets a refusal (address or plan missing or not valid) apart from a failure
    // of the sending or an exception, which return both flags false.
    const auto recusa = [](const QString& pTexto) { return TRecuperacaoSenha{false, true, pTexto}; };
    try {
        const QString guardado = TConfiguracoesDAO(vConexao.get()).RetornaCampoValor(QStringLiteral("EMAIL_RESTAURACAO"));
        // Tested before decrypting, so a setting never filled in gets its own message, apart from
        // an address that is filled in but not valid.
        if (guardado.trimmed().isEmpty())
            return recusa(QStringLiteral("E-mail para recuperação de senha não foi informado nas configurações. Favor "
                                         "informar um e-mail válido. Lembrando que apenas o usuário ADMIM tem permissão "
                                         "para modificar este e-mail."));
        const QString email = TCriptografia::get().decriptaString(guardado).trimmed();
        if (!TValidador::get().ValidaEmail(email))
            return recusa(QStringLiteral("E-mail para recuperação de senha informado nas configurações é inválido. Favor "
                                         "informar um e-mail válido. Lembrando que apenas o usuário ADMIM tem permissão "
                                         "para modificar este e-mail."));
        // The plan is needed for its company, which the sending of the e-mail asks for.
        const auto plano = TPlanoBackupDAO(vConexao.get()).Retorna({QStringLiteral(" UNIQUEID = ?"), {pUniqueID}});
        if (!plano)
            return recusa(QStringLiteral("Não foi possível identificar o backup associado a esta restauração. Entre em "
                                         "contato com o suporte técnico."));
        TEnvioEmailBO envio(vConexao.get());
        // The message goes to the address from the settings, not to one the caller supplies.
        // pSenhaOriginal arrives encrypted and is decrypted just for this call.
        if (!envio.EnvioEmailRecuperacaoSenha(plano->EmpresaID, pUsuario, pDescricao, pUniqueID, pData,
                                              TCriptografia::get().decriptaString(pSenhaOriginal), email))
            return {false, false, envio.UltimoErro()};
        return {true, false, QStringLiteral("Um e-mail foi enviado para ") + email + QStringLiteral(" com as informações de recuperação.")};
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
        return {false, false, MensagemExcecao(e)};
    }
}

// Returns the run only after it was recorded in the database; otherwise nothing, with the reason
// in pErro. pTabela must have the columns that CarregaCDSBackups sets.
std::optional<TExecucaoRestore> TRestoreController::PreparaExecucao(const TTabelaMemoria& pTabela, qsizetype pLinha,
                                                                    int pID_Backup, QString& pErro)
{
    pErro.clear();
    // Covers -1 for no selection and also the empty table, where row 0 is already out of range.
    if (pLinha < 0 || pLinha >= pTabela.Linhas.size()) {
        pErro = QStringLiteral("Nenhum backup disponível para restauração.");
        return std::nullopt;
    }
    TExecucaoRestore execucao;
    execucao.NomeArquivo = pTabela.Valor(pLinha, QStringLiteral("NOMEARQUIVO")).toString();
    // Checked before the database is touched, so a refused name leaves no run behind.
    if (!TRestoreThread::NomeArquivoValido(execucao.NomeArquivo, &pErro))
        return std::nullopt;
    // runs whose process has died are over first
    TSessaoBkp::get().SincronizaDadosSessaoCompartilhada(vConexao.get());
    const QDateTime agora = TRelogio::Agora();
    execucao.ID_Backup = pID_Backup;
    execucao.Status = seAdicionado;
    // Cuts the start to whole seconds: 10:20:30.456 less 456 ms gives 10:20:30.000.
    execucao.Inicio = agora.addMSecs(-agora.time().msec());
    execucao.Observacao = QStringLiteral("Iniciando restauração...");
    // Kilobytes to bytes, multiplied before the cast so that the fraction counts: 1.5 gives 1536,
    // and 0.3 gives 307.2, stored as 307.
    execucao.TamanhoArquivoEmBytes =
        static_cast<qint64>(pTabela.Valor(pLinha, QStringLiteral("TAMANHOARQFLOAT")).toDouble() * 1024);
    // Copied as listed, still encrypted.
    execucao.Senha_Criptografia = pTabela.Valor(pLinha, QStringLiteral("SENHA_CRIPTO")).toString();
    execucao.ID_Backup_Cloud = pTabela.Valor(pLinha, QStringLiteral("ID_ZARVCLOUD")).toLongLong();
    // as the plan's card refuses it, but decided by the database: no restore while a backup
    // runs, nor two restores of a plan
    try {
        TExecucaoRestoreDAO restauracoes(vConexao.get());
        // False is a refusal, with its reason for the user. A database error comes as an exception
        // instead: its detail goes to the log and the user gets a fixed text.
        if (!restauracoes.InsereEmExecucao(execucao)) {
            pErro = restauracoes.MotivoRecusa();
            return std::nullopt;
        }
    } catch (const std::exception& e) {
        Log().ErroExcecao(this, e);
        pErro = QStringLiteral("Não foi possível gravar o registro da restauração.");
        return std::nullopt;
    }
    return execucao;
}
