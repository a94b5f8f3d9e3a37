#pragma once

#include <QString>

class QLabel;
class QPlainTextEdit;
class QProgressBar;

// How a run window shows what its run reports: the message, the busy bar or the progress bar,
// the tools' output and, at the end, the result's badge. The controls belong to the window.
class TVisaoExecucao {
public:
    TVisaoExecucao(QLabel* pMensagem, QProgressBar* pOcupado, QProgressBar* pProgresso, QPlainTextEdit* pSaida,
                   QLabel* pResultado);

    // Before a run: nothing of an earlier one shows.
    void Limpa();
    void Mensagem(const QString& pTexto, bool pOcupado);
    void Progresso(double pPercentual);
    void Saida(const QString& pTexto);
    void Final(bool pSucesso, const QString& pMensagem);

private:
    QLabel* vMensagem;
    QProgressBar* vOcupado;
    QProgressBar* vProgresso;
    QPlainTextEdit* vSaida;
    QLabel* vResultado;
};
