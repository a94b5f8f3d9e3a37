/*
 * Turns the engine's enumerations into texts and SQL conditions. Each text list is indexed by the
 * ordinal of its enumeration, so a list and its members must change together, in the same order.
 * The conditions write the same ordinals into SQL fragments that callers extend with their own
 * terms.
 */
#include "store/Util.EnumBackup.h"

#include <QStringList>

namespace {
// A value past the end of its list gives an empty text: puNULL is 9 and the permission lists end
// at 8.
template <class TEnum>
QString Texto(const QStringList& pTextos, TEnum pValor)
{
    return pTextos.value(static_cast<int>(pValor));
}

const QStringList cStatusExecucaoArmazenado = {
    "NULL", "ADICIONADO", "BACKUP", "COMPACTACAO", "CRIPTOGRAFIA", "TRANSFERENCIA", "ERRO", "CONCLUIDO",
    "FILATRANSFERENCIA"};
const QStringList cStatusExecucaoExibicao = {
    "", "Na Fila", "Realizando Backup", "Compactando", "Criptografando", "Em Transferência", "Erro", "Concluído",
    "Fila de Transferência"};
// Here the conclusion (3) comes before the error (4), the reverse of the execution status lists.
const QStringList cStatusTransferenciaArmazenado = {"NULL", "ADICIONADO", "TRANSFERENCIA", "CONCLUIDO", "ERRO"};
const QStringList cStatusTransferenciaExibicao = {"", "Adicionado", "Em Transferência", "Concluído", "Erro"};
const QStringList cTipoAcaoExibicao = {"Início", "Conclusão", "Erro", "Ciência", ""};
const QStringList cTipoExecucaoArmazenado = {"NENHUM", "MANUAL", "AGENDADO"};
// PermissaoDaChave searches this list too, so a key changed here no longer finds the permissions
// stored under the old one.
const QStringList cPermissaoArmazenado = {
    "CADASTRAR_NOVO_PLANO", "EDITAR_PLANO", "EXCLUIR_PLANO", "REALIZAR_BACKUP_MANUAL", "REALIZAR_RESTORE",
    "ACESSO_CONFIGURACOES", "ACESSO_LOG", "CADASTRO_USUARIO", "GERENCIA_SERVICO"};
const QStringList cPermissaoExibicao = {
    "Cadastrar novo backup", "Editar backup", "Excluir backup", "Realizar backup manual", "Realizar restauração",
    "Acessar configurações", "Acessar log", "Cadastrar usuarios", "Gerencia o serviço"};
} // namespace

QString TextoArmazenado(TStatusExecucao pValor) { return Texto(cStatusExecucaoArmazenado, pValor); }
QString TextoExibicao(TStatusExecucao pValor) { return Texto(cStatusExecucaoExibicao, pValor); }
QString TextoArmazenado(TStatusTransferencia pValor) { return Texto(cStatusTransferenciaArmazenado, pValor); }
QString TextoExibicao(TStatusTransferencia pValor) { return Texto(cStatusTransferenciaExibicao, pValor); }
QString TextoExibicao(TTipoAcao pValor) { return Texto(cTipoAcaoExibicao, pValor); }
QString TextoArmazenado(TTipoExecucaoBackup pValor) { return Texto(cTipoExecucaoArmazenado, pValor); }
QString TextoExibicao(TTipoCopia pValor)
{
    return pValor == tcFisica ? QStringLiteral("Física (nbackup)") : QStringLiteral("Lógica (gbak)");
}
QString TextoArmazenado(TPermissoesUsuario pValor) { return Texto(cPermissaoArmazenado, pValor); }
QString TextoExibicao(TPermissoesUsuario pValor) { return Texto(cPermissaoExibicao, pValor); }

int QuantidadeBackups(TQuantidadeBackups pValor)
{
    // Indexed directly, so the value must be a member of the enumeration: qb10 is 3 and gives 10.
    static const int cQuantidades[] = {0, 3, 5, 10, 15, 30, 50};
    return cQuantidades[pValor];
}

TPermissoesUsuario PermissaoDaChave(const QString& pChave)
{
    // The match is exact, case included: "ACESSO_LOG" is at 6, which is puLOG.
    const qsizetype indice = cPermissaoArmazenado.indexOf(pChave);
    return indice < 0 ? puNULL : static_cast<TPermissoesUsuario>(indice);
}

QString CondicaoExecucoesEmExecucao()
{
    // Must select the same runs as EmExecucao. The outer parentheses keep the OR together when a
    // caller appends " AND ...". Util.ExecucoesInterrompidas.cpp calls this while its constants
    // are initialized, so it must not depend on the lists above, which may not be built by then.
    return QStringLiteral(" (STATUS IN (%1, %2, %3, %4) OR (STATUS = %5 AND STATUS_TRANSF = %6)) ")
        .arg(seAdicionado)
        .arg(seBackup)
        .arg(seCompactacao)
        .arg(seCriptografia)
        .arg(seTransferencia)
        .arg(stEmTransferencia);
}

QString CondicaoExecucoesEmAndamento()
{
    // Status 5 counts whatever STATUS_TRANSF holds, so a failed transfer waiting to be sent again
    // (5 with 4) is included here, though not in the condition above.
    return QStringLiteral(" STATUS IN (%1, %2, %3, %4, %5, %6) ")
        .arg(seAdicionado)
        .arg(seBackup)
        .arg(seCompactacao)
        .arg(seCriptografia)
        .arg(seTransferencia)
        .arg(seFilaTransferencia);
}

QString CondicaoExecucoesTransferidas()
{
    // Has no outer parentheses: further terms can be joined with AND, but a NOT in front would
    // reach only the first comparison.
    return QStringLiteral(" STATUS = %1 AND STATUS_TRANSF = %2 ").arg(seConcluido).arg(stConcluido);
}

QString CondicaoDestinoNuvem()
{
    return QStringLiteral(" TIPO = %1 ").arg(tdZarv);
}
