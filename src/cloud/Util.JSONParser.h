#pragma once

#include <QString>
#include <memory>
#include <nlohmann/json_fwd.hpp>

// A forgiving reader of JSON texts: it never raises; an unparsable text leaves no value, and a
// missing member, a wrong type or no value answer an empty text or 0.
class TJSONParserBase {
public:
    TJSONParserBase();
    ~TJSONParserBase();
    TJSONParserBase(const TJSONParserBase&) = delete;
    TJSONParserBase& operator=(const TJSONParserBase&) = delete;

    void From(const QString& pTexto);
    // The JSON text of the whole value.
    QString RetornaValor() const;
    // The member of an object as text: a string without its quotes, anything else as JSON text.
    QString RetornaCampo(const QString& pNome) const;
    // The JSON text of the member of an object.
    QString RetornaObjeto(const QString& pNome) const;
    // The JSON text of the element of an array (zero-based).
    QString RetornaElemento(int pIndice) const;
    // Elements of an array; 0 for anything else.
    int TamanhoLista() const;

private:
    const nlohmann::ordered_json* Membro(const QString& pNome) const;
    std::unique_ptr<nlohmann::ordered_json> vObject; // none when the text did not parse
};

class TJSONParser {
public:
    TJSONParser();
    TJSONParser& From(const QString& pTexto);
    QString RetornaValor() const { return vBase->RetornaValor(); }
    QString RetornaCampo(const QString& pNome) const { return vBase->RetornaCampo(pNome); }
    QString RetornaObjeto(const QString& pNome) const { return vBase->RetornaObjeto(pNome); }
    // A reader on the element of an array (zero-based); out of range or no array: a reader without value.
    std::unique_ptr<TJSONParser> RetornaElemento(int pIndice) const;
    int TamanhoLista() const { return vBase->TamanhoLista(); }

private:
    std::unique_ptr<TJSONParserBase> vBase;
};

// A JSON text (or any text holding JSON members) fit for the log: the values of the members that
// carry secrets (passwords, the scrambled ones among them, tokens, client secrets) become "***".
QString TextoSemSegredos(const QString& pTexto);
