#include "store/DAO.Verificacao.h"

#include "store/Store.Transacao.h"

TContagemTabelaDAO::TContagemTabelaDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("BACKUPS_EXECUCAO_TABELAS"),
                  TMapa<TContagemTabela>()
                      .Inteiro("ID", &TContagemTabela::ID)
                      .Inteiro("ID_EXECUCAO", &TContagemTabela::ID_Execucao)
                      .Texto("TABELA", &TContagemTabela::Tabela)
                      .Inteiro("REGISTROS", &TContagemTabela::Registros),
                  true)
{
}

void TContagemTabelaDAO::Grava(int pID_Execucao, const std::map<QString, qint64>& pRegistros)
{
    TTransacao transacao(Conexao());
    Deleta({QStringLiteral(" ID_EXECUCAO = ?"), {pID_Execucao}});
    for (const auto& [tabela, registros] : pRegistros) {
        TContagemTabela contagem{0, pID_Execucao, tabela, registros};
        Insere(contagem);
    }
    transacao.Confirma();
}

std::map<QString, qint64> TContagemTabelaDAO::Registros(int pID_Execucao)
{
    std::map<QString, qint64> registros;
    for (const auto& contagem : RetornaLista({QStringLiteral(" ID_EXECUCAO = ?"), {pID_Execucao}}).value_or(TLista{}))
        registros[contagem.Tabela] = contagem.Registros;
    return registros;
}

TVerificacaoBackupDAO::TVerificacaoBackupDAO(TSQLConnection* pConexao)
    : TDAOMapeado(pConexao, QStringLiteral("VERIFICACOES_BACKUP"),
                  TMapa<TVerificacaoBackup>()
                      .Inteiro("ID", &TVerificacaoBackup::ID)
                      .Inteiro("ID_BACKUP", &TVerificacaoBackup::ID_Backup)
                      .Inteiro("ID_BACKUP_CLOUD", &TVerificacaoBackup::ID_Backup_Cloud)
                      .Texto("NOMEARQUIVO", &TVerificacaoBackup::NomeArquivo)
                      .DataHora("DATA_INICIO", &TVerificacaoBackup::Inicio)
                      .DataHora("DATA_CONCLUSAO", &TVerificacaoBackup::Conclusao)
                      .Flag("SUCESSO", &TVerificacaoBackup::Sucesso)
                      .Blob("MOTIVO", &TVerificacaoBackup::Motivo),
                  true)
{
}

void TVerificacaoBackupDAO::EncerraInterrompidas(const QDateTime& pAgora)
{
    // the new values are the condition's parameters, bound by their names
    Atualiza(QStringLiteral("DATA_CONCLUSAO = %1, SUCESSO = 0, MOTIVO = %2").arg(TCondicao::NomeParametro(0), TCondicao::NomeParametro(1)),
             {QStringLiteral(" DATA_CONCLUSAO IS NULL"),
              {pAgora, QStringLiteral("Verificação interrompida: o programa que a fazia terminou antes do fim.").toUtf8()}});
}

std::optional<TVerificacaoBackup> TVerificacaoBackupDAO::Ultima(int pID_Backup)
{
    const auto lista = RetornaListaDe(QStringLiteral("Select FIRST 1 * from VERIFICACOES_BACKUP"),
                                      {QStringLiteral(" ID_BACKUP = ? ORDER BY DATA_INICIO DESC, ID DESC"), {pID_Backup}});
    if (!lista || lista->empty())
        return std::nullopt;
    return lista->front();
}
