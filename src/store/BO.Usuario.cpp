#include "store/BO.Usuario.h"

#include "runtime/Util.Excecao.h"
#include "runtime/Util.SenhaUsuario.h"
#include "store/Store.Transacao.h"
#include "store/Util.CamposTexto.h"

namespace {
constexpr int cTamanhoNome = 30;
} // namespace

const QString TUsuarioBO::cAdministrador = QStringLiteral("ADMIN");

// Runs in the constructor's initializer list, so a null connection raises before vUsuarioDAO is
// built on it.
TSQLConnection* TUsuarioBO::Exige(TSQLConnection* pConexao)
{
    if (!pConexao)
        throw Exception(QStringLiteral("Não foi possível criar UsuarioBO.\rMotivo: É necessário fornecer uma conexão com o "
                                       "banco de dados!"));
    return pConexao;
}

TUsuarioBO::TUsuarioBO(TSQLConnection* pConexao) : vUsuarioDAO(Exige(pConexao)) {}

std::optional<TUsuario> TUsuarioBO::RetornaUsuario(int pID)
{
    return vUsuarioDAO.Retorna({QStringLiteral(" ID = ?"), {pID}});
}

std::optional<TUsuario> TUsuarioBO::RetornaUsuario(const QString& pUsuario)
{
    return vUsuarioDAO.Retorna({QStringLiteral(" NOME = ?"), {pUsuario}});
}

std::optional<TUsuario> TUsuarioBO::RetornaUsuarioLogin(const QString& pUsuario)
{
    // Both sides are upper-cased, so "maria" finds a user stored as "Maria"; RetornaUsuario
    // compares the name as it stands.
    return vUsuarioDAO.Retorna({QStringLiteral(" UPPER(NOME) = ?"), {pUsuario.toUpper()}});
}

std::vector<TUsuario> TUsuarioBO::RetornaLista()
{
    return vUsuarioDAO.RetornaLista().value_or(std::vector<TUsuario>{});
}

std::vector<TUsuario> TUsuarioBO::RetornaListaPesquisa()
{
    // The name is upper-cased for the comparison, so a row stored as "Admin" is left out as well.
    return vUsuarioDAO.RetornaLista({QStringLiteral(" UPPER(NOME) <> ?"), {cAdministrador}}).value_or(std::vector<TUsuario>{});
}

bool TUsuarioBO::UsuarioExiste(const QString& pUsuario)
{
    return RetornaUsuario(pUsuario).has_value();
}

bool TUsuarioBO::ExisteUsuarioCadastrado()
{
    return vUsuarioDAO.Retorna({QStringLiteral(" UPPER(NOME) <> ?"), {cAdministrador}}).has_value();
}

QString TUsuarioBO::ChecaNomeNovo(const QString& pNome)
{
    const QString nome = pNome.trimmed();
    if (nome.isEmpty())
        return QStringLiteral("Usuário não pode ficar em branco.");
    // ExigeTexto reports by raising; its message is returned instead, so the caller gets each of
    // these warnings the same way.
    try {
        TCamposTexto::ExigeTexto(QStringLiteral("Usuário"), nome, cTamanhoNome);
    } catch (const Exception& e) {
        return e.Message();
    }
    if (UsuarioExiste(nome))
        return QStringLiteral("Usuário informado já existe.");
    return {};
}

int TUsuarioBO::RetornaPermissao(const QString& pFunc, int pID)
{
    // A user not yet inserted has an ID below 1 and so no rows: the answer is 0 without a query.
    return pID < 1 ? 0 : vUsuarioDAO.RetornaPermissao(pFunc, pID);
}

