// The headless twin of the desktop program: the same engine, no windows.
#include "platform/Platform.ApplicationFolder.h"
#include "platform/Platform.FuncoesBD.h"
#include "platform/Platform.RegistryFile.h"
#include "maintenance/Service.AtualizacaoPacote.h"
#include "backup/BO.Backup.h"
#include "backup/BO.SituacaoPlano.h"
#include "backup/Util.NiveisFisicos.h"
#include "backup/Util.MetricasPlanos.h"
#include "platform/Platform.ProcessList.h"
#include "runtime/Util.Relogio.h"
#include "backup/Service.BackupThread.h"
#include "restore/Controller.Restore.h"
#include "restore/Service.RestoreThread.h"
#include "restore/Service.VerificacaoBackup.h"
#include "store/DAO.Verificacao.h"
#include "cloud/BO.ZarvCloud.h"
#include "cloud/Util.CadeiaFisica.h"
#include "store/BO.Empresa.h"
#include "store/BO.PlanoBackup.h"
#include "store/Util.CamposTexto.h"
#include "store/Util.SessaoBkp.h"
#include "store/DAO.PlanoBackup.h"
#include "store/updater/Service.AcompanhamentoAtualizacao.h"
#include "startup/Startup.SequenciaInicial.h"
#include "store/Store.Conexao.h"
#include "store/Util.ExecucoesInterrompidas.h"
#include "runtime/Util.Funcoes.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.Log.h"
#include "runtime/Util.TrataException.h"
#include "runtime/Util.Versao.h"
#include "runtime/Util.Interrupcao.h"
#include "runtime/Util.WindowsRegistry.h"

#include <QCoreApplication>
#include <limits>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTextStream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <termios.h>
#include <utility>
#include <unistd.h>
#include <vector>

namespace {
// What a command function returns is what main hands back to the shell. The commands themselves
// return 0 or 1; the 2 is given in main alone, for its own checks of the line or when an
// EUsoIncorreto reaches its catch. The numbers are promised in the help text below, so scripts may
// rely on them.
constexpr int cConcluido = 0;
constexpr int cFalhou = 1;
constexpr int cUsoIncorreto = 2;
// How long status waits, at most, for the cloud's lists of backups.
constexpr int cPrazoNuvemStatusMs = 4000;

// One text for both --holidays and --no-holidays in the add-plan row: it goes in as their refusal,
// so either option ends the command with this explanation instead of "unknown option".
const char* const cFeriadosDaInstalacao =
    "Os feriados valem para todos os planos: se há backup nos feriados cadastrados é uma configuração da "
    "instalação (PERMITE_BKP_FERIADO), não do plano.";
const char* const cCodigosSaida =
    "Códigos de saída: 0 concluído, 1 falhou (o motivo na saída de erros e no log), 2 uso incorreto.\n";

// A mistake in the command line itself: reported with a pointer to the help, exit code 2.
class EUsoIncorreto : public Exception {
public:
    using Exception::Exception;
};

// One stream for the whole process, made at the first call. All writers to standard output share
// its buffer, which keeps their texts in order; a second stream on stdout would have a buffer of
// its own and could come out ahead of this one. What nobody flushes goes out when the static is
// destroyed at exit.
QTextStream& Saida()
{
    static QTextStream saida(stdout);
    return saida;
}

// Buffered apart from Saida(): on a terminal the two appear in the order they are flushed, not the
// order they are written. Whoever needs an error or a question to show before something else has
// to flush it first, as LeSegredo and main do.
QTextStream& Erros()
{
    static QTextStream erros(stderr);
    return erros;
}

// A text from outside (the cloud, the database, a tool, a message carrying them) as the terminal
// shows it: control characters written as \xHH, \t, \n or \r, so that none moves the cursor,
// rings, clears the screen or forges a line. With pQuebras the message's own line breaks
// (CR, LF or CR LF) stay breaks.
QString Terminal(const QString& pTexto, bool pQuebras = false)
{
    QString texto;
    // A lower bound, not the final size: an escape takes two or more characters in place of one,
    // and the string then grows by itself.
    texto.reserve(pTexto.size());
    for (qsizetype i = 0; i < pTexto.size(); ++i) {
        const char16_t c = pTexto[i].unicode();
        // Must be tested before the branches below, which would write the same CR and LF as
        // visible escapes. A lone CR becomes a line feed too, since sent as it is it would take
        // the cursor back and let the next text overwrite the line.
        if (pQuebras && (c == u'\r' || c == u'\n')) {
            // CR LF is one break: "a\r\nb" gives "a", one line feed, "b". The bound is checked
            // before looking ahead, so a CR at the very end of the text is handled as a lone one.
            if (c == u'\r' && i + 1 < pTexto.size() && pTexto[i + 1] == u'\n')
                ++i;
            texto += u'\n';
        } else if (c == u'\t') {
            texto += QStringLiteral("\\t");
        } else if (c == u'\n') {
            texto += QStringLiteral("\\n");
        } else if (c == u'\r') {
            // The controls below 0x20, DEL with the range up to 0x9f, and the Unicode line and
            // paragraph separators. The 2 is a minimum width: 0x07 comes out as \x07, 0x1b as
            // \x1b, and 0x2028 keeps its four digits as \x2028.
            texto += QStringLiteral("\\r");
        } else if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029) {
            texto += QStringLiteral("\\x%1").arg(static_cast<uint>(c), 2, 16, QChar(u'0'));
        } else {
            // Copied one UTF-16 unit at a time. A character made of a surrogate pair goes through
            // in two turns and stays whole, as neither half falls in the ranges tested above.
            texto += pTexto[i];
        }
    }
    return texto;
}

// One option of a command. Without a value name it is a flag; with a refusal text it is an
// option that is no longer taken, refused with that text and left out of the help.
struct TOpcao {
    // Written with its dashes, as typed on the line: the parser compares the whole argument with
    // it, and it is also the key under which the values are stored.
    const char* Nome;
    // The name the help shows for the value, and also the switch that makes the parser take the
    // next argument. Null makes the option a flag.
    const char* Valor = nullptr;
    // Null keeps the option out of Uso and AjudaComando while the parser still takes it. That is
    // how --check, --encrypt and --proof-restore are accepted although the help lists only their
    // "--no-" twins.
    const char* Descricao = nullptr;
    // Demands a value that is not blank, and is checked after the whole line has been read; it
    // does not apply when --help was given.
    bool Obrigatoria = false;
    // Tested before a value is looked for, so what follows a refused option is neither read nor
    // repeated in the message. For an option like --password that keeps the secret itself out of
    // the error output.
    const char* Recusa = nullptr;
};

// Declared ahead because the types need each other: a command's function takes both classes, while
// the constructor of TArgumentos reads the fields of a complete TComandoCli.
class TArgumentos;
class TContexto;

// One row of the table in Comandos(), filled by position there: a field moved or inserted here
// shifts the meaning of the values in every row.
struct TComandoCli {
    const char* Nome;
    const char* Resumo;
    std::vector<TOpcao> Opcoes;
    const char* Posicional; // name of the one optional plain argument, or none
    const char* Detalhes;   // further text of the command's help, or none
    // Answers with the exit code. A failure with a reason is thrown instead: EUsoIncorreto for a
    // mistake in the line, any other exception for a run that could not be done; main turns them
    // into 2 and 1.
    int (*Executa)(const TArgumentos&, TContexto&);
};

// The options given to one command, read against the options it declares.
class TArgumentos {
public:
    // Reads the arguments from left to right and throws at the first that does not fit, so a
    // constructed object holds declared options alone. Example: "--weekly seg@08:00 --weekly
    // qui@08:00 --inactive" leaves two values under --weekly and one empty value under --inactive.
    TArgumentos(const TComandoCli& pComando, const QStringList& pArgumentos)
    {
        for (qsizetype i = 0; i < pArgumentos.size(); ++i) {
            const QString& argumento = pArgumentos[i];
            // Noted, and the reading goes on: an unknown option later in the line is still refused
            // even when help was asked for.
            if (argumento == QStringLiteral("--help")) {
                vAjuda = true;
                continue;
            }
            // Two dashes make an option; a word with a single dash counts as a plain argument. One
            // is taken at most, and only by a command that declares Posicional, which in the table
            // is help alone.
            if (!argumento.startsWith(QStringLiteral("--"))) {
                if (!pComando.Posicional || !vPosicional.isEmpty())
                    throw EUsoIncorreto(QStringLiteral("Argumento desconhecido: %1").arg(argumento));
                vPosicional = argumento;
                continue;
            }
            const TOpcao* opcao = nullptr;
            for (const auto& declarada : pComando.Opcoes)
                if (argumento == QLatin1String(declarada.Nome))
                    opcao = &declarada;
            if (!opcao)
                throw EUsoIncorreto(QStringLiteral("Opção desconhecida: %1").arg(argumento));
            if (opcao->Recusa)
                throw EUsoIncorreto(QString::fromUtf8(opcao->Recusa));
            if (!opcao->Valor) {
                // A flag leaves an empty text in its list. The list is then not empty, so Opcao()
                // answers with a value and the commands can test the flag with has_value().
                vValores[argumento].append(QString());
                continue;
            }
            // A value may not begin with two dashes. That way "--plan --verbose" is reported as a
            // --plan without its number, instead of taking "--verbose" as the number. A value such
            // as "-5" does pass here and is left for the command to judge.
            if (i + 1 >= pArgumentos.size() || pArgumentos[i + 1].startsWith(QStringLiteral("--")))
                throw EUsoIncorreto(QStringLiteral("A opção %1 precisa de um valor.").arg(argumento));
            // The index steps over the value as it is taken; otherwise the next turn would read
            // the value again as a plain argument.
            vValores[argumento].append(pArgumentos[++i]);
        }
        // Leaves before the required options are checked, so that "backup --help" works without
        // --plan.
        if (vAjuda)
            return;
        // Blanks count as nothing given: --name "  " is refused just like a missing --name. When
        // an option was repeated, its last value is the one judged.
        for (const auto& opcao : pComando.Opcoes)
            if (opcao.Obrigatoria && Opcao(opcao.Nome).value_or(QString()).trimmed().isEmpty())
                throw EUsoIncorreto(QStringLiteral("Informe %1.").arg(QLatin1String(opcao.Nome)));
    }

    // To be asked before the command runs: when it is true the required options were not checked,
    // and Valor() may give an empty text for them.
    bool Ajuda() const { return vAjuda; }
    // The option's value; the last one when it was given more than once.
    std::optional<QString> Opcao(const char* pNome) const
    {
        const QStringList valores = Valores(pNome);
        return valores.isEmpty() ? std::nullopt : std::optional<QString>(valores.last());
    }
    // Every value of an option that may be repeated, in the order given.
    QStringList Valores(const char* pNome) const { return vValores.value(QLatin1String(pNome)); }
    // A required option, without the blanks around it.
    QString Valor(const char* pNome) const { return Opcao(pNome).value_or(QString()).trimmed(); }
    const QString& Posicional() const { return vPosicional; }

private:
    // Keyed by the option's name with its dashes. A key exists only for options that were given,
    // which is what tells a flag or an empty value apart from an absent option.
    QMap<QString, QStringList> vValores;
    QString vPosicional;
    bool vAjuda = false;
};

// What every command shares, and the one way to the local database: each command that opens
// it passes through AbreBancoLocal.
class TContexto {
public:
    // Set by main, already trimmed and not blank, before a command runs. While it is empty the
    // database comes from the registry.
    std::optional<QString> Banco; // named with --database

