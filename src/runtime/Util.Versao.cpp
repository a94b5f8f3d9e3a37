/*
 * Returns the version label set at compile time by a macro.
 */
#include "runtime/Util.Versao.h"

QString VersaoSistema()
{
    return QStringLiteral(VELMOR_VERSAO_LABEL);
}
