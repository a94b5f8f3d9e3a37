/*
 * Converts the description of a physical backup level to and from JSON, and derives one from the
 * first bytes of nbackup's output. Json writes the fields that Le demands, and Le checks each of
 * them before returning, raising an exception that names the faulty one. DoInicioCopia reads the
 * binary header instead: it returns none while the bytes are too few to decide, and raises when
 * they cannot be a copy it reads.
 */
#include "backup/Util.ManifestoFisico.h"

#include "runtime/Util.Excecao.h"

#include <QRegularExpression>
#include <QtEndian>
#include <nlohmann/json.hpp>

namespace {
using TJson = nlohmann::ordered_json;

const QString cTipo = QStringLiteral("nbackup");

bool GuidValido(const QString& pGuid)
{
    static const QRegularExpression guid(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return guid.match(pGuid).hasMatch();
}

// A power of two shares no bit with the number below it: 8192 & 8191 is 0, while 6000 & 5999 is
// not. The lower bound also keeps out 0, which would pass that test.
bool PaginaValida(qint64 pTamanho)
{
    return pTamanho >= 1024 && pTamanho <= 65536 && (pTamanho & (pTamanho - 1)) == 0;
}

Exception Invalido(const QString& pMotivo)
{
    return Exception(QStringLiteral("O manifesto do backup físico é inválido: ") + pMotivo);
}

// A member's value as the manifest shows it in a message.
QString Valor(const TJson& pValor)
{
    return QString::fromStdString(pValor.dump());
}

// A member that is present with the value null is returned, not refused, which guidPai at level 0
// relies on. The reference points into pManifesto and lives no longer than it.
const TJson& Campo(const TJson& pManifesto, const char* pNome)
{
    const auto campo = pManifesto.find(pNome);
    if (campo == pManifesto.end())
        throw Invalido(QStringLiteral("falta o campo \"%1\".").arg(QLatin1String(pNome)));
    return *campo;
}

qint64 Inteiro(const TJson& pManifesto, const char* pNome, qint64 pMinimo)
{
    const TJson& campo = Campo(pManifesto, pNome);
    // The type is tested first: 3.0 and "3" are refused, as JSON holds them as a float and a
    // string.
    if (!campo.is_number_integer() || campo.get<qint64>() < pMinimo)
        throw Invalido(QStringLiteral("o campo \"%1\" não é um número inteiro a partir de %2: %3.")
                           .arg(QLatin1String(pNome))
                           .arg(pMinimo)
                           .arg(Valor(campo)));
    return campo.get<qint64>();
}

QString Texto(const TJson& pManifesto, const char* pNome)
{
    const TJson& campo = Campo(pManifesto, pNome);
    if (!campo.is_string())
        throw Invalido(QStringLiteral("o campo \"%1\" não é um texto: %2.").arg(QLatin1String(pNome), Valor(campo)));
    return QString::fromStdString(campo.get<std::string>());
}

// Firebird writes a GUID as its eight 16-bit words, each in hexadecimal.
QString GuidFirebird(const uchar* pBytes)
{
    quint16 palavras[8];
    // The bytes 78 56 34 12 give the words 5678 and 1234, so the text starts with {56781234, not
    // with the {12345678 of the usual GUID notation. The order must stay, since chains are matched
    // by this text.
    for (int i = 0; i < 8; ++i)
        palavras[i] = qFromLittleEndian<quint16>(pBytes + 2 * i);
    return QString::asprintf("{%04X%04X-%04X-%04X-%04X-%04X%04X%04X}", palavras[0], palavras[1], palavras[2], palavras[3],
                             palavras[4], palavras[5], palavras[6], palavras[7]);
}

Exception NaoECopia(const QString& pMotivo)
{
    return Exception(QStringLiteral("Os dados recebidos do nbackup não são uma cópia física que este programa lê: ") + pMotivo);
}

// nbackup's own header, at the start of a level above 0 (format 2, Firebird 3).
constexpr char cAssinaturaIncremental[] = "NBAK";
constexpr int cVersaoIncremental = 2;
// Covers all the fixed fields read from this header, the last of which, the SCN at 44, ends at
// byte 48.
constexpr qsizetype cTamanhoIncremental = 52;
// The header page of a database of ODS 12 (Firebird 3): its type, SCN, page size, ODS, where its
// clumplets end and where they begin; the clumplet of the backup's GUID.
constexpr uchar cPaginaCabecalho = 1;
constexpr qsizetype cScnPagina = 8;
constexpr qsizetype cTamanhoPagina = 16;
constexpr qsizetype cOds = 18;
constexpr qsizetype cFimDados = 66;
constexpr qsizetype cInicioDados = 132;
constexpr int cOdsFirebird3 = 12;
constexpr uchar cClumpletGuid = 7;
constexpr uchar cClumpletFim = 0;
} // namespace

QByteArray TManifestoFisico::Json() const
{
    // The parent is written as null when there is none, never left out, because Le requires the
    // member to exist. The ordered JSON type keeps the members in this sequence.
    const TJson manifesto = {{"tipo", cTipo.toStdString()},
                             {"nivel", Nivel},
                             {"guid", Guid.toStdString()},
                             {"guidPai", GuidPai.isEmpty() ? TJson(nullptr) : TJson(GuidPai.toStdString())},
                             {"scn", Scn},
                             {"versaoFirebird", VersaoFirebird.toStdString()},
                             {"tamanhoPagina", TamanhoPagina},
                             {"plano", Plano.toStdString()}};
    return QByteArray::fromStdString(manifesto.dump());
}

TManifestoFisico TManifestoFisico::Le(const QByteArray& pJson)
{
    if (pJson.size() > cTamanhoMaximo)
        throw Invalido(QStringLiteral("tem %1 bytes, mais do que um manifesto pode ter.").arg(pJson.size()));
    // With exceptions turned off, malformed text comes back as a discarded value and is reported
    // in this class's own words.
    const TJson manifesto = TJson::parse(pJson.constData(), pJson.constData() + pJson.size(), nullptr, false);
    if (manifesto.is_discarded() || !manifesto.is_object())
        throw Invalido(QStringLiteral("não é um objeto JSON."));
    const QString tipo = Texto(manifesto, "tipo");
    if (tipo != cTipo)
        throw Invalido(QStringLiteral("o tipo é \"%1\", e não \"%2\".").arg(tipo, cTipo));
    TManifestoFisico lido;
    lido.Nivel = static_cast<int>(Inteiro(manifesto, "nivel", 0));
    lido.Guid = Texto(manifesto, "guid");
    if (!GuidValido(lido.Guid))
        throw Invalido(QStringLiteral("o campo \"guid\" não é um GUID: \"%1\".").arg(lido.Guid));
    // The parent must agree with the level: null at level 0, a valid GUID above it. A full copy
    // with a parent, or an increment without one, is refused.
    const TJson& pai = Campo(manifesto, "guidPai");
    if (lido.Nivel == 0 && !pai.is_null())
        throw Invalido(QStringLiteral("o nível 0 não tem pai, e o campo \"guidPai\" é %1.").arg(Valor(pai)));
    if (lido.Nivel > 0) {
        lido.GuidPai = Texto(manifesto, "guidPai");
        if (!GuidValido(lido.GuidPai))
            throw Invalido(QStringLiteral("o campo \"guidPai\" não é um GUID: \"%1\".").arg(lido.GuidPai));
    }
    lido.Scn = Inteiro(manifesto, "scn", 0);
    lido.VersaoFirebird = Texto(manifesto, "versaoFirebird");
    // Takes only major and minor numbers: "3.0" passes, "3.0.7" does not.
    static const QRegularExpression versao(QStringLiteral("^\\d{1,3}\\.\\d{1,3}$"));
    if (!versao.match(lido.VersaoFirebird).hasMatch())
        throw Invalido(QStringLiteral("o campo \"versaoFirebird\" não é uma versão como \"3.0\": \"%1\".").arg(lido.VersaoFirebird));
    const qint64 pagina = Inteiro(manifesto, "tamanhoPagina", 0);
    if (!PaginaValida(pagina))
        throw Invalido(QStringLiteral("o campo \"tamanhoPagina\" não é um tamanho de página do Firebird: %1.").arg(pagina));
    // The check above limits the value to 65536, so it fits an int.
    lido.TamanhoPagina = static_cast<int>(pagina);
    lido.Plano = Texto(manifesto, "plano").trimmed();
    if (lido.Plano.isEmpty() || lido.Plano.size() > 36)
        throw Invalido(QStringLiteral("o campo \"plano\" não é o identificador de um plano: \"%1\".").arg(lido.Plano));
    return lido;
}

// VersaoFirebird and Plano are not in the bytes, so they are left for the caller to fill in. The
// result none means that a longer beginning is needed, not that the data is wrong.
std::optional<TManifestoFisico> TManifestoFisico::DoInicioCopia(const QByteArray& pInicio)
{
    const auto* bytes = reinterpret_cast<const uchar*>(pInicio.constData());
    const auto u16 = [bytes](qsizetype pPosicao) { return qFromLittleEndian<quint16>(bytes + pPosicao); };
    const auto u32 = [bytes](qsizetype pPosicao) { return qFromLittleEndian<quint32>(bytes + pPosicao); };
    TManifestoFisico manifesto;
    // Fewer than four bytes cannot match the signature and fall to the other branch, whose size
    // test returns none, so a short first piece is not misjudged.
    if (pInicio.startsWith(cAssinaturaIncremental)) {
        if (pInicio.size() < cTamanhoIncremental)
            return std::nullopt;
        if (u16(4) != cVersaoIncremental)
            throw NaoECopia(QStringLiteral("o cabeçalho do nbackup é da versão %1.").arg(u16(4)));
        manifesto.Nivel = u16(6);
        // A full copy has no such header, so a level 0 here contradicts the format.
        if (manifesto.Nivel == 0)
            throw NaoECopia(QStringLiteral("o cabeçalho do nbackup diz nível 0."));
        manifesto.Guid = GuidFirebird(bytes + 8);
        // Each GUID takes 16 bytes: this level's is at 8 to 23 and its parent's at 24 to 39,
        // followed by the page size at 40.
        manifesto.GuidPai = GuidFirebird(bytes + 24);
        manifesto.TamanhoPagina = static_cast<int>(u32(40));
        manifesto.Scn = u32(44);
    } else {
        // The fixed fields read below lie before this offset, so one size test covers them all.
        if (pInicio.size() < cInicioDados)
            return std::nullopt;
        if (bytes[0] != cPaginaCabecalho)
            throw NaoECopia(QStringLiteral("não começa pelo cabeçalho do nbackup nem pela página de cabeçalho do banco."));
        // The top bit of the field is a flag that marks a Firebird database: 0x800C becomes 12.
        const int ods = u16(cOds) & 0x7FFF;
        if (ods != cOdsFirebird3)
            throw NaoECopia(QStringLiteral("o banco é da estrutura (ODS) %1, e este programa lê a %2.").arg(ods).arg(cOdsFirebird3));
        manifesto.TamanhoPagina = u16(cTamanhoPagina);
        // The end comes from the data itself, so it is held between the start of the clumplets and
        // the page size before it bounds the loop.
        const qsizetype fim = u16(cFimDados);
        if (fim < cInicioDados || fim > manifesto.TamanhoPagina)
            throw NaoECopia(QStringLiteral("a página de cabeçalho do banco está danificada."));
        if (pInicio.size() < fim)
            return std::nullopt;
        // A clumplet is a type byte, a length byte and that many bytes of data. A GUID found at
        // 132 has its data at 134 to 149, and the next clumplet starts at 150. Each turn advances
        // by at least 2, so the loop ends even on lengths of 0.
        for (qsizetype posicao = cInicioDados; posicao + 2 <= fim && bytes[posicao] != cClumpletFim;
             posicao += 2 + bytes[posicao + 1]) {
            // The last condition keeps the 16 bytes inside the area already known to have arrived;
            // a GUID cut by the end is passed over.
            if (bytes[posicao] == cClumpletGuid && bytes[posicao + 1] == 16 && posicao + 18 <= fim)
                manifesto.Guid = GuidFirebird(bytes + posicao + 2);
        }
        if (manifesto.Guid.isEmpty())
            throw NaoECopia(QStringLiteral("a página de cabeçalho do banco não traz o GUID do backup."));
        // the level starts from the SCN before the one its backup mode began
        manifesto.Scn = static_cast<qint64>(u32(cScnPagina)) - 1;
    }
    // Serves both branches. A 32-bit size too large for an int turns negative in the cast and is
    // refused by the lower bound.
    if (!PaginaValida(manifesto.TamanhoPagina))
        throw NaoECopia(QStringLiteral("o tamanho de página %1 não é do Firebird.").arg(manifesto.TamanhoPagina));
    return manifesto;
}
