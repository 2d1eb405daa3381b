#include "screens/shared/bouton_icone_dessus.h"
#include "screens/shared/glyphe.h"
#include "screens/ecrans_support.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

// The icon over the text, both whole and centred, at the sizes the screens give such a button;
// a button too short for both draws the icon smaller and the text whole; with only text (a
// busy button's "…") the text alone in the middle; with neither, nothing over the fill.
TEST(BoutonIconeDessus, IconeAuDessusDuTexte)
{
    struct Cas {
        const char* nom;
        QSize taille;
        bool icone;
        QString texte;
    };
    const Cas cas[] = {
        {"haut", {130, 72}, true, QStringLiteral("Encaisser")},
        {"large", {400, 48}, true, QStringLiteral("Encaisser")},
        {"court", {130, 34}, true, QStringLiteral("Encaisser")},
        {"texte_seul", {130, 72}, false, QStringLiteral("…")},
        {"vide", {130, 72}, false, QString()},
    };
    QWidget fenetre;
    auto* colonne = new QVBoxLayout(&fenetre);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        auto* bouton = new BoutonIconeDessus(c.icone ? iconeGlyphe(Glyphe::caisse, Qt::white) : QIcon(), c.texte, &fenetre);
        bouton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; }")
                                  .arg(AppTheme::courant().succes.name()));
        bouton->setIconSize(QSize(24, 24));
        bouton->setFixedSize(c.taille);
        colonne->addWidget(bouton);
        fenetre.show();
        QCoreApplication::processEvents();

        const QRect icone = bouton->zoneIcone();
        const QRect texte = bouton->zoneTexte();
        const QRect encre = encreDuLibelle(bouton);
        if (c.texte.isEmpty()) {
            EXPECT_TRUE(encre.isEmpty());
            continue;
        }
        EXPECT_TRUE(bouton->rect().contains(texte)) << "the text is never cut";
        EXPECT_LE(encre.bottom(), texte.bottom());
        EXPECT_LE(std::abs(encre.center().x() - bouton->width() / 2), 2);
        if (!c.icone) {
            EXPECT_TRUE(icone.isEmpty());
            EXPECT_LE(std::abs(texte.center().y() - bouton->height() / 2), 1);
            EXPECT_GE(encre.top(), texte.top());
            continue;
        }
        EXPECT_LT(icone.bottom(), texte.top());
        EXPECT_TRUE(bouton->rect().contains(icone));
        // What is drawn starts in the icon's place and ends in the text's.
        EXPECT_GE(encre.top(), icone.top());
        EXPECT_LE(encre.top(), icone.bottom());
        EXPECT_GE(encre.bottom(), texte.top());
        if (bouton->height() >= bouton->sizeHint().height()) {
            EXPECT_EQ(icone.size(), QSize(24, 24));
        } else {
            EXPECT_LT(icone.height(), 24);
            EXPECT_GT(icone.height(), 0);
        }
    }
    capturer(&fenetre, QStringLiteral("bouton_icone_dessus"));
}
