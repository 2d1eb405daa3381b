/*
 * Asks in a window-modal dialog whether an expired product should still go into the basket. The
 * call returns at once, since open() does not block, and the answer comes later through the
 * callback: true for the add button, false when the dialog is cancelled or closed. Both buttons
 * end in the finished signal, the one place where the callback runs. The dialog deletes itself on
 * closing, so the caller has nothing to keep or free.
 */
#include "screens/vente/dialogue_peremption.h"

#include "models/stock_produit.h"
#include "screens/vente/couleurs_vente.h"
#include "screens/shared/roles_theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

void demanderVenteProduitPerime(QWidget* parent, const StockProduit& produit, std::function<void(bool)> reponse)
{
    auto* dialogue = new QDialog(parent);
    dialogue->setObjectName(QStringLiteral("dialoguePeremption"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowModality(Qt::WindowModal);
    dialogue->setWindowTitle(QStringLiteral("Produit périmé"));
    auto* colonne = new QVBoxLayout(dialogue);
    auto* tete = new QHBoxLayout;
    auto* icone = new QLabel(dialogue);
    icone->setPixmap(dialogue->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* titre = new QLabel(QStringLiteral("Produit périmé"), dialogue);
    titre->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(CouleursVente::rouge().name()));
    tete->addWidget(icone);
    tete->addWidget(titre, 1);
    colonne->addLayout(tete);
    auto* texte = new QLabel(dialogue);
    texte->setObjectName(QStringLiteral("textePeremption"));
    // The product's name is inserted in this text; with automatic detection, a name containing
    // tags would be rendered as rich text.
    texte->setTextFormat(Qt::PlainText);
    texte->setWordWrap(true);
    texte->setText(QStringLiteral("\"%1\" a dépassé sa date de péremption. Voulez-vous quand même l'ajouter au panier ?")
                       .arg(produit.nom));
    colonne->addWidget(texte);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    auto* annuler = new QPushButton(QStringLiteral("Annuler"), dialogue);
    annuler->setObjectName(QStringLiteral("boutonAnnulerPeremption"));
    auto* ajouter = new QPushButton(QStringLiteral("Ajouter quand même"), dialogue);
    ajouter->setObjectName(QStringLiteral("boutonAjouterPerime"));
    ajouter->setStyleSheet(QStringLiteral("background: %1; color: %2;")
                               .arg(roleCouleur(RoleCouleur::danger).plein.name(), roleCouleur(RoleCouleur::danger).surPlein.name()));
    boutons->addWidget(annuler);
    boutons->addWidget(ajouter);
    colonne->addLayout(boutons);
    QObject::connect(annuler, &QPushButton::clicked, dialogue, &QDialog::reject);
    QObject::connect(ajouter, &QPushButton::clicked, dialogue, &QDialog::accept);
    // The callback is moved into the connection because this function has returned by the time the
    // user answers. It must hold a callable: invoking an empty std::function throws.
    QObject::connect(dialogue, &QDialog::finished, dialogue,
                     [reponse = std::move(reponse)](int resultat) { reponse(resultat == QDialog::Accepted); });
    dialogue->setMinimumWidth(380);
    dialogue->open();
}
