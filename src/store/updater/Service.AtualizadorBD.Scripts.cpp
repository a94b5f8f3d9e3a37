/*
 * Seeds and corrects the data of the local database: numbering, factory records, configuration,
 * holidays and tables carried over from older names. RodaScripts drives the steps in a fixed
 * order, and RodaScript guards a step through the SCRIPTS table, so a recorded one is not
 * repeated. Outside the table migration the statements commit one by one, so a body can stop
 * halfway and has to tolerate running again from its start, which is why the inserts look for
 * their row first. A failed body is reported and later scripts still run, while a failure to
 * record a script leaves RodaScripts altogether.
 */
#include "store/updater/Service.AtualizadorBD.h"

#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.SenhaUsuario.h"
#include "store/Util.ExecucoesInterrompidas.h"

#include <QDateTime>

namespace {
const QChar CR('\r');

// A failure to record a script ends the whole run.
class EGravaScript : public Exception {
public:
    using Exception::Exception;
};

// Host of the maker's services in the seeded addresses (our peer simulators by default).
QString HostServicos()
{
    return TAjustesInstalacao::Texto(QStringLiteral("HostServicosZarv"), QStringLiteral("127.0.0.1"));
}

QString UrlZarvCloud()
{
    return QStringLiteral("http://%1:2020/zarvcloud").arg(HostServicos());
}

QString UrlHistoricoVersao()
{
    return QStringLiteral("http://%1:2020/HistVersClie/services/IwsHistVersCliePort?wsdl").arg(HostServicos());
}

// ScriptInicial grants these to user 1. A name added here reaches only databases where that script
// is still pending.
const QStringList cFuncionalidades = {
    "CADASTRAR_NOVO_PLANO", "EDITAR_PLANO", "EXCLUIR_PLANO", "REALIZAR_BACKUP_MANUAL", "REALIZAR_RESTORE",
    "ACESSO_CONFIGURACOES", "ACESSO_LOG", "CADASTRO_USUARIO", "GERENCIA_SERVICO"};

struct TFeriadoInicial {
    const char* Nome;
    int Ano, Mes, Dia;
};

// Feriados tells entries apart by date and not by name, so both Natal rows, 2019 and 2020, are
// inserted.
const TFeriadoInicial cFeriados[] = {
    {"Natal", 2019, 12, 25},
    {"Reveillon", 2020, 1, 1},
    {"Carnaval", 2020, 2, 25},
    {"Paixao de Cristo", 2020, 4, 10},
    {"Tiradentes", 2020, 4, 21},
    {"Dia do Trabalho", 2020, 5, 1},
    {"Corpus Christi", 2020, 6, 11},
    {"Independencia do Brasil", 2020, 9, 7},
    {"Nossa Sra. Aparecida", 2020, 10, 12},
    {"Finados", 2020, 11, 2},
    {"Proclamacao da Republica", 2020, 11, 15},
    {"Natal", 2020, 12, 25},
};
} // namespace

// One table to carry over, recorded in SCRIPTS under Script. Colunas must exist under the same
// names in the old and the new table. ColunasExtras and ValoresExtras are pasted straight after
// that list, so each starts with a comma and both need the same number of items; they stay empty
// when the new table adds nothing.
struct TAtualizadorBDService::TMigracao {
    QString Script;
    QString Rotulo;
    QStringList Origens; // the first one present is migrated
    QString Destino;
    QString Colunas;
    QString ColunasExtras;
    QString ValoresExtras;
};

// Valor gives an invalid QVariant when the query has no row, so pending means that the name was
// never recorded. The name is the key: rewording a script's text makes it run again on every
// database.
bool TAtualizadorBDService::ScriptPendente(const QString& pNome)
{
    return !Valor(QStringLiteral("SELECT * FROM SCRIPTS WHERE SCRIPT = ?"), {pNome}).isValid();
}

