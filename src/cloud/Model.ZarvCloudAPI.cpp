/*
 * Converts the Zarv Cloud protocol objects to and from JSON text, driven by one member list per
 * type. The writer walks a list to build a JSON object; the reader searches it for each incoming
 * key to find the field to fill, and both recurse through nested objects, optionals and lists. The
 * public conversion pairs are stamped out by a macro at the end and keep no state. A member of the
 * wrong type or value raises an Exception naming its path, whereas the date text helpers turn
 * unreadable text into an invalid moment.
 */
#include "cloud/Model.ZarvCloudAPI.h"

#include "runtime/Util.Excecao.h"
#include "runtime/uDateUtil.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>

namespace ZarvCloudAPI {

namespace {

// Must denote the same moment as the QDateTime that Data compares against, or an absent date would
// come back as a real one.
const QString cDataZero = QStringLiteral("1899-12-30 00:00:00");

using TJson = nlohmann::ordered_json;

// One member of an object on the wire: its key and where it lives in the object.
template <class C, class M>
struct TCampo {
    const char* vChave;
    M C::*vMembro;
};
// spelled out for compilers that do not deduce an aggregate's arguments (clang before 17)
template <class C, class M>
TCampo(const char*, M C::*) -> TCampo<C, M>;

// Empty tag that selects a Campos overload by type alone, so a member list can be fetched without
// constructing the object.
template <class T>
struct TTipo {};

// The member lists, in declaration order. The key is the member's own name.
#define CAMPO(pMembro) TCampo{#pMembro, &O::pMembro}

// Each overload needs the local alias O, because CAMPO expands to &O::member: CAMPO(jti) becomes
// TCampo{"jti", &TToken::jti}. Renaming a field therefore also renames its key on the wire.
auto Campos(TTipo<TToken>)
{
    using O = TToken;
    return std::tuple{CAMPO(access_token), CAMPO(expires_in), CAMPO(jti), CAMPO(dT_Consulta)};
}

auto Campos(TTipo<TErrorResponse>)
{
    using O = TErrorResponse;
    return std::tuple{CAMPO(error), CAMPO(error_description)};
}

auto Campos(TTipo<TValidacaoResponse>)
{
    using O = TValidacaoResponse;
    return std::tuple{CAMPO(dadosValidos), CAMPO(mensagens), CAMPO(sucesso)};
}

auto Campos(TTipo<TPlano>)
{
    using O = TPlano;
    return std::tuple{CAMPO(ativo), CAMPO(codigoSac), CAMPO(descricao), CAMPO(id), CAMPO(tamanho)};
}

auto Campos(TTipo<TStatusResponse>)
{
    using O = TStatusResponse;
    return std::tuple{CAMPO(dataUltimoBackup), CAMPO(espacoUtilizado), CAMPO(plano), CAMPO(quantidadeBackups),
                      CAMPO(emailSuporte), CAMPO(emailRespCliente), CAMPO(usuarioUpload), CAMPO(senhaUpload)};
}

auto Campos(TTipo<TBaseResponse>)
{
    using O = TBaseResponse;
    return std::tuple{CAMPO(retornoStatus), CAMPO(retornoValidacao)};
}

auto Campos(TTipo<TBackup>)
{
    using O = TBackup;
    return std::tuple{CAMPO(id), CAMPO(data), CAMPO(descricao), CAMPO(uniqueID), CAMPO(nomeArquivo),
                      CAMPO(senhaCripto), CAMPO(status), CAMPO(tamanhoArquivo), CAMPO(md5), CAMPO(tipoBackup),
                      CAMPO(dataAgendado)};
}

auto Campos(TTipo<TEmpresa>)
{
    using O = TEmpresa;
    return std::tuple{CAMPO(ativo), CAMPO(bairro), CAMPO(cep), CAMPO(cidade), CAMPO(cnpj), CAMPO(codigoClienteSac),
                      CAMPO(codigoIbge), CAMPO(complemento), CAMPO(csc), CAMPO(endereco), CAMPO(estado),
                      CAMPO(idToken), CAMPO(nomeFantasia), CAMPO(numero), CAMPO(razaoSocial), CAMPO(telefone),
                      CAMPO(diretorio)};
}

auto Campos(TTipo<TRestauracao>)
{
    using O = TRestauracao;
    return std::tuple{CAMPO(id), CAMPO(backup), CAMPO(empresa), CAMPO(dataInicio), CAMPO(dataFim), CAMPO(maquina),
                      CAMPO(status)};
}

// The answers with an object add it after the common members.
auto Campos(TTipo<TBaseResponseBackup>)
{
    using O = TBaseResponseBackup;
    // The common entries stay pointers to members of TBaseResponse, which also apply to an object
    // of the derived type. The base overload has a deduced return type, so it must be defined
    // above this one.
    return std::tuple_cat(Campos(TTipo<TBaseResponse>{}), std::tuple{CAMPO(retornoObjeto)});
}

auto Campos(TTipo<TBaseResponseRestore>)
{
    using O = TBaseResponseRestore;
    return std::tuple_cat(Campos(TTipo<TBaseResponse>{}), std::tuple{CAMPO(retornoObjeto)});
}

auto Campos(TTipo<TLog>)
{
    using O = TLog;
    return std::tuple{CAMPO(id), CAMPO(data), CAMPO(tipo), CAMPO(uniqueID), CAMPO(observacao), CAMPO(versao)};
}

auto Campos(TTipo<TListaBackup>)
{
    using O = TListaBackup;
    return std::tuple{CAMPO(backups)};
}

auto Campos(TTipo<TRegistroBackupRequest>)
{
    using O = TRegistroBackupRequest;
    return std::tuple{CAMPO(backup), CAMPO(cnpj), CAMPO(dataProximoBackup)};
}

auto Campos(TTipo<TRegistroLogRequest>)
{
    using O = TRegistroLogRequest;
    return std::tuple{CAMPO(log), CAMPO(cnpj)};
}

auto Campos(TTipo<TVerificaArquivoRequest>)
{
    using O = TVerificaArquivoRequest;
    return std::tuple{CAMPO(nomeArquivo), CAMPO(cnpj), CAMPO(md5), CAMPO(thread)};
}

auto Campos(TTipo<TConsultaStatusRequest>)
{
    using O = TConsultaStatusRequest;
    return std::tuple{CAMPO(cnpj)};
}

auto Campos(TTipo<TListaBackupsRequest>)
{
    using O = TListaBackupsRequest;
    // Output takes the key's case from the member, so this object writes "uniqueid" where others
    // write "uniqueID"; only reading treats the two alike.
    return std::tuple{CAMPO(cnpj), CAMPO(uniqueid)};
}

auto Campos(TTipo<TRegistroRestoreRequest>)
{
    using O = TRegistroRestoreRequest;
    return std::tuple{CAMPO(cnpj), CAMPO(backupId), CAMPO(status), CAMPO(maquina), CAMPO(dataInicio), CAMPO(usuario)};
}

auto Campos(TTipo<TConfirmaRestoreRequest>)
{
    using O = TConfirmaRestoreRequest;
    return std::tuple{CAMPO(cnpj), CAMPO(restauracaoID), CAMPO(dataFim)};
}

auto Campos(TTipo<TBackupCadastrado>)
{
    using O = TBackupCadastrado;
    // empresa has no default object here, so it is written as null until a constructor or the
    // reader fills it.
    return std::tuple{CAMPO(empresa), CAMPO(id), CAMPO(uniqueID), CAMPO(ativo), CAMPO(dataAgendado),
                      CAMPO(dataProximoBackup)};
}

auto Campos(TTipo<TListaBackupCadastrado>)
{
    using O = TListaBackupCadastrado;
    return std::tuple{CAMPO(backups)};
}

#undef CAMPO

// True for a type that has a member list. It steers such types to the object overloads of Valor
// and Le, while texts, numbers, optionals and lists go to their own.
template <class T>
concept Objeto = requires { Campos(TTipo<T>{}); };

// Writes any object of the protocol through its member list.
struct TEscritor {
    template <Objeto T>
    static TJson Valor(const T& pObjeto)
    {
        TJson json = TJson::object();
        // The fold runs from left to right and ordered_json keeps insertion order, so the keys
        // come out in list order. The overload of Valor is picked by each field's C++ type.
        std::apply([&](const auto&... pCampo) { ((json[pCampo.vChave] = Valor(pObjeto.*pCampo.vMembro)), ...); },
                   Campos(TTipo<T>{}));
        return json;
    }

