#pragma once

#include "DAO.Cadastros.h"

// Company rules: reading and saving the companies whose databases are backed up.
class TEmpresaBO {
public:
    // Raises when no connection is given.
    explicit TEmpresaBO(TSQLConnection* pConexao);

    std::vector<TEmpresa> RetornaLista();
    std::optional<TEmpresa> RetornaEmpresa(int pID);
    std::optional<TEmpresa> RetornaEmpresa(const QString& pCNPJ);
    std::optional<TEmpresa> Retorna();
    std::optional<TEmpresa> retornaFirst();
    bool EmpresaExiste(const QString& pCNPJ);
    // Inserts a company whose ID is 0 (the object gets its new ID), updates any other; false
    // when none is given.
    bool GravaEmpresa(TEmpresa* pEmpresa);

private:
    static TSQLConnection* Exige(TSQLConnection* pConexao);
    TEmpresaDAO vEmpresaDAO;
};
