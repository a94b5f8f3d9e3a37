/*
 * Formats and paints what a plan's card and its dashboard have in common, so that both show the
 * same texts, colours and enabled buttons. The functions keep no state and write straight into the
 * widgets they are given.
 */
#include "ui/UI.ExibicaoPlano.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr QRgb cTituloFeriado = 0xFFFF8C00;
constexpr QRgb cPreto = 0xFF000000;

QString TextoDataHora(const QDateTime& pData)
{
    return pData.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}
} // namespace

QString TextoNivel(int pNivel)
{
    return pNivel < 0 ? QString() : QStringLiteral("nível %1").arg(pNivel);
}

void Colore(QWidget* pWidget, QPalette::ColorRole pPapel, QRgb pCor)
{
    // Works on a copy of the widget's current palette, so the other roles keep their colours.
    QPalette paleta = pWidget->palette();
    paleta.setColor(pPapel, QColor::fromRgba(pCor));
    pWidget->setPalette(paleta);
}

void MostraDatasPlano(const TDadosCartaoBackup& pDados, QLabel* pTituloProximo, QLabel* pProximo, QLabel* pUltimo)
{
    pTituloProximo->setText(pDados.ProximoFeriado ? QStringLiteral("Próximo Backup (Feriado)")
                                                  : QStringLiteral("Próximo Backup"));
    // Set in both cases because the label is reused: black has to replace the orange of an earlier
    // holiday.
    Colore(pTituloProximo, QPalette::WindowText, pDados.ProximoFeriado ? cTituloFeriado : cPreto);
    pProximo->setText(pDados.ProximoBackup.isValid() ? TextoDataHora(pDados.ProximoBackup) : QStringLiteral("-"));
    // The level is looked at only when there is a valid date. Level 0 counts as physical and adds
    // " (nível 0)"; only a negative level leaves the date alone.
    if (!pDados.UltimoBackup.isValid())
        pUltimo->setText(QStringLiteral("Nenhuma execução"));
    else if (pDados.UltimoNivel < 0)
        pUltimo->setText(TextoDataHora(pDados.UltimoBackup));
    else
        pUltimo->setText(
            QStringLiteral("%1 (%2)").arg(TextoDataHora(pDados.UltimoBackup), TextoNivel(pDados.UltimoNivel)));
}

void AplicaPermissoesPlano(QPushButton* pBackupManual, QPushButton* pRestaurar, QPushButton* pConfigurar)
{
    pBackupManual->setEnabled(TFrmBackupController::PossuiPermissao(puBACKUPMANUAL));
    pRestaurar->setEnabled(TFrmBackupController::PossuiPermissao(puRESTORE));
    pConfigurar->setEnabled(TFrmBackupController::PossuiPermissao(cPermissoesConfigurar));
}