void TUsuarioBO::PreencheCDSPermissoes(TTabelaMemoria& pCds, int pID_Usuario)
{
    pCds.Colunas = QStringList{QStringLiteral("FUNCIONALIDADE"), QStringLiteral("PERMISSAO"), QStringLiteral("ID_FUNC")};
    pCds.Linhas.clear();
    // Counts through the enum as integers, so the functions between the two bounds must keep
    // consecutive values.
    for (int funcao = puNOVOPLANO; funcao <= puGERENCIASERVICO; ++funcao) {
        const auto membro = static_cast<TPermissoesUsuario>(funcao);
        const QString codigo = TextoArmazenado(membro);
        // The cells follow the order of Colunas above; GravaUsuario later reads them back by those
        // column names.
        pCds.Linhas.append({TextoExibicao(membro), RetornaPermissao(codigo, pID_Usuario), codigo});
    }
}

TPermissaoList TUsuarioBO::PreencheListaPermissoes(int pID_Usuario)
{
    TPermissaoList lista;
    for (int funcao = puNOVOPLANO; funcao <= puNULL; ++funcao) {
        const auto membro = static_cast<TPermissoesUsuario>(funcao);
        // Anything but exactly 1 denies the function, and a missing row reads as 0, so a function
        // never stored for the user is denied.
        lista.push_back({0, membro, RetornaPermissao(TextoArmazenado(membro), pID_Usuario) == 1});
    }
    return lista;
}

QString TUsuarioBO::ChecaSenhaNova(const QString& pSenha)
{
    if (pSenha.trimmed().isEmpty())
        return QStringLiteral("Senha do usuário não pode ficar em branco.");
    if (TSenhaUsuario::DeFabrica(pSenha))
        return QStringLiteral("A senha informada é uma senha de fábrica do sistema e não pode ser utilizada.");
    return {};
}

void TUsuarioBO::DefineSenha(TUsuario& pUsuario, const QString& pSenha)
{
    // Only blanks count as empty here, but the password is hashed as typed, with any spaces around
    // it.
    if (!pSenha.trimmed().isEmpty())
        pUsuario.Senha = TSenhaUsuario::Gera(pSenha);
}

bool TUsuarioBO::GravaUsuario(TUsuario& pUsuario, TTabelaMemoria& pCdsPermissoes)
{
    TCamposTexto::ExigeTexto(QStringLiteral("Usuário"), pUsuario.Nome, cTamanhoNome);
    // Kept because the insert writes the new ID into pUsuario before the permissions are stored.
    const int idAnterior = pUsuario.ID;
    try {
        TTransacao transacao(vUsuarioDAO.Conexao());
        if (pUsuario.ID < 1)
            vUsuarioDAO.Insere(pUsuario);
        else
            vUsuarioDAO.Atualiza(pUsuario, {QStringLiteral(" ID = ?"), {pUsuario.ID}});
        if (pUsuario.ID > 0) {
            // With user 0 every permission reads as 0, so a caller who passes an empty table
            // stores all functions as denied. The rows are put in the caller's own table.
            if (pCdsPermissoes.Linhas.isEmpty())
                PreencheCDSPermissoes(pCdsPermissoes, 0);
            for (qsizetype linha = 0; linha < pCdsPermissoes.Linhas.size(); ++linha)
                vUsuarioDAO.GravaPermissao(pUsuario.ID, pCdsPermissoes.Valor(linha, QStringLiteral("ID_FUNC")).toString(),
                                           pCdsPermissoes.Valor(linha, QStringLiteral("PERMISSAO")).toInt());
        }
        // Comes after the last permission row: a failure in any of them leaves neither the user
        // nor part of his permissions stored.
        transacao.Confirma();
    } catch (...) {
        pUsuario.ID = idAnterior; // the insert was undone with the rest
        throw;
    }
    return true;
}

void TUsuarioBO::GravaSenha(TUsuario& pUsuario, const QString& pSenhaArmazenada)
{
    // The object changes before the update runs, so it already holds the new password if the
    // update raises.
    pUsuario.Senha = pSenhaArmazenada;
    vUsuarioDAO.Atualiza(pUsuario, {QStringLiteral(" ID = ?"), {pUsuario.ID}});
}
