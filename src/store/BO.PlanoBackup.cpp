/*
 * Builds, checks and saves backup plans with their schedule and destinations. The Insere methods
 * and NovoPlano only fill the plan in memory, AcrescentaAgendamentos adds entries with checks, and
 * GravaPlanoBackup validates the whole plan before writing it in one transaction. The validators
 * that take a text by reference trim it in place, so the caller's plan ends up holding what is
 * stored. Database work on plans goes through the shared vConexao; only the connection test opens
 * its own.
 */
#include "store/BO.PlanoBackup.h"

#include "runtime/Util.Criptografia.h"
#include "runtime/Util.Excecao.h"
#include "store/BO.Empresa.h"
#include "store/DAO.Configuracoes.h"
#include "store/Store.Conexao.h"
#include "store/Store.Transacao.h"
#include "store/Util.CamposTexto.h"

#include <QUuid>
#include <algorithm>
#include <cstdlib>

namespace {
// Turns the pointer into the reference vConexao is bound to, raising before a null could be
// dereferenced.
TSQLConnection& Exige(TSQLConnection* pConexao)
{
    if (!pConexao)
        throw Exception(QStringLiteral("Não foi possível criar PlanoBackupBO.\rMotivo: É necessário fornecer uma conexão com o "
                                       "banco de dados!"));
    return *pConexao;
}

// Two entries of the same kind and day (and month) less than two hours apart, the same time
// included; times of day are compared without wrapping around midnight.
bool Conflitam(const TAgendamento& pA, const TAgendamento& pB)
{
    // Exactly two hours is accepted: 08:00 and 10:00 pass, 08:00 and 09:59 conflict. On the same
    // day 23:30 and 00:30 count as 23 hours apart, so they pass too.
    return pA.Tipo == pB.Tipo && pA.Dia == pB.Dia && (pA.Tipo != taMensal || pA.Mes == pB.Mes)
        && std::abs(pA.Hora().secsTo(pB.Hora())) < 2 * 60 * 60;
}

// Any pair equal here also satisfies Conflitam, so code that wants to skip repeats must test this
// relation first.
bool Iguais(const TAgendamento& pA, const TAgendamento& pB)
{
    return pA.Tipo == pB.Tipo && pA.Mes == pB.Mes && pA.Dia == pB.Dia && pA.Hora() == pB.Hora();
}

void ExigeAgendavel(const TAgendamento& pEntrada)
{
    if (const QString invalidez = pEntrada.Invalidez(); !invalidez.isEmpty())
        throw Exception(QStringLiteral("Agendamento inválido: %1.").arg(invalidez));
}

// The monthly warning has its own spacing.
QString AvisoDuasHoras(TTipoAgendamentoBkp pTipo)
{
    return pTipo == taMensal
        ? QStringLiteral("O horário dos agendamentos devem ter no mínimo 2 horas de diferença  entre eles.")
        : QStringLiteral("O horário dos agendamentos devem ter no mínimo 2 horas de diferença entre eles.");
}

const QString cSemSenhaCriptografia = QStringLiteral("Senha de criptografia não pode ficar em branco.");
} // namespace

TPlanoBackupBO::TPlanoBackupBO(TSQLConnection* pConexao) : vConexao(Exige(pConexao)) {}

// The plan starts active and encrypted, so Valida refuses it until it has a schedule entry and an
// encryption password, besides its company, name, database path and user.
TPlanoBackup TPlanoBackupBO::NovoPlano()
{
    TPlanoBackup plano;
    plano.Ativo = true;
    plano.VerificaDados = true;
    plano.RealizaRestore = true;
    plano.Criptografar = true;
    plano.NovaTentativa = true;
    plano.Tentativas = 5;
    plano.TempoTentativas = 1;
    return plano;
}

// Adds the entry unchecked, with the day stored as given; an invalid or conflicting one is only
// refused later, by Valida.
void TPlanoBackupBO::InsereAgendamentoDia(TPlanoBackup& pPlano, int pDia, const QString& pHorario)
{
    TAgendamento entrada;
    entrada.Tipo = taDiario;
    entrada.Dia = pDia;
    entrada.Horario = pHorario;
    pPlano.Agendamentos.push_back(entrada);
}

void TPlanoBackupBO::InsereAgendamentoMes(TPlanoBackup& pPlano, int pDia, const QString& pHorario)
{
    // One entry for each month, with month and day counted from 0: pDia 15 produces twelve entries
    // with Dia 14 and Mes 0 to 11.
    for (int mes = 0; mes < 12; ++mes) {
        TAgendamento entrada;
        entrada.Tipo = taMensal;
        entrada.Mes = mes;
        entrada.Dia = pDia - 1;
        entrada.Horario = pHorario;
        pPlano.Agendamentos.push_back(entrada);
    }
}

