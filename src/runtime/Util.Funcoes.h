#pragma once

#include "platform/Platform.ServiceControl.h"
#include "runtime/Util.HttpCliente.h"
#include "runtime/Util.VigiaProgresso.h"

#include <QFile>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <functional>

using TCallBackSaida_ExecComando = std::function<void(const QString& pTexto)>;

// A program to run: never through a shell. Secrets travel in the environment, never as arguments.
struct TComando {
    QString Programa;
    QStringList Argumentos;
    QMap<QString, QString> Ambiente; // the program's own variables (see AmbienteFilho)
    // A program that makes no progress for this long while it is waited on (no output, no byte
    // of its data stream) is taken as hung and ended; 0 waits as long as it runs.
    int LimiteSemProgressoMs = 0;
    // The same bound once the program wrote its final line (its interpreter tells which it is),
    // when it has only to close and end; 0: the bound above.
    int LimiteAposFinalMs = 0;
    // Added to the program's nice value: work that may wait for others gives way to them.
    int Prioridade = 0;
    // Program and arguments as the log shows them: values following a password option masked.
    QString TextoParaLog() const;
};

// How a program run ended. Motivo is empty when it succeeded, else says why it did not.
struct TResultadoProcesso {
    bool Iniciado = false;
    int CodigoSaida = -1;
    bool EncerradoPorSinal = false;
    bool Travado = false;     // ended for making no progress (LimiteSemProgressoMs, LimiteAposFinalMs)
    bool Interrompido = false; // stopped on a stop request
    QString Motivo;
    bool Sucesso() const { return Motivo.isEmpty(); }
};

// Reads a program's output line by line and gives the verdict of a run that ended by itself.
class TInterpretadorSaida {
public:
    virtual ~TInterpretadorSaida() = default;
    virtual void Linha(const QString& pLinha) { (void)pLinha; }
    // Whether pLinha is the program's final line, after which it only closes and ends.
    virtual bool LinhaFinal(const QString& pLinha) const { (void)pLinha; return false; }
    // Empty when the run succeeded, else the reason. By default only the exit code counts.
    virtual QString Falha(const TResultadoProcesso& pResultado) const;
};

// A program's text output on its way: to the callback in whole lines (each with its line end, the
// last one as the program left it), to the output file (when a path is given, created private to
// this user) and line by line to the interpreter; each piece and the final line to the progress
// watch; and the run's verdict.
class TTextoProcesso {
public:
    TTextoProcesso(const TComando& pComando, TCallBackSaida_ExecComando pCallback, const QString& pArquivoSaida,
                   TInterpretadorSaida* pInterpretador);
    void Recebe(const QByteArray& pBytes);
    // The verdict of the ended run, with the flags already set in pResultado: ended by the signal
    // pCodigo (pPorSinal), or exited with the code pCodigo.
    void Julga(TResultadoProcesso& pResultado, bool pPorSinal, int pCodigo);
    // The run's progress, with the command's bounds.
    TVigiaProgresso& Vigia() { return vVigia; }

private:
    const TComando& vComando;
    TCallBackSaida_ExecComando vCallback;
    TInterpretadorSaida* vInterpretador;
    QString vCaminhoSaida;
    QFile vSaida;
    QString vFalhaSaida;
    bool vGravaSaida;
    QStringDecoder vDecodificador{QStringDecoder::System};
    QString vLinhaIncompleta;
    TVigiaProgresso vVigia;
};

struct TInfoProcesso_ExecComando {
    QString ProcessName; // full path of the executable
    qint64 ProcessId = 0;
};

class TFuncoes;

// Keeps a started program in TFuncoes' running list for exactly as long as its run lasts.
class TRegistroProcesso {
public:
    TRegistroProcesso(TFuncoes& pFuncoes, const TInfoProcesso_ExecComando& pInfo);
    ~TRegistroProcesso();
    TRegistroProcesso(const TRegistroProcesso&) = delete;
    TRegistroProcesso& operator=(const TRegistroProcesso&) = delete;

private:
    TFuncoes& vFuncoes;
    qint64 vPid;
};

// Shared helpers: texts, version numbers, sizes, processes, services and network probes.
class TFuncoes {
public:
    static TFuncoes& get();

    template <class T>
    static T IIF(bool pCondicao, T pResultado1, T pResultado2) { return pCondicao ? pResultado1 : pResultado2; }