    static TJson Valor(const QString& pTexto) { return pTexto.toStdString(); }
    static TJson Valor(int pValor) { return pValor; }
    static TJson Valor(bool pValor) { return pValor; }

    // Whole numbers go without a fraction, so that ids read "7" and not "7.0".
    static TJson Valor(double pValor)
    {
        // Whole doubles below 9.0e15 are held exactly (the limit is 2^53, about 9.007e15) and fit
        // in 64 bits, so the cast loses nothing: 7.0 goes out as 7 and 7.5 stays 7.5. The finite
        // test comes first because a NaN or infinity must not reach the cast.
        if (std::isfinite(pValor) && pValor == std::trunc(pValor) && std::fabs(pValor) < 9.0e15)
            return static_cast<std::int64_t>(pValor);
        return pValor;
    }

    static TJson Valor(const QDateTime& pData)
    {
        // An invalid moment becomes an empty text, which the reader turns back into an invalid
        // QDateTime.
        return pData.isValid() ? pData.toUTC().toString(Qt::ISODateWithMs).toStdString() : std::string();
    }

    static TJson Valor(const QStringList& pTextos)
    {
        // Starting from an explicit array makes an empty list go out as [] and not as null.
        TJson json = TJson::array();
        for (const QString& texto : pTextos)
            json.push_back(Valor(texto));
        return json;
    }