void TPlanoBackupBO::AcrescentaAgendamentos(TPlanoBackup& pPlano, const std::vector<TAgendamento>& pNovas)
{
    // Entries are gathered in a copy and moved into the plan at the end, so an exception on one of
    // them leaves the plan without any of the new ones.
    std::vector<TAgendamento> lista = pPlano.Agendamentos;
    // Accepted entries join the list at once, so the new ones are also compared with each other.
    // With 08:00 listed on the same day, another 08:00 is skipped, 09:00 raises and 10:00 is
    // added.
    for (const TAgendamento& nova : pNovas) {
        ExigeAgendavel(nova);
        const auto algumaListada = [&](bool (*pRelacao)(const TAgendamento&, const TAgendamento&)) {
            return std::any_of(lista.cbegin(), lista.cend(),
                               [&](const TAgendamento& pListada) { return pRelacao(pListada, nova); });
        };
        if (algumaListada(Iguais))
            continue;
        if (algumaListada(Conflitam))
            throw Exception(AvisoDuasHoras(nova.Tipo));
        lista.push_back(nova);
    }
    pPlano.Agendamentos = std::move(lista);
}

void TPlanoBackupBO::Valida(TPlanoBackup& pPlano)
{
    // The checks stop at the first failure, so their order decides which message the user sees.
    ValidaEmpresa(pPlano.EmpresaID);
    ValidaDescricao(pPlano.Descricao);
    pPlano.UniqueID = pPlano.UniqueID.trimmed();
    // 36 is the length of a UUID written without braces, the form GravaPlanoBackup generates when
    // this is empty.
    TCamposTexto::ExigeTexto(QStringLiteral("O identificador"), pPlano.UniqueID, 36);
    ValidaOrigem(pPlano.Origem, pPlano.ID);
    ValidaUsuario(pPlano.UsuarioBD);
    if (pPlano.Criptografar && pPlano.SenhaCriptografia.isEmpty())
        throw Exception(cSemSenhaCriptografia);
    // An inactive plan may be saved without a schedule.
    if (pPlano.Ativo && pPlano.Agendamentos.empty())
        throw Exception(QStringLiteral("Nenhum agendamento de backup informado. Informe pelo menos um agendamento."));
    // Each entry is compared with those before it, which covers every pair once, and the earlier
    // ones have already passed ExigeAgendavel. Unlike in AcrescentaAgendamentos, a repeated entry
    // is an error here, since Conflitam includes equal times.
    for (auto entrada = pPlano.Agendamentos.cbegin(); entrada != pPlano.Agendamentos.cend(); ++entrada) {
        ExigeAgendavel(*entrada);
        for (auto anterior = pPlano.Agendamentos.cbegin(); anterior != entrada; ++anterior)
            if (Conflitam(*anterior, *entrada))
                throw Exception(AvisoDuasHoras(entrada->Tipo));
    }
}

void TPlanoBackupBO::ValidaEmpresa(int pEmpresaID)
{
    // An ID of 0 or below is refused without a query; any other must belong to a stored company.
    if (pEmpresaID <= 0 || !TEmpresaBO(&vConexao).RetornaEmpresa(pEmpresaID))
        throw Exception(QStringLiteral("Selecione a empresa ao qual o backup pertence."));
}

void TPlanoBackupBO::ValidaDescricao(QString& pDescricao)
{
    pDescricao = pDescricao.trimmed();
    if (pDescricao.isEmpty())
        throw Exception(QStringLiteral("Nome do backup não pode ficar em branco."));
    TCamposTexto::ExigeTexto(QStringLiteral("O nome do backup"), pDescricao, 100);
}

void TPlanoBackupBO::ValidaOrigem(QString& pOrigem, int pIdBackup)
{
    pOrigem = pOrigem.trimmed();
    if (pOrigem.isEmpty())
        throw Exception(QStringLiteral("Caminho do arquivo do banco não pode ficar em branco."));
    TCamposTexto::ExigeTexto(QStringLiteral("O caminho do banco de dados"), pOrigem, 500);
    // Asked after the trimming, so the path compared is the one that will be stored. The plan's ID
    // goes along because its own row is not another backup.
    if (TPlanoBackupDAO(&vConexao).OrigemJaCadastrada(pOrigem, pIdBackup))
        throw Exception(QStringLiteral("O arquivo do banco informado já está cadastrado em outro backup. Não é possível "
                                       "cadastrar dois backups para o mesmo banco de dados."));
}