    // The connection singleton, set to the named database when there is one.
    TConexao& Conexao()
    {
        auto& conexao = TConexao::get();
        // A command may pass here more than once, as Verifica does directly and again through
        // AbreBancoLocal; the parameters are set the first time only. Without --database the
        // singleton is left as it is.
        if (Banco && !vBancoDefinido) {
            conexao.DefineParametros(*Banco, QString(), QString());
            vBancoDefinido = true;
        }
        return conexao;
    }

    // Raises with the reason when the registry is there but cannot be read, instead of
    // letting it pass for a registry without a configured database.
    static void ExigeRegistroLegivel() { TWindowsRegistryUtil::get().KeyExists(TSequenciaInicial::NomeChaveProduto()); }

    // Opens the local database, or says clearly why it cannot.
    std::unique_ptr<TSQLConnection> AbreBancoLocal()
    {
        auto& conexao = Conexao();
        // The registry matters only when no database was named, so with --database this check is
        // skipped. It comes before the connection is made so that an unreadable registry is
        // reported as such, not as a missing configuration.
        if (!Banco)
            ExigeRegistroLegivel();
        auto banco = conexao.CreateConnection();
        // Has to come before the next line, which dereferences the pointer. The callers rely on
        // this too: they use the returned connection without testing it.
        TConexao::Exige(banco.get());
        // Done at each opening, before the connection reaches the command, so whatever the command
        // then reads is read after this step. A new command that opened the database some other
        // way would skip it.
        TExecucoesInterrompidas::Encerra(*banco);
        return banco;
    }

private:
    bool vBancoDefinido = false;
};

// Stops the terminal from showing what is typed while it lives.
class TEcoDesligado {
public:
    TEcoDesligado()
    {
        // Fails when standard input is no terminal. vDesligado then stays false and the destructor
        // leaves the settings alone, rather than writing back a structure that was never filled.
        if (::tcgetattr(STDIN_FILENO, &vAntes) != 0)
            return;
        // Works on a copy: vAntes keeps the settings as found, so the destructor restores exactly
        // those and does not merely switch echo on.
        termios semEco = vAntes;
        // Clears the echo bit and nothing else. The terminal goes on delivering whole lines, so
        // backspace still works while the password is typed.
        semEco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH drops what was typed but not yet read, so keys pressed before the question do
        // not become part of the secret.
        vDesligado = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &semEco) == 0;
    }
    // Runs on every way out of the scope, an exception included, so the user's terminal is not
    // left without echo. Nothing is undone unless the constructor's change succeeded.
    ~TEcoDesligado()
    {
        if (vDesligado)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &vAntes);
    }
    // Not copyable: each copy would restore the terminal in its own destructor, the first of them
    // while another still counts on echo being off.
    TEcoDesligado(const TEcoDesligado&) = delete;
    TEcoDesligado& operator=(const TEcoDesligado&) = delete;

private:
    termios vAntes{};
    bool vDesligado = false;
};

// Takes off one line ending and nothing more, because blanks may belong to a password: "abc \r\n"
// gives "abc " with its space. LF goes first, since in CR LF it is the last character; a text
// already without its LF, as getline leaves it, still loses the CR.
QString SemFimDeLinha(QString pTexto)
{
    if (pTexto.endsWith('\n'))
        pTexto.chop(1);
    if (pTexto.endsWith('\r'))
        pTexto.chop(1);
    return pTexto;
}

// One line of standard input; on a terminal, asked for and read without echo.
QString LeSegredo(const QString& pPergunta)
{
    std::string linha;
    // Input from a pipe or a file is read without the question, so a script does not find the
    // prompt among its errors. At the end of the input the line stays empty, which the callers
    // take as no secret given.
    if (::isatty(STDIN_FILENO) != 1) {
        std::getline(std::cin, linha);
    } else {
        // The question goes to the error stream, which keeps it out of a redirected standard
        // output, and is flushed by hand because it ends without a line break and would otherwise
        // wait in the buffer.
        Erros() << pPergunta;
        Erros().flush();
        {
            // The braces bound its life: echo is back as soon as the line has been read, before
            // anything more is printed.
            const TEcoDesligado eco;
            std::getline(std::cin, linha);
        }
        // The user's Enter was not echoed, so the cursor is still on the question's line; this
        // moves it on.
        Erros() << "\n";
        Erros().flush();
    }
    return SemFimDeLinha(QString::fromStdString(linha));
}

// Where a secret comes from: a file named by an option, else an environment variable, else
// standard input when there is a question to ask. Never the command line, where every user of
// the machine sees it.
struct TOrigemSegredo {
    // Goes in the middle of the error messages, as in "O arquivo da senha da nuvem ...", hence
    // without an article or a capital.
    const char* Nome; // "senha da nuvem"
    const char* OpcaoArquivo;
    const char* Variavel;
};
const TOrigemSegredo cSenhaNuvem{"senha da nuvem", "--cloud-password-file", "VELMORSALVEX_CLOUD_PASSWORD"};
// --password-file serves three commands with different secrets: the source database in add-plan,
// the backup's encryption in restore, the local database in set-database. They do not clash
// because each command reads only the options of its own row in the table.
const TOrigemSegredo cSenhaOrigem{"senha do banco de origem", "--password-file", "VELMORSALVEX_SOURCE_PASSWORD"};
// Shares its variable with cSenhaRestauracao, so one setting serves both add-plan and restore. The
// option differs because in add-plan --password-file already means the source database.
const TOrigemSegredo cSenhaCriptografia{"senha de criptografia", "--encryption-password-file",
                                        "VELMORSALVEX_ENCRYPTION_PASSWORD"};
const TOrigemSegredo cSenhaRestauracao{"senha de criptografia", "--password-file", "VELMORSALVEX_ENCRYPTION_PASSWORD"};
const TOrigemSegredo cSenhaBancoLocal{"senha do banco local", "--password-file", "VELMORSALVEX_DATABASE_PASSWORD"};

// The secret from its file (the first line), its variable or, when pPergunta is given,
// standard input; empty when none of them gave one.
QString Segredo(const TArgumentos& pArgumentos, const TOrigemSegredo& pOrigem, const QString& pPergunta = {})
{
    // The order is the precedence, and the first source present decides even when it is empty: a
    // file with an empty first line gives an empty secret and neither the variable nor the
    // question is tried. An unreadable file throws for the same reason, instead of falling back
    // quietly to another password.
    if (const auto arquivo = pArgumentos.Opcao(pOrigem.OpcaoArquivo)) {
        QFile origem(*arquivo);
        if (!origem.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("O arquivo da %1 \"%2\" não pôde ser lido: %3")
                                .arg(QString::fromUtf8(pOrigem.Nome), *arquivo, origem.errorString()));
        // One line is read, so the file may go on with other text. The bytes are taken as UTF-8
        // and blanks around the password are kept.
        return SemFimDeLinha(QString::fromUtf8(origem.readLine()));
    }
    // Set is enough, even to nothing: an empty VELMORSALVEX_SOURCE_PASSWORD answers add-plan with
    // an empty password and standard input is not read.
    if (qEnvironmentVariableIsSet(pOrigem.Variavel))
        return qEnvironmentVariable(pOrigem.Variavel);
    // Without a question the answer is empty and the program does not wait for input. The
    // encryption password of add-plan and the password of set-database come this way, and each
    // caller decides what empty means.
    return pPergunta.isEmpty() ? QString() : LeSegredo(pPergunta);
}

// Unlike the source database's password, the cloud's may not be empty: nothing typed is a usage
// error, exit code 2.
QString SenhaNuvem(const TArgumentos& pArgumentos)
{
    const QString senha = Segredo(pArgumentos, cSenhaNuvem, QStringLiteral("Senha da nuvem: "));
    if (senha.isEmpty())
        throw EUsoIncorreto(QStringLiteral("Informe a senha da nuvem: pela entrada padrão, em um arquivo "
                                           "(--cloud-password-file) ou na variável %1.")
                                .arg(QLatin1String(cSenhaNuvem.Variavel)));
    return senha;
}

// A whole number, zero or more, given to an option (the cloud's ids are 64-bit, the others int).
template <class TNumero = int>
TNumero Numero(const QString& pTexto, const QString& pErro)
{
    bool ok = false;
    // Read as 64 bits first and only then compared with the limit of the type asked for, so a
    // number too large is refused instead of wrapped: 3000000000 is an error as int and passes as
    // qint64. Empty text, or text with anything but a number, leaves ok false.
    const qlonglong valor = pTexto.trimmed().toLongLong(&ok);
    // pErro must still hold one free marker, which takes the text as it was typed. Zero passes; a
    // caller for whom it is no valid number refuses it by itself, as NumeroPlano and Status do.
    if (!ok || valor < 0 || valor > std::numeric_limits<TNumero>::max())
        throw EUsoIncorreto(pErro.arg(pTexto));
    return static_cast<TNumero>(valor);
}

QString SimNao(bool pValor)
{
    return pValor ? QStringLiteral("sim") : QStringLiteral("não");
}

QString TextoServico(TStatusServico pStatus)
{
    switch (pStatus) {
    case ssEmExecucao: return QStringLiteral("em execução");
    case ssParado: return QStringLiteral("parado");
    case ssPausado: return QStringLiteral("pausado");
    case ssNaoInstalado: return QStringLiteral("não instalado");
    // Leaves the switch for the text below, which also serves a value outside the list. With no
    // default branch, a state added to the enum can be pointed out by the compiler.
    case ssIndefinido: break;
    }
    return QStringLiteral("indefinido");
}

