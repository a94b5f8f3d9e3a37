#include "cloud/Util.JSONParser.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace {
// A text nested deeper than this has no value: writing a value out goes down one call per level,
// and a text of "[" some hundred thousand times over would exhaust the stack.
constexpr int cProfundidadeMaxima = 512;
struct TProfundoDemais {};

QString Texto(const nlohmann::ordered_json& pValor)
{
    // invalid UTF-8 inside a string comes out replaced instead of raising
    return QString::fromStdString(pValor.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}
} // namespace

// Defined here because the header only forward-declares the JSON type, and the unique_ptr needs
// the complete type to delete it.
TJSONParserBase::TJSONParserBase() = default;
TJSONParserBase::~TJSONParserBase() = default;

void TJSONParserBase::From(const QString& pTexto)
{
    vObject.reset();
    const auto profundidade = [](int pNivel, nlohmann::ordered_json::parse_event_t, const nlohmann::ordered_json&) {
        if (pNivel > cProfundidadeMaxima)
            throw TProfundoDemais{};
        return true;
    };
    try {
        auto valor = nlohmann::ordered_json::parse(pTexto.toStdString(), profundidade, false);
        if (!valor.is_discarded())
            vObject = std::make_unique<nlohmann::ordered_json>(std::move(valor));
    } catch (const TProfundoDemais&) {
    }
}

QString TJSONParserBase::RetornaValor() const
{
    return vObject ? Texto(*vObject) : QString();
}

// The pointer belongs to vObject and is valid only until the next From.
const nlohmann::ordered_json* TJSONParserBase::Membro(const QString& pNome) const
{
    if (!vObject || !vObject->is_object())
        return nullptr;
    const auto membro = vObject->find(pNome.toStdString());
    return membro == vObject->end() ? nullptr : &*membro;
}

QString TJSONParserBase::RetornaCampo(const QString& pNome) const
{
    const nlohmann::ordered_json* membro = Membro(pNome);
    if (!membro)
        return QString();
    return membro->is_string() ? QString::fromStdString(membro->get<std::string>()) : Texto(*membro);
}

QString TJSONParserBase::RetornaObjeto(const QString& pNome) const
{
    const nlohmann::ordered_json* membro = Membro(pNome);
    return membro ? Texto(*membro) : QString();
}

QString TJSONParserBase::RetornaElemento(int pIndice) const
{
    // A value that is not an array has size 0, so every index is rejected before the unchecked
    // access below.
    if (pIndice < 0 || pIndice >= TamanhoLista())
        return QString();
    return Texto((*vObject)[static_cast<size_t>(pIndice)]);
}

int TJSONParserBase::TamanhoLista() const
{
    return vObject && vObject->is_array() ? static_cast<int>(vObject->size()) : 0;
}

TJSONParser::TJSONParser()
    : vBase(std::make_unique<TJSONParserBase>())
{
}

TJSONParser& TJSONParser::From(const QString& pTexto)
{
    vBase->From(pTexto);
    return *this;
}

// The element is parsed again from its text, so the new reader is independent of this one and may
// outlive it.
std::unique_ptr<TJSONParser> TJSONParser::RetornaElemento(int pIndice) const
{
    auto elemento = std::make_unique<TJSONParser>();
    elemento->From(vBase->RetornaElemento(pIndice));
    return elemento;
}

// Group 1 keeps the name and colon, and only the quoted value is replaced: "SenhaProxy": "x1"
// becomes "SenhaProxy": "***". Escaped quotes count as part of the value, so the mask does not
// stop halfway through it.
QString TextoSemSegredos(const QString& pTexto)
{
    // a scrambled password can be unscrambled: it is as secret as the password
    static const QRegularExpression segredo(
        QStringLiteral("(\"[A-Za-z_]*(?:senha|password|secret|segredo|token)[A-Za-z_]*\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\""),
        QRegularExpression::CaseInsensitiveOption);
    QString texto = pTexto;
    return texto.replace(segredo, QStringLiteral("\\1\"***\""));
}
