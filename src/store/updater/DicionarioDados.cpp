/*
 * Turns the data dictionary's XML into tables with their fields, keys, unique constraints and
 * indexes, in one forward pass. Two pieces of state carry the context between elements: the open
 * table and the last section seen, which decide what a Campo element means. Errors found on the
 * way are set on the reader, which stops the loop, and are raised as one exception after it.
 */
#include "store/updater/DicionarioDados.h"

#include "runtime/Util.Excecao.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {
QString Atributo(const QXmlStreamReader& pLeitor, const char* pNome)
{
    return pLeitor.attributes().value(QLatin1String(pNome)).toString().trimmed();
}

// Empty items are dropped: "ID, NOME,," gives ID and NOME.
QStringList Lista(const QString& pTexto)
{
    QStringList itens;
    for (const QString& item : pTexto.split(','))
        if (!item.trimmed().isEmpty())
            itens << item.trimmed();
    return itens;
}
} // namespace

TDicionarioDados TDicionarioDados::Le(QIODevice& pOrigem)
{
    TDicionarioDados dicionario;
    QXmlStreamReader leitor(&pOrigem);
    // Points into dicionario.Tabelas, so it must be set again after each append, which may move
    // the elements; null outside a table, where fields and keys are skipped.
    TTabelaDicionario* tabela = nullptr;
    QString secao;
    bool raiz = false;
    while (!leitor.atEnd()) {
        leitor.readNext();
        if (leitor.isEndElement() && leitor.name() == QLatin1String("Tabela")) {
            tabela = nullptr;
            continue;
        }
        if (!leitor.isStartElement())
            continue;
        const auto nome = leitor.name();
        if (nome == QLatin1String("DicionarioDeDados")) {
            raiz = true;
            dicionario.Versao = Atributo(leitor, "Version");
        } else if (nome == QLatin1String("Tabela")) {
            dicionario.Tabelas.append({Atributo(leitor, "Nome").toUpper(), Atributo(leitor, "Descricao"), {}, {}, {}, {}});
            tabela = &dicionario.Tabelas.last();
            // raiseError does not throw: it makes atEnd true, so the loop ends once this element
            // is handled.
            if (tabela->Nome.isEmpty())
                leitor.raiseError(QStringLiteral("tabela sem nome"));
        } else if (nome == QLatin1String("Campos") || nome == QLatin1String("PK") || nome == QLatin1String("UNQS")
                   || nome == QLatin1String("FKS") || nome == QLatin1String("Indices")) {
            // UNQS, FKS and Indices are noted too, so that a Campo inside them is not taken for a
            // field or a key column.
            secao = nome.toString();
        } else if (tabela && nome == QLatin1String("Campo") && secao == QLatin1String("Campos")) {
            // The default value is the one attribute read without trimming, so its spaces are
            // kept.
            const TCampoDicionario campo{Atributo(leitor, "Nome").toUpper(), Atributo(leitor, "Dominio").toUpper(),
                                         Atributo(leitor, "Obrigatorio") == QLatin1String("S"),
                                         leitor.attributes().value(QLatin1String("Valor_Defaut")).toString()};
            if (campo.Nome.isEmpty() || campo.Dominio.isEmpty())
                leitor.raiseError(QStringLiteral("campo sem nome ou domínio na tabela %1").arg(tabela->Nome));
            tabela->Campos.append(campo);
        } else if (tabela && nome == QLatin1String("Campo") && secao == QLatin1String("PK")) {
            // A compound key may come as one Campo with "A,B" or as two elements; both give A and
            // B in order.
            tabela->ChavePrimaria << Lista(Atributo(leitor, "Nome").toUpper());
        } else if (tabela && nome == QLatin1String("UNQ")) {
            tabela->Unicos.append({Atributo(leitor, "Nome"), Atributo(leitor, "Campos").toUpper()});
        } else if (tabela && nome == QLatin1String("Indice")) {
            tabela->Indices.append({Atributo(leitor, "Nome").toUpper(), Atributo(leitor, "Campos").toUpper()});
        }
    }
    if (leitor.hasError() || !raiz)
        throw Exception(QStringLiteral("Dicionário de dados inválido: %1")
                            .arg(leitor.hasError() ? leitor.errorString() : QStringLiteral("falta o elemento DicionarioDeDados")));
    return dicionario;
}

TDicionarioDados TDicionarioDados::Carregado()
{
    QFile recurso(QStringLiteral(":/XMLMETADATA.xml"));
    if (!recurso.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Dicionário de dados não encontrado nos recursos do programa."));
    return Le(recurso);
}
