#pragma once

#include "ui/Controller.FrmBackup.h"

#include <QPalette>

class QLabel;
class QPushButton;
class QWidget;

// How a plan's card and its dashboard show the same things.

// Paints the widget's role in the colour.
void Colore(QWidget* pWidget, QPalette::ColorRole pPapel, QRgb pCor);
// "nível N" of a physical run's level; empty for a logical run (-1).
QString TextoNivel(int pNivel);
// The next run: "Próximo Backup (Feriado)" in dark orange when it falls on a holiday and runs all
// the same, "Próximo Backup" in black otherwise, and its date ("-" when there is none); the last
// run: its date, with " (nível N)" when a physical run made it, or "Nenhuma execução". Dates read
// "dd/MM/yyyy HH:mm".
void MostraDatasPlano(const TDadosCartaoBackup& pDados, QLabel* pTituloProximo, QLabel* pProximo, QLabel* pUltimo);
// The buttons a card and the dashboard share, enabled by the logged user's permissions.
void AplicaPermissoesPlano(QPushButton* pBackupManual, QPushButton* pRestaurar, QPushButton* pConfigurar);
