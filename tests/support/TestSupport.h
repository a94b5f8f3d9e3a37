#pragma once

#include "platform/Platform.Mensagens.h"
#include "platform/Platform.ProcessList.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <ostream>
#include <unistd.h>
#include <utility>

// Failed comparisons show texts as texts (lists of them too).
inline void PrintTo(const QString& pTexto, std::ostream* pSaida)
{
    *pSaida << '"' << pTexto.toStdString() << '"';
}

// Whole text of a file (empty when missing).
QString LeArquivo(const QString& pCaminho);
QByteArray LeArquivoBytes(const QString& pCaminho);
// Lines of a log file, split at CR LF.
QStringList LinhasLog(const QString& pCaminho);
void GravaArquivo(const QString& pCaminho, const QByteArray& pConteudo);
// The message of the Exception the action raises, or "(nenhuma exceção)".
QString MensagemDe(const std::function<void()>& pAcao);

// An execution as a run of another live process (the test's parent) holds it: the command line's,
// the companion service's. Records of this process are its own runs'.
template <class TExecucao>
void DeOutroProcesso(TExecucao& pExecucao)
{
    const qint64 pai = ::getppid();
    pExecucao.PID_Processo = static_cast<int>(pai);
    pExecucao.Host_Processo = TProcessoDono::Atual().Host;
    pExecucao.Inicio_Processo = TProcessoDono::Inicio(pai);
}

// A process of this computer that has ended: its number and its start, as a record holds them.
std::pair<qint64, QString> ProcessoTerminado();

// The working folder moved for the length of a test, and back.
class TPastaAtual {
public:
    explicit TPastaAtual(const QString& pPasta) : vAnterior(QDir::currentPath()) { QDir::setCurrent(pPasta); }
    ~TPastaAtual() { QDir::setCurrent(vAnterior); }

private:
    QString vAnterior;
};

// The version service of the tests that do not ask for one: a closed port, refused at once,
// so that no test waits on the maker's real service. FechaServicoVersoes points this process's
// registry file (and so the programs it starts) at it.
QString UrlServicoVersoesFechado();
void FechaServicoVersoes();

// Runs isql-fb on a database (UTF8) with pComandos on its input; its output. A failure to run
// or a non-zero exit fails the running test.
QString Isql(const QString& pBanco, const QByteArray& pComandos);

// Starts a peer simulator that prints "PORTA n" once it listens, its warnings going to the file
// pAvisos (an unread pipe could fill up and stop it); its port. Raises std::runtime_error, named
// after pNome, with what it said when it does not start.
int IniciaSimulador(QProcess& pProcesso, const QString& pNome, const QString& pPrograma, const QStringList& pArgumentos,
                    const QString& pAvisos);
// The port of the next line "pRotulo n" the simulator prints (one that listens on more than one
// port); fails as IniciaSimulador does.
int LePortaSimulador(QProcess& pProcesso, const QString& pNome, const QByteArray& pRotulo, const QString& pAvisos);
// Stops a simulator started so: SIGTERM, then SIGKILL when it is still there after ten seconds.
void ParaSimulador(QProcess& pProcesso);

// Records the message boxes instead of showing them; installed for its lifetime.
class TMensagensGravadas : public IApresentadorMensagens {
public:
    TMensagensGravadas();
    ~TMensagensGravadas() override;
    void Alerta(const QString& pTexto) override { Alertas << pTexto; Espera(pTexto); }
    void Erro(const QString& pTexto) override { Erros << pTexto; Espera(pTexto); }
    void Informacao(const QString& pTexto) override { Informacoes << pTexto; Espera(pTexto); }
    bool Pergunta(const QString& pTexto) override
    {
        Perguntas << pTexto;
        Espera(pTexto);
        return Resposta;
    }
    void Limpa()
    {
        Alertas.clear();
        Erros.clear();
        Informacoes.clear();
        Perguntas.clear();
    }

    QStringList Alertas, Erros, Informacoes, Perguntas;
    // What Pergunta answers.
    bool Resposta = true;
    // As a real box does, each box may be answered from inside an event loop of its own, where
    // timers fire and queued work runs: LacoMs long, with DuranteCaixa run inside it first.
    int LacoMs = 0;
    std::function<void(const QString&)> DuranteCaixa;

private:
    void Espera(const QString& pTexto);
};
