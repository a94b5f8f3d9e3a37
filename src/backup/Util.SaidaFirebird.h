#pragma once

#include "backup/Util.ContagemTabelas.h"
#include "runtime/Util.Funcoes.h"

#include <QStringList>

// Verdict of a Firebird tool run, read from the tool's own lines only: gbak marks its errors and
// warnings with "gbak: ERROR:" and "gbak: WARNING:"; gfix reports damage it found with "Summary of
// validation errors" and still exits 0; nbackup (and the services manager that runs it) writes only
// its own messages, and an exit code. Table names and paths echoed in the output never count.
class TSaidaFirebird : public TInterpretadorSaida {
public:
    enum TFerramenta { sfGbak, sfGfix, sfNbackup };
    // pArquivos: the files named in the command, taken out of the lines the flags read.
    TSaidaFirebird(TFerramenta pFerramenta, QStringList pArquivos);

    void Linha(const QString& pLinha) override;
    QString Falha(const TResultadoProcesso& pResultado) const override;
    // gbak's closing line of a copy or of a restore, or the one it ends with after errors; gfix's
    // validation summary (on a sound database gfix writes nothing at all).
    bool LinhaFinal(const QString& pLinha) const override;

    // The last lines of the output, each trimmed and followed by " | " (the operator reads them).
    QString UltimasLinhas() const;
    // The tool's own error lines with the command's files taken out, joined by " | ".
    QString LinhasDeErro() const;
    // What the tool's own messages said of the files: the database is damaged (gbak's errors or
    // gfix's lines naming a damaged page, gfix's validation summary), or a file could not be opened
    // or was in use elsewhere.
    bool BancoDanificado() const { return vDanificado; }
    bool ArquivoNaoAberto() const { return vNaoAberto; }
    // gbak's records of each table, as its verbose lines counted them.
    const TContagemTabelas& Contagem() const { return vContagem; }

private:
    QString SemArquivos(QString pLinha) const;
    // Reads one of the engine's messages, as the tool wrote it, into the two verdicts.
    void Diagnostica(const QString& pMensagem);

    TFerramenta vFerramenta;
    QStringList vArquivos;
    QStringList vUltimas;
    QStringList vErros;
    QString vAviso; // the first error or warning line of gbak, or gfix's validation summary
    TContagemTabelas vContagem;
    bool vDanificado = false;
    bool vNaoAberto = false;
};