    template <class T>
    static TJson Valor(const std::optional<T>& pObjeto)
    {
        // An absent object keeps its key and carries null; the reader resets the optional when it
        // meets that null.
        return pObjeto ? Valor(*pObjeto) : TJson(nullptr);
    }

    template <class T>
    static TJson Valor(const std::vector<T>& pItens)
    {
        TJson json = TJson::array();
        for (const T& item : pItens)
            json.push_back(Valor(item));
        return json;
    }
};

// Reads any object of the protocol through its member list. pCaminho names the member being read
// in the error messages ("retornoObjeto.id").
struct TLeitor {
    // Being noreturn, this and ValorInvalido let the readers end a branch with the call and go on
    // as if the check had passed.
    [[noreturn]] static void TipoInvalido(const QString& pCaminho)
    {
        throw Exception(QStringLiteral("Campo \"%1\" com tipo inválido.").arg(pCaminho));
    }

    [[noreturn]] static void ValorInvalido(const QString& pCaminho, const TJson& pJson)
    {
        throw Exception(QStringLiteral("Campo \"%1\" com valor inválido: %2.")
                            .arg(pCaminho, QString::fromStdString(pJson.dump())));
    }

    // Callers check is_string first, since get would otherwise raise the JSON library's own
    // exception instead of one naming the member.
    static QString Texto(const TJson& pJson) { return QString::fromStdString(pJson.get<std::string>()); }

    // Each member goes to the field of the same key, case aside; the others are ignored.
    template <Objeto T>
    static void Le(const TJson& pJson, T& pObjeto, const QString& pCaminho)
    {
        // Null is refused here as well: only an optional accepts it in place of an object, so a
        // null item in a list of objects raises an error for a path such as "backups[0]".
        if (!pJson.is_object())
            TipoInvalido(pCaminho);
        const QString prefixo = pCaminho.isEmpty() ? QString() : pCaminho + '.';
        for (auto membro = pJson.begin(); membro != pJson.end(); ++membro) {
            // Members are taken in the order they arrive. If two keys differ only in case, both
            // reach the same field and a later text or number replaces the earlier one.
            const QString chave = QString::fromStdString(membro.key());
            // the keys of an object differ from each other in more than case: one field at most
            std::apply(
                [&](const auto&... pCampo) {
                    ((chave.compare(QLatin1String(pCampo.vChave), Qt::CaseInsensitive) == 0
                          ? Le(membro.value(), pObjeto.*pCampo.vMembro, prefixo + chave)
                          : void()),
                     ...);
                },
                Campos(TTipo<T>{}));
        }
    }

    static void Le(const TJson& pJson, QString& pTexto, const QString& pCaminho)
    {
        // Null empties a text, unlike numbers and booleans, where null leaves the current value in
        // place.
        if (pJson.is_null())
            pTexto.clear();
        else if (pJson.is_string())
            pTexto = Texto(pJson);
        else
            TipoInvalido(pCaminho);
    }

