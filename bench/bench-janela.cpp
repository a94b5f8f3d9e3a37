// The main window while the cloud is slow: refreshes the cloud figures and the API state again
// and again against a cloud that holds each answer, and measures the longest pause of the
// window's event loop (a 5 ms timer's late ticks). Usage: bench-janela BANCO EMPRESA_ID SEGUNDOS
#include "store/Store.Conexao.h"
#include "ui/UI.Aplicacao.h"
#include "ui/View.Principal.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

namespace {
// The companion service is taken as running: only the cloud is measured here.
class TAmbienteBench : public TAmbientePrincipal {
public:
    TStatusServico VerificaServico() override { return ssEmExecucao; }
    void Encerra(int) override {}
};
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TAplicacao aplicacao(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "uso: bench-janela BANCO EMPRESA_ID SEGUNDOS\n");
        return 2;
    }
    TConexao::get().DefineParametros(QString::fromLocal8Bit(argv[1]), QString(), QString());
    const int empresa = std::atoi(argv[2]);
    const int segundos = std::atoi(argv[3]);

    TAmbienteBench ambiente;
    TfrmPrincipal janela(&ambiente);
    janela.resize(1178, 603);
    janela.show();

    QElapsedTimer relogio, total;
    qint64 maiorPausa = 0, voltas = 0;
    QTimer tique;
    QObject::connect(&tique, &QTimer::timeout, [&] {
        maiorPausa = std::max(maiorPausa, relogio.restart() - 5);
        ++voltas;
        janela.AtualizaDadosZarvCloud(empresa);
        if (total.elapsed() > segundos * 1000)
            aplicacao.quit();
    });
    relogio.start();
    total.start();
    tique.start(5);
    aplicacao.exec();
    std::printf("voltas do laço: %lld, maior pausa além dos 5 ms: %lld ms (meta: abaixo de 50 ms)\n",
                static_cast<long long>(voltas), static_cast<long long>(maiorPausa));
    return maiorPausa < 50 ? 0 : 1;
}
