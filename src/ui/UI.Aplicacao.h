#pragma once

#include <QApplication>

// The desktop application: exceptions escaping an event handler reach the program's handler
// and the loop goes on; SIGTERM and SIGINT end the loop normally.
class TAplicacao : public QApplication {
    Q_OBJECT
public:
    TAplicacao(int& argc, char** argv);
    bool notify(QObject* pReceptor, QEvent* pEvento) override;
    // True when windows can be shown (not the offscreen or minimal platform).
    static bool TemTela();

private:
    void InstalaSinais();
};
