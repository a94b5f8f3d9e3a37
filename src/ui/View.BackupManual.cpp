#include "ui/View.BackupManual.h"

bool TfrmBackupManual::RealizaBackupManual(const TPlanoBackup& pBackup, QWidget* pPai)
{
    TfrmBackupManual janela(pBackup, pPai);
    return janela.exec() == QDialog::Accepted;
}

TfrmBackupManual::TfrmBackupManual(const TPlanoBackup&, QWidget* pPai) : QDialog(pPai) {}

TfrmBackupManual::~TfrmBackupManual() = default;