// The INSERT names no columns, so it relies on SCRIPTS having exactly one.
void TAtualizadorBDService::GravaScript(const QString& pNome)
{
    Progresso(QString(), 0);
    Progresso(QString(), 1);
    try {
        Executa(QStringLiteral("INSERT INTO SCRIPTS VALUES (?) "), {pNome});
    } catch (const std::exception& e) {
        ReportaExcecao(QStringLiteral("Grava Script. REGISTRO:") + pNome, e);
        // The change of type lets the handlers above tell this failure from an ordinary one: they
        // rethrow it instead of moving on to the next script.
        throw EGravaScript(MensagemExcecao(e));
    }
}

// The name is recorded only after the body returns. When the body raises, the failure is reported
// under pRotulo and the script stays pending, but what it had already committed remains.
void TAtualizadorBDService::RodaScript(const QString& pNome, const QString& pRotulo, const std::function<void()>& pCorpo)
{
    if (!ScriptPendente(pNome))
        return;
    Progresso(pNome, 0);
    try {
        pCorpo();
    } catch (const EGravaScript&) {
        // This handler has to precede the general one, which would otherwise report the failure a
        // second time and let the run continue.
        throw;
    } catch (const std::exception& e) {
        ReportaExcecao(pRotulo, e);
        return;
    }
    // Called outside the try block, so a recording failure goes straight up to RodaScripts and its
    // caller.
    GravaScript(pNome);
}

// The order is by dependency and not by number: ScriptInicial comes first because the later
// scripts work on the ADMIN user and the settings it creates. 2808 runs before 2701 although its
// number is higher.
void TAtualizadorBDService::RodaScripts()
{
    ScriptInicial();
    RodaScript(QStringLiteral("ATUALIZANDO SCRIPT 2304"), QStringLiteral("Script 2304"), [this] {
        SenhaAdministrador(TSenhaUsuario::Fabrica(TSenhaUsuario::sf2304));
        // Unlike the seeding in ScriptInicial, this replaces a URL that is already stored. On a
        // new database the seed has just written the same value, so nothing is changed here.
        AtualizaConfiguracao(QStringLiteral("URLZARVCLOUD"), UrlZarvCloud(),
                             QStringLiteral("Falha ao atualizar URL de acesso ao Salvex."));
    });
    RodaScript(QStringLiteral("ATUALIZANDO SCRIPT 2310"), QStringLiteral("Script 2310"), [this] {
        AtualizaConfiguracao(QStringLiteral("URLHISTORICOVERSAO"), UrlHistoricoVersao(),
                             QStringLiteral("Falha ao atualizar URL de acesso ao Histórico de Versão."));
        AtualizaConfiguracao(QStringLiteral("ENVIAEMAILNOTIFICACAO"), QStringLiteral("1"),
                             QStringLiteral("Falha ao inserir ENVIAEMAILNOTIFICACAO."));
        AtualizaConfiguracao(QStringLiteral("ENVIAEMAILSUCESSO"), QStringLiteral("1"),
                             QStringLiteral("Falha ao inserir ENVIAEMAILSUCESSO."));
    });
    RodaScript(QStringLiteral("ATUALIZANDO SCRIPT 2312"), QStringLiteral("Script 2312"), [this] { Feriados(); });
    // Runs after 2304, so when both are pending and the password may still be replaced, the value
    // set here is the one that stays.
    RodaScript(QStringLiteral("ATUALIZANDO SCRIPT 2702"), QStringLiteral("Script 2702"), [this] {
        SenhaAdministrador(TSenhaUsuario::Fabrica(TSenhaUsuario::sf2702));
    });
    Script2808();
    RodaScript(QStringLiteral("ATUALIZANDO SCRIPT 2701"), QStringLiteral("Script 2701"), [this] {
        // the record counts of each copy and the verifications of the backups in the cloud
        NumeraTabela(QStringLiteral("BACKUPS_EXECUCAO_TABELAS"));
        NumeraTabela(QStringLiteral("VERIFICACOES_BACKUP"));
    });
    // COALESCE makes a null PID_PROCESSO count as 0, so both forms of a missing owner are closed.
    // A row with a process number is left alone even if it is still open.
    RodaScript(QStringLiteral("ATUALIZANDO SCRIPT 2703"), QStringLiteral("Script 2703"), [this] {
        // an open verification now holds its plan until its owner's end is recorded or swept: one
        // left open by an earlier version names no owner, and its process is long gone
        ExecutaScript(QStringLiteral("UPDATE VERIFICACOES_BACKUP SET DATA_CONCLUSAO = CURRENT_TIMESTAMP, SUCESSO = 0, MOTIVO = ? "
                                     "WHERE DATA_CONCLUSAO IS NULL AND COALESCE(PID_PROCESSO, 0) = 0"),
                      QStringLiteral("Falha ao encerrar as verificações interrompidas."),
                      {TExecucoesInterrompidas::MotivoVerificacao().toUtf8()});
    });
}

