/*
 * Turns a line edit's text into upper case with a validator that rewrites it in place and accepts
 * whatever comes.
 */
#include "ui/UI.CampoMaiusculas.h"

#include <QLineEdit>
#include <QValidator>

namespace {
class TValidadorMaiusculas : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& pTexto, int&) const override
    {
        pTexto = pTexto.toUpper();
        return Acceptable;
    }
};
} // namespace

void ConfiguraCampoMaiusculas(QLineEdit* pCampo, int pTamanho)
{
    pCampo->setMaxLength(pTamanho);
    // The field is the validator's parent and frees it.
    pCampo->setValidator(new TValidadorMaiusculas(pCampo));
}