// The start-up checks, reported instead of refused: version, server, registry, service.
// Non-zero when the server is missing or too old, or the local database cannot be opened.
int Verifica(const TArgumentos&, TContexto& pContexto)
{
    const QString versaoFB = TFuncoesBD::RetornaVersaoFB();
    const bool versaoAceita = TFuncoesBD::VersaoFBAceita(versaoFB);
    const bool firebirdRodando = TFuncoesBD::FireBirdRodando();
    Log().Info(nullptr, QStringLiteral("Verificação do ambiente pela linha de comando."));

    const QString chave = TSequenciaInicial::NomeChaveProduto();
    const QString caminhoPadrao = TSequenciaInicial::CaminhoBDPadrao(TApplicationFolder::Pasta());
    // Everything starts as not configured and not accessible, and changes only after a step has
    // succeeded. An exception at any point of the two blocks below thus leaves a true report,
    // which is printed in the end whatever happened.
    bool parametros = false;
    QString configurado;
    QString acesso = QStringLiteral("não configurado");
    bool acessivel = false;
    try {
        // the installation settings and the registry are read here: an invalid setting or an
        // unreadable registry is reported as what it is
        auto& conexao = pContexto.Conexao();
        // A database named on the line counts as configured by itself: the registry is then
        // neither checked nor written.
        parametros = pContexto.Banco.has_value();
        if (!parametros) {
            TContexto::ExigeRegistroLegivel();
            // With nothing in the registry but a file at the default place, that database is
            // registered with an empty user and password, and the registry is read again to learn
            // whether it took. So this command, though a check, can change the configuration.
            parametros = conexao.VerificaParametrosConexaoRegistroWindows(chave);
            if (!parametros && QFileInfo(caminhoPadrao).isFile()) {
                conexao.AtualizaOuInsereParametrosConexaoRegistroWindows(chave, TConexao::NomeBDPadrao(caminhoPadrao),
                                                                         QString(), QString());
                parametros = conexao.VerificaParametrosConexaoRegistroWindows(chave);
            }
        }
        configurado = parametros ? conexao.CaminhoBD()
                                 : QStringLiteral("não (o banco padrão seria %1)").arg(TConexao::NomeBDPadrao(caminhoPadrao));
    } catch (const std::exception& e) {
        // simplified() folds the breaks and repeated blanks of the message so that it fits the
        // report's single line; the log gets the message in full.
        configurado = QStringLiteral("não: ") + MensagemExcecao(e).simplified();
        Log().Erro(nullptr, QStringLiteral("Os parâmetros do banco local não puderam ser lidos. Motivo: ")
                                + MensagemExcecao(e));
    }
    // Without parameters there is nothing to open, and the report keeps "não configurado" instead
    // of showing an opening error.
    if (parametros) {
        try {
            // The connection returned is dropped at once: what counts is whether the call throws.
            // The two lines after it are reached only when it did not.
            pContexto.AbreBancoLocal();
            acessivel = true;
            acesso = QStringLiteral("sim");
        } catch (const std::exception& e) {
            acesso = QStringLiteral("não: ") + MensagemExcecao(e).simplified();
        }
    }

    auto& saida = Saida();
    saida << "VelmorSalvex " << VersaoSistema() << "\n";
    saida << "Pasta da aplicação:       " << TApplicationFolder::Pasta() << "\n";
    saida << "Log:                      " << Log().NomeLog() << "\n";
    saida << "Registro:                 " << TRegistryFile::CaminhoPadrao() << "\n";
    saida << "Computador:               " << TFuncoesBD::NomeMaquina() << "\n";
    saida << "Firebird instalado:       " << (versaoFB.isEmpty() ? QStringLiteral("versão desconhecida") : versaoFB)
          << (versaoAceita ? " (aceito)" : " (incompatível: mínimo 2.5)") << "\n";
    saida << "Firebird em execução:     " << SimNao(firebirdRodando) << "\n";
    saida << "Banco local configurado:  " << configurado << "\n";
    saida << "Banco local acessível:    " << acesso << "\n";
    saida << "Serviço " << TSequenciaInicial::NomeServico() << ": "
          << TextoServico(TFuncoes::get().VerificaServico(TSequenciaInicial::NomeServico())) << "\n";
    saida.flush();
    // The service's state is printed but does not count here: a stopped or absent service still
    // gives 0.
    return versaoAceita && firebirdRodando && acessivel ? cConcluido : cFalhou;
}

// Registers a company with its cloud account; the password is stored scrambled.
int AdicionaEmpresa(const TArgumentos& pArgumentos, TContexto& pContexto)
{
    TEmpresa empresa;
    empresa.Nome = pArgumentos.Valor("--name");
    empresa.CNPJ = pArgumentos.Valor("--cnpj");
    empresa.ZARVCLOUD_Usuario = pArgumentos.Valor("--cloud-user");
    // Optional: left out, the field keeps the value the record was made with. When given it must
    // be a whole number of zero or more.
    if (const auto codigo = pArgumentos.Opcao("--code"))
        empresa.CodigoZarv = Numero(*codigo, QStringLiteral("O código da empresa deve ser um número inteiro: %1"));
    // Needs nothing but the fields, so a mistake in them is told before the database is opened.
    // The password is not among them yet.
    TEmpresaBO::Valida(empresa);

    // everything that can be refused is, before the password is asked for
    auto conexao = pContexto.AbreBancoLocal();
    TEmpresaBO empresas(conexao.get());
    // Looked up before the password is asked for, so nobody types a secret for a company that is
    // already there. The message shows the CNPJ as typed, and the number of the existing record.
    if (const auto existente = empresas.RetornaEmpresa(empresa.CNPJ))
        throw Exception(QStringLiteral("Já existe uma empresa com o CNPJ %1: %2 (código %3).")
                            .arg(pArgumentos.Valor("--cnpj"), existente->Nome)
                            .arg(existente->ID));
    // The record receives what SenhaNuvemGuardada returns, not the text typed; the plain password
    // lives only inside this expression.
    empresa.ZARVCLOUD_Senha = TEmpresaBO::SenhaNuvemGuardada(SenhaNuvem(pArgumentos));
    // Passed by address, and empresa.ID is read back from the same record for the message: the
    // number shown is the one the record holds after the saving.
    empresas.GravaEmpresa(&empresa);
    Saida() << "Empresa cadastrada com o código " << empresa.ID << ".\n";
    return cConcluido;
}

int ListaEmpresas(const TArgumentos&, TContexto& pContexto)
{
    auto conexao = pContexto.AbreBancoLocal();
    const auto empresas = TEmpresaBO(conexao.get()).RetornaLista();
    if (empresas.empty())
        Saida() << "Nenhuma empresa cadastrada.\n";
    // Columns are split by tabs. Terminal() turns a tab inside a stored name into a visible \t, so
    // a name can neither add a column nor break the line.
    for (const auto& empresa : empresas)
        Saida() << empresa.ID << "\t" << Terminal(empresa.Nome) << "\tCNPJ " << Terminal(empresa.CNPJ) << "\tcódigo "
                << empresa.CodigoZarv << "\tnuvem " << Terminal(empresa.ZARVCLOUD_Usuario) << "\n";
    return cConcluido;
}

// A physical plan's level schedule as it reads; a stored text that is no schedule, as stored.
QString TextoNiveis(const QString& pNiveis)
{
    try {
        return TNiveisFisicos::Le(pNiveis).Texto();
    } catch (const std::exception&) {
        return pNiveis;
    }
}

// The kind of copy, and a physical plan's level schedule.
QString TextoCopia(TTipoCopia pTipo, const QString& pNiveis)
{
    return pTipo == tcFisica ? TextoExibicao(pTipo) + QStringLiteral(", níveis ") + TextoNiveis(pNiveis) : TextoExibicao(pTipo);
}

int ListaPlanos(const TArgumentos&, TContexto& pContexto)
{
    auto conexao = pContexto.AbreBancoLocal();
    // A condition that always holds, there to carry the ORDER BY: the whole list, by number.
    // ProximosBackups uses the same one.
    const auto planos = TPlanoBackupDAO(conexao.get()).RetornaLista(" 1 = 1 ORDER BY ID");
    if (!planos)
        Saida() << "Nenhum plano de backup cadastrado.\n";
    TVerificacaoBackupDAO verificacoes(conexao.get());
    // The list comes as an optional, empty when there are no plans; value_or then gives an empty
    // list and the loop does not run. It returns the list by value, and the loop keeps that copy
    // alive to its end.
    for (const auto& plano : planos.value_or(TPlanoBackupDAO::TLista{})) {
        const auto verificacao = verificacoes.Ultima(plano.ID);
        Saida() << plano.ID << "\t" << Terminal(plano.Descricao) << "\t" << Terminal(plano.Origem) << "\tempresa "
                << plano.EmpresaID << (plano.Ativo ? "\tativo" : "\tinativo") << "\tcópia "
                << Terminal(TextoCopia(plano.TipoCopia, plano.Niveis)) << "\tÚltima verificação: "
                << Terminal(verificacao ? verificacao->Resumo() : QStringLiteral("nenhuma")) << "\n";
    }
    return cConcluido;
}

QString TextoData(const QDateTime& pData)
{
    // The dash stands for "no date" in the listings, so callers pass an invalid QDateTime on
    // purpose when there is nothing to show.
    return pData.isValid() ? pData.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QStringLiteral("-");
}

// The next and last run of every plan; holidays count as the settings say.
int ProximosBackups(const TArgumentos&, TContexto& pContexto)
{
    auto conexao = pContexto.AbreBancoLocal();
    // The setting says whether backups may run on holidays; the question passed on is the
    // opposite, whether holidays must be checked, hence the negation.
    const bool verificaFeriado = !TSessaoBkp::get().getConfiguracoes(*conexao).PermiteBkpFeriado;
    TBackupBO regras(conexao.get());
    const auto planos = TPlanoBackupDAO(conexao.get()).RetornaLista(" 1 = 1 ORDER BY ID");
    if (!planos)
        Saida() << "Nenhum plano de backup cadastrado.\n";
    // For an inactive plan the next run is not even computed: it passes an empty date, which is
    // printed as "-". The last run is shown either way.
    for (const auto& plano : planos.value_or(TPlanoBackupDAO::TLista{}))
        Saida() << plano.ID << "\t" << Terminal(plano.Descricao) << "\tpróximo: "
                << TextoData(plano.Ativo ? regras.RetornaDataProximoBackup(plano, verificaFeriado) : QDateTime())
                << "\túltimo: " << TextoData(regras.RetornaDataUltimoBackup(plano)) << "\n";
    return cConcluido;
}

// Shows a run on the terminal: its messages, and its progress as a bar on a terminal or as a
// line at every tenth otherwise; the tools' output only when asked for.
class TObservadorTerminal : public IObservadorExecucao {
public:
    // Looks at standard output, where the progress is drawn, and not at the input: with the output
    // sent to a file the bar becomes plain lines.
    explicit TObservadorTerminal(bool pDetalhado) : vTerminal(::isatty(STDOUT_FILENO) == 1), vDetalhado(pDetalhado) {}

    // Starts a new step: an open bar is ended first so the text gets its own line, the text is
    // kept to head the progress lines, and the tenth goes back to -1 so the new step reports from
    // its first figure. In this class the free function has to be called as ::Saida(), because the
    // member Saida hides it.
    void Mensagem(const QString& pTexto, bool) override
    {
        FechaBarra();
        vMensagem = pTexto;
        vDecimo = -1;
        ::Saida() << Terminal(pTexto, true) << "\n";
        ::Saida().flush();
    }
    void Progresso(double pPercentual) override
    {
        const int inteiro = static_cast<int>(pPercentual);
        if (vTerminal) {
            // Twenty cells of 5% each: 47 gives 9 "#" and 11 "-". The carriage return draws each
            // figure over the one before, so the line stays without an end, and vBarraAberta
            // remembers that.
            const int cheio = inteiro / 5;
            ::Saida() << "\r  [" << QString(cheio, '#') << QString(20 - cheio, '-') << "] " << inteiro << "%";
            vBarraAberta = true;
        } else if (inteiro / 10 != vDecimo) {
            // One line for each tenth entered: 47 prints "40%", 48 prints nothing, 50 prints
            // "50%". As the tenth starts at -1, even a first figure of 3 prints "0%".
            vDecimo = inteiro / 10;
            ::Saida() << "  " << Terminal(vMensagem) << ": " << vDecimo * 10 << "%\n";
        }
        ::Saida().flush();
    }
    void Saida(const QString& pTexto) override
    {
        // Returns before the bar is closed, so output nobody asked for does not break the bar into
        // pieces.
        if (!vDetalhado)
            return;
        FechaBarra();
        ::Saida() << "  " << Terminal(pTexto.trimmed()) << "\n";
        ::Saida().flush();
    }
    // Only ends an open bar. The result is printed by the command itself, from the routine's
    // message, and here it would appear twice.
    void Final(bool, const QString&, bool) override { FechaBarra(); }

private:
    // Reads and clears the mark in one step, so it may be called at any moment and any number of
    // times: the line break is written once for each open bar.
    void FechaBarra()
    {
        if (std::exchange(vBarraAberta, false))
            ::Saida() << "\n";
    }

    const bool vTerminal;
    const bool vDetalhado;
    bool vBarraAberta = false;
    int vDecimo = -1;
    QString vMensagem;
};

