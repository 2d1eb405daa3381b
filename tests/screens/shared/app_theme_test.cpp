#include "screens/shared/app_theme.h"
#include "screens/ecrans_support.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One widget of each kind of button, as the screens make them.
struct GenreBouton {
    const char* nom;
    std::function<QWidget*(QWidget* parent)> creer;
};

QPushButton* boutonTexte(QWidget* parent, const char* propriete = nullptr)
{
    auto* b = new QPushButton(QStringLiteral("Enregistrer"), parent);
    if (propriete) b->setProperty(propriete, true);
    return b;
}

QToolButton* boutonOutil(QWidget* parent, bool danger)
{
    auto* b = new QToolButton(parent);
    b->setText(QStringLiteral("✕"));
    b->setAutoRaise(true);
    if (danger) b->setProperty("danger", true);
    return b;
}

QCheckBox* caseACocher(QWidget* parent, bool cochee)
{
    auto* c = new QCheckBox(parent);
    c->setChecked(cochee);
    return c;
}

const GenreBouton genres[] = {
    {"bouton", [](QWidget* p) { return boutonTexte(p); }},
    {"plein", [](QWidget* p) { return boutonTexte(p, "plein"); }},
    {"danger", [](QWidget* p) { return boutonTexte(p, "danger"); }},
    {"outil", [](QWidget* p) { return boutonOutil(p, false); }},
    {"outil_danger", [](QWidget* p) { return boutonOutil(p, true); }},
    {"interrupteur_actif", [](QWidget* p) { return caseACocher(p, true); }},
    {"interrupteur_inactif", [](QWidget* p) { return caseACocher(p, false); }},
};

} // namespace

// In both themes, each kind of button drawn disabled differs from the same drawn enabled;
// the sheet of them all is saved, enabled above and disabled below.
TEST(ThemeBoutons, DesactiveSeVoitPourChaqueGenre)
{
    for (const bool sombre : {false, true}) {
        AppTheme::appliquer(sombre);
        QWidget planche;
        planche.setObjectName(QStringLiteral("planche"));
        planche.setAutoFillBackground(true);
        auto* lignes = new QVBoxLayout(&planche);
        auto* actifs = new QHBoxLayout;
        auto* inactifs = new QHBoxLayout;
        lignes->addLayout(actifs);
        lignes->addLayout(inactifs);
        QList<std::pair<QWidget*, QWidget*>> paires;
        for (const GenreBouton& g : genres) {
            QWidget* actif = g.creer(&planche);
            QWidget* inactif = g.creer(&planche);
            inactif->setEnabled(false);
            actifs->addWidget(actif);
            inactifs->addWidget(inactif);
            paires.append(std::pair{actif, inactif});
        }
        planche.show();
        QCoreApplication::processEvents();
        for (qsizetype i = 0; i < paires.size(); ++i) {
            const auto& [actif, inactif] = paires.at(i);
            ASSERT_EQ(actif->size(), inactif->size()) << genres[i].nom;
            EXPECT_NE(actif->grab().toImage(), inactif->grab().toImage())
                << genres[i].nom << (sombre ? " (sombre)" : " (clair)");
        }
        capturer(&planche, sombre ? QStringLiteral("theme_boutons_desactives_sombre")
                                  : QStringLiteral("theme_boutons_desactives_clair"));
    }
    AppTheme::appliquer(false);
}
