/*
 * Stores backup plans, their destinations and their schedule entries, and works out which entry of
 * a plan comes next. The constructors only describe their tables as column maps; the inherited
 * TDAOMapeado code turns a map into SQL, bound parameters and loaded objects. The four RetornaProx
 * lookups start from the DoPlano that takes a type and rely on it to drop unusable entries; all
 * but the weekly one also rely on its order, because they take the first entry that passes a test.
 * A plan's destinations are not in its own row but in BACKUPS_DESTINOS, which BuscaDestinos reads
 * and GravaRelacaoDestinos rewrites.
 */
#include "store/DAO.PlanoBackup.h"

#include "runtime/Util.Log.h"

#include <tuple>

// Posicao has no column here because it belongs to the link between a plan and a destination;
// BuscaDestinos fills it in. tdZarv is the highest TIPO accepted on reading, so a kind added after
// it must be named here or its rows will throw.
TDestinoDAO::TDestinoDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("DESTINOS"),
                  TMapa<TDestino>()
                      .Inteiro("ID", &TDestino::ID)
                      .Texto("DESCRICAO", &TDestino::Descricao)
                      .Enumerado("TIPO", &TDestino::Tipo, tdZarv)
                      .Texto("CAMINHO", &TDestino::Caminho)
                      .Texto("USUARIO", &TDestino::Usuario)
                      .Texto("SENHA", &TDestino::Senha)
                      .Inteiro("PORTA", &TDestino::PortaFTP)
                      .Texto("DIRETORIOFTP", &TDestino::DiretorioFTP),
                  true)
{
}

// Ativo, DataManual and DataArmazenada are not mapped: a loaded entry has their defaults (active,
// not manual, today at 00:00), and changes to them are not stored.
TAgendamentoDAO::TAgendamentoDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("AGENDAMENTOS"),
                  TMapa<TAgendamento>()
                      .Inteiro("ID", &TAgendamento::ID)
                      .Inteiro("ID_BACKUP", &TAgendamento::ID_Backup)
                      .Enumerado("TIPO", &TAgendamento::Tipo, taCadaHora)
                      .Inteiro("MES", &TAgendamento::Mes)
                      .Inteiro("DIA", &TAgendamento::Dia)
                      .Texto("HORARIO", &TAgendamento::Horario),
                  true)
{
}

std::vector<TAgendamento> TAgendamentoDAO::DoPlano(int pIDBackup)
{
    // Nothing is checked here, so entries that cannot be scheduled come back too. When
    // RetornaLista gives no list, the result is an empty vector.
    return RetornaLista({QStringLiteral(" ID_BACKUP = ? ORDER BY ID"), {pIDBackup}}).value_or(std::vector<TAgendamento>{});
}

std::vector<TAgendamento> TAgendamentoDAO::DoPlano(int pIDBackup, TTipoAgendamentoBkp pTipo)
{
    std::vector<TAgendamento> entradas = RetornaLista({QStringLiteral(" ID_BACKUP = ? AND TIPO = ? ORDER BY MES, DIA, HORARIO"),
                                                       {pIDBackup, static_cast<int>(pTipo)}})
                                             .value_or(std::vector<TAgendamento>{});
    // the columns are free integers and texts shared with the companion service
    std::erase_if(entradas, [this](const TAgendamento& pEntrada) {
        // Unusable entries go before the sort below and before any caller compares Hora(), which
        // is invalid for a time that cannot be read.
        const QString invalidez = pEntrada.Invalidez();
        if (!invalidez.isEmpty())
            Log().Alerta(this, QStringLiteral("Agendamento %1 do backup %2 ignorado: %3.")
                                   .arg(pEntrada.ID)
                                   .arg(pEntrada.ID_Backup)
                                   .arg(invalidez));
        return !invalidez.isEmpty();
    });
    // the order of the time as read, not as written ("8:00" before "10:00")
    std::stable_sort(entradas.begin(), entradas.end(), [](const TAgendamento& a, const TAgendamento& b) {
        return std::make_tuple(a.Mes, a.Dia, a.Hora()) < std::make_tuple(b.Mes, b.Dia, b.Hora());
    });
    return entradas;
}

