#pragma once

#include <QString>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class TAreaTexto;

// The title a run window shows while its run works and once it has ended.
struct TTitulosExecucao {
    QString EmCurso;
    QString Sucesso;
    QString Falha;
};

// How a run window shows what its run reports: the title, the message, the busy bar or the
// progress bar, the tools' output and, at the end, the result's badge. The controls belong to the
// window; the message may be long (a tool's failure): it wraps, can be selected and scrolls in
// its area.
class TVisaoExecucao {
public:
    TVisaoExecucao(QLabel* pTitulo, TTitulosExecucao pTitulos, TAreaTexto* pMensagem, QProgressBar* pOcupado,
                   QProgressBar* pProgresso, QPlainTextEdit* pSaida, QLabel* pResultado);

    // Before a run: nothing of an earlier one shows.
    void Limpa();
    void Mensagem(const QString& pTexto, bool pOcupado);
    void Progresso(double pPercentual);
    // Whole lines of a tool's output.
    void Saida(const QString& pTexto);
    void Final(bool pSucesso, const QString& pMensagem);

private:
    void MostraTexto(const QString& pTexto);

    QLabel* vTitulo;
    TTitulosExecucao vTitulos;
    TAreaTexto* vAreaMensagem;
    QLabel* vMensagem;
    QProgressBar* vOcupado;
    QProgressBar* vProgresso;
    QPlainTextEdit* vSaida;
    QLabel* vResultado;
};
