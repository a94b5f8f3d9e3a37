#pragma once

#include "platform/Platform.ServiceControl.h"
#include "runtime/Util.Log.h"

#include <QString>
#include <QStringList>
#include <optional>

// What the start-up asks of the machine; tests replace it to count checks and pauses.
class TAmbienteInicial {
public:
    virtual ~TAmbienteInicial() = default;
    virtual QString NomeExecutavel() = 0;
    virtual QString PastaAplicacao() = 0; // with a trailing separator
    // Whether another session of this installation holds it (the program's lock in its folder);
    // otherwise this process takes it and keeps it.
    virtual bool OutraSessao() = 0;
    virtual QString RetornaVersaoFB() = 0;
    virtual bool FireBirdRodando() = 0;
    virtual bool ArquivoExiste(const QString& pCaminho) = 0;
    virtual bool VerificaParametrosConexao(const QString& pKeyName) = 0;
    virtual bool AtualizaCaminhoConexao(const QString& pKeyName, const QString& pCaminhoBD) = 0;
    virtual TStatusServico VerificaServico(const QString& pNomeServico) = 0;
    virtual bool PararServico(const QString& pNomeServico) = 0;
    virtual bool IniciarServico(const QString& pNomeServico) = 0;
    // The programs of the installation (the service pCaminhoServico, the desktop program and the
    // command line beside it) replaced together by the checked copies waiting beside them, all
    // or none, the replaced ones kept; and the kept ones put back. True when done.
    virtual bool AtualizaProgramas(const QString& pCaminhoServico) = 0;
    virtual bool RestauraProgramas(const QString& pCaminhoServico) = 0;
    virtual void RegistraVersao(const QString& pArquivoIni) = 0;
    // Pauses between checks; false when a stop request (SIGTERM, SIGINT) came meanwhile.
    virtual bool Aguarda(int pMilissegundos) = 0;
};

// The program's entry routine up to the main window: identity, executable name, restart
// wait, Firebird checks, registry preparation, single instance and the service-update mode
// (which shows no window and so is no second session).
class TSequenciaInicial {
public:
    static constexpr int cCodigoRecusa = 1;
    // Asked to end during a wait: the program ends as asked.
    static constexpr int cCodigoInterrompido = 0;

    explicit TSequenciaInicial(TAmbienteInicial& pAmbiente, TLogArquivo& pLog = Log());

    // Runs the checks with the arguments that follow the program name. Gives the exit code
    // when the process must end, or nothing when the main window comes next.
    std::optional<int> Executa(const QStringList& pArgumentos);

    static QString NomeExecutavelEsperado() { return QStringLiteral("VelmorSalvex"); }
    static QString NomeChaveProduto() { return QStringLiteral("Velmor Salvex"); }
    static QString NomeServico() { return TServiceControl::NomeServicoVelmor(); }
    static QString CaminhoBDPadrao(const QString& pPastaAplicacao);

private:
    std::optional<int> Recusa(const QString& pTextoLog, const QString& pAviso);
    // A pause of the start-up; false, logged, when the program was asked to end meanwhile.
    bool Pausa(int pMilissegundos);
    bool AguardaInstanciaAnterior();
    bool AguardaFirebird();
    std::optional<int> PreparaRegistro(const QString& pCaminhoBDPadrao);
    int AtualizaServico(const QString& pCaminhoServico);
    // Starts the service and watches it for a few seconds: true while it keeps running.
    bool ServicoIniciou();

    TAmbienteInicial& vAmbiente;
    TLogArquivo& vLog;
    QString vNomeExecutavel;
    bool vInterrompida = false;
};