namespace {
// The time of day cut to the minute: an entry at the current minute is still to come.
QTime Minuto(const QDateTime& pMomento)
{
    return QTime(pMomento.time().hour(), pMomento.time().minute());
}

std::optional<TAgendamento> Primeiro(const std::vector<TAgendamento>& pEntradas,
                                     const std::function<bool(const TAgendamento&)>& pFiltro)
{
    for (const auto& entrada : pEntradas)
        if (pFiltro(entrada))
            return entrada;
    return std::nullopt;
}

// The smallest value of pCampo among the entries whose value differs from pExceto; pExceto itself when none.
int MenorOutro(const std::vector<TAgendamento>& pEntradas, int TAgendamento::*pCampo, int pExceto)
{
    // Optional rather than a start value such as 0, because 0 is a real weekday, day and month in
    // these fields.
    std::optional<int> menor;
    for (const auto& entrada : pEntradas)
        if (entrada.*pCampo != pExceto && (!menor || entrada.*pCampo < *menor))
            menor = entrada.*pCampo;
    return menor.value_or(pExceto);
}
} // namespace

std::optional<TAgendamento> TAgendamentoDAO::RetornaProxAgendamentoDiario(int pIDBackup, const QDateTime& pAgora)
{
    std::vector<TAgendamento> entradas = DoPlano(pIDBackup, taDiario);
    // Qt numbers the weekdays from 1 (Monday) to 7 (Sunday); the remainder turns Sunday into 0 and
    // leaves the others alone, which matches Dia.
    const int hoje = pAgora.date().dayOfWeek() % 7;
    const QTime agora = Minuto(pAgora);
    // On a Wednesday (3) at 10:00:40, agora is 10:00: entry (3, 10:00) falls in group 1, (5,
    // 09:00) in group 2, and (1, 09:00) and (3, 08:00) in group 3, so they rank in that order. If
    // (3, 08:00) is the only entry it is still returned, standing for next week.
    const auto grupo = [&](const TAgendamento& pEntrada) {
        if (pEntrada.Dia == hoje && pEntrada.Hora() >= agora)
            return 1;
        return pEntrada.Dia > hoje ? 2 : 3;
    };
    // DoPlano's order begins at the smallest Dia whatever today is, so the list has to be sorted
    // again with the group leading the key.
    std::stable_sort(entradas.begin(), entradas.end(), [&](const TAgendamento& a, const TAgendamento& b) {
        return std::make_tuple(grupo(a), a.Dia, a.Hora()) < std::make_tuple(grupo(b), b.Dia, b.Hora());
    });
    if (entradas.empty())
        return std::nullopt;
    return entradas.front();
}

std::optional<TAgendamento> TAgendamentoDAO::RetornaProxAgendamentoMensal(int pIDBackup, const QDateTime& pAgora)
{
    // Month and day are counted from 0 to match Mes and Dia.
    const int mes = pAgora.date().month() - 1;
    const int dia = pAgora.date().day() - 1;
    const QTime agora = Minuto(pAgora);
    // On 15 March at 10:00:40 the values are mes 2, dia 14 and agora 10:00. Entry (2, 14, 10:00)
    // passes, (2, 14, 09:59) does not, and (2, 20) and (3, 0) pass at any time. The first match is
    // the earliest only because DoPlano sorts by month, day and time.
    return Primeiro(DoPlano(pIDBackup, taMensal), [&](const TAgendamento& e) {
        return (e.Mes == mes && ((e.Dia == dia && e.Hora() >= agora) || e.Dia > dia)) || e.Mes > mes;
    });
}

