#pragma once

#include "runtime/Util.Excecao.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class TTipoLog { Debug, Info, Alerta, Erro };

// The object named in a log line: its class name, or none ("*").
class TOrigemLog {
public:
    TOrigemLog(std::nullptr_t) {}
    template <class T>
    TOrigemLog(const T* pObj) : vClasse(pObj ? ::NomeClasse(typeid(*pObj)) : QString()) {}
    static TOrigemLog Classe(const QString& pNome);
    const QString& NomeClasse() const { return vClasse; }

private:
    TOrigemLog() = default;
    QString vClasse;
};

// Daily log file. Callers hand lines to one writer thread and never wait for the disk;
// the writer appends whole lines under an exclusive file lock, so several processes can
// share a file without tearing lines. A message's own line breaks continue it on indented
// lines, so every line that starts with a date is an entry.
class TLogArquivo {
public:
    using TRelogio = std::function<std::chrono::system_clock::time_point()>;

    TLogArquivo(const QString& pPasta, const QString& pPrefixo, TRelogio pRelogio = nullptr);
    ~TLogArquivo();
    TLogArquivo(const TLogArquivo&) = delete;
    TLogArquivo& operator=(const TLogArquivo&) = delete;

    // The process-wide log: "log/" in the application folder, named after the executable.
    static TLogArquivo& get();

    QString NomeLog();
    bool LogAtivo() const { return vLogAtivo; }
    void setLogAtivo(bool pAtivo) { vLogAtivo = pAtivo; }

    void Debug(TOrigemLog pObj, const QString& pTexto) { Escreve(TTipoLog::Debug, pObj, pTexto); }
    void Info(TOrigemLog pObj, const QString& pTexto) { Escreve(TTipoLog::Info, pObj, pTexto); }
    void Alerta(TOrigemLog pObj, const QString& pTexto) { Escreve(TTipoLog::Alerta, pObj, pTexto); }
    void Erro(TOrigemLog pObj, const QString& pTexto) { Escreve(TTipoLog::Erro, pObj, pTexto); }
    void AlertaExcecao(TOrigemLog pObj, const std::exception& pExcecao);
    void ErroExcecao(TOrigemLog pObj, const std::exception& pExcecao);
    void Escreve(TTipoLog pTipo, TOrigemLog pObj, const QString& pTexto);

    // Blocks until every line handed over so far is written (or dropped).
    void Aguarda();
    // Writes the closing line, drains the queue and stops the writer; later calls write nothing.
    void Finaliza();

    static const char* PalavraNivel(TTipoLog pTipo);

private:
    struct TLinhaPendente {
        TTipoLog Tipo;
        std::string Classe;
        std::string Texto;
    };

    void Escritor();
    std::string NomeLogPara(std::chrono::system_clock::time_point pMomento);
    std::string MontaLinha(const TLinhaPendente& pLinha, std::chrono::system_clock::time_point pMomento,
                           unsigned pThread) const;
    static void GravaNoArquivo(const std::string& pArquivo, const std::string& pConteudo);

    std::string vPasta;
    std::string vPrefixoLog;
    std::string vVersao;
    TRelogio vRelogio;
    std::atomic<bool> vLogAtivo{true};

    std::mutex vTravaNome;
    int vDataLog = 0;
    std::string vNomeArquivoLog;

    std::mutex vTrava;
    std::condition_variable vSinal;
    std::condition_variable vEsvaziada;
    std::deque<TLinhaPendente> vFila;
    bool vGravando = false;
    bool vEncerrando = false;
    std::thread vEscritor;
};

// Shortcut to the process-wide log.
inline TLogArquivo& Log() { return TLogArquivo::get(); }
