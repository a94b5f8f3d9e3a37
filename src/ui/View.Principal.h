#pragma once

#include <QMainWindow>

// The main window. For now it carries the version label; its pages come later.
class TfrmPrincipal : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmPrincipal(QWidget* pPai = nullptr);
};
