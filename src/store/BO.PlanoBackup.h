#pragma once

#include "store/DAO.PlanoBackup.h"

// Plan rules: the checks and defaults a plan gets when it is saved, and the saving itself,
// shared by every place where a plan is made.
class TPlanoBackupBO {
public:
    // Raises when no connection is given.
    explicit TPlanoBackupBO(TSQLConnection* pConexao);

    // A new plan as the plan editor starts one: active, data check and temporary restore on,
    // enciphered, three retries of five at one minute apart left to their first values.
    static TPlanoBackup NovoPlano();
    // Appends a weekly entry (pDia: 0 = Sunday to 6 = Saturday) at pHorario ("hh:mm").
    static void InsereAgendamentoDia(TPlanoBackup& pPlano, int pDia, const QString& pHorario);
    // Appends a monthly entry on day pDia (1 to 31) at pHorario: one entry for each month.
    static void InsereAgendamentoMes(TPlanoBackup& pPlano, int pDia, const QString& pHorario);
    // Adds the entries to the plan's list all together or not at all: an entry the list already
    // holds (kind, month, day and time) is left out; one that cannot be scheduled, or that would
    // run less than two hours from another of its day, raises and nothing is added.
    static void AcrescentaAgendamentos(TPlanoBackup& pPlano, const std::vector<TAgendamento>& pNovas);

    // Trims the texts and checks the plan before it is saved; raises the first failure: the
    // company, the name, the source (not backed up by another active plan), the user, the
    // encryption password of an enciphered plan, the schedule entries (an active plan needs
    // one; entries of the same day at least two hours apart).
    void Valida(TPlanoBackup& pPlano);
    // Valida's checks of single fields, for a form that checks each field as it is left: each
    // trims the text in place and raises the field's warning.
    void ValidaEmpresa(int pEmpresaID);
    static void ValidaDescricao(QString& pDescricao);
    void ValidaOrigem(QString& pOrigem, int pIdBackup);
    static void ValidaUsuario(QString& pUsuarioBD);
    // The encryption password trimmed and scrambled as stored; raises when it is empty or cannot
    // be stored.
    static QString SenhaCriptografiaGuardada(const QString& pSenha);
    // Opens the source database with that user and password (the factory password when empty)
    // and closes it again; raises with the server's reason when it cannot.
    static void TesteConexaoBD(const QString& pCaminho, const QString& pUsuario, const QString& pSenha);
    // Checks the plan (Valida), gives it its unique identifier when it has none, attaches the
    // cloud destination to an active plan and stores it with its destination links and schedule
    // entries in one transaction: a plan without an ID is inserted (and gets its new ID), any
    // other is updated and its stored entries are replaced.
    void GravaPlanoBackup(TPlanoBackup& pPlano);

private:
    TDestino RetornaDestinoZarvCloud();
    TSQLConnection& vConexao;
};
