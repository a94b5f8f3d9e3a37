/*
 * Describes one backup plan in memory: what is copied, with which login and options, and when and
 * where. The plan owns its destinations, schedules and holidays by value, so copying a plan copies
 * the three lists with it.
 */
#pragma once

#include "store/Model.Agendamento.h"
#include "store/Model.Destino.h"
#include "store/Model.Feriado.h"
#include "store/Util.EnumBackup.h"

#include <QString>
#include <vector>

struct TPlanoBackup {
    int ID = -1;
    QString UniqueID;
    int EmpresaID = 0;
    QString Descricao;
    QString Origem;
    QString UsuarioBD;
    QString SenhaBD; // scrambled
    bool Ativo = false;
    TQuantidadeBackups QtdBackupsAntigos = qbTodos;
    bool VerificaDados = false;
    bool IgnoraFalhasSecundario = false;
    bool RealizaRestore = false;
    bool Criptografar = false;
    QString SenhaCriptografia; // scrambled
    bool AlertaInicio = false;
    bool AlertaExclusaoAntigos = false;
    bool NovaTentativa = false;
    int Tentativas = 0;
    int TempoTentativas = 0; // minutes
    TTipoCopia TipoCopia = tcLogica;
    // The level schedule of a physical plan, as TNiveisFisicos reads it; blank: the default.
    QString Niveis;

    std::vector<TDestino> Destinos;
    std::vector<TAgendamento> Agendamentos;
    std::vector<TFeriado> Feriados;

    // Destroys the entries, so references or iterators into the list are invalid afterwards; the
    // destinations and holidays stay.
    void LimpaListaAgendamentos() { Agendamentos.clear(); }
    void LimpaListaFeriados() { Feriados.clear(); }
};
