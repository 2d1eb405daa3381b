/*
 * Builds a window-modal form with one name field and one check box, shows it and returns at once,
 * so the answer comes later through a callback. The starting values come from the caller's
 * structure and are read only while the form is built. The validate button trims the name, ignores
 * the click when nothing is left, and otherwise closes the form before passing both values on.
 */
#include "screens/parametres/onglets/formulaire_nom_actif.h"

#include "screens/shared/responsive.h"
#include "screens/shared/dialogue_voile.h"
#include "screens/shared/vues_partagees.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QDialog* ouvrirFormulaireNomActif(QWidget* parent, const FormulaireNomActif& f,
                                  std::function<void(const QString& nom, bool actif)> enregistrer)
{
    auto* dialogue = new DialogueVoile(parent);
    dialogue->setObjectName(QStringLiteral("formulaireNomActif"));
    // `show()` does not wait, so no caller's scope ends with the dialog: closing it is what frees
    // it, and the returned pointer is good only until then.
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowModality(Qt::WindowModal);
    dialogue->setWindowTitle(f.titre);
    QFrame* boite = dialogue->boite();
    boite->setProperty("carte", true);
    boite->setFixedWidth(int(responsiveDialogWidth(parent, 360)));
    auto* colonne = new QVBoxLayout(boite);
    colonne->setContentsMargins(20, 16, 20, 14);
    auto* titre = new QLabel(f.titre, boite);
    titre->setProperty("role", "titre");
    colonne->addWidget(titre);

    colonne->addWidget(new QLabel(f.libelleNom, boite));
    auto* nom = new QLineEdit(f.nom, boite);
    nom->setObjectName(QStringLiteral("champNom"));
    nom->setPlaceholderText(f.indice);
    colonne->addWidget(nom);

    auto* ligneActif = new QHBoxLayout;
    ligneActif->addWidget(new QLabel(f.libelleActif, boite), 1);
    auto* actif = new QCheckBox(boite);
    actif->setObjectName(QStringLiteral("interrupteurActifFormulaire"));
    actif->setAccessibleName(f.libelleActif);
    actif->setChecked(f.actif);
    ligneActif->addWidget(actif);
    colonne->addLayout(ligneActif);

    const BoutonsFormulaire rangee = boutonsFormulaire(boite, {.nomAnnuler = QStringLiteral("boutonAnnuler"),
                                                               .nomPrincipal = QStringLiteral("boutonEnregistrer"),
                                                               .icone = std::nullopt,
                                                               .parDefaut = true});
    QPushButton* annuler = rangee.annuler;
    QPushButton* valider = rangee.enregistrer;
    colonne->addLayout(rangee.disposition);

    QObject::connect(annuler, &QPushButton::clicked, dialogue, &QDialog::reject);
    // Captured by value because the click comes after this function has returned. "  Caisse 2 " is
    // handed over as "Caisse 2"; a name of spaces alone ends at the test below.
    QObject::connect(valider, &QPushButton::clicked, dialogue, [=] {
        const QString saisi = nom->text().trimmed();
        if (saisi.isEmpty()) return; // the dialog stays open
        const bool valeur = actif->isChecked();
        dialogue->accept();
        // An empty function is accepted: the dialog then just closes.
        if (enregistrer) enregistrer(saisi, valeur);
    });
    dialogue->show();
    nom->setFocus();
    return dialogue;
}
