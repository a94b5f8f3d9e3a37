#pragma once

#include "store/DAO.GenericDAO.h"

#include <QSqlRecord>
#include <functional>

// How an entity's properties map to its table's columns, spelt out column by column.
template <class T>
class TMapa {
public:
    // Le gives the value to bind on a write; Grava puts a value that was read into the object.
    struct TColuna {
        QString Nome;
        std::function<QVariant(const T&)> Le;
        std::function<void(T&, const TResult&)> Grava;
    };

    TMapa& Texto(const char* pNome, QString T::*pCampo)
    {
        return Coluna(pNome, [pCampo](const T& o) { return QVariant(o.*pCampo); },
                      [pCampo](T& o, const TResult& r) { o.*pCampo = r.AsString(); });
    }
    // A text column that holds null instead of an empty text.
    TMapa& TextoOuNulo(const char* pNome, QString T::*pCampo)
    {
        return Coluna(pNome,
                      [pCampo](const T& o) { return (o.*pCampo).isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(o.*pCampo); },
                      [pCampo](T& o, const TResult& r) { o.*pCampo = r.AsString(); });
    }
    // A text blob, written as the bytes of the text.
    TMapa& Blob(const char* pNome, QString T::*pCampo)
    {
        return Coluna(pNome, [pCampo](const T& o) { return QVariant((o.*pCampo).toUtf8()); },
                      [pCampo](T& o, const TResult& r) {
                          o.*pCampo = r.Value().metaType().id() == QMetaType::QByteArray
                              ? QString::fromUtf8(r.Value().toByteArray())
                              : r.AsString();
                      });
    }
    TMapa& Inteiro(const char* pNome, int T::*pCampo)
    {
        return Coluna(pNome, [pCampo](const T& o) { return QVariant(o.*pCampo); },
                      [pCampo](T& o, const TResult& r) { o.*pCampo = static_cast<int>(r.AsInteger()); });
    }
    // A BIGINT column: identifiers given by a peer.
    TMapa& Inteiro(const char* pNome, qint64 T::*pCampo)
    {
        return Coluna(pNome, [pCampo](const T& o) { return QVariant(o.*pCampo); },
                      [pCampo](T& o, const TResult& r) { o.*pCampo = r.AsInteger(); });
    }
    // An INTEGER column that may be null: pNulo stands for null both ways.
    TMapa& InteiroOuNulo(const char* pNome, int T::*pCampo, int pNulo)
    {
        return Coluna(pNome,
                      [pCampo, pNulo](const T& o) { return o.*pCampo == pNulo ? QVariant(QMetaType::fromType<int>()) : QVariant(o.*pCampo); },
                      [pCampo, pNulo](T& o, const TResult& r) { o.*pCampo = r.Vazio() ? pNulo : static_cast<int>(r.AsInteger()); });
    }
    TMapa& Real(const char* pNome, double T::*pCampo)
    {
        return Coluna(pNome, [pCampo](const T& o) { return QVariant(o.*pCampo); },
                      [pCampo](T& o, const TResult& r) { o.*pCampo = r.AsFloat(); });
    }
    // Written as 0 or 1; true exactly when 1 is stored.
    TMapa& Flag(const char* pNome, bool T::*pCampo)
    {
        return Coluna(pNome, [pCampo](const T& o) { return QVariant(o.*pCampo ? 1 : 0); },
                      [pCampo](T& o, const TResult& r) { o.*pCampo = r.AsInteger() == 1; });
    }
    // Stored as its ordinal, from 0 to pUltimo; any other stored number is refused when read.
    template <class E>
    TMapa& Enumerado(const char* pNome, E T::*pCampo, E pUltimo)
    {
        return Coluna(pNome, [pCampo](const T& o) { return QVariant(static_cast<int>(o.*pCampo)); },
                      [pCampo, pUltimo, pNome](T& o, const TResult& r) {
                          const int valor = r.AsInteger();
                          if (valor < 0 || valor > static_cast<int>(pUltimo))
                              throw Exception(QStringLiteral("O valor %1 da coluna %2 não é válido.").arg(valor).arg(QLatin1String(pNome)));
                          o.*pCampo = static_cast<E>(valor);
                      });
    }
    TMapa& DataHora(const char* pNome, QDateTime T::*pCampo)
    {
        return Coluna(pNome, [pCampo](const T& o) { return (o.*pCampo).isValid() ? QVariant(o.*pCampo) : QVariant(QMetaType::fromType<QDateTime>()); },
                      [pCampo](T& o, const TResult& r) { o.*pCampo = r.AsDateTime(); });
    }
    TMapa& Data(const char* pNome, QDate T::*pCampo)
    {
        return Coluna(pNome, [pCampo](const T& o) { return (o.*pCampo).isValid() ? QVariant(o.*pCampo) : QVariant(QMetaType::fromType<QDate>()); },
                      [pCampo](T& o, const TResult& r) { o.*pCampo = r.AsDate(); });
    }