std::optional<TAgendamento> TAgendamentoDAO::RetornaProxAgendamentoDiarioFeriado(int pIDBackup, int pDia)
{
    const std::vector<TAgendamento> entradas = DoPlano(pIDBackup, taDiario);
    // With entries on weekdays 1, 3 and 5, a holiday on 3 gives 5, while a holiday on 5 finds
    // nothing later and wraps round to 1. If every entry falls on the holiday's own weekday,
    // MenorOutro hands that weekday back and its first entry is returned.
    const auto consulta = [&](int pDepois) {
        if (auto seguinte = Primeiro(entradas, [&](const TAgendamento& e) { return e.Dia > pDepois; }))
            return seguinte;
        const int menor = MenorOutro(entradas, &TAgendamento::Dia, pDepois);
        return Primeiro(entradas, [&](const TAgendamento& e) { return e.Dia == menor; });
    };
    if (auto achado = consulta(pDia))
        return achado;
    return consulta(pDia + 1);
}

std::optional<TAgendamento> TAgendamentoDAO::RetornaProxAgendamentoMensalFeriado(int pIDBackup, int pMes, int pDia)
{
    const std::vector<TAgendamento> entradas = DoPlano(pIDBackup, taMensal);
    // Together the two branches mean later in the calendar: any day of a later month, or a later
    // day of the same month. For a holiday on (4, 10), both (4, 11) and (5, 2) pass, but (4, 10)
    // and (3, 20) do not.
    if (auto seguinte = Primeiro(entradas, [&](const TAgendamento& e) {
            return (e.Dia > pDia && e.Mes >= pMes) || (e.Dia <= pDia && e.Mes > pMes);
        }))
        return seguinte;
    const int menorDia = MenorOutro(entradas, &TAgendamento::Dia, pDia);
    const int menorMes = MenorOutro(entradas, &TAgendamento::Mes, pMes);
    return Primeiro(entradas, [&](const TAgendamento& e) { return e.Dia == menorDia && e.Mes == menorMes; });
}

// Destinos is not mapped, so inserting or updating through this map writes only the BACKUPS row.
// BACKUPSANTIGOS holds the number of an enumerator up to qb50, not a quantity of backups.
TPlanoBackupDAO::TPlanoBackupDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("BACKUPS"),
                  TMapa<TPlanoBackup>()
                      .Inteiro("ID", &TPlanoBackup::ID)
                      .Texto("UNIQUEID", &TPlanoBackup::UniqueID)
                      .Inteiro("EMPRESAID", &TPlanoBackup::EmpresaID)
                      .Texto("DESCRICAO", &TPlanoBackup::Descricao)
                      .Texto("ORIGEM", &TPlanoBackup::Origem)
                      .Texto("USUARIO_BD", &TPlanoBackup::UsuarioBD)
                      .Texto("SENHA_BD", &TPlanoBackup::SenhaBD)
                      .Flag("ATIVO", &TPlanoBackup::Ativo)
                      .Enumerado("BACKUPSANTIGOS", &TPlanoBackup::QtdBackupsAntigos, qb50)
                      .Flag("VERIFICADADOS", &TPlanoBackup::VerificaDados)
                      .Flag("IGNORAFALHASSEC", &TPlanoBackup::IgnoraFalhasSecundario)
                      .Flag("REALIZARESTORE", &TPlanoBackup::RealizaRestore)
                      .Flag("CRIPTOGRAFIA", &TPlanoBackup::Criptografar)
                      .Flag("ALERTAINICIO", &TPlanoBackup::AlertaInicio)
                      .Texto("SENHACRIPTOGRAFIA", &TPlanoBackup::SenhaCriptografia)
                      .Flag("ALERTAEXCLUSAOANTIGOS", &TPlanoBackup::AlertaExclusaoAntigos)
                      .Flag("NOVATENTATIVA", &TPlanoBackup::NovaTentativa)
                      .Inteiro("TENTATIVAS", &TPlanoBackup::Tentativas)
                      .Inteiro("TEMPOTENTATIVAS", &TPlanoBackup::TempoTentativas)
                      .Enumerado("TIPOCOPIA", &TPlanoBackup::TipoCopia, tcFisica)
                      .Texto("NIVEIS", &TPlanoBackup::Niveis),
                  true)
{
}

