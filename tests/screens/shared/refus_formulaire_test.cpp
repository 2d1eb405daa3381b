#include "screens/shared/refus_formulaire.h"

#include "screens/ecrans_support.h"
#include "screens/shared/vues_partagees.h"

#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A form of twelve fields, each with its error line under it, in a scroll area far shorter
// than the form; field 7 has an eye button on its right, as a password field.
struct FormulaireLong {
    QWidget fenetre;
    QScrollArea* zone = new QScrollArea(&fenetre);
    QList<QLineEdit*> champs;
    QList<QLabel*> erreurs;
    QPushButton* oeil = nullptr;

    FormulaireLong()
    {
        auto* racine = new QVBoxLayout(&fenetre);
        racine->addWidget(zone);
        zone->setWidgetResizable(true);
        auto* contenu = new QWidget;
        auto* colonne = new QVBoxLayout(contenu);
        for (int i = 0; i < 12; ++i) {
            auto* champ = new QLineEdit(contenu);
            champ->setObjectName(QStringLiteral("champ%1").arg(i));
            if (i == 7) {
                auto* rang = new QHBoxLayout;
                rang->addWidget(champ, 1);
                oeil = new QPushButton(QStringLiteral("👁"), contenu);
                rang->addWidget(oeil);
                colonne->addLayout(rang);
            } else {
                colonne->addWidget(champ);
            }
            champs << champ;
            erreurs << libelleErreurChamp(contenu, "erreur");
            colonne->addWidget(erreurs.last());
            colonne->addSpacing(40);
        }
        zone->setWidget(contenu);
        fenetre.resize(400, 260);
        fenetre.show();
        QCoreApplication::processEvents();
    }

    // Whether `w` lies whole in the scroll area's viewport.
    bool enVue(QWidget* w) const
    {
        const QRect r(w->mapTo(zone->viewport(), QPoint(0, 0)), w->size());
        return zone->viewport()->rect().contains(r);
    }
};

} // namespace

// The first refused field, by its place in the form and not by the order the checks ran, is
// scrolled into view with its error line and takes the focus; a field with a button beside it
// takes it, not the button; no refusal shown, nothing moves.
TEST(RefusFormulaire, LePremierChampRefuseEstMontreEtPrendLeFocus)
{
    const struct Cas {
        QList<int> refuses; // in the order the checks show them
        int premier;        // -1: none
    } cas[] = {{{9, 4}, 4}, {{11}, 11}, {{7, 10}, 7}, {{}, -1}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.premier);
        FormulaireLong f;
        for (int i : c.refuses) montrerErreurChamp(f.erreurs.at(i), QStringLiteral("Requis"));
        f.champs.at(0)->setFocus();
        EXPECT_EQ(montrerPremierRefus(&f.fenetre), c.premier >= 0);
        if (c.premier < 0) {
            EXPECT_EQ(f.zone->verticalScrollBar()->value(), 0);
            EXPECT_EQ(f.fenetre.focusWidget(), f.champs.at(0));
            continue;
        }
        EXPECT_EQ(f.fenetre.focusWidget(), f.champs.at(c.premier));
        EXPECT_TRUE(f.enVue(f.champs.at(c.premier)));
        EXPECT_TRUE(f.enVue(f.erreurs.at(c.premier)));
        if (c.premier == 11) capturer(&f.fenetre, QStringLiteral("refus_formulaire_dernier_champ"));
    }
}
