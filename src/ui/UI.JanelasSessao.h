#pragma once

// A window that has work of its own to end when the session it was opened under ends (a run, a
// worker waiting on a peer): it closes without asking anything and without waiting for that
// work, which is told to stop; nothing of it lands anywhere later.
class IJanelaSessao {
public:
    virtual ~IJanelaSessao() = default;
    virtual void EncerraSessao() = 0;
};

// Closes every dialog window open now (the windows and look-ups opened under the session that
// ends, the file dialogs among them), unanswered: each modal loop ends as the handler that opened
// it returns. Windows with work of their own close through IJanelaSessao. The message boxes have
// their own closing (TMensagemUtilFMX::FechaAbertas).
void FechaJanelasSessao();