std::vector<TDestino> TPlanoBackupDAO::BuscaDestinos(int pID)
{
    std::vector<TDestino> destinos;
    TDestinoDAO destinoDAO(&Conexao());
    try {
        std::vector<std::pair<int, int>> ligacoes;
        // The links are gathered into a list first, so the destination lookups start only after
        // this query has been read through. It has no ORDER BY: callers that need the order must
        // go by Posicao.
        Consulta(QStringLiteral("SELECT ID_DESTINO, POSICAO FROM BACKUPS_DESTINOS WHERE ID_BACKUP = :PCOND0"), {"", {pID}},
                 [&](QSqlQuery& pQuery) { ligacoes.emplace_back(pQuery.value(0).toInt(), pQuery.value(1).toInt()); });
        for (const auto& [idDestino, posicao] : ligacoes) {
            // A link whose destination is not found is skipped, so the result can be shorter than
            // the list of links.
            if (auto destino = destinoDAO.Retorna({QStringLiteral(" ID = ?"), {idDestino}})) {
                destino->Posicao = posicao;
                destinos.push_back(*destino);
            }
        }
    } catch (const std::exception& e) {
        Falha(QStringLiteral("BuscaDestinos:"), QStringLiteral("Não foi possível retornar os registros da tabela "), e);
    }
    return destinos;
}

bool TPlanoBackupDAO::GravaRelacaoDestinos(const TPlanoBackup& pObjeto)
{
    try {
        // The old links are removed by the plan's ID, so the plan must already have its stored ID.
        // With empty Destinos the plan ends up with no links.
        Executa(QStringLiteral("DELETE FROM BACKUPS_DESTINOS WHERE ID_BACKUP = :PCOND0"), {"", {pObjeto.ID}});
        // POSICAO is taken from each destination's own Posicao, not from its index in the list,
        // and destino.ID must be that of a stored destination.
        for (const auto& destino : pObjeto.Destinos)
            Executa(QStringLiteral("INSERT INTO BACKUPS_DESTINOS (ID_BACKUP, ID_DESTINO, POSICAO) "
                                   "VALUES (:PCOND0, :PCOND1, :PCOND2)"),
                    {"", {pObjeto.ID, destino.ID, destino.Posicao}});
    } catch (const std::exception& e) {
        Falha(QStringLiteral("GravaRelacaoDestinos:"), QStringLiteral("Não foi possível atualizar o registro na tabela "), e);
    }
    return true;
}

bool TPlanoBackupDAO::OrigemJaCadastrada(const QString& pArquivoBanco, int pIdBackup)
{
    // A stored plan (ID above 0) is left out of the count, or it would clash with itself when
    // saved again. Only the stored text is trimmed; pArquivoBanco is compared as given, so the
    // caller must pass it without surrounding spaces.
    const TCondicao condicao = pIdBackup > 0
        ? TCondicao(QStringLiteral(" TRIM(ORIGEM) = ? AND ATIVO = 1 AND ID <> ?"), {pArquivoBanco, pIdBackup})
        : TCondicao(QStringLiteral(" TRIM(ORIGEM) = ? AND ATIVO = 1"), {pArquivoBanco});
    return RetornaValor(QStringLiteral("COUNT(*) AS QTD"), condicao).AsInteger() > 0;
}

QString TPlanoBackupDAO::RetornaDescricao(int pID)
{
    return RetornaValor(QStringLiteral("DESCRICAO"), {QStringLiteral(" ID = ?"), {pID}}).AsString();
}