    // Written from the entity's other fields, never read back.
    TMapa& Calculado(const char* pNome, std::function<QVariant(const T&)> pLe)
    {
        // The column still takes part in INSERT and UPDATE; the empty function just ignores it
        // when a row is read.
        return Coluna(pNome, std::move(pLe), [](T&, const TResult&) {});
    }

    const QList<TColuna>& Colunas() const { return vColunas; }

private:
    TMapa& Coluna(const char* pNome, std::function<QVariant(const T&)> pLe, std::function<void(T&, const TResult&)> pGrava)
    {
        // The order of these calls is the column order in the statements. Map a column once, since
        // each entry adds its name to the text.
        vColunas.append({QString::fromLatin1(pNome), std::move(pLe), std::move(pGrava)});
        return *this;
    }
    QList<TColuna> vColunas;
};

// A data-access object whose four entity-specific parts come from the entity's column map:
// INSERT of every mapped column (ending "returning ID" when the table numbers its rows),
// UPDATE of every mapped column, named parameters like the columns.
template <class T>
class TDAOMapeado : public TGenericDAO<T> {
public:
    // Inserts; tables that number their rows give the new ID back into the object.
    bool Insere(T& pObjeto, const QString& pRetorno = {}) override
    {
        // Lets entities without an ID member compile; they go to the generic insert.
        if constexpr (requires { pObjeto.ID; }) {
            if (vRetornaID) {
                // pRetorno is not used on this path, as the INSERT already ends in "returning ID".
                // Errors are not wrapped by Falha, so EErroBD keeps its code for GravaConcorrente.
                this->InsereRetornandoID(pObjeto);
                return true;
            }
        }
        return TGenericDAO<T>::Insere(pObjeto, pRetorno);
    }

protected:
    TDAOMapeado(TSQLConnection* pConexao, const QString& pEntidade, TMapa<T> pMapa, bool pRetornaID)
        : TGenericDAO<T>(pConexao, pEntidade), vMapa(std::move(pMapa)), vRetornaID(pRetornaID)
    {
    }

    T PreencheObjeto(QSqlQuery& pQuery) override
    {
        T objeto;
        const QSqlRecord registro = pQuery.record();
        // Columns missing from the result leave the field at its default, so a query may select
        // fewer columns than are mapped.
        for (const auto& coluna : vMapa.Colunas())
            if (registro.indexOf(coluna.Nome) >= 0)
                coluna.Grava(objeto, TDAOBase::Valor(pQuery, coluna.Nome));
        return objeto;
    }

    void PreencheParametros(QSqlQuery& pQuery, const T& pObjeto) override
    {
        // Serves both INSERT and UPDATE, which name their parameters the same way.
        for (const auto& coluna : vMapa.Colunas())
            pQuery.bindValue(':' + coluna.Nome, coluna.Le(pObjeto));
    }

    QString RetornaQryInsert() const override
    {
        QStringList nomes, parametros;
        for (const auto& coluna : vMapa.Colunas()) {
            nomes << coluna.Nome;
            parametros << ':' + coluna.Nome;
        }
        // With columns ID and NOME in table T this gives "INSERT INTO T (ID, NOME) VALUES (:ID,
        // :NOME)", so a mapped ID is written too.
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(this->Entidade(), nomes.join(QStringLiteral(", ")),
                                                                    parametros.join(QStringLiteral(", ")))
            + (vRetornaID ? QStringLiteral(" returning ID") : QString());
    }

    QString RetornaQryUpdate() const override
    {
        // Sets all mapped columns, for example "UPDATE T SET ID = :ID, NOME = :NOME". An object
        // filled from a partial selection would overwrite the other columns with its defaults.
        QStringList atribuicoes;
        for (const auto& coluna : vMapa.Colunas())
            atribuicoes << coluna.Nome + QStringLiteral(" = :") + coluna.Nome;
        return QStringLiteral("UPDATE %1 SET %2").arg(this->Entidade(), atribuicoes.join(QStringLiteral(", ")));
    }

    void GravaRetorno(T& pObjeto, const QString& pColuna, const QVariant& pValor) override
    {
        // Reuses the column's own conversion for the returned value. A name that is not in the map
        // stores nothing and raises nothing.
        for (const auto& coluna : vMapa.Colunas())
            if (coluna.Nome.compare(pColuna, Qt::CaseInsensitive) == 0)
                coluna.Grava(pObjeto, TResult(pValor));
    }

private:
    TMapa<T> vMapa;
    // When true, T needs an ID member for the new number to be stored.
    bool vRetornaID;
};
