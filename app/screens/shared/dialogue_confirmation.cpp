/*
 * Puts a two-button question in a message box that opens at once, returns to the caller without
 * waiting, and later turns the button pressed into a true or false for the callback.
 */
#include "screens/shared/dialogue_confirmation.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

QDialog* demanderConfirmation(QWidget* parent, const QString& titre, const QString& texte,
                          const QString& libelleConfirmer, std::function<void(bool)> suite, bool destructif,
                          const QString& libelleRetour)
{
    auto* boite = new QMessageBox(destructif ? QMessageBox::Warning : QMessageBox::Question, titre, texte,
                                  QMessageBox::NoButton, parent);
    boite->setAttribute(Qt::WA_DeleteOnClose);
    boite->setTextFormat(Qt::PlainText);
    QPushButton* confirmer = boite->addButton(libelleConfirmer, QMessageBox::AcceptRole);
    QPushButton* annuler = boite->addButton(libelleRetour, QMessageBox::RejectRole);
    if (destructif) {
        const TeinteRole& danger = roleCouleur(RoleCouleur::danger);
        confirmer->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; padding: 4px 12px; }")
                                     .arg(danger.plein.name(), danger.surPlein.name()));
    }
    // Return on a destructive question therefore backs out; confirming takes a deliberate move to
    // the other button.
    boite->setDefaultButton(destructif ? annuler : confirmer);
    boite->setEscapeButton(annuler);
    // The guard is empty from the start when `parent` is null, so a caller that expects an answer
    // must give a parent.
    QPointer<QWidget> garde(parent);
    // Compared with the confirming button alone, so Escape and closing the box both count as
    // false.
    QObject::connect(boite, &QMessageBox::finished, boite, [boite, confirmer, garde, suite = std::move(suite)] {
        if (garde && suite) suite(boite->clickedButton() == confirmer);
    });
    boite->open();
    return boite;
}
