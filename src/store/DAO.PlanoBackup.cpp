#include "DAO.PlanoBackup.h"

TDestinoDAO::TDestinoDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("DESTINOS"),
                  TMapa<TDestino>()
                      .Inteiro("ID", &TDestino::ID)
                      .Texto("DESCRICAO", &TDestino::Descricao)
                      .Enumerado("TIPO", &TDestino::Tipo)
                      .Texto("CAMINHO", &TDestino::Caminho)
                      .Texto("USUARIO", &TDestino::Usuario)
                      .Texto("SENHA", &TDestino::Senha)
                      .Inteiro("PORTA", &TDestino::PortaFTP)
                      .Texto("DIRETORIOFTP", &TDestino::DiretorioFTP),
                  true)
{
}

TAgendamentoDAO::TAgendamentoDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("AGENDAMENTOS"),
                  TMapa<TAgendamento>()
                      .Inteiro("ID", &TAgendamento::ID)
                      .Inteiro("ID_BACKUP", &TAgendamento::ID_Backup)
                      .Enumerado("TIPO", &TAgendamento::Tipo)
                      .Inteiro("MES", &TAgendamento::Mes)
                      .Inteiro("DIA", &TAgendamento::Dia)
                      .Texto("HORARIO", &TAgendamento::Horario),
                  true)
{
}

std::vector<TAgendamento> TAgendamentoDAO::DoPlano(int pIDBackup)
{
    return RetornaLista({QStringLiteral(" ID_BACKUP = ? ORDER BY ID"), {pIDBackup}}).value_or(std::vector<TAgendamento>{});
}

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
                      .Enumerado("BACKUPSANTIGOS", &TPlanoBackup::QtdBackupsAntigos)
                      .Flag("VERIFICADADOS", &TPlanoBackup::VerificaDados)
                      .Flag("IGNORAFALHASSEC", &TPlanoBackup::IgnoraFalhasSecundario)
                      .Flag("REALIZARESTORE", &TPlanoBackup::RealizaRestore)
                      .Flag("CRIPTOGRAFIA", &TPlanoBackup::Criptografar)
                      .Flag("ALERTAINICIO", &TPlanoBackup::AlertaInicio)
                      .Texto("SENHACRIPTOGRAFIA", &TPlanoBackup::SenhaCriptografia)
                      .Flag("ALERTAEXCLUSAOANTIGOS", &TPlanoBackup::AlertaExclusaoAntigos)
                      .Flag("NOVATENTATIVA", &TPlanoBackup::NovaTentativa)
                      .Inteiro("TENTATIVAS", &TPlanoBackup::Tentativas)
                      .Inteiro("TEMPOTENTATIVAS", &TPlanoBackup::TempoTentativas),
                  true)
{
}

std::vector<TDestino> TPlanoBackupDAO::BuscaDestinos(int pID)
{
    std::vector<TDestino> destinos;
    TDestinoDAO destinoDAO(&Conexao());
    try {
        std::vector<std::pair<int, int>> ligacoes;
        Consulta(QStringLiteral("SELECT ID_DESTINO, POSICAO FROM BACKUPS_DESTINOS WHERE ID_BACKUP = :PCOND0"), {"", {pID}},
                 [&](QSqlQuery& pQuery) { ligacoes.emplace_back(pQuery.value(0).toInt(), pQuery.value(1).toInt()); });
        for (const auto& [idDestino, posicao] : ligacoes) {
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
        Executa(QStringLiteral("DELETE FROM BACKUPS_DESTINOS WHERE ID_BACKUP = :PCOND0"), {"", {pObjeto.ID}});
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
    const TCondicao condicao = pIdBackup > 0
        ? TCondicao(QStringLiteral(" TRIM(ORIGEM) = ? AND ATIVO = 1 AND ID <> ?"), {pArquivoBanco, pIdBackup})
        : TCondicao(QStringLiteral(" TRIM(ORIGEM) = ? AND ATIVO = 1"), {pArquivoBanco});
    return RetornaValor(QStringLiteral("COUNT(*) AS QTD"), condicao).AsInteger() > 0;
}

QString TPlanoBackupDAO::RetornaDescricao(int pID)
{
    return RetornaValor(QStringLiteral("DESCRICAO"), {QStringLiteral(" ID = ?"), {pID}}).AsString();
}
