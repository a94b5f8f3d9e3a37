#pragma once

#include "store/Model.PlanoBackup.h"

#include <QDialog>

// The manual backup window: starts the plan's run at once, shows its messages, progress and the
// tools' output, refuses to close while the run works and offers to send the file again after a
// transfer failure.
class TfrmBackupManual : public QDialog {
    Q_OBJECT
public:
    // Opens the window for the plan, modal; true when its last run concluded.
    static bool RealizaBackupManual(const TPlanoBackup& pBackup, QWidget* pPai = nullptr);

    explicit TfrmBackupManual(const TPlanoBackup& pBackup, QWidget* pPai = nullptr);
    ~TfrmBackupManual() override;
};
