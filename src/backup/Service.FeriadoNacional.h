#pragma once

#include "store/Model.Feriado.h"

// The public national-holiday service: GET <base>/feriados/v1/<year>.
class TFeriadoNacionalService {
public:
    static TFeriadoNacionalService& get();
    // Base address: the installation setting "UrlFeriadosNacionais" (default: the local simulator).
    static QString UrlBase();
    // The year's holidays; raises with the service's failure.
    TFeriadoNacionalList RetornaFeriadosNacionais(int pAno);
};
