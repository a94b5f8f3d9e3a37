// The output of gbak and gfix as any bytes, cut into lines as a run cuts them (pieces of any size,
// CR LF or LF): the verdict, the last lines, the error lines with the command's files taken out,
// and the record counts of a copy against those of its restore.
//
// Input: one byte of flags (bit 0: gfix instead of gbak; bit 1: exit code 1 instead of 0; the rest
// choose the pieces), then the copy's output; after the first form feed (0x0C), if any, the output
// of the restore whose counts the copy's are compared with.
#include "FuzzApoio.h"
#include "backup/Util.ContagemTabelas.h"
#include "backup/Util.SaidaFirebird.h"
#include "runtime/Util.Funcoes.h"

#include <QFileInfo>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>

namespace {
const QStringList cArquivos{QStringLiteral("/dados/corrupt/LOJA.FDB"), QStringLiteral("localhost:/dados/open error/B.FBK")};

// The run's output through the same line cutter a run uses; the verdict of the exit code pCodigo.
QString Interpreta(TSaidaFirebird& pSaida, const QByteArray& pBytes, unsigned pPedacos, int pCodigo)
{
    TComando comando;
    comando.Programa = QStringLiteral("/usr/bin/gbak");
    TTextoProcesso texto(comando, {}, QString(), &pSaida);
    Fuzz::EmPedacos(pBytes.constData(), pBytes.size(), pPedacos,
                    [&texto](const char* pDados, qsizetype pTamanho) { texto.Recebe(QByteArray(pDados, pTamanho)); });
    TResultadoProcesso resultado;
    resultado.Iniciado = true;
    texto.Julga(resultado, false, pCodigo);
    return resultado.Motivo;
}

// Each table whose counts differ has one sentence, which names it as it is.
void ConfereDiferencas(const TContagemTabelas::TRegistros& pCopia, const TContagemTabelas::TRegistros& pRestauracao)
{
    Fuzz::Exige(TContagemTabelas::Diferencas(pCopia, pCopia).isEmpty(), "contagens iguais não diferem");
    std::set<QString> diferentes;
    for (const auto& [tabela, registros] : pCopia)
        if (!pRestauracao.contains(tabela) || pRestauracao.at(tabela) != registros)
            diferentes.insert(tabela);
    for (const auto& [tabela, registros] : pRestauracao)
        if (!pCopia.contains(tabela))
            diferentes.insert(tabela);
    const QStringList frases = TContagemTabelas::Diferencas(pCopia, pRestauracao);
    Fuzz::Exige(static_cast<size_t>(frases.size()) == diferentes.size(), "uma frase por tabela diferente",
                frases.join('\n'));
    for (const QString& tabela : diferentes) {
        const QString inicio = QStringLiteral("A tabela ") + tabela + ' ';
        Fuzz::Exige(std::any_of(frases.begin(), frases.end(), [&](const QString& f) { return f.startsWith(inicio); }),
                    "a frase nomeia a tabela como ela é", tabela + '\n' + frases.join('\n'));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pDados, size_t pTamanho)
{
    if (pTamanho == 0)
        return 0;
    const unsigned bandeiras = pDados[0];
    const QByteArray bytes(reinterpret_cast<const char*>(pDados) + 1, static_cast<qsizetype>(pTamanho) - 1);
    const qsizetype divisa = bytes.indexOf('\f');
    const QByteArray copia = divisa < 0 ? bytes : bytes.left(divisa);
    const QByteArray restauracao = divisa < 0 ? QByteArray() : bytes.mid(divisa + 1);
    const int codigo = bandeiras & 2 ? 1 : 0;

    TSaidaFirebird saida(bandeiras & 1 ? TSaidaFirebird::sfGfix : TSaidaFirebird::sfGbak, cArquivos);
    const QString falha = Interpreta(saida, copia, bandeiras >> 2, codigo);
    Fuzz::Exige(codigo == 0 || !falha.isEmpty(), "um código de saída diferente de 0 é uma falha");
    const QString erros = saida.LinhasDeErro();
    for (const QString& arquivo : cArquivos)
        for (const QString& forma : {arquivo, QFileInfo(arquivo).absoluteFilePath(), arquivo.mid(arquivo.indexOf(':') + 1)})
            Fuzz::Exige(!erros.contains(forma), "as linhas de erro não trazem os arquivos do comando", erros);
    saida.UltimasLinhas();

    TSaidaFirebird restaurada(TSaidaFirebird::sfGbak, cArquivos);
    Interpreta(restaurada, restauracao, bandeiras >> 5, 0);
    ConfereDiferencas(saida.Contagem().Registros(), restaurada.Contagem().Registros());
    return 0;
}