// Numbering comes before the inserts because they give no ID and depend on the trigger to supply
// it. With the default start of 0 the first row of a newly numbered table gets ID 1, which is the
// user the permissions below refer to.
void TAtualizadorBDService::ScriptInicial()
{
    RodaScript(QStringLiteral("ATUALIZANDO SCRIPT INICIAL"), QStringLiteral("Script Inicial"), [this] {
        // Only tables that exist are numbered: a new database never held the two older ones.
        for (const char* tabela : {"EMAILS_NOTIFICACAO", "USUARIOS", "USUARIOS_PERMISSOES", "BACKUPS", "DESTINOS",
                                   "AGENDAMENTOS", "BACKUP_EXECUCAO", "RESTAURACOES", "ATIVIDADES", "LOGS"}) {
            if (TabelaExiste(QLatin1String(tabela)))
                NumeraTabela(QLatin1String(tabela));
        }
        // Only the name is checked, so an existing ADMIN keeps its password whatever it is.
        if (!RegistroExiste(QStringLiteral("USUARIOS"), QStringLiteral("NOME"), QStringLiteral("ADMIN")))
            InsereDados(QStringLiteral("USUARIOS"), QStringLiteral("NOME, SENHA"), QStringLiteral("?, ?"),
                        {QStringLiteral("ADMIN"), TSenhaUsuario::Fabrica(TSenhaUsuario::sfInicial)});
        for (const QString& funcionalidade : cFuncionalidades) {
            // Joining the two columns tests the pair with a single value: user 1 with EDITAR_PLANO
            // is looked up as 1EDITAR_PLANO. User 11 would give 11EDITAR_PLANO, which does not
            // match. An existing row is kept even when its PERMISSAO is not 1.
            if (!RegistroExiste(QStringLiteral("USUARIOS_PERMISSOES"), QStringLiteral("ID_USUARIO||FUNCIONALIDADE"),
                                QStringLiteral("1") + funcionalidade))
                InsereDados(QStringLiteral("USUARIOS_PERMISSOES"), QStringLiteral("ID_USUARIO, FUNCIONALIDADE, PERMISSAO"),
                            QStringLiteral("1, ?, 1"), {funcionalidade});
        }
        // Starting values only: a key that already exists keeps what it holds, so changing a value
        // here does not alter databases already seeded. The server addresses are computed from the
        // configured host at the moment the script runs.
        const std::pair<QString, QString> sementes[] = {
            {"ALERTABKPPARALISADOCICLO", "1"}, {"ALERTAELIMINARBKPANTIGO", "1"},
            {"ALERTAESPACO", "1"},             {"ALERTATEMPOUPZARV", "1"},
            {"ALERTAUPLOADZARV", "0"},         {"BACKUPUSUARIOSDESCONECTADOS", "0"},
            {"CAMINHOGBAK", "/usr/bin/gbak"},  {"EMAIL_CRIPTOGRAFIASSL", ""},
            {"EMAIL_EMAILREMENTE", ""},        {"EMAIL_EMAILREMETENTE", ""},
            {"EMAIL_NOMEREMETENTE", ""},       {"EMAIL_PORTA", "587"},
            {"EMAIL_SENHA", ""},               {"EMAIL_SERVIDORSMTP", ""},
            {"EMAIL_USUARIO", ""},             {"ENDERECOFTP", HostServicos()},
            {"INICIARCOMWINDOWS", "1"},        {"PERCENTUALESPACO", "10"},
            {"PORTAFTP", "21"},                {"TEMPOUPZARV", "10"},
            {"URLZARVCLOUD", UrlZarvCloud()},  {"UPLOADHTTP", "1"},
        };
        for (const auto& [chave, valor] : sementes)
            SemeiaConfiguracao(chave, valor);
        // A single destination of type 3 is enough to skip this, whatever its description or
        // address.
        if (!RegistroExiste(QStringLiteral("DESTINOS"), QStringLiteral("TIPO"), 3))
            InsereDados(QStringLiteral("DESTINOS"), QStringLiteral("DESCRICAO, TIPO, CAMINHO, PORTA"),
                        QStringLiteral("?, 3, ?, 21"), {QStringLiteral("ZARV CLOUD SERVER"), HostServicos()});
        // the first company gets the identifier 2
        NumeraTabela(QStringLiteral("EMPRESA"), GeneratorExiste(QStringLiteral("GEN_EMPRESA")) ? 0 : 1);
        // There is no WHERE, so every PARALOGIN row receives the address. On an empty table the
        // UPDATE succeeds without touching a row; the check that follows then finds no match and
        // inserts the first one.
        ExecutaScript(QStringLiteral("UPDATE PARALOGIN SET WSZARVVERSAOCLIENTE = ?"),
                      QStringLiteral("Falha ao atualizar link de histórico de versão."), {UrlHistoricoVersao()});
        if (!RegistroExiste(QStringLiteral("PARALOGIN"), QStringLiteral("WSZARVVERSAOCLIENTE"), UrlHistoricoVersao()))
            InsereDados(QStringLiteral("PARALOGIN"), QStringLiteral("WSZARVVERSAOCLIENTE"), QStringLiteral("?"),
                        {UrlHistoricoVersao()});
    });
}

