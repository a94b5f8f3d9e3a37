// Stands in for the public national-holiday service: GET /feriados/v1/<year>.
// Years before 1900 answer 404 with a JSON body; years after 2199 answer a body that is not JSON.
// Usage: feriados-simulador [--port N]   (0 takes a free port; the port is printed on stdout)
#include <httplib.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    int porta = 2021;
    // Stopping at i + 1 < argc guarantees that a value follows the option; a trailing --port is
    // ignored, and the last of several wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--port") == 0)
            porta = std::atoi(argv[i + 1]);

    httplib::Server servidor;
    servidor.Get(R"(/feriados/v1/(\d+))", [](const httplib::Request& pPedido, httplib::Response& pResposta) {
        const int ano = std::stoi(pPedido.matches[1]);
        if (ano < 1900) {
            pResposta.status = 404;
            pResposta.set_content(R"({"message":"Ano não suportado"})", "application/json");
            return;
        }
        if (ano > 2199) {
            pResposta.set_content("<html>manutenção</html>", "text/html");
            return;
        }
        const std::string a = std::to_string(ano);
        const char* feriados[][2] = {{"01-01", "Confraternização mundial"}, {"04-21", "Tiradentes"},
                                     {"05-01", "Dia do trabalho"},          {"09-07", "Independência do Brasil"},
                                     {"10-12", "Nossa Senhora Aparecida"},  {"11-02", "Finados"},
                                     {"11-15", "Proclamação da República"}, {"12-25", "Natal"}};
        std::string corpo = "[";
        for (const auto& feriado : feriados) {
            // The opening bracket alone is one character, so a longer text means an item is
            // already there and needs a comma after it.
            if (corpo.size() > 1)
                corpo += ",";
            corpo += R"({"date":")" + a + "-" + feriado[0] + R"(","name":")" + feriado[1] + R"(","type":"national"})";
        }
        corpo += "]";
        pResposta.set_content(corpo, "application/json");
    });
    const int escolhida = porta == 0 ? servidor.bind_to_any_port("127.0.0.1") : (servidor.bind_to_port("127.0.0.1", porta) ? porta : -1);
    if (escolhida < 0) {
        std::fprintf(stderr, "feriados-simulador: a porta %d não está livre\n", porta);
        return 1;
    }
    std::printf("%d\n", escolhida);
    // A piped stdout is buffered in full, and the listen below does not return while serving, so
    // without the flush the reader would wait for the port.
    std::fflush(stdout);
    return servidor.listen_after_bind() ? 0 : 1;
}
