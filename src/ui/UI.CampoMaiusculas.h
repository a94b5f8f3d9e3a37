#pragma once

class QLineEdit;

// A field typed in upper case: whatever is typed or pasted becomes upper case, and at most
// pTamanho characters are taken.
void ConfiguraCampoMaiusculas(QLineEdit* pCampo, int pTamanho);