// Moves ADMIN from one factory password to another. Without an ADMIN row the first test lets the
// call through, but the update then matches nothing, so no user is created.
void TAtualizadorBDService::SenhaAdministrador(const QString& pSenha)
{
    // a password the administrator has set since (stored as a hash) is never reset
    const QVariant atual = Valor(QStringLiteral("SELECT SENHA FROM USUARIOS WHERE NOME = 'ADMIN'"));
    if (atual.isValid() && !TSenhaUsuario::Legada(atual.toString()))
        return;
    // The joined value avoids a needless update when the password is already the wanted one.
    if (!RegistroExiste(QStringLiteral("USUARIOS"), QStringLiteral("NOME||SENHA"), QStringLiteral("ADMIN") + pSenha))
        AlteraDados(QStringLiteral("USUARIOS"), QStringLiteral("SENHA = ?"), QStringLiteral("NOME = 'ADMIN'"), {pSenha});
}

// Imposes the value, replacing whatever the key holds, where SemeiaConfiguracao would keep it. The
// joined comparison skips the write only when key and value both match already; a null VALOR makes
// the concatenation null, which equals nothing, so it is written.
void TAtualizadorBDService::AtualizaConfiguracao(const QString& pChave, const QString& pValor, const QString& pRotulo)
{
    if (!RegistroExiste(QStringLiteral("CONFIGURACOES"), QStringLiteral("NOMECONFIG||VALOR"), pChave + pValor))
        ExecutaScript(QStringLiteral("UPDATE OR INSERT INTO CONFIGURACOES (NOMECONFIG, VALOR) VALUES (?, ?) "
                                     "MATCHING (NOMECONFIG)"),
                      pRotulo, {pChave, pValor});
}

// Adds the key only when it is missing. Because the value is not compared, this can run on every
// update without undoing a setting that was changed.
void TAtualizadorBDService::SemeiaConfiguracao(const QString& pChave, const QString& pValor)
{
    if (!RegistroExiste(QStringLiteral("CONFIGURACOES"), QStringLiteral("NOMECONFIG"), pChave))
        InsereDados(QStringLiteral("CONFIGURACOES"), QStringLiteral("NOMECONFIG, VALOR"), QStringLiteral("?, ?"),
                    {pChave, pValor});
}

