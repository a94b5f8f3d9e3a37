#pragma once

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

struct TCampoDicionario {
    QString Nome;
    QString Dominio;
    bool Obrigatorio = false;
    QString ValorDefault;
};

struct TUnqDicionario {
    QString Nome;
    QString Campos;
};

struct TIndiceDicionario {
    QString Nome;
    QString Campos;
};

struct TTabelaDicionario {
    QString Nome;
    QString Descricao;
    QList<TCampoDicionario> Campos;
    QStringList ChavePrimaria;
    QList<TUnqDicionario> Unicos;
    QList<TIndiceDicionario> Indices;
};

// The structure of the local database, as the data dictionary describes it.
struct TDicionarioDados {
    QString Versao;
    QList<TTabelaDicionario> Tabelas;

    // Raises with a clear message when the document is not a data dictionary.
    static TDicionarioDados Le(QIODevice& pOrigem);
    // The dictionary carried by the program (resource "XMLMETADATA").
    static TDicionarioDados Carregado();
};
