#include "BO.Empresa.h"

#include "Util.Excecao.h"

TSQLConnection* TEmpresaBO::Exige(TSQLConnection* pConexao)
{
    if (!pConexao)
        throw Exception(QStringLiteral("Não foi possível criar EmpresaBO.\rMotivo: É necessário fornecer uma conexão com o "
                                       "banco de dados!"));
    return pConexao;
}

TEmpresaBO::TEmpresaBO(TSQLConnection* pConexao) : vEmpresaDAO(Exige(pConexao)) {}

std::vector<TEmpresa> TEmpresaBO::RetornaLista()
{
    return vEmpresaDAO.RetornaLista().value_or(std::vector<TEmpresa>{});
}

std::optional<TEmpresa> TEmpresaBO::RetornaEmpresa(int pID)
{
    return vEmpresaDAO.Retorna({QStringLiteral(" ID = ?"), {pID}});
}

std::optional<TEmpresa> TEmpresaBO::RetornaEmpresa(const QString& pCNPJ)
{
    return vEmpresaDAO.Retorna({QStringLiteral(" CNPJ = ?"), {pCNPJ}});
}

std::optional<TEmpresa> TEmpresaBO::Retorna()
{
    return vEmpresaDAO.Retorna();
}

std::optional<TEmpresa> TEmpresaBO::retornaFirst()
{
    return vEmpresaDAO.RetornaFirst();
}

bool TEmpresaBO::EmpresaExiste(const QString& pCNPJ)
{
    return RetornaEmpresa(pCNPJ).has_value();
}

bool TEmpresaBO::GravaEmpresa(TEmpresa* pEmpresa)
{
    if (!pEmpresa)
        return false;
    if (pEmpresa->ID == 0)
        return vEmpresaDAO.Insere(*pEmpresa);
    return vEmpresaDAO.Atualiza(*pEmpresa, {QStringLiteral(" ID = ?"), {pEmpresa->ID}});
}