    // Texts
    QString RetornaEspaco(int pTamanho) const;
    QString PadR(const QString& pString, int pTamanho) const;
    QString PadL(const QString& pString, int pTamanho) const;
    QString PadC(const QString& pString, int pTamanho) const;
    QString StrZero(const QString& pValor, int pTamanho) const;
    QString SoNumero(const QString& pValor) const;
    // The texts trimmed and joined by single blanks, the empty ones left out.
    static QString JuntaTextos(const QStringList& pTextos);
    bool isNumero(const QString& pValor) const;
    int CharToInt(QChar pDigito) const;
    QChar IntToChar(int pValor) const;
    QString ExtractFileNameFromURL(const QString& FileName) const;
    // A path longer than pTamanho + 3 shortened to pTamanho characters: the start of its folder,
    // "…/" and the whole file name ("/srv/firebird/…/LOJA.FDB").
    QString ReduzTamanhoPatchFile(const QString& pCaminho, int pTamanho) const;
    QString retornaDescricaoDiaSemana(int pDia) const;
    qint64 VersaoEmNumero(const QString& pVersao) const;
    // Raises EConvertError when a group is not a number.
    QString Descripta(const QString& pString, int pTamanho) const;

    // Numbers and sizes
    // The one locale of what people read (sizes, percentages, speeds, dates, Qt's own widgets):
    // Brazilian Portuguese, whatever the machine's. Machine-read outputs keep their own forms.
    static QLocale Localidade();
    // pValor with pDecimais decimals in that locale, without thousands separators: "10,24".
    static QString TextoNumero(double pValor, int pDecimais = 2);
    double Round(int pDecimais, double pValor) const;
    qint64 TamanhoArquivo(const QString& pNomeArquivo) const;
    QString TamanhoArquivoFromBytesToString(bool pValorArredondado, qint64 pTamanhoEmBytes) const;
    QString TamanhoArquivoFromKilobytesToString(bool pValorArredondado, double pTamanhoEmKilobytes) const;
    QString TamanhoArquivoFromMegabytesToString(bool pValorArredondado, double pTamanhoEmMegabytes) const;

    // Processes, services, paths
    int QuantidaProcessoRodando(const QString& pNome) const;
    TStatusServico VerificaServico(const QString& pNomeServico) const;
    bool IniciarServico(const QString& pNomeServico) const;
    QString RetornaCaminhoAplicacaoAtual() const;

    // Runs the command hidden, streaming its merged output to the callback, to the output file
    // (when a path is given, created private to this user) and line by line to the interpreter,
    // which judges a run that ended by itself. A stop request ends the program with the process
    // group it starts in (SIGTERM, then SIGKILL) and the run answers as interrupted; a program that
    // makes no progress for the command's bounds is ended so and answers as hung (Travado).
    TResultadoProcesso ExecComandoECapturaSaida(const TComando& pComando,
                                                const TCallBackSaida_ExecComando& pCallBackSaida_ExecComando,
                                                const QString& pCaminhoArquivoSaida_ExecComando,
                                                TInterpretadorSaida* pInterpretador = nullptr);
    QString RetornaUltimasLinhasArquivo(const QString& pCaminhoArquivo, int pNumLinhas) const;
    QList<TInfoProcesso_ExecComando> ProcessosEmExecucao() const;
    void setBloqueiaNovosProcessos(bool pBloqueia);
    bool NovosProcessosBloqueados() const;

    // Network probes
    bool VerificaRedeConfigurada() const;
    bool VerificaConexaoInternet() const;
    // Whether the address answers 200 or 300, through pProxy when it names one.
    bool VerificaConectividade(const QString& pUrl, const TProxyHttp& pProxy = {}) const;
    // Address probed by VerificaConexaoInternet (VELMORSALVEX_PROBE_URL, or a public site).
    QString UrlTesteInternet() const;
    void setUrlTesteInternet(const QString& pUrl);

private:
    TFuncoes();
    friend class TRegistroProcesso;
    QString TextoTamanho(double pValor, const char* pUnidade) const;

    mutable QMutex vTrava;
    QList<TInfoProcesso_ExecComando> vInfoProcessos_ExecComando;
    bool vBloqueiaNovosProcessos_ExecComando = false;
    QString vUrlTesteInternet;
};
