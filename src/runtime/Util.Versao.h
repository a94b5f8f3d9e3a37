#pragma once

#include <QString>

// The build's version label, carried by every log line.
QString VersaoSistema();
