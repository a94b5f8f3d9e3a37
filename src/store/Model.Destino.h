/*
 * Holds one backup destination: its DESTINOS columns plus the position it has within a particular
 * plan.
 */
#pragma once

#include "store/Util.EnumBackup.h"

#include <QString>

struct TDestino {
    int ID = -1;
    QString Descricao;
    TTipoDestino Tipo = tdLocal;
    QString Caminho;
    QString Usuario;
    QString Senha;
    int PortaFTP = 0;
    QString DiretorioFTP;
    int Posicao = 0; // BACKUPS_DESTINOS.POSICAO, filled by BuscaDestinos
};
