#pragma once

#include "store/DAO.Cadastros.h"

// Company rules: reading and saving the companies whose databases are backed up, and the checks
// of what a company may hold, shared by every place where one is typed.
class TEmpresaBO {
public:
    // Raises when no connection is given.
    explicit TEmpresaBO(TSQLConnection* pConexao);

    std::vector<TEmpresa> RetornaLista();
    std::optional<TEmpresa> RetornaEmpresa(int pID);
    // The company whose tax number has the same digits, however either was written.
    std::optional<TEmpresa> RetornaEmpresa(const QString& pCNPJ);
    std::optional<TEmpresa> Retorna();
    std::optional<TEmpresa> retornaFirst();
    bool EmpresaExiste(const QString& pCNPJ);
    // Checks the company (Valida) and inserts it when its ID is 0 (the object gets its new ID),
    // updates it otherwise; false when none is given. Raises when a check fails.
    bool GravaEmpresa(TEmpresa* pEmpresa);

    // The stored form of a tax number: the 14 digits of a CNPJ or the 11 of a CPF, without
    // punctuation (so it goes into the cloud's paths as it is). Typed as 00.000.000/0000-00 or
    // 000.000.000-00, each mark optional, with blanks around; anything else, wrong check digits
    // or one digit repeated throughout raise a clear error.
    static QString CNPJCanonico(const QString& pCNPJ);
    // Brings the tax number to its stored form and checks that every text fits its column
    // (length and characters the database can hold); raises naming the field.
    static void Valida(TEmpresa& pEmpresa);
    // The cloud password as stored (scrambled), after checking that it can be: up to 30
    // characters, each one that the scrambler keeps. Raises naming the field.
    static QString SenhaNuvemGuardada(const QString& pSenha);

private:
    static TSQLConnection* Exige(TSQLConnection* pConexao);
    TEmpresaDAO vEmpresaDAO;
};
