/*
 * Turns one set of sending data into a MIME message and delivers it through libcurl's SMTP client.
 * Enviar first settles the server, sender, recipients and attachment, then builds the envelope,
 * headers and body parts, sets the connection options and runs the transfer, which blocks the
 * caller until it ends. The helpers check or encode addresses, names and subject before they reach
 * a URL or header. An unusable field or a failed transfer ends in the exception of Falha, while a
 * malformed recipient is logged and skipped.
 */
#include "notify/Util.Email.h"

#include "runtime/Util.CurlTls.h"
#include "runtime/Util.AjustesInstalacao.h"
#include "runtime/Util.Excecao.h"
#include "runtime/Util.Log.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <optional>

namespace {
// Installation settings: how long the server may take to accept the connection, and the whole
// exchange (a run's ending waits for it).
constexpr int cTempoConexaoPadrao = 30;
// In seconds, as libcurl counts them; the limit covers the whole transfer, connecting included, so
// 300 gives a message with its attachment five minutes.
constexpr int cTempoEnvioPadrao = 300;
constexpr int cTempoMaximo = 3600;


// Callers carry on after this call without a return of their own, so it must throw on every path.
[[noreturn]] void Falha(const QString& pMotivo)
{
    throw Exception(QStringLiteral("Falha no envio do e-mail: ") + pMotivo);
}

// A line break would start a header of its own: they become blanks.
QString UmaLinha(const QString& pTexto)
{
    QString texto = pTexto;
    texto.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return texto.trimmed();
}

// A bare address: nothing that could close it or open another header.
QString Endereco(const QString& pEndereco)
{
    // Exactly one "@" with text on both sides; blanks, brackets, quotes, commas and semicolons are
    // refused because they have a meaning of their own in a header's address list.
    static const QRegularExpression valido(QStringLiteral("^[^\\s<>()\\[\\],;:\"\\\\@]+@[^\\s<>()\\[\\],;:\"\\\\@]+$"));
    const QString endereco = pEndereco.trimmed();
    if (!valido.match(endereco).hasMatch())
        Falha(QStringLiteral("endereço de e-mail inválido \"%1\".").arg(UmaLinha(pEndereco)));
    return endereco;
}

// A recipient's address; none, logged, when it is not one: the others still get the message.
std::optional<QString> Destino(const QString& pEndereco)
{
    try {
        return Endereco(pEndereco);
    } catch (const std::exception& e) {
        Log().Alerta(TOrigemLog::Classe(QStringLiteral("TEmailUtil")), MensagemExcecao(e) + QStringLiteral(" Destinatário ignorado."));
        return std::nullopt;
    }
}

// ASCII text as it is; any other as encoded words in UTF-8, each whole characters.
QString Cabecalho(const QString& pTexto)
{
    // Line breaks go first, so they neither reach the header nor force an otherwise ASCII text to
    // be encoded.
    const QString texto = UmaLinha(pTexto);
    bool ascii = true;
    for (const QChar c : texto)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (ascii)
        return texto;
    QStringList palavras;
    QByteArray pedaco;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        // A character outside the basic plane takes two QChars; both are converted together, since
        // half a pair has no valid UTF-8 form.
        const qsizetype tamanho = texto.at(i).isHighSurrogate() && i + 1 < texto.size() ? 2 : 1;
        const QByteArray caractere = texto.mid(i, tamanho).toUtf8();
        i += tamanho - 1;
        // 45 bytes become 60 base64 characters, and the 12 of "=?utf-8?B?" and "?=" make 72,
        // within the 75 that RFC 2047 allows an encoded word. The piece is closed before the
        // character that would overflow it, so no character is split between words.
        if (pedaco.size() + caractere.size() > 45) {
            palavras << QStringLiteral("=?utf-8?B?%1?=").arg(QString::fromLatin1(pedaco.toBase64()));
            pedaco.clear();
        }
        pedaco += caractere;
    }
    if (!pedaco.isEmpty())
        palavras << QStringLiteral("=?utf-8?B?%1?=").arg(QString::fromLatin1(pedaco.toBase64()));
    // Mail readers drop the blank between adjacent encoded words, so the text comes back joined as
    // it was.
    return palavras.join(QLatin1Char(' '));
}

// "Name <address>", the name quoted or encoded; the address alone without a name.
QString Caixa(const QString& pNome, const QString& pEndereco)
{
    const QString nome = Cabecalho(pNome);
    if (nome.isEmpty())
        return pEndereco;
    // An encoded word is not recognised inside quotes, so it goes before the address bare.
    if (nome.startsWith(QLatin1String("=?")))
        return nome + QStringLiteral(" <") + pEndereco + QLatin1Char('>');
    QString citado = nome;
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash added
    // for a quote would be doubled too.
    citado.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + citado + QStringLiteral("\" <") + pEndereco + QLatin1Char('>');
}

QString Servidor(const QString& pServidor, int pPorta)
{
    static const QRegularExpression valido(QStringLiteral("^([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])$"));
    const QString servidor = pServidor.trimmed();
    if (servidor.isEmpty())
        Falha(QStringLiteral("servidor SMTP não informado."));
    if (!valido.match(servidor).hasMatch())
        Falha(QStringLiteral("servidor SMTP inválido \"%1\".").arg(UmaLinha(pServidor)));
    if (pPorta <= 0 || pPorta > 65535)
        Falha(QStringLiteral("porta SMTP inválida (%1).").arg(pPorta));
    return QStringLiteral("%1://%2:%3").arg(pPorta == 465 ? "smtps" : "smtp", servidor).arg(pPorta);
}
} // namespace

