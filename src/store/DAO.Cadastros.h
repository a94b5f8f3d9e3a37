#pragma once

#include "store/DAO.Mapeado.h"
#include "store/Model.Email.h"
#include "store/Model.Empresa.h"
#include "store/Model.Usuario.h"
#include "store/UParalogin.h"
#include "store/Model.Feriado.h"

class TEmpresaDAO : public TDAOMapeado<TEmpresa> {
public:
    explicit TEmpresaDAO(TSQLConnection* pConexao = nullptr);
    std::optional<TEmpresa> RetornaFirst();
};

class TUsuarioDAO : public TDAOMapeado<TUsuario> {
public:
    explicit TUsuarioDAO(TSQLConnection* pConexao = nullptr);
    // Inserts or updates the user's row for the function.
    bool GravaPermissao(int pID_Usuario, const QString& pID_Func, int pPermissao);
    // The stored PERMISSAO, or 0 when there is none.
    int RetornaPermissao(const QString& pFunc, int pUsuarioID);
};

class TEmailNotificacaoDAO : public TDAOMapeado<TEmailNotificacao> {
public:
    explicit TEmailNotificacaoDAO(TSQLConnection* pConexao = nullptr);
};

// The single row of PARALOGIN: its INSERT and UPDATE have no condition.
class TParaLoginDAO : public TDAOMapeado<TParalogin> {
public:
    explicit TParaLoginDAO(TSQLConnection* pConexao = nullptr);
};

class TFeriadoDAO : public TDAOMapeado<TFeriado> {
public:
    explicit TFeriadoDAO(TSQLConnection* pConexao = nullptr);
    // The holiday on that date, or none.
    std::optional<TFeriado> retornaFeriado(const QDate& pData);
    // Stores the national holidays in one transaction, a date keeping the last name given for
    // it; true once committed. A failure is logged and rolled back.
    bool AtualizaFeriadosNacionais(const TFeriadoNacionalList& pFeriados);
};
