#pragma once

#include <QApplication>

// The desktop application: exceptions escaping an event handler reach the program's handler
// and the loop goes on; SIGTERM and SIGINT end the loop normally, or, before it runs, the
// start-up's waits.
class TAplicacao : public QApplication {
    Q_OBJECT
public:
    TAplicacao(int& argc, char** argv);
    bool notify(QObject* pReceptor, QEvent* pEvento) override;
    // True when windows can be shown (not the offscreen or minimal platform).
    static bool TemTela();
    // Whether SIGTERM or SIGINT has come.
    static bool TerminoSolicitado();

private:
    void InstalaSinais();
};