// The generator is created only when absent, so running again after a partial failure does not set
// the counter back and hand out identifiers already used.
void TAtualizadorBDService::Feriados()
{
    // the first holiday gets the identifier 2
    if (!GeneratorExiste(QStringLiteral("GEN_FERIADO")))
        AtualizaGenerator(QStringLiteral("GEN_FERIADO"), 1);
    // The trigger assigns New.ID without testing it, so an ID supplied in an INSERT would be
    // replaced by the generator's next value.
    AtualizaTrigger(QStringLiteral("FERIADOS"), QStringLiteral("FERIADOS_BI0"),
                    QStringLiteral("begin") + CR + QStringLiteral("   New.ID = Gen_Id(GEN_FERIADO,1);") + CR
                        + QStringLiteral("end"),
                    ttBeforeInsert);
    for (const auto& feriado : cFeriados) {
        // Holidays are stored at midnight and the check compares the full date and time, so Natal
        // 2019 is looked up as 2019-12-25 00:00. A row holding the same day at another hour would
        // not be recognised.
        const QDateTime data(QDate(feriado.Ano, feriado.Mes, feriado.Dia), QTime(0, 0));
        if (RegistroExiste(QStringLiteral("FERIADOS"), QStringLiteral("DATA"), data))
            continue;
        ExecutaScript(QStringLiteral("INSERT INTO FERIADOS(NOME, DATA) ") + CR + QStringLiteral("VALUES(?, ?)"),
                      QStringLiteral("Falha ao inserir Feriado de %1 %2").arg(QLatin1String(feriado.Nome)).arg(feriado.Ano),
                      {QLatin1String(feriado.Nome), data});
    }
    // Applies to every backup plan, with no condition. It does so only until the script is
    // recorded, so plans changed later keep their own choice.
    ExecutaScript(QStringLiteral("UPDATE BACKUPS SET REALIZARESTORE = 1, VERIFICADADOS = 1"),
                  QStringLiteral("Erro ao ativar parametros obrigatorios nos Backups cadastrados."));
}