    static void Le(const TJson& pJson, bool& pValor, const QString& pCaminho)
    {
        // Accepts true or false, also as text in any case and with spaces around it. The text "1"
        // is an invalid value, and the number 1 an invalid type.
        if (pJson.is_boolean())
            pValor = pJson.get<bool>();
        else if (pJson.is_string()) {
            const QString texto = Texto(pJson).trimmed();
            if (texto.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                pValor = true;
            else if (texto.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                pValor = false;
            else
                ValorInvalido(pCaminho, pJson);
        } else if (!pJson.is_null())
            TipoInvalido(pCaminho);
    }

    // A number, or a text holding one.
    static double Numero(const TJson& pJson, const QString& pCaminho)
    {
        if (pJson.is_number())
            return pJson.get<double>();
        if (!pJson.is_string())
            TipoInvalido(pCaminho);
        bool ok = false;
        const double valor = Texto(pJson).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(valor))
            ValorInvalido(pCaminho, pJson);
        return valor;
    }

    static void Le(const TJson& pJson, double& pValor, const QString& pCaminho)
    {
        if (!pJson.is_null())
            pValor = Numero(pJson, pCaminho);
    }

    static void Le(const TJson& pJson, int& pValor, const QString& pCaminho)
    {
        if (pJson.is_null())
            return;
        const double valor = Numero(pJson, pCaminho);
        // The range is checked before the cast, because converting a double that does not fit in
        // an int is undefined. 12.0 and "12" give 12, while 12.5 and 2147483648 are refused.
        if (valor != std::trunc(valor) || valor < std::numeric_limits<int>::min()
            || valor > std::numeric_limits<int>::max())
            ValorInvalido(pCaminho, pJson);
        pValor = static_cast<int>(valor);
    }

    static void Le(const TJson& pJson, QDateTime& pData, const QString& pCaminho)
    {
        QString texto;
        // The text reader does the type check and turns null into an empty text, so null and ""
        // both end as an invalid moment.
        Le(pJson, texto, pCaminho);
        if (texto.isEmpty()) {
            pData = QDateTime();
            return;
        }
        pData = QDateTime::fromString(texto, Qt::ISODateWithMs);
        if (!pData.isValid())
            ValorInvalido(pCaminho, pJson);
        // Held in local time: "2024-01-01T12:00:00Z" becomes 09:00 on a machine at UTC-3. The
        // writer converts back to UTC.
        pData = pData.toLocalTime();
    }

    static void Le(const TJson& pJson, QStringList& pTextos, const QString& pCaminho)
    {
        // Clearing first makes the incoming list replace the old content instead of extending it.
        // A null item is kept as an empty text, so positions do not shift.
        pTextos.clear();
        if (pJson.is_null())
            return;
        if (!pJson.is_array())
            TipoInvalido(pCaminho);
        for (std::size_t i = 0; i < pJson.size(); ++i)
            Le(pJson[i], pTextos.emplace_back(), pCaminho + QStringLiteral("[%1]").arg(i));
    }

    template <class T>
    static void Le(const TJson& pJson, std::optional<T>& pObjeto, const QString& pCaminho)
    {
        if (pJson.is_null()) {
            pObjeto.reset();
            return;
        }
        // An object already present is filled in place, so members missing from the JSON keep
        // their values; an empty optional first gets a default one.
        if (!pObjeto)
            pObjeto.emplace();
        Le(pJson, *pObjeto, pCaminho);
    }

    template <class T>
    static void Le(const TJson& pJson, std::vector<T>& pItens, const QString& pCaminho)
    {
        pItens.clear();
        if (pJson.is_null())
            return;
        if (!pJson.is_array())
            TipoInvalido(pCaminho);
        // Each item is built with its defaults at the end of the list and then read in place; the
        // index goes into the path, as in "backups[2].id".
        for (std::size_t i = 0; i < pJson.size(); ++i)
            Le(pJson[i], pItens.emplace_back(), pCaminho + QStringLiteral("[%1]").arg(i));
    }
};

template <class T>
QString EscreveObjeto(const T& pObjeto)
{
    return QString::fromStdString(TEscritor::Valor(pObjeto).dump());
}

template <class T>
std::unique_ptr<T> LeObjeto(const QString& pJson)
{
    TJson json;
    try {
        // An empty text fails here too, as it is not a JSON document. The library's exception is
        // turned into the Exception type that the readers raise.
        json = TJson::parse(pJson.toStdString());
    } catch (const TJson::exception& e) { // not only a syntax error: a number too large ("1e400") as well
        throw Exception(QStringLiteral("Resposta não está no formato JSON: ") + QString::fromUtf8(e.what()));
    }
    if (!json.is_object())
        throw Exception(QStringLiteral("Resposta não está no formato JSON: o conteúdo não é um objeto."));
    // Members missing from the JSON keep the values of this default construction. The empty path
    // leaves top-level names without a leading dot in messages.
    auto objeto = std::make_unique<T>();
    TLeitor::Le(json, *objeto, QString());
    return objeto;
}

} // namespace

QString TextoData(const QDateTime& pData)
{
    // The text has no offset and no milliseconds, so the moment is first brought to local time,
    // which is how Data reads it back to the second.
    return pData.isValid() ? pData.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : cDataZero;
}

QDateTime Data(const QString& pTexto)
{
    if (pTexto.trimmed().isEmpty())
        return {};
    QDateTime data;
    try {
        // The separators are passed explicitly along with the patterns, in which "nn" stands for
        // the minutes.
        data = TDateUtil::StrToDateFormat(pTexto, QStringLiteral("-"), QStringLiteral(":"),
                                          QStringLiteral("yyyy-mm-dd"), QStringLiteral("hh:nn:ss"));
    } catch (const EConvertError&) {
        return {};
    }
    // the zero date is how an absent moment travels
    return data == QDateTime(QDate(1899, 12, 30), QTime(0, 0)) ? QDateTime() : data;
}

void TLog::setObservacao(const QString& pTexto)
{
    // Works on a copy and replaces only the matched phrases, so text around them survives.
    // FromJsonString fills observacao directly and does not pass through here.
    QString texto = pTexto;
    if (texto.contains(QLatin1String("Socket"), Qt::CaseInsensitive)) {
        texto.replace(QLatin1String("Socket Error # 10053 Software caused connection abort"),
                      QStringLiteral("Conexão interrompida pelo cliente, verifique a estabilidade da conexão"),
                      Qt::CaseInsensitive);
        texto.replace(QLatin1String("Socket Error # 10054 Connection reset by peer"),
                      QStringLiteral("Conexão interrompida pelo servidor por inatividade do cliente"),
                      Qt::CaseInsensitive);
    }
    // Stands outside the branch above because this message does not contain the word "Socket".
    texto.replace(QLatin1String("Error reading data from the connection."),
                  QStringLiteral("Não foi possível obter dados da conexão."), Qt::CaseInsensitive);
    observacao = texto;
}

// empresa must be given an object in the initializer list, since the body writes through the
// optional. The dates keep their zero-date text.
TBackupCadastrado::TBackupCadastrado(bool pAtivo, const QString& pUniqueID, const QString& pCNPJ)
    : empresa(TEmpresa{}), uniqueID(pUniqueID), ativo(pAtivo)
{
    empresa->cnpj = pCNPJ;
}

TBackupCadastrado::TBackupCadastrado(bool pAtivo, const QString& pUniqueID, const QString& pCNPJ,
                                     const QDateTime& pProximo, const QDateTime& pUltimo)
    : TBackupCadastrado(pAtivo, pUniqueID, pCNPJ)
{
    // An invalid moment is stored as the zero-date text, the same value the shorter constructor
    // leaves.
    dataProximoBackup = TextoData(pProximo);
    dataAgendado = TextoData(pUltimo);
}

TBackupCadastrado& TListaBackupCadastrado::aumentaLimite()
{
    // The reference holds only until the list grows again, as a further call may move the items;
    // fill one slot before asking for the next.
    return backups.emplace_back();
}

#define OBJETO_JSON(T)                                                                                                \
    QString T::ToJsonString() const { return EscreveObjeto(*this); }                                                       \
    std::unique_ptr<T> T::FromJsonString(const QString& pJson) { return LeObjeto<T>(pJson); }

// A new protocol type needs its Campos overload and an entry here. The derived answers need their
// own entry: the inherited ToJsonString would see only a TBaseResponse and drop retornoObjeto.
OBJETO_JSON(TToken)
OBJETO_JSON(TErrorResponse)
OBJETO_JSON(TValidacaoResponse)
OBJETO_JSON(TPlano)
OBJETO_JSON(TStatusResponse)
OBJETO_JSON(TBaseResponse)
OBJETO_JSON(TBackup)
OBJETO_JSON(TEmpresa)
OBJETO_JSON(TRestauracao)
OBJETO_JSON(TBaseResponseBackup)
OBJETO_JSON(TBaseResponseRestore)
OBJETO_JSON(TLog)
OBJETO_JSON(TListaBackup)
OBJETO_JSON(TRegistroBackupRequest)
OBJETO_JSON(TRegistroLogRequest)
OBJETO_JSON(TVerificaArquivoRequest)
OBJETO_JSON(TConsultaStatusRequest)
OBJETO_JSON(TListaBackupsRequest)
OBJETO_JSON(TRegistroRestoreRequest)
OBJETO_JSON(TConfirmaRestoreRequest)
OBJETO_JSON(TBackupCadastrado)
OBJETO_JSON(TListaBackupCadastrado)

#undef OBJETO_JSON

} // namespace ZarvCloudAPI