int NumeroPlano(const TArgumentos& pArgumentos)
{
    const int plano = Numero(pArgumentos.Valor("--plan"), QStringLiteral("O plano deve ser informado pelo seu número: %1"));
    // Numero() lets zero through, and no plan is asked for by it: it is a mistake in the line,
    // exit code 2, and not a plan that was not found.
    if (plano == 0)
        throw EUsoIncorreto(QStringLiteral("O plano deve ser informado pelo seu número: 0"));
    return plano;
}

// A plan of the local database by its number.
TPlanoBackup PlanoCadastrado(const TArgumentos& pArgumentos, TSQLConnection& pConexao)
{
    const int id = NumeroPlano(pArgumentos);
    // The number is bound to the "?" instead of being written into the condition. Finding nothing
    // is an error here, so the callers get a plan they need not test.
    const auto plano = TPlanoBackupDAO(&pConexao).Retorna({QStringLiteral(" ID = ?"), {id}});
    if (!plano)
        throw Exception(QStringLiteral("Plano %1 não cadastrado. Veja velmorsalvex-cli plans.").arg(id));
    return *plano;
}

// The whole backup run of a plan to the cloud, or the transfer alone of an execution whose
// upload failed; exit 0 only when the backup is concluded and registered in the cloud.
int Backup(const TArgumentos& pArgumentos, TContexto& pContexto)
{
    auto conexao = pContexto.AbreBancoLocal();
    const TPlanoBackup cadastrado = PlanoCadastrado(pArgumentos, *conexao);
    const int plano = cadastrado.ID;
    // A new execution is prepared in either case; with --transfer-only it is replaced below by the
    // one already recorded, whose upload is to be repeated.
    TExecucaoBackup execucao = TBackupThread::NovaExecucao(plano);
    const auto transferir = pArgumentos.Opcao("--transfer-only");
    // -1 means that no level was asked for. It cannot be confused with an answer, as Numero()
    // refuses negatives and 0 is a real level.
    int nivel = -1;
    if (const auto pedido = pArgumentos.Opcao("--level")) {
        // Filled in two steps: arg() replaces the lowest marker, so this call writes the highest
        // level over %1 and leaves %2, which the next arg(), in Numero() or below, fills with the
        // text typed.
        const QString erro = QStringLiteral("O nível deve ser um número de 0 a %1: %2").arg(TNiveisFisicos::cMaximoNiveis - 1);
        nivel = Numero(*pedido, erro);
        // Numero() has refused negatives and non-numbers; the upper limit is checked here, with
        // the same message.
        if (nivel >= TNiveisFisicos::cMaximoNiveis)
            throw EUsoIncorreto(erro.arg(*pedido));
        if (cadastrado.TipoCopia != tcFisica)
            throw EUsoIncorreto(QStringLiteral("O plano %1 faz cópias lógicas (gbak): --level vale só para um plano físico.").arg(plano));
        if (transferir)
            throw EUsoIncorreto(QStringLiteral("Use --level ou --transfer-only, não os dois."));
    }
    if (transferir) {
        const int id = Numero(*transferir, QStringLiteral("A execução deve ser informada pelo seu número: %1"));
        QString erro;
        // Gives nothing when the execution cannot be transferred again, with the reason in erro.
        // The plan's number goes along with the execution's.
        const auto existente = TBackupThread::ExecucaoParaTransferir(*conexao, plano, id, erro);
        if (!existente)
            throw Exception(erro);
        execucao = *existente;
    }
    // The local connection is closed before the run begins; the command needs nothing more from
    // it, as the execution and the plan's number are copies by now.
    conexao.reset();
    TObservadorTerminal observador(pArgumentos.Opcao("--verbose").has_value());
    // Declared after the observer it points to, and so destroyed before it: the observer outlives
    // the routine. Swapping the two would leave the routine with a dangling pointer at the end.
    TBackupThread rotina(execucao, &observador);
    // Both settings are made before Inicia(), which starts the work. Aguarda() then holds this
    // command until the end, and the result is read only after it.
    rotina.setApenasTransferir(transferir.has_value());
    rotina.setNivel(nivel);
    rotina.Inicia();
    rotina.Aguarda();
    if (!rotina.Sucesso()) {
        Erros() << "velmorsalvex-cli: " << Terminal(rotina.Mensagem(), true) << "\n";
        // When the routine says the transfer can be repeated, the exact command is printed, with
        // the numbers filled in: for plan 3 and execution 57, "backup --plan 3 --transfer-only
        // 57".
        if (rotina.TransferirNovamente())
            Erros() << "Para tentar a transferência de novo: velmorsalvex-cli backup --plan " << plano << " --transfer-only "
                    << rotina.ExecBackup().ID << "\n";
        return cFalhou;
    }
    Saida() << Terminal(rotina.Mensagem(), true) << " Execução " << rotina.ExecBackup().ID << ", backup " << rotina.ExecBackup().ID_Backup_Cloud
            << " na Zarv Cloud";
    // A negative level means that the execution has none, and the phrase is left out.
    if (rotina.ExecBackup().Nivel >= 0)
        Saida() << ", nível " << rotina.ExecBackup().Nivel;
    Saida() << ".\n";
    return cConcluido;
}

// Restores one of the plan's backups kept in the cloud after checking its encryption password
// as the password window does; prints where the restored database is, on the last line.
int Restaura(const TArgumentos& pArgumentos, TContexto& pContexto)
{
    const qint64 idNuvem = Numero<qint64>(pArgumentos.Valor("--backup"), QStringLiteral("O backup deve ser informado pelo seu número na nuvem: %1"));
    auto conexao = pContexto.AbreBancoLocal();
    const TPlanoBackup plano = PlanoCadastrado(pArgumentos, *conexao);
    // Nothing below uses the local connection, so it is closed before the list is loaded and the
    // restore runs; the plan was copied.
    conexao.reset();
    TRestoreController controlador;
    TTabelaMemoria backups;
    QString erro;
    if (!controlador.CarregaCDSBackups(backups, plano.EmpresaID, plano.UniqueID, &erro))
        throw Exception(erro);
    qsizetype linha = 0;
    // The bound is tested first, so Valor() is not called past the last row. Ending with linha
    // equal to the number of rows means the backup is not among those of this plan.
    while (linha < backups.Linhas.size() && backups.Valor(linha, QStringLiteral("ID_ZARVCLOUD")).toLongLong() != idNuvem)
        ++linha;
    if (linha == backups.Linhas.size())
        throw Exception(QStringLiteral("O backup %1 não está entre os backups do plano na Zarv Cloud. Veja velmorsalvex-cli "
                                       "cloud-backups --plan %2.")
                            .arg(idNuvem)
                            .arg(plano.ID));
    const QString senhaOriginal = backups.Valor(linha, QStringLiteral("SENHA_CRIPTO")).toString();
    // Reads a column of the row just found. It holds linha by reference, so linha must not change
    // from here on.
    const auto valor = [&](const char* pColuna) { return backups.Valor(linha, QLatin1String(pColuna)).toString(); };
    // Handled before any password is asked for or demanded: this is for whoever does not have it.
    // Nothing is restored on this path, and 0 means that the message was sent.
    if (pArgumentos.Opcao("--forgot-password")) {
        const auto recuperacao = controlador.RecuperaSenha(valor("UNIQUEID"), valor("DESCRICAO"), valor("DATA"),
                                                           senhaOriginal, QStringLiteral("velmorsalvex-cli"));
        if (!recuperacao.Enviada)
            throw Exception(recuperacao.Texto);
        Saida() << Terminal(recuperacao.Texto, true) << "\n";
        return cConcluido;
    }
    if (senhaOriginal.isEmpty())
        throw Exception(QStringLiteral("O backup %1 não tem senha de criptografia registrada e não pode ser restaurado.").arg(idNuvem));
    const QString senha = Segredo(pArgumentos, cSenhaRestauracao, QStringLiteral("Senha de criptografia do backup: "));
    // The trimming is for this test alone: a password made of blanks is refused as missing, but
    // any other is compared below as typed, blanks included.
    if (senha.trimmed().isEmpty())
        throw EUsoIncorreto(QStringLiteral("Senha de criptografia não pode ficar em branco."));
    // Checked before the execution is prepared, so a wrong password ends the command with nothing
    // started.
    if (!TRestoreController::SenhaConfere(senha, senhaOriginal))
        throw Exception(QStringLiteral("A senha informada não confere com a senha utilizada durante a realização do backup."));
    const auto execucao = controlador.PreparaExecucao(backups, linha, plano.ID, erro);
    if (!execucao)
        throw Exception(erro);
    TObservadorTerminal observador(pArgumentos.Opcao("--verbose").has_value());
    TRestoreThread rotina(*execucao, &observador);
    // The sum listed with the backup is handed over before Inicia(), so the routine has it from
    // its start.
    rotina.setMD5(valor("MD5"));
    rotina.Inicia();
    rotina.Aguarda();
    if (!rotina.Sucesso()) {
        Erros() << "velmorsalvex-cli: " << Terminal(rotina.Mensagem(), true) << "\n";
        return cFalhou;
    }
    // The path stands alone on the last line, without any words around it, so a script can take it
    // from there.
    Saida() << Terminal(rotina.ArquivoBanco()) << "\n";
    return cConcluido;
}

// Proves one of the plan's backups kept in the cloud by restoring it into a scratch database and
// comparing its records with those of the copy; exit 0 only when they agree.
int VerificaBackup(const TArgumentos& pArgumentos, TContexto& pContexto)
{
    // Zero means that no backup was named. A blank --backup counts as not given and also ends
    // here; the choice is then left to the service.
    qint64 idNuvem = 0;
    if (const auto backup = pArgumentos.Valor("--backup"); !backup.isEmpty())
        idNuvem = Numero<qint64>(backup, QStringLiteral("O backup deve ser informado pelo seu número na nuvem: %1"));
    auto conexao = pContexto.AbreBancoLocal();
    const int plano = PlanoCadastrado(pArgumentos, *conexao).ID;
    conexao.reset();
    TObservadorTerminal observador(pArgumentos.Opcao("--verbose").has_value());
    TVerificacaoBackupService verificacao(plano, idNuvem, &observador);
    // Does the work within the call and answers with the result, so there is no start and wait
    // here as with the backup and restore routines.
    if (!verificacao.Executa()) {
        Erros() << "velmorsalvex-cli: " << Terminal(verificacao.Mensagem(), true) << "\n";
        return cFalhou;
    }
    Saida() << Terminal(verificacao.Mensagem(), true) << "\n";
    return cConcluido;
}