bool TEmailUtil::Enviar(const TDadosEnvio& pDados, const TEmailList* pLista)
{
    IniciaCurl();
    const QByteArray url = Servidor(pDados.SMTP, pDados.PortaSMTP).toUtf8();
    const QString remetente = Endereco(pDados.Remetente);

    QStringList destinos, caixas;
    for (const QString& parte : pDados.Destinatario.split(QRegularExpression(QStringLiteral("[,;]")))) {
        if (parte.trimmed().isEmpty())
            continue;
        if (const auto destino = Destino(parte)) {
            destinos << *destino;
            caixas << *destino;
        }
    }
    if (pLista)
        for (const TEmailNotificacao& email : *pLista)
            if (const auto destino = Destino(email.Email)) {
                destinos << *destino;
                caixas << Caixa(email.Nome, *destino);
            }
    // Also reached when every address given was malformed and skipped.
    if (destinos.isEmpty())
        Falha(QStringLiteral("nenhum destinatário informado."));

    const QString anexo = pDados.Anexo.trimmed();
    if (!anexo.isEmpty()) {
        // Checked before connecting, so a missing attachment fails at once with its own message.
        const QFileInfo arquivo(anexo);
        if (!arquivo.isFile() || !arquivo.isReadable())
            Falha(QStringLiteral("não foi possível ler o anexo %1.").arg(anexo));
    }
    const QByteArray arquivoCA = ArquivoCertificadosCA();
    const long tempoConexao = TAjustesInstalacao::Inteiro(QStringLiteral("TempoLimiteConexaoEmail"), cTempoConexaoPadrao, 1, cTempoMaximo);
    const long tempoEnvio = TAjustesInstalacao::Inteiro(QStringLiteral("TempoLimiteEnvioEmail"), cTempoEnvioPadrao, 1, cTempoMaximo);

    std::unique_ptr<CURL, TLiberaCurl> curl(curl_easy_init());
    if (!curl)
        Falha(QStringLiteral("não foi possível iniciar o cliente SMTP."));
    CURL* c = curl.get();

    std::unique_ptr<curl_slist, TLiberaLista> cabecalhos, rcpt;
    const auto acrescenta = [](std::unique_ptr<curl_slist, TLiberaLista>& pLista, const QString& pLinha) {
        // Appending returns the head of the grown list, so ownership leaves the pointer for the
        // call and returns with the result.
        pLista.reset(curl_slist_append(pLista.release(), pLinha.toUtf8().constData()));
    };
    // Delivery follows this envelope list; the "To" header below is just what the reader sees.
    for (const QString& destino : destinos)
        acrescenta(rcpt, QLatin1Char('<') + destino + QLatin1Char('>'));
    acrescenta(cabecalhos, QStringLiteral("Date: ") + QDateTime::currentDateTime().toString(Qt::RFC2822Date));
    acrescenta(cabecalhos, QStringLiteral("From: ") + Caixa(pDados.Username, remetente));
    acrescenta(cabecalhos, QStringLiteral("To: ") + caixas.join(QStringLiteral(", ")));
    acrescenta(cabecalhos, QStringLiteral("Subject: ") + Cabecalho(pDados.Assunto));

    std::unique_ptr<curl_mime, TLiberaMime> mensagem(curl_mime_init(c));
    const QByteArray corpo = pDados.TextoEmail.toUtf8();
    curl_mimepart* texto = curl_mime_addpart(mensagem.get());
    curl_mime_data(texto, corpo.constData(), static_cast<size_t>(corpo.size()));
    curl_mime_type(texto, "text/html; charset=utf-8");
    curl_mime_encoder(texto, "quoted-printable");
    if (!anexo.isEmpty()) {
        curl_mimepart* arquivo = curl_mime_addpart(mensagem.get());
        curl_mime_filedata(arquivo, QFile::encodeName(anexo).constData());
        // Replaces the name libcurl took from the path, so the recipient sees the file name in
        // UTF-8.
        curl_mime_filename(arquivo, QFileInfo(anexo).fileName().toUtf8().constData());
        curl_mime_type(arquivo, "application/octet-stream");
        curl_mime_encoder(arquivo, "base64");
    }

    const QByteArray de = remetente.toUtf8();
    const QByteArray usuario = pDados.Username.toUtf8();
    const QByteArray senha = pDados.Senha.toUtf8();
    char erro[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // Keeps libcurl from using signals for its timeouts, which would be unsafe with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    AplicaTlsVerificado(c, arquivoCA);
    // Port 465 is already encrypted through its URL, so UtilizaSSL has no effect there.
    if (pDados.PortaSMTP != 465)
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(pDados.UtilizaSSL ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, tempoConexao);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, tempoEnvio);
    // Without a user no login is attempted, and the sender shows as the address alone.
    if (!usuario.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, usuario.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, senha.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, ('<' + de + '>').constData());
    // libcurl copies string options but not the lists, the message or the error buffer: these must
    // stay alive until the transfer ends.
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get());
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mensagem.get());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);

    const CURLcode codigo = curl_easy_perform(c);
    // By default libcurl gives up when the server refuses one recipient, so such a refusal fails
    // the whole sending, unlike a malformed address.
    if (codigo != CURLE_OK)
        Falha(DescricaoFalhaCurl(codigo, erro, "TEmailUtil"));
    return true;
}