// Moves the rows of the old table into the new one, removes the old one and then numbers the
// target. Running it again after success is harmless: with no old table left, only the numbering
// is done, which matters if recording the script failed after the copy was committed.
void TAtualizadorBDService::MigraTabela(const TMigracao& pMigracao)
{
    QString origem;
    // Order is preference: if two old tables exist, only the first listed is copied and dropped,
    // and the other stays in the database.
    for (const QString& candidata : pMigracao.Origens) {
        if (TabelaExiste(candidata)) {
            origem = candidata;
            break;
        }
    }
    // the target comes from the structure validation; without it nothing is migrated, and the
    // script stays pending for the next update
    if (!TabelaExiste(pMigracao.Destino))
        throw Exception(QStringLiteral("A tabela %1 não existe.").arg(pMigracao.Destino));
    const QString geradorOrigem = QStringLiteral("GEN_") + origem;
    const QString trigger = pMigracao.Destino + QStringLiteral("_BI0");
    // Stays 0 when there is no old table or it had no generator; NumeraMigrada then goes by the
    // highest stored ID alone.
    qint64 ultimoId = 0;
    if (!origem.isEmpty()) {
        // the copied rows keep their identifiers: the target's numbering stays off meanwhile
        const bool desligaTrigger = TriggerExiste(pMigracao.Destino, trigger);
        // Done before the try block: if switching off fails, nothing has been changed yet and
        // there is nothing to switch back on.
        if (desligaTrigger)
            ExecutaScript(QStringLiteral("ALTER TRIGGER %1 INACTIVE").arg(trigger),
                          QStringLiteral("PAtivaTriggers TAB:") + trigger);
        try {
            const bool temGerador = GeneratorExiste(geradorOrigem);
            // Must be read before the copy, since the sequence is dropped further down and its
            // last value would be lost.
            ultimoId = temGerador ? ValorGenerator(geradorOrigem) : 0;
            // Copy and drop in one transaction: once the old table is gone the copy can never
            // run again over newer rows.
            TTransacaoNativa transacao(Conexao());
            // Reports under the label of the step that failed and raises again, so the remaining
            // steps and the commit are not reached.
            const auto passo = [&](const QString& pSQL, const QString& pRotulo) {
                try {
                    transacao.Executa(pSQL);
                } catch (const std::exception& e) {
                    ReportaExcecao(pRotulo, e);
                    throw;
                }
            };
            const QString rotuloCopia = QStringLiteral("Falha ao atualizar a tabela %1 -> %2").arg(origem, pMigracao.Destino);
            // Rows already in the target are discarded, because the copied ones bring their own
            // IDs and could collide with them.
            passo(QStringLiteral("DELETE FROM ") + pMigracao.Destino,
                  QStringLiteral("Falha ao limpar registros da nova tabela ") + pMigracao.Destino);
            // For BACKUPS_EXECUCAO the column list ends in MD5, TENTATIVA, HORATENTATIVA and the
            // SELECT list in MD5, 0, ''. The position in the two lists decides which value goes
            // where.
            passo(QStringLiteral("INSERT INTO %1 (%2%3) SELECT %2%4 FROM %5")
                      .arg(pMigracao.Destino, pMigracao.Colunas, pMigracao.ColunasExtras, pMigracao.ValoresExtras, origem),
                  rotuloCopia);
            passo(QStringLiteral("DROP TABLE ") + origem, QStringLiteral("Falha ao deletar a tabela antiga ") + origem);
            if (temGerador)
                passo(QStringLiteral("DROP SEQUENCE ") + geradorOrigem,
                      QStringLiteral("Falha ao deletar a sequência da tabela antiga ") + origem);
            try {
                // Firebird carries out much of the work of a DROP only at commit, so a refusal may
                // first show up here, outside the reach of passo; hence the separate report.
                transacao.Confirma();
            } catch (const std::exception& e) {
                ReportaExcecao(rotuloCopia, e);
                throw;
            }
        } catch (const std::exception&) {
            // Covers the failure path only, so that the target goes on numbering new rows. After a
            // successful copy the trigger is still off when NumeraMigrada is called below.
            if (desligaTrigger)
                ExecutaScript(QStringLiteral("ALTER TRIGGER %1 ACTIVE").arg(trigger),
                              QStringLiteral("PAtivaTriggers TAB:") + trigger);
            throw;
        }
    }
    NumeraMigrada(pMigracao.Destino, ultimoId);
}

