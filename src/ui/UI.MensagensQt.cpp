#include "ui/UI.MensagensQt.h"

#include <QMessageBox>

namespace {
// Texts use \r as their line break.
QString Linhas(const QString& pTexto)
{
    QString texto = pTexto;
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace('\r', '\n');
    return texto;
}

const QString cTitulo = QStringLiteral("Velmor Salvex");
} // namespace

void TMensagensQt::Alerta(const QString& pTexto)
{
    QMessageBox::warning(nullptr, cTitulo, Linhas(pTexto));
}

void TMensagensQt::Erro(const QString& pTexto)
{
    QMessageBox::critical(nullptr, cTitulo, Linhas(pTexto));
}

void TMensagensQt::Informacao(const QString& pTexto)
{
    QMessageBox::information(nullptr, cTitulo, Linhas(pTexto));
}

bool TMensagensQt::Pergunta(const QString& pTexto)
{
    return QMessageBox::question(nullptr, cTitulo, Linhas(pTexto), QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}