void TPlanoBackupBO::ValidaUsuario(QString& pUsuarioBD)
{
    pUsuarioBD = pUsuarioBD.trimmed();
    if (pUsuarioBD.isEmpty())
        throw Exception(QStringLiteral("Usuário não pode ficar em branco."));
    TCamposTexto::ExigeTexto(QStringLiteral("O usuário do banco de dados"), pUsuarioBD, 30);
}

QString TPlanoBackupBO::SenhaCriptografiaGuardada(const QString& pSenha)
{
    // Blanks at the ends do not become part of the password, and one made only of blanks counts as
    // empty.
    const QString senha = pSenha.trimmed();
    if (senha.isEmpty())
        throw Exception(cSemSenhaCriptografia);
    return TCamposTexto::SenhaGuardada(QStringLiteral("A senha de criptografia"), senha);
}

void TPlanoBackupBO::TesteConexaoBD(const QString& pCaminho, const QString& pUsuario, const QString& pSenha)
{
    try {
        // Constructing the object is the whole test: a failure raises, and on success the
        // connection is dropped when the block ends. An empty password is replaced by the SYSDBA
        // default whatever the user name is.
        const TSQLConnection teste(pCaminho, pUsuario, pSenha.isEmpty() ? TConexao::SenhaPadraoSYSDBA() : pSenha,
                                   TConexao::TempoLimiteConexao());
    } catch (const std::exception& e) {
        throw Exception(QStringLiteral("Não foi possível se conectar ao banco de dados: ") + pCaminho + QStringLiteral(".")
                        + QStringLiteral("\rMotivo: ") + MensagemExcecao(e));
    }
}

TDestino TPlanoBackupBO::RetornaDestinoZarvCloud()
{
    TDestinoDAO destinos(&vConexao);
    // A cloud destination already stored is reused; the rest runs only when there is none, taking
    // address and port from the settings. A port that is not a number becomes 0.
    if (auto nuvem = destinos.Retorna(CondicaoDestinoNuvem()))
        return *nuvem;
    TConfiguracoesDAO configuracoes(&vConexao);
    TDestino nuvem;
    nuvem.Descricao = QStringLiteral("ZARV CLOUD SERVER");
    nuvem.Tipo = tdZarv;
    nuvem.Caminho = configuracoes.RetornaCampoValor(QStringLiteral("ENDERECOFTP"));
    nuvem.PortaFTP = configuracoes.RetornaCampoValor(QStringLiteral("PORTAFTP")).toInt();
    destinos.Insere(nuvem);
    return nuvem;
}

void TPlanoBackupBO::GravaPlanoBackup(TPlanoBackup& pPlano)
{
    // Runs before the transaction opens, so a refused plan writes nothing. It also trims UniqueID,
    // so one made of blanks gets a generated value below.
    Valida(pPlano);
    if (pPlano.UniqueID.isEmpty())
        pPlano.UniqueID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    TTransacao transacao(vConexao);
    // An active plan is given a cloud destination when it lists none; an inactive one keeps its
    // destinations as they are. The destination may be created here, so this belongs inside the
    // transaction.
    if (pPlano.Ativo && std::none_of(pPlano.Destinos.cbegin(), pPlano.Destinos.cend(),
                                     [](const TDestino& pDestino) { return pDestino.Tipo == tdZarv; }))
        pPlano.Destinos.push_back(RetornaDestinoZarvCloud());
    TPlanoBackupDAO planos(&vConexao);
    TAgendamentoDAO agendamentos(&vConexao);
    if (pPlano.ID > 0) {
        planos.Atualiza(pPlano, TCondicao(QStringLiteral(" ID = ?"), {pPlano.ID}));
        // The schedule is replaced rather than compared: the old entries are deleted here and the
        // current list is inserted below.
        agendamentos.Deleta(TCondicao(QStringLiteral(" ID_BACKUP = ?"), {pPlano.ID}));
    } else {
        planos.Insere(pPlano);
    }
    // Destinations and schedule entries refer to pPlano.ID, which a new plan has only after its
    // insert, so they must follow it.
    planos.GravaRelacaoDestinos(pPlano);
    for (auto& entrada : pPlano.Agendamentos) {
        entrada.ID_Backup = pPlano.ID;
        agendamentos.Insere(entrada);
    }
    // Until this point nothing is confirmed; an exception above abandons the plan, its
    // destinations and its schedule together.
    transacao.Confirma();
}