void TAtualizadorBDService::NumeraMigrada(const QString& pTabela, qint64 pUltimoId)
{
    // A table that never had numbering gets it here; its generator continues after every
    // identifier already stored, migrated or not.
    const qint64 maiorId = Valor(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM ") + pTabela).toLongLong();
    // The larger of the two wins. With an old generator at 120 and a highest ID of 118, numbering
    // starts from 120 and the next row gets 121, so the deleted 119 and 120 are not reused. Both
    // at 0 gives 1 to the first row.
    NumeraTabela(pTabela, std::max(pUltimoId, maiorId));
}

// Has no record under its own name: the migrations and the two adjustments of BACKUPS are recorded
// one by one, while the settings are checked on every update. The first failure skips the rest of
// this method, and parts already recorded are not repeated next time.
void TAtualizadorBDService::Script2808()
{
    Progresso(QStringLiteral("ATUALIZANDO SCRIPT 2808"), 0);
    const TMigracao migracoes[] = {
        {QStringLiteral("ATUALIZA TABELA BACKUPS_EXECUCAO"), QStringLiteral("Script atualiza tabela BACKUPS_EXECUCAO"),
         {QStringLiteral("BACKUP_EXECUCAO")}, QStringLiteral("BACKUPS_EXECUCAO"),
         QStringLiteral("ID, ID_BACKUP, ID_DESTINO, STATUS, ID_AGENDAMENTO, DATA_INICIO, DATA_CONCLUSAO, OBSERVACAO, "
                        "NOMEARQUIVO, TAMANHO_ARQUIVO, LINK_DIRETO, SENHA_CRIPTOGRAFIA, BACKUP_MANUAL, STATUS_TRANSF, "
                        "ID_BACKUP_CLOUD, UPLOAD_PARCIAL_PART, UPLOAD_PARCIAL_TOTAL, MD5"),
         QStringLiteral(", TENTATIVA, HORATENTATIVA"), QStringLiteral(", 0, ''")},
        {QStringLiteral("ATUALIZA TABELA RESTORES_EXECUCAO"), QStringLiteral("Script atualiza tabela RESTORES_EXECUCAO"),
         {QStringLiteral("RESTAURACOES"), QStringLiteral("RESTORIES_EXECUCAO")}, QStringLiteral("RESTORES_EXECUCAO"),
         QStringLiteral("ID, ID_BACKUP, ID_RESTORE_CLOUD, STATUS, STATUS_TRANSF, DATA_INICIO, DATA_FIM, NOME_ARQUIVO, "
                        "NOME_BANCO, OBSERVACAO"),
         QString(), QString()},
    };
    try {
        for (const auto& migracao : migracoes) {
            // A recorded migration is never copied again, since MigraTabela begins by emptying the
            // target.
            if (!ScriptPendente(migracao.Script)) {
                // done earlier; a table left without its numbering gets it now
                if (TabelaExiste(migracao.Destino)
                    && (!GeneratorExiste(QStringLiteral("GEN_") + migracao.Destino)
                        || !TriggerExiste(migracao.Destino, migracao.Destino + QStringLiteral("_BI0"))))
                    NumeraMigrada(migracao.Destino, 0);
                continue;
            }
            try {
                MigraTabela(migracao);
            } catch (const std::exception& e) {
                ReportaExcecao(migracao.Rotulo, e);
                throw;
            }
            GravaScript(migracao.Script);
        }
        SemeiaConfiguracao(QStringLiteral("ATUALIZA_FERIADO_NACIONAL"), QStringLiteral("0"));
        SemeiaConfiguracao(QStringLiteral("ANO_FERIADO_NACIONAL"), QString(""));
        // Not guarded by a record, so these two keys are removed on each update whenever they hold
        // a value; rows with a null VALOR stay.
        ExcluiDados(QStringLiteral("CONFIGURACOES"), QStringLiteral("NOMECONFIG IN (?, ?) AND VALOR IS NOT NULL"),
                    {QStringLiteral("VERSAO_SALVEX_INTEGRADOR"), QStringLiteral("VERSAO_SERVICO_SALVEX_INTEGRADOR")});
        if (ScriptPendente(QStringLiteral("ATUALIZA TEMPO TENTATIVAS BACKUP"))) {
            // Caps the interval: 30 becomes 5 and 3 is left alone. Being recorded, it happens
            // once, so a larger value entered afterwards is kept.
            ExecutaScript(QStringLiteral("UPDATE BACKUPS SET TEMPOTENTATIVAS = 5 WHERE TEMPOTENTATIVAS > 5"),
                          QStringLiteral("Falha ao atualizar o tempo de tentativas na tabela BACKUPS. "));
            GravaScript(QStringLiteral("ATUALIZA TEMPO TENTATIVAS BACKUP"));
        }
        SemeiaConfiguracao(QStringLiteral("PERMITE_BKP_FERIADO"), QStringLiteral("0"));
        if (ScriptPendente(QStringLiteral("ATUALIZA NUMERO TENTATIVAS BACKUP"))) {
            // Only an exact 0 is raised to 1; a null TENTATIVAS does not satisfy the comparison
            // and stays null.
            ExecutaScript(QStringLiteral("UPDATE BACKUPS SET TENTATIVAS = 1 WHERE TENTATIVAS = 0"),
                          QStringLiteral("Falha ao atualizar o número de tentativas na tabela BACKUPS. "));
            GravaScript(QStringLiteral("ATUALIZA NUMERO TENTATIVAS BACKUP"));
        }
    } catch (const EGravaScript&) {
        // Passes through RodaScripts and ProcessaAtualizacao, neither of which catches it, so the
        // version is not recorded.
        throw;
    } catch (const std::exception& e) {
        // The exception ends here and RodaScripts goes on with 2701 and 2703. The reported failure
        // still counts, which keeps GravaVersao from being called.
        ReportaExcecao(QStringLiteral("Script 2808"), e);
    }
}
