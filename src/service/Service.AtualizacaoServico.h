#pragma once

#include <QDateTime>
#include <QString>

// The companion service's share of the program's update, in a folder installation: when it
// starts and then once a day, between runs, it asks for a newer version, downloads and unpacks
// it into "VERSOES_N", puts the waiting desktop and command-line programs in place and hands the
// replacement of its own executable to the desktop program's service-update mode, which stops
// the service, replaces it and starts it again. In an installation from the Debian package the
// service only asks for the update: the package manager replaces the files.
class TAtualizacaoServico {
public:
    static constexpr int cHorasEntreVerificacoes = 24;

    // pExecutavel: the running service's executable.
    explicit TAtualizacaoServico(QString pExecutavel);

    // Looks when due; true when the replacement was handed over (the service will be stopped).
    bool Verifica();

    // Whether the executable belongs to the package manager (under /usr).
    static bool InstaladoPorPacote(const QString& pExecutavel);

private:
    bool EntregaSubstituicao();

    QString vExecutavel;
    QDateTime vProxima;
};