// ISO 8601 with the offset from UTC; null when there is no moment.
nlohmann::ordered_json MomentoIso(const QDateTime& pMomento)
{
    if (!pMomento.isValid())
        return nullptr;
    // A local time printed with Qt::ISODate has no offset. Converted to its own offset it is the
    // same moment with the same clock, and the offset is written: 08:00 three hours behind UTC
    // ends in "08:00:00-03:00".
    return pMomento.toOffsetFromUtc(pMomento.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

nlohmann::ordered_json TextoOuNulo(const QString& pTexto)
{
    // Both sides are wrapped because the conditional needs one type. An empty text becomes null,
    // so a reader tests for null alone and does not meet "".
    return pTexto.isEmpty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(pTexto.toStdString());
}

// One plan's state as one JSON object, in the shape the README documents.
nlohmann::ordered_json SituacaoJson(const TSituacaoPlano& pSituacao)
{
    using json = nlohmann::ordered_json;
    // The ordered kind keeps the keys as they are inserted, so the order of these lines is the
    // order of the output.
    json objeto;
    objeto["id"] = pSituacao.ID;
    objeto["description"] = pSituacao.Descricao.toStdString();
    objeto["active"] = pSituacao.Ativo;
    objeto["copyKind"] = pSituacao.TipoCopia == tcFisica ? "physical" : "logical";
    objeto["levels"] = pSituacao.TipoCopia == tcFisica ? json(TextoNiveis(pSituacao.Niveis).toStdString()) : json(nullptr);
    objeto["healthy"] = pSituacao.Saudavel;
    objeto["problem"] = TextoOuNulo(pSituacao.Problema);
    objeto["maxAgeHours"] = pSituacao.IdadeMaximaHoras;
    objeto["running"] = pSituacao.EmExecucao;
    // Set to null first so that the key exists, and in this place, even for a plan that has not
    // run; the assignment below replaces the value without moving the key.
    objeto["lastRun"] = nullptr;
    // A list of pairs that each begin with a text is taken by the library as an object. Only the
    // exact result "sucesso" becomes "success", and a negative level becomes null.
    if (const auto& execucao = pSituacao.UltimaExecucao)
        objeto["lastRun"] = json{{"start", MomentoIso(execucao->Inicio)},
                                 {"end", MomentoIso(execucao->Conclusao)},
                                 {"outcome", pSituacao.Resultado() == QLatin1String("sucesso") ? "success" : "failure"},
                                 {"reason", TextoOuNulo(execucao->Observacao.trimmed())},
                                 {"level", execucao->Nivel >= 0 ? json(execucao->Nivel) : json(nullptr)}};
    objeto["lastSuccess"] = MomentoIso(pSituacao.UltimoSucesso);
    // Null as a whole when no run is due, instead of an object with empty dates. Within it,
    // skippedHoliday is null unless a holiday was passed over.
    objeto["nextRun"] = pSituacao.ProximaExecucao.isValid()
        ? json{{"at", MomentoIso(pSituacao.ProximaExecucao)}, {"skippedHoliday", MomentoIso(pSituacao.FeriadoPulado)}}
        : json(nullptr);
    objeto["lastVerification"] = nullptr;
    // The missing end is tested before Sucesso, so a verification still under way is "running" and
    // is not taken for a failure.
    if (const auto& verificacao = pSituacao.UltimaVerificacao)
        objeto["lastVerification"] = json{{"start", MomentoIso(verificacao->Inicio)},
                                          {"end", MomentoIso(verificacao->Conclusao)},
                                          {"outcome", !verificacao->Conclusao.isValid() ? "running"
                                                      : verificacao->Sucesso           ? "success"
                                                                                       : "failure"},
                                          {"reason", TextoOuNulo(verificacao->Motivo)}};
    // Null says that the count is not known, which is different from 0, a cloud that answered with
    // no backups. The text form makes the same difference with "sem resposta".
    objeto["cloudBackups"] = pSituacao.BackupsNuvem ? json(*pSituacao.BackupsNuvem) : json(nullptr);
    return objeto;
}

QString SituacaoTexto(const TSituacaoPlano& pSituacao)
{
    QString ultima = QStringLiteral("nenhum");
    if (const auto& execucao = pSituacao.UltimaExecucao) {
        // The start and end are always written; an end that is missing shows as "-" through
        // TextoData.
        ultima = TextoData(execucao->Inicio) + QStringLiteral(" a ") + TextoData(execucao->Conclusao) + ' ' + pSituacao.Resultado();
        if (execucao->Nivel >= 0)
            ultima += QStringLiteral(" (nível %1)").arg(execucao->Nivel);
    }
    QString proxima = TextoData(pSituacao.ProximaExecucao);
    if (pSituacao.FeriadoPulado.isValid())
        proxima += QStringLiteral(" (feriado em ") + TextoData(pSituacao.FeriadoPulado) + QStringLiteral(" pulado)");
    // A fixed order of columns, one per entry of the list: a part that does not apply shows "-",
    // "nenhum" or similar instead of vanishing, so the later columns keep their positions.
    QStringList campos{QString::number(pSituacao.ID), pSituacao.Descricao, pSituacao.Ativo ? QStringLiteral("ativo") : QStringLiteral("inativo"),
                       QStringLiteral("cópia: ") + TextoCopia(pSituacao.TipoCopia, pSituacao.Niveis),
                       QStringLiteral("último: ") + ultima, QStringLiteral("último sucesso: ") + TextoData(pSituacao.UltimoSucesso),
                       QStringLiteral("próximo: ") + proxima,
                       QStringLiteral("Última verificação: ")
                           + (pSituacao.UltimaVerificacao ? pSituacao.UltimaVerificacao->Resumo() : QStringLiteral("nenhuma")),
                       QStringLiteral("nuvem: ")
                           + (pSituacao.BackupsNuvem ? QString::number(*pSituacao.BackupsNuvem) + QStringLiteral(" backups")
                                                     : QStringLiteral("sem resposta")),
                       pSituacao.Saudavel ? QStringLiteral("OK") : QStringLiteral("PROBLEMA: ") + pSituacao.Problema};
    // Each field is cleaned before the joining, not the line after it: a tab within a description
    // becomes a visible \t, while the tabs put in by join() remain as the only real ones.
    for (QString& campo : campos)
        campo = Terminal(campo);
    return campos.join('\t');
}

// A century of hours: any age beyond it is a mistake, and keeps the sums in range.
constexpr qint64 cIdadeMaximaHoras = 24 * 365 * 100;

// The state of every plan for a monitor; exit 0 only when every active plan is healthy.
int Status(const TArgumentos& pArgumentos, TContexto& pContexto)
{
    std::optional<qint64> idade;
    if (const auto texto = pArgumentos.Opcao("--max-age")) {
        // given empty, it is no age either
        const QString erro = QStringLiteral("A idade máxima deve ser um número de horas de 1 a %1: \"%2\"").arg(cIdadeMaximaHoras);
        // The message already has its upper limit filled in, and the marker left over takes the
        // text typed. An option left out keeps idade empty, which is not the same as 0: the age is
        // then decided plan by plan.
        idade = Numero<qint64>(*texto, erro);
        // The limit is 24 * 365 * 100 = 876000 hours, itself accepted; 0 and 876001 are refused.
        if (*idade == 0 || *idade > cIdadeMaximaHoras)
            throw EUsoIncorreto(erro.arg(*texto));
    }
    const bool json = pArgumentos.Opcao("--json").has_value();
    const bool prometheus = pArgumentos.Opcao("--prometheus").has_value();
    if (json && prometheus)
        throw EUsoIncorreto(QStringLiteral("Use --json ou --prometheus, não os dois."));
    auto conexao = pContexto.AbreBancoLocal();
    // With --prometheus the time to wait for the cloud is 0; otherwise it is cPrazoNuvemStatusMs.
    // The present moment is taken once and passed in, so all the plans are judged against the same
    // clock.
    const auto situacoes = TSituacaoPlanoBO(conexao.get()).Planos(idade, prometheus ? 0 : cPrazoNuvemStatusMs, TRelogio::Agora());
    // The metrics are one text for all the plans, written here in one go; the loop below then
    // prints nothing and only gathers the health for the exit code.
    if (prometheus)
        Saida() << TMetricasPlanos::Texto(situacoes, TProcessList::InicioExecutavel(QStringLiteral("velmorsalvex-service")));
    bool saudavel = true;
    for (const auto& situacao : situacoes) {
        // One unhealthy plan is enough for exit code 1, and the loop goes on so that the others
        // are still shown. With no plans at all the answer stays healthy, exit code 0.
        saudavel = saudavel && situacao.Saudavel;
        // dump() without an indent writes the object with no line breaks of its own, which makes
        // one line per plan.
        if (json)
            Saida() << QString::fromStdString(SituacaoJson(situacao).dump()) << "\n";
        else if (!prometheus)
            Saida() << SituacaoTexto(situacao) << "\n";
    }
    return saudavel ? cConcluido : cFalhou;
}

// A company of the local database by its number.
TEmpresa EmpresaCadastrada(const TArgumentos& pArgumentos, TSQLConnection& pConexao)
{
    const int id = Numero(pArgumentos.Valor("--company"), QStringLiteral("A empresa deve ser informada pelo seu número: %1"));
    // Throws when there is no such company, so callers get a record they can use without testing.
    const std::optional<TEmpresa> empresa = TEmpresaBO(&pConexao).RetornaEmpresa(id);
    if (!empresa)
        throw Exception(QStringLiteral("Empresa %1 não cadastrada. Veja velmorsalvex-cli companies.").arg(id));
    return *empresa;
}

// A flag and its "--no-" twin; pPadrao when neither is given.
bool Chave(const TArgumentos& pArgumentos, const char* pSim, const char* pNao, bool pPadrao)
{
    const bool sim = pArgumentos.Opcao(pSim).has_value();
    const bool nao = pArgumentos.Opcao(pNao).has_value();
    if (sim && nao)
        throw EUsoIncorreto(QStringLiteral("Use %1 ou %2, não os dois.").arg(QLatin1String(pSim), QLatin1String(pNao)));
    // With a default of true: nothing given is true, the "--no-" flag alone is false, the plain
    // flag is true. Both together have been refused above, whatever their order on the line.
    return sim || (!nao && pPadrao);
}

TQuantidadeBackups Retencao(const QString& pTexto)
{
    const QString erro = QStringLiteral("--keep aceita 0 (manter todos), 3, 5, 10, 15, 30 ou 50: %1");
    const int quantidade = Numero(pTexto, erro);
    // Each value is turned into its number and compared, so the numbers are not written a second
    // time here: 5 finds qb5, and 4 finds none and is refused with the list. A new value of the
    // enum has to be added to this list and to the message.
    for (const TQuantidadeBackups valor : {qbTodos, qb3, qb5, qb10, qb15, qb30, qb50})
        if (QuantidadeBackups(valor) == quantidade)
            return valor;
    throw EUsoIncorreto(erro.arg(pTexto));
}

// The weekday of --weekly: 0 (domingo) to 6 (sábado), or its short name in Portuguese or English.
std::optional<int> DiaSemana(const QString& pTexto)
{
    // The position within a row is the day's number, Sunday first, in both languages: "dom" and
    // "sun" are 0, "qua" and "wed" are 3.
    static const QStringList cNomes[] = {
        {"dom", "seg", "ter", "qua", "qui", "sex", "sab"},
        {"sun", "mon", "tue", "wed", "thu", "fri", "sat"},
    };
    // Case and the accent are evened out before the search: "SÁB" becomes "sáb" and then "sab",
    // which is found at 6.
    const QString texto = pTexto.toLower().replace(QChar(0xE1), QChar('a')); // "sáb"
    for (const QStringList& nomes : cNomes)
        if (const qsizetype dia = nomes.indexOf(texto); dia >= 0)
            return static_cast<int>(dia);
    // Not a name, so it may be a number; 0 to 6 pass, while 7 or any other text gives nothing, and
    // Agendamentos turns that into the error.
    bool ok = false;
    const int dia = texto.toInt(&ok);
    return ok && dia >= 0 && dia <= 6 ? std::optional<int>(dia) : std::nullopt;
}

std::optional<int> DiaMes(const QString& pTexto)
{
    bool ok = false;
    const int dia = pTexto.toInt(&ok);
    // 31 is accepted for any schedule, since the month is not known here; months without that day
    // have no run then, as the help of add-plan says.
    return ok && dia >= 1 && dia <= 31 ? std::optional<int>(dia) : std::nullopt;
}

// Every "DIA@HH:MM" of a schedule option, added to the plan through pInsere.
void Agendamentos(const TArgumentos& pArgumentos, const char* pOpcao, std::optional<int> (*pDia)(const QString&),
                  const QString& pDias, void (*pInsere)(TPlanoBackup&, int, const QString&), TPlanoBackup& pPlano)
{
    // Checks the shape only: a day with no "@" in it, then two digits, a colon and two digits.
    // "8:00" does not pass and must be written "08:00". Static, so the pattern is made once for
    // the weekly and the monthly calls.
    static const QRegularExpression cForma(QStringLiteral("^([^@]+)@(\\d\\d:\\d\\d)$"));
    for (const QString& texto : pArgumentos.Valores(pOpcao)) {
        const QRegularExpressionMatch partes = cForma.match(texto.trimmed());
        // The day is read only when the shape matches, by DiaSemana or DiaMes according to the
        // option. For --weekly, "seg@08:30" gives day 1 and the time "08:30".
        const std::optional<int> dia = partes.hasMatch() ? pDia(partes.captured(1)) : std::nullopt;
        // The pattern lets "24:00" and "12:60" through; QTime is what refuses them. One wrong
        // entry ends the command, and those inserted before it are lost with the plan, which has
        // not been saved yet.
        if (!dia || !QTime::fromString(partes.captured(2), QStringLiteral("HH:mm")).isValid())
            throw EUsoIncorreto(QStringLiteral("%1 espera DIA@HH:MM, com DIA %2 e a hora de 00:00 a 23:59: %3")
                                    .arg(QLatin1String(pOpcao), pDias, texto));
        pInsere(pPlano, *dia, partes.captured(2));
    }
}

// Registers a backup plan with its schedule, checked as the plan editor checks it; both
// passwords are stored scrambled.
int AdicionaPlano(const TArgumentos& pArgumentos, TContexto& pContexto)
{
    // Begins from the defaults of a new plan, so an option left out keeps what NovoPlano set,
    // except where a default is given here.
    TPlanoBackup plano = TPlanoBackupBO::NovoPlano();
    plano.Descricao = pArgumentos.Valor("--description");
    plano.Origem = pArgumentos.Valor("--source");
    plano.UsuarioBD = pArgumentos.Opcao("--user").value_or(QStringLiteral("SYSDBA"));
    if (const auto manter = pArgumentos.Opcao("--keep"))
        plano.QtdBackupsAntigos = Retencao(*manter);
    // Checking, proof restore and encryption are on unless switched off: each passes true as the
    // default.
    plano.VerificaDados = Chave(pArgumentos, "--check", "--no-check", true);
    plano.RealizaRestore = Chave(pArgumentos, "--proof-restore", "--no-proof-restore", true);
    plano.Criptografar = Chave(pArgumentos, "--encrypt", "--no-encrypt", true);
    plano.Ativo = !pArgumentos.Opcao("--inactive");
    if (pArgumentos.Opcao("--physical"))
        plano.TipoCopia = tcFisica;
    if (const auto niveis = pArgumentos.Opcao("--levels")) {
        // Needs --physical to have been applied just above; the place on the command line does not
        // matter, as the options were all read before.
        if (plano.TipoCopia != tcFisica)
            throw EUsoIncorreto(QStringLiteral("--levels vale só para um plano físico (--physical)."));
        // What is stored is the schedule written back from its parsed form and not the text typed.
        // A schedule that cannot be read is a mistake in the line, so its exception is raised
        // again as EUsoIncorreto: exit code 2 instead of 1.
        try {
            plano.Niveis = TNiveisFisicos::Le(*niveis).Texto();
        } catch (const std::exception& e) {
            throw EUsoIncorreto(MensagemExcecao(e));
        }
    }
    Agendamentos(pArgumentos, "--weekly", DiaSemana, QStringLiteral("de 0 a 6 ou dom, seg, ter, qua, qui, sex, sab"),
                 TPlanoBackupBO::InsereAgendamentoDia, plano);
    Agendamentos(pArgumentos, "--monthly", DiaMes, QStringLiteral("de 1 a 31"), TPlanoBackupBO::InsereAgendamentoMes,
                 plano);
    if (plano.Criptografar) {
        // No question is passed, so this password is not read from standard input. That leaves the
        // input to the source database's password below, and the two cannot be mixed up.
        const QString senha = Segredo(pArgumentos, cSenhaCriptografia);
        if (senha.isEmpty())
            throw EUsoIncorreto(QStringLiteral("Informe a senha de criptografia: em um arquivo (--encryption-password-file) "
                                               "ou na variável %1.")
                                    .arg(QLatin1String(cSenhaCriptografia.Variavel)));
        plano.SenhaCriptografia = TCamposTexto::SenhaGuardada(QStringLiteral("A senha de criptografia"), senha);
    } else if (pArgumentos.Opcao(cSenhaCriptografia.OpcaoArquivo)) {
        throw EUsoIncorreto(QStringLiteral("Um plano sem criptografia (--no-encrypt) não tem senha de criptografia."));
    }

    // everything that can be refused is, before the source password is asked for
    auto conexao = pContexto.AbreBancoLocal();
    plano.EmpresaID = EmpresaCadastrada(pArgumentos, *conexao).ID;
    TPlanoBackupBO planos(conexao.get());
    // Comes after the company's number and the schedules are in place, because the plan is judged
    // as a whole.
    planos.Valida(plano);
    // Empty is a valid answer here, unlike for the encryption password: the question itself says
    // which password then applies.
    const QString senhaBD =
        Segredo(pArgumentos, cSenhaOrigem, QStringLiteral("Senha do banco de origem (vazia: a senha padrão do SYSDBA): "));
    plano.SenhaBD = TCamposTexto::SenhaGuardada(QStringLiteral("A senha do banco de origem"), senhaBD);
    // Uses the password as given, not the stored form put into the plan above. It stands before
    // the saving so that an exception here leaves no plan behind.
    TPlanoBackupBO::TesteConexaoBD(plano.Origem, plano.UsuarioBD, senhaBD);
    // Goes last, once everything has passed. The plan's number for the message is read from the
    // same object afterwards.
    planos.GravaPlanoBackup(plano);
    Saida() << "Plano cadastrado com o número " << plano.ID << ".\n";
    return cConcluido;
}

// The company's account in the cloud: plan, space and backups.
int StatusNuvem(const TArgumentos& pArgumentos, TContexto& pContexto)
{
    auto conexao = pContexto.AbreBancoLocal();
    const TEmpresa empresa = EmpresaCadastrada(pArgumentos, *conexao);
    TZarvCloudBO nuvem(conexao.get());
    const std::unique_ptr<ZarvCloudAPI::TStatusResponse> status = nuvem.SincronizarZarvCloud(empresa.ID);
    // No answer is an error. The service's own reason is used when there is one, and otherwise a
    // general sentence, so the message is not left empty.
    if (!status)
        throw Exception(nuvem.UltimoErro().isEmpty()
                            ? QStringLiteral("A Zarv Cloud não informou a situação da conta da empresa %1.").arg(empresa.Nome)
                            : nuvem.UltimoErro().trimmed());
    const TFuncoes& funcoes = TFuncoes::get();
    // An account without a plan gets an empty one, so the lines below need no test of their own;
    // an id of 0 is what prints "nenhum plano contratado".
    const ZarvCloudAPI::TPlano plano = status->plano.value_or(ZarvCloudAPI::TPlano{});
    // Kept from going below zero: with 100 contracted and 120 used, the free space shown is 0 and
    // not -20.
    const double livre = std::max(0.0, plano.tamanho - status->espacoUtilizado);
    QTextStream& saida = Saida();
    saida << "Empresa:       " << empresa.Nome << " (CNPJ " << empresa.CNPJ << ")\n";
    saida << "Plano:         "
          << (plano.id == 0 ? QStringLiteral("nenhum plano contratado")
                            : QStringLiteral("%1 (código %2)%3").arg(plano.descricao).arg(plano.id, 0, 'f', 0)
                                  .arg(plano.ativo ? QString() : QStringLiteral(", inativo")))
          << "\n";
    saida << "Espaço:        " << funcoes.TamanhoArquivoFromMegabytesToString(false, plano.tamanho) << "\n";
    saida << "Utilizado:     " << funcoes.TamanhoArquivoFromMegabytesToString(false, status->espacoUtilizado) << "\n";
    saida << "Livre:         " << funcoes.TamanhoArquivoFromMegabytesToString(false, livre) << "\n";
    // The count is a floating-point number; 'f' with no decimals prints it whole, without a point
    // or an exponent.
    saida << "Backups:       " << QString::number(status->quantidadeBackups, 'f', 0) << "\n";
    const QDateTime ultimo = status->getDataUltimoBackup();
    saida << "Último backup: " << (ultimo.isValid() ? ultimo.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QStringLiteral("-"))
          << "\n";
    return cConcluido;
}

// The plan's backups kept in the cloud, newest first.
int BackupsNuvem(const TArgumentos& pArgumentos, TContexto& pContexto)
{
    // Read before the database is opened, so a wrong number is reported as a usage error even when
    // the database cannot be opened.
    const int id = NumeroPlano(pArgumentos);
    auto conexao = pContexto.AbreBancoLocal();
    const std::optional<TPlanoBackup> plano = TPlanoBackupDAO(conexao.get()).Retorna({QStringLiteral(" ID = ?"), {id}});
    if (!plano)
        throw Exception(QStringLiteral("Plano %1 não cadastrado. Veja velmorsalvex-cli plans.").arg(id));
    TZarvCloudBO nuvem(conexao.get());
    const std::unique_ptr<ZarvCloudAPI::TListaBackup> lista = nuvem.RetornaListaBackup(plano->EmpresaID, plano->UniqueID);
    // Without a list, an empty UltimoErro() is explained as a plan whose company is not
    // registered; otherwise the reason given is passed on.
    if (!lista)
        throw Exception(nuvem.UltimoErro().isEmpty()
                            ? QStringLiteral("A empresa do plano %1 não está cadastrada.").arg(id)
                            : nuvem.UltimoErro());
    const std::vector<ZarvCloudAPI::TBackup> backups = TCadeiaFisica::MaisRecentesPrimeiro(lista->backups);
    if (backups.empty())
        Saida() << "Nenhum backup do plano na nuvem.\n";
    // The id is a floating-point number, and Qt's default format keeps six digits: 12345678 would
    // appear as 1.23457e+07, useless for --backup. The level is added as one more column, with its
    // own tab, only when the file's name has one, so other lines end at the MD5.
    for (const auto& backup : backups)
        Saida() << QString::number(backup.id, 'f', 0) << "\t" << backup.getData().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                << "\t" << Terminal(backup.nomeArquivo) << "\t"
                << TFuncoes::get().TamanhoArquivoFromKilobytesToString(false, backup.tamanhoArquivo) << "\t" << Terminal(backup.md5)
                << (TCadeiaFisica::Nivel(backup.nomeArquivo) ? "\t" + TCadeiaFisica::TextoNivel(backup.nomeArquivo) : QString())
                << "\n";
    return cConcluido;
}

// The schema updater without a window: prints the failures, non-zero when there were any.
int AtualizaBanco(const TArgumentos&, TContexto& pContexto)
{
    auto conexao = pContexto.AbreBancoLocal();
    Saida() << "Atualizando a base de dados " << conexao->CaminhoBD() << " ...\n";
    // Sent out before the work begins; otherwise the line would wait in the buffer and appear only
    // when the update is over.
    Saida().flush();
    const auto falhas = TAcompanhamentoAtualizacao::AtualizaSemJanela(*conexao);
    // Failures come back as a list and not as an exception, so all of them are printed, each with
    // its function. The line breaks within a description are kept.
    if (falhas.isEmpty()) {
        Saida() << "Base de dados atualizada.\n";
        return cConcluido;
    }
    Erros() << "Ocorreram falhas durante a atualização:\n";
    for (const auto& falha : falhas)
        Erros() << "  " << Terminal(falha.FUNCAO) << ": " << Terminal(falha.DESCRICAO, true) << "\n";
    return cFalhou;
}

// Names the local database in the registry, with the account that opens it (the password kept
// in its scrambled form), as an installation does once.
int DefineBanco(const TArgumentos& pArgumentos, TContexto&)
{
    const QString caminho = pArgumentos.Valor("--path");
    const QString usuario = pArgumentos.Valor("--user");
    // No question is asked here: without a file or the variable the password goes on empty, as
    // does the user when --user is left out. The command does not use the context, so --database
    // has no effect on it.
    const QString senha = Segredo(pArgumentos, cSenhaBancoLocal);
    // A failure is told by the returned false, without a reason; the message therefore names the
    // registry's file and points to the log.
    if (!TConexao::get().AtualizaOuInsereParametrosConexaoRegistroWindows(TSequenciaInicial::NomeChaveProduto(), caminho,
                                                                          usuario, senha))
        throw Exception(QStringLiteral("O banco local não pôde ser gravado no registro %1 (veja o log).")
                            .arg(TRegistryFile::CaminhoPadrao()));
    Saida() << "Banco local: " << caminho << "\n";
    return cConcluido;
}

int InstalaAtualizacao(const TArgumentos& pArgumentos, TContexto&)
{
    const QString fonte = pArgumentos.Valor("--apt-source");
    // A blank or absent --apt-source stands for the package's default source. --request is
    // optional too and is passed on empty when not given. A failure has to come as an exception,
    // because whatever text is returned is printed as a success.
    Saida() << TAtualizacaoPacote::Instala(pArgumentos.Valor("--request"), fonte.isEmpty() ? TAtualizacaoPacote::FonteAptPadrao() : fonte)
            << "\n";
    return cConcluido;
}

int Versao(const TArgumentos&, TContexto&)
{
    Saida() << VersaoSistema() << "\n";
    return cConcluido;
}

// Declared before the table, which needs its address, and defined after it, because it looks
// commands up in that same table.
int Ajuda(const TArgumentos& pArgumentos, TContexto&);

// The one list of commands: Procura finds them here, the parser reads their options here and the
// help is written from it, in this order. A new command needs a function and a row. The names
// "check" and "help" are also written in main, which looks them up, so renaming them here alone
// would break the default command and --help.
const std::vector<TComandoCli>& Comandos()
{
    static const std::vector<TComandoCli> comandos = {
        {"check", "verifica o ambiente como a inicialização do programa (padrão)", {}, nullptr,
         "Sai com 1 quando o Firebird falta ou é antigo demais, ou quando o banco local não pode ser aberto.\n",
         Verifica},
        {"update-database", "atualiza a estrutura e os dados iniciais do banco local", {}, nullptr, nullptr,
         AtualizaBanco},
        {"set-database",
         "grava no registro o banco local e a conta que o abre",
         {{"--path", "BANCO", "o banco: um arquivo, ou localhost:/caminho para usá-lo pelo servidor", true},
          {"--user", "USUARIO", "usuário do banco (padrão SYSDBA)"},
          {"--password-file", "ARQUIVO", "lê a senha do banco da primeira linha deste arquivo"}},
         nullptr,
         "A senha vem do arquivo ou da variável VELMORSALVEX_DATABASE_PASSWORD e é guardada embaralhada; sem\n"
         "senha o programa usa a senha de fábrica do SYSDBA (SenhaPadraoSYSDBA).\n",
         DefineBanco},
        {"add-company",
         "cadastra uma empresa com a sua conta na nuvem",
         {{"--name", "NOME", "nome da empresa (até 100 caracteres)", true},
          {"--cnpj", "CNPJ", "CNPJ (14 dígitos) ou CPF (11 dígitos), com ou sem pontuação", true},
          {"--code", "CODIGO", "código da empresa no fabricante"},
          {"--cloud-user", "USUARIO", "usuário da conta na nuvem (até 30 caracteres)", true},
          {"--cloud-password-file", "ARQUIVO", "lê a senha da nuvem da primeira linha deste arquivo"},
          {"--cloud-password", nullptr, nullptr, false,
           "A senha da nuvem não é aceita na linha de comando, onde outros usuários do computador a veem: use "
           "--cloud-password-file, a variável VELMORSALVEX_CLOUD_PASSWORD ou a entrada padrão."}},
         nullptr,
         "A senha da nuvem (até 30 caracteres) vem de --cloud-password-file, senão da variável\n"
         "VELMORSALVEX_CLOUD_PASSWORD, senão da entrada padrão (num terminal é pedida sem eco).\n"
         "O CNPJ é guardado só com os dígitos.\n",
         AdicionaEmpresa},
        {"companies", "lista as empresas", {}, nullptr, nullptr, ListaEmpresas},
        {"add-plan",
         "cadastra um plano de backup com os seus agendamentos",
         {{"--description", "TEXTO", "nome do backup (até 100 caracteres)", true},
          {"--company", "ID", "número da empresa (velmorsalvex-cli companies)", true},
          {"--source", "BANCO", "banco de origem: um arquivo, ou servidor:/caminho", true},
          {"--user", "USUARIO", "usuário do banco de origem (padrão SYSDBA)"},
          {"--password-file", "ARQUIVO", "lê a senha do banco de origem da primeira linha deste arquivo"},
          {"--keep", "N", "backups mantidos na nuvem: 0 (todos), 3, 5, 10, 15, 30 ou 50 (padrão 0)"},
          {"--no-check", nullptr, "não verifica o banco com gfix antes da cópia (--check, o padrão, verifica)"},
          {"--check", nullptr, nullptr},
          {"--no-proof-restore", nullptr, "não prova a cópia com um restore temporário (--proof-restore, o padrão, prova)"},
          {"--proof-restore", nullptr, nullptr},
          {"--no-encrypt", nullptr, "não criptografa o backup (--encrypt, o padrão, criptografa)"},
          {"--encrypt", nullptr, nullptr},
          {"--encryption-password-file", "ARQUIVO", "lê a senha de criptografia da primeira linha deste arquivo"},
          {"--weekly", "DIA@HH:MM", "toda semana nesse dia e horário; repetível"},
          {"--monthly", "D@HH:MM", "todo mês no dia D (1 a 31) nesse horário; repetível"},
          {"--inactive", nullptr, "cadastra o plano inativo (sem agendamento obrigatório)"},
          {"--physical", nullptr, "cópia física com o nbackup, em níveis (padrão: cópia lógica com o gbak)"},
          {"--levels", "NIVEIS", "num plano físico, o período de cada nível, do nível 0 em diante (padrão semana,execucao)"},
          {"--password", nullptr, nullptr, false,
           "A senha do banco de origem não é aceita na linha de comando, onde outros usuários do computador a veem: use "
           "--password-file, a variável VELMORSALVEX_SOURCE_PASSWORD ou a entrada padrão."},
          {"--encryption-password", nullptr, nullptr, false,
           "A senha de criptografia não é aceita na linha de comando, onde outros usuários do computador a veem: use "
           "--encryption-password-file ou a variável VELMORSALVEX_ENCRYPTION_PASSWORD."},
          {"--holidays", nullptr, nullptr, false, cFeriadosDaInstalacao},
          {"--no-holidays", nullptr, nullptr, false, cFeriadosDaInstalacao}},
         nullptr,
         "DIA de --weekly: 0 a 6 (0 = domingo) ou dom, seg, ter, qua, qui, sex, sab (ou sun, mon, tue, wed,\n"
         "thu, fri, sat). Um dia do mês que falta em um mês (29 a 31) não tem backup nesse mês.\n"
         "Um plano ativo precisa de ao menos um agendamento; os do mesmo dia ficam a 2 horas ou mais um do outro.\n"
         "A senha do banco de origem vem de --password-file, senão da variável VELMORSALVEX_SOURCE_PASSWORD,\n"
         "senão da entrada padrão (num terminal é pedida sem eco); vazia, vale a senha padrão do SYSDBA.\n"
         "A senha de criptografia (até 30 caracteres) vem de --encryption-password-file ou da variável\n"
         "VELMORSALVEX_ENCRYPTION_PASSWORD; é a que a restauração pede. As duas são guardadas embaralhadas.\n"
         "O banco de origem é aberto com o usuário e a senha antes de o plano ser gravado.\n"
         "NIVEIS de --levels: até três períodos separados por vírgula, cada um menor que o anterior, entre mes,\n"
         "semana, dia e execucao; uma execução faz o menor nível cujo período ainda não tem backup desse nível\n"
         "ou de um menor (semana,dia,execucao: nível 0 na primeira da semana, nível 1 na primeira de cada outro\n"
         "dia, nível 2 nas demais). Um backup físico só é restaurado pela mesma versão principal do Firebird.\n",
         AdicionaPlano},
        {"plans", "lista os planos de backup", {}, nullptr, nullptr, ListaPlanos},
        {"next-runs", "o próximo e o último backup de cada plano", {}, nullptr, nullptr, ProximosBackups},
        {"backup",
         "faz o backup do plano e o envia à Zarv Cloud",
         {{"--plan", "ID", "número do plano", true},
          {"--transfer-only", "EXECUCAO", "só transfere de novo o arquivo da execução cuja transferência falhou"},
          {"--level", "N", "num plano físico, faz o nível N (0 a 2) em vez do da programação de níveis"},
          {"--verbose", nullptr, "mostra também a saída do gbak e do gfix"}},
         nullptr,
         "Verifica o banco de origem (gfix), copia-o (gbak), prova a cópia com uma restauração temporária,\n"
         "compacta e criptografa o arquivo, envia-o à Zarv Cloud, que o confirma e registra, e mantém\n"
         "o número de backups do plano. Cada passo fica registrado e o resultado vai por e-mail.\n"
         "Um plano físico copia com o nbackup o nível da sua programação (ou o de --level) e prova a cadeia até\n"
         "ele com uma restauração temporária (nbackup -R e gfix); um nível cujo nível anterior não é um backup\n"
         "registrado do plano vira o menor nível que falta, o que fica no log e nas atividades do plano.\n"
         "Sai com 0 só quando o backup foi concluído e registrado na nuvem.\n",
         Backup},
        {"restore",
         "restaura um backup do plano guardado na Zarv Cloud",
         {{"--plan", "ID", "número do plano", true},
          {"--backup", "ID_NUVEM", "número do backup na nuvem (veja cloud-backups)", true},
          {"--password-file", "ARQUIVO", "lê a senha de criptografia do backup da primeira linha deste arquivo"},
          {"--forgot-password", nullptr, "envia a senha do backup ao e-mail de recuperação das configurações"},
          {"--verbose", nullptr, "mostra também a saída do gbak (do nbackup, num backup físico)"},
          {"--password", nullptr, nullptr, false,
           "A senha não é aceita na linha de comando, onde outros usuários do computador a veem: use --password-file, a "
           "variável VELMORSALVEX_ENCRYPTION_PASSWORD ou a entrada padrão."}},
         nullptr,
         "A senha de criptografia vem de --password-file, senão da variável VELMORSALVEX_ENCRYPTION_PASSWORD,\n"
         "senão da entrada padrão (num terminal é pedida sem eco), e é conferida com a registrada com o backup.\n"
         "Um backup físico é restaurado com os níveis de que depende, todos baixados da Zarv Cloud, com nbackup.\n"
         "O banco restaurado fica na pasta de restauração com o nome RESTORE_<identificador>.FB; a última linha\n"
         "da saída é o seu caminho. Um banco restaurado antes com o mesmo nome só é substituído se nenhum\n"
         "programa o tiver aberto.\n",
         Restaura},
        {"verify",
         "prova um backup do plano guardado na Zarv Cloud restaurando-o num banco temporário",
         {{"--plan", "ID", "número do plano", true},
          {"--backup", "ID_NUVEM", "número do backup na nuvem (padrão: o mais novo; veja cloud-backups)"},
          {"--verbose", nullptr, "mostra também a saída do gbak (do nbackup e do gfix, num backup físico)"}},
         nullptr,
         "Baixa o backup, confere o seu MD5, descriptografa, descompacta e restaura com gbak num banco\n"
         "temporário da pasta temporária, e compara os registros de cada tabela com os que o gbak contou na\n"
         "cópia quando o backup foi feito. Um backup físico vem com os níveis de que depende, restaurados com\n"
         "nbackup; o banco passa pelo gfix e os registros de cada tabela são comparados com os que a execução\n"
         "contou. Qualquer diferença, erro ou tabela ausente faz a verificação falhar,\n"
         "com o motivo; a falha é registrada e enviada por e-mail. O banco temporário é sempre excluído.\n"
         "Sai com 1 também quando a verificação não pôde começar (um backup, uma restauração ou outra\n"
         "verificação do plano em execução, nenhum backup na nuvem). Enquanto ela roda, backups e restaurações\n"
         "do plano são recusados; os outros planos seguem normalmente.\n",
         VerificaBackup},
        {"status",
         "o estado de cada plano para um monitor (cron, Nagios/Icinga, timer do systemd)",
         {{"--json", nullptr, "um objeto JSON por plano, um por linha (formato no README)"},
          {"--prometheus", nullptr, "as métricas no formato de texto do Prometheus"},
          {"--max-age", "HORAS", "idade máxima do último sucesso (padrão: o dobro do maior intervalo entre execuções agendadas "
                                 "do plano, no mínimo 26 horas)"}},
         nullptr,
         "Por plano: último backup (início, fim, resultado, motivo), último sucesso, próximo backup (com o feriado\n"
         "pulado, quando houver), última verificação e backups na nuvem (a nuvem é esperada por no máximo\n"
         "alguns segundos). Sai com 0 quando o último backup de cada plano ativo terminou com sucesso e o último\n"
         "sucesso é mais novo que a idade máxima; com 1 quando não; com 2 em uso incorreto.\n",
         Status},
        {"cloud-status",
         "a conta da empresa na Zarv Cloud: plano, espaço, utilizado, livre e número de backups",
         {{"--company", "ID", "número da empresa", true}},
         nullptr,
         "Fala com o endereço configurado em URLZARVCLOUD, com o usuário e a senha da empresa.\n",
         StatusNuvem},
        {"cloud-backups",
         "os backups do plano guardados na Zarv Cloud, do mais novo ao mais antigo",
         {{"--plan", "ID", "número do plano", true}},
         nullptr,
         "Colunas: identificador, data, arquivo, tamanho e MD5; nos backups físicos, também o nível\n"
         "(cada um é um ponto de restauração: restore e verify trazem junto os níveis de que ele depende).\n",
         BackupsNuvem},
        {"install-update",
         "instala pelo APT a versão mais nova do pacote Debian publicada na fonte do pacote",
         {{"--request", "ARQUIVO", "o pedido deixado pelo serviço: removido antes de tudo, sem ser lido nem seguido"},
          {"--apt-source", "ARQUIVO", "a fonte APT do pacote (padrão /etc/apt/sources.list.d/velmorsalvex.sources)"}},
         nullptr,
         "Lê de novo somente a fonte do pacote (apt-get update) e roda apt-get install --only-upgrade velmorsalvex:\n"
         "o APT confere a assinatura do repositório, traz as novas dependências e nunca volta a uma versão\n"
         "mais antiga. Ao final o Serviço Velmor Salvex está em execução, também quando a atualização falhou.\n"
         "Feito como root pela unidade velmorsalvex-atualizacao.service quando o serviço pede a atualização.\n",
         InstalaAtualizacao},
        {"version", "mostra a versão", {}, nullptr, nullptr, Versao},
        {"help", "mostra esta ajuda, ou a de um comando", {}, "COMANDO", nullptr, Ajuda},
    };
    return comandos;
}

// The name must match exactly, capitals included. The pointer leads into the static table and
// stays valid to the end of the program; it is null for an unknown name.
const TComandoCli* Procura(const QString& pNome)
{
    for (const auto& comando : Comandos())
        if (pNome == QLatin1String(comando.Nome))
            return &comando;
    return nullptr;
}

// "add-company --name NOME [--code CODIGO] ..."
QString Uso(const TComandoCli& pComando)
{
    QString uso = QString::fromUtf8(pComando.Nome);
    for (const auto& opcao : pComando.Opcoes) {
        // Leaves out both kinds of hidden option: the accepted twins without a description and
        // those that are refused.
        if (!opcao.Descricao)
            continue;
        const QString texto = QString::fromUtf8(opcao.Nome) + (opcao.Valor ? ' ' + QString::fromUtf8(opcao.Valor) : QString());
        // Brackets mark what may be left out. For set-database the line comes out as "set-database
        // --path BANCO [--user USUARIO] [--password-file ARQUIVO]".
        uso += ' ' + (opcao.Obrigatoria ? texto : '[' + texto + ']');
    }
    if (pComando.Posicional)
        uso += QStringLiteral(" [%1]").arg(QString::fromUtf8(pComando.Posicional));
    return uso;
}

void AjudaGeral()
{
    auto& saida = Saida();
    saida << "Uso: velmorsalvex-cli [--database BANCO] [comando] [opções]\n\nComandos:\n";
    // Names are padded to 16 characters, one more than the longest, "update-database". A longer
    // name would not be cut but would push its summary out of line.
    for (const auto& comando : Comandos())
        saida << "  " << QString::fromUtf8(comando.Nome).leftJustified(16) << " " << QString::fromUtf8(comando.Resumo)
              << "\n";
    saida << "\n--database BANCO   usa este banco (um arquivo, ou servidor:/caminho) em vez do configurado\n"
             "Cada comando mostra as suas opções com --help (velmorsalvex-cli add-company --help).\n\n"
          << cCodigosSaida;
    saida.flush();
}

void AjudaComando(const TComandoCli& pComando)
{
    auto& saida = Saida();
    saida << "Uso: velmorsalvex-cli [--database BANCO] " << Uso(pComando) << "\n\n"
          << QString::fromUtf8(pComando.Resumo) << "\n";
    bool titulo = false;
    for (const auto& opcao : pComando.Opcoes) {
        if (!opcao.Descricao)
            continue;
        // The heading is printed with the first visible option and not before the loop, so a
        // command without options, or with hidden ones alone, shows no empty section.
        if (!std::exchange(titulo, true))
            saida << "\nOpções:\n";
        // Padded to 30 characters without cutting: "--encryption-password-file ARQUIVO" takes 34
        // and only moves its own description to the right.
        const QString nome = QString::fromUtf8(opcao.Nome) + (opcao.Valor ? ' ' + QString::fromUtf8(opcao.Valor) : QString());
        saida << "  " << nome.leftJustified(30) << " " << QString::fromUtf8(opcao.Descricao) << "\n";
    }
    if (pComando.Detalhes)
        saida << "\n" << QString::fromUtf8(pComando.Detalhes);
    saida << "\n" << cCodigosSaida;
    saida.flush();
}

int Ajuda(const TArgumentos& pArgumentos, TContexto&)
{
    // "help" alone gives the list of commands, "help backup" the same text as "backup --help",
    // since both end in AjudaComando.
    if (pArgumentos.Posicional().isEmpty()) {
        AjudaGeral();
        return cConcluido;
    }
    const TComandoCli* comando = Procura(pArgumentos.Posicional());
    // Thrown as a usage error, so main adds the pointer to the help and exits with 2, as it does
    // for an unknown command typed directly.
    if (!comando)
        throw EUsoIncorreto(QStringLiteral("comando desconhecido: %1").arg(pArgumentos.Posicional()));
    AjudaComando(*comando);
    return cConcluido;
}
} // namespace

int main(int argc, char** argv)
{
    // before any thread: a run stopped by SIGTERM or SIGINT records its end and exits with 1
    TInterrupcao::InstalaSinais();
    QCoreApplication aplicacao(argc, argv);
    // The first argument is the program itself and is dropped, so that the list begins with the
    // command or with --database.
    QStringList argumentos = aplicacao.arguments().mid(1);
    TContexto contexto;
    // Looked for in the whole line, so it may stand before or after the command. It has to be
    // taken out with its value here because no command declares it, and the parser would refuse it
    // as unknown. The first occurrence alone is taken.
    const qsizetype opcaoBanco = argumentos.indexOf(QStringLiteral("--database"));
    if (opcaoBanco >= 0) {
        // A missing or blank name ends the program before any command is chosen, instead of
        // falling back quietly to the configured database.
        if (opcaoBanco + 1 >= argumentos.size() || argumentos[opcaoBanco + 1].trimmed().isEmpty()) {
            Erros() << "velmorsalvex-cli: --database precisa do nome do banco\n";
            return cUsoIncorreto;
        }
        contexto.Banco = argumentos[opcaoBanco + 1].trimmed();
        argumentos.remove(opcaoBanco, 2);
    }
    // Without a command the program checks the environment. takeFirst() also removes the name,
    // leaving for the parser just the command's own arguments.
    QString nome = argumentos.isEmpty() ? QStringLiteral("check") : argumentos.takeFirst();
    if (nome == QStringLiteral("--help"))
        nome = QStringLiteral("help");
    const TComandoCli* comando = Procura(nome);
    if (!comando) {
        Erros() << "velmorsalvex-cli: comando desconhecido: " << nome << "\n";
        // Flushed before the help, which goes to the other stream; otherwise the reason could
        // appear below the long list of commands.
        Erros().flush();
        AjudaGeral();
        return cUsoIncorreto;
    }
    try {
        // Built inside the try so that mistakes found while reading the options reach the catch
        // below and get the pointer to the command's help.
        const TArgumentos opcoes(*comando, argumentos);
        // Asked before the command runs, as with --help the required options were not checked; the
        // help opens no database.
        if (opcoes.Ajuda()) {
            AjudaComando(*comando);
            return cConcluido;
        }
        return comando->Executa(opcoes, contexto);
    } catch (const EUsoIncorreto& e) {
        Erros() << "velmorsalvex-cli: " << Terminal(e.Message(), true) << "\n"
                << "Veja velmorsalvex-cli " << comando->Nome << " --help.\n";
        return cUsoIncorreto;
    } catch (const std::exception& e) {
        // Any other failure goes to the program's exception handler first and is then told on the
        // error stream, with the breaks of its message kept.
        TTrataExceptionFMX::get().TrataException(nullptr, e);
        Erros() << "velmorsalvex-cli: " << Terminal(MensagemExcecao(e), true) << "\n";
        return cFalhou;
    }
}
