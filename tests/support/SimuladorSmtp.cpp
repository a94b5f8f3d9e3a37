/*
 * Starts the SMTP simulator under Python with arguments taken from TOpcoes, and reads back what it
 * recorded. There is no control connection: the simulator leaves JSON lines in the "caixa" folder,
 * and Mensagens and Autenticacoes parse them again at each call. A result is therefore a snapshot
 * of everything recorded up to then, not just what is new.
 */
#include "SimuladorSmtp.h"

#include "CertificadoTeste.h"
#include "TestSupport.h"

#include <QFile>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {
[[noreturn]] void Falhou(const QString& pMotivo)
{
    throw std::runtime_error(("Simulador SMTP: " + pMotivo).toStdString());
}

// Null or any other non-string value becomes an empty string, so a message without a login reads
// as an empty Usuario.
QString Texto(const nlohmann::json& pValor)
{
    return pValor.is_string() ? QString::fromStdString(pValor.get<std::string>()) : QString();
}

// A file that cannot be opened counts as having no lines, so asking before anything was recorded
// gives an empty list. A line that is not valid JSON raises the parser's exception.
std::vector<nlohmann::json> Linhas(const QString& pArquivo)
{
    std::vector<nlohmann::json> linhas;
    QFile arquivo(pArquivo);
    if (!arquivo.open(QIODevice::ReadOnly))
        return linhas;
    while (!arquivo.atEnd()) {
        const QByteArray linha = arquivo.readLine().trimmed();
        if (!linha.isEmpty())
            linhas.push_back(nlohmann::json::parse(linha.toStdString()));
    }
    return linhas;
}
} // namespace

TSimuladorSmtp::TSimuladorSmtp(const TOpcoes& pOpcoes)
{
    if (!vPasta.isValid())
        Falhou("sem pasta temporária");
    QStringList argumentos = {VELMOR_SMTP_SIMULADOR, "--porta", "0", "--pasta", vPasta.filePath("caixa")};
    // Implicito alone is enough to need a certificate. ExigeTls counts only inside this branch:
    // with Tls and Implicito both false it adds no argument.
    if (pOpcoes.Tls || pOpcoes.Implicito) {
        vCertificado = vPasta.filePath("certificado.pem");
        const QString chave = vPasta.filePath("chave.pem");
        CriaCertificadoTeste(vPasta.path(), vCertificado, chave);
        argumentos << "--certificado" << vCertificado << "--chave" << chave;
        if (pOpcoes.ExigeTls)
            argumentos << "--exige-tls";
        if (pOpcoes.Implicito)
            argumentos << "--implicito";
    }
    if (!pOpcoes.Usuario.isEmpty())
        argumentos << "--usuario" << pOpcoes.Usuario << "--senha" << pOpcoes.Senha;
    vPorta = IniciaSimulador(vProcesso, "Simulador SMTP", "/usr/bin/python3", argumentos, vPasta.filePath("simulador.log"));
}

TSimuladorSmtp::~TSimuladorSmtp()
{
    ParaSimulador(vProcesso);
}

std::vector<TSimuladorSmtp::TMensagem> TSimuladorSmtp::Mensagens() const
{
    std::vector<TMensagem> mensagens;
    for (const nlohmann::json& linha : Linhas(vPasta.filePath("caixa/mensagens.jsonl"))) {
        TMensagem mensagem;
        // linha is const, so operator[] cannot create a missing key: the simulator has to write
        // every key read here, using null where a text has no value.
        mensagem.MailFrom = Texto(linha["mail_from"]);
        for (const auto& destino : linha["rcpt_tos"])
            mensagem.Destinatarios << Texto(destino);
        mensagem.Tls = linha["tls"].get<bool>();
        mensagem.Usuario = Texto(linha["usuario"]);
        mensagem.Assunto = Texto(linha["assunto"]);
        mensagem.De = Texto(linha["de"]);
        mensagem.Para = Texto(linha["para"]);
        mensagem.Html = Texto(linha["html"]);
        mensagem.Charset = Texto(linha["charset"]);
        // An attachment a.pdf of 1200 bytes is listed as "a.pdf:1200".
        for (const auto& anexo : linha["anexos"])
            mensagem.Anexos << Texto(anexo["nome"]) + ":" + QString::number(anexo["bytes"].get<qint64>());
        // The raw message is in a file of its own, named by the line; if it cannot be opened,
        // Bruta stays empty and the other fields are still returned.
        QFile bruta(vPasta.filePath("caixa/" + Texto(linha["arquivo"])));
        if (bruta.open(QIODevice::ReadOnly))
            mensagem.Bruta = bruta.readAll();
        mensagens.push_back(std::move(mensagem));
    }
    return mensagens;
}

std::vector<TSimuladorSmtp::TAutenticacao> TSimuladorSmtp::Autenticacoes() const
{
    std::vector<TAutenticacao> autenticacoes;
    for (const nlohmann::json& linha : Linhas(vPasta.filePath("caixa/autenticacoes.jsonl")))
        autenticacoes.push_back({Texto(linha["usuario"]), linha["tls"].get<bool>(), linha["aceito"].get<bool>()});
    return autenticacoes;
}
