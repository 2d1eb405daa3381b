#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/ecrans_support.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSet>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

namespace {

double contrasteTheme(const QColor& a, const QColor& b)
{
    const auto lum = [](const QColor& c) {
        const auto canal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// A hue written as text on a card reads in both themes, even on a 12 % tint of itself (a
// counter's pill, an information box), and is left as it is where it reads already.
TEST(ThemeCouleurs, UneTeinteEcriteSeLitDansLeThemeSombre)
{
    // Violet, green, orange, amber, yellow, azure, red, plum, grey, ochre, pink, brown, navy, turquoise.
    const QList<QColor> teintes{QColor(0x8E44AD), QColor(0x27AE60), QColor(0xE67E22), QColor(0xF39C12), QColor(0xF59E0B),
                                QColor(0x2E86AB), QColor(0xC0392B), QColor(0x7B1FA2), QColor(0x7F8C8D), QColor(0xD4A017),
                                QColor(0xE91E63), QColor(0x795548), QColor(0x0D47A1), QColor(0x1ABC9C)};
    const AppTheme& t = AppTheme::dark();
    int gardees = 0;
    for (const QColor& c : teintes) {
        SCOPED_TRACE(c.name().toStdString());
        const QColor clair = AppTheme::light().lisible(c);
        EXPECT_GE(contrasteTheme(clair, AppTheme::light().surface), 4.5);
        if (contrasteTheme(c, AppTheme::light().surface) >= 5) {
            EXPECT_EQ(clair, c);
        }
        const QColor texte = t.lisible(c);
        QColor fondTeinte;
        fondTeinte.setRgbF(t.surface.redF() * 0.88f + c.redF() * 0.12f, t.surface.greenF() * 0.88f + c.greenF() * 0.12f,
                           t.surface.blueF() * 0.88f + c.blueF() * 0.12f);
        EXPECT_GE(contrasteTheme(texte, t.surface), 4.5);
        EXPECT_GE(contrasteTheme(texte, fondTeinte), 4.5);
        if (contrasteTheme(c, t.surface) >= 4.5 && contrasteTheme(c, fondTeinte) >= 4.5) {
            EXPECT_EQ(texte, c);
            ++gardees;
        }
    }
    EXPECT_GT(gardees, 0);
    EXPECT_EQ(AppTheme::rgba(QColor(0x2E, 0x86, 0xAB), 0.5), QStringLiteral("rgba(46, 134, 171, 128)"));
    EXPECT_EQ(AppTheme::rgba(QColor(0x2E, 0x86, 0xAB), 2.0), QStringLiteral("rgba(46, 134, 171, 255)"));
}

// Every role and every series of both themes reads: its text on its fill, and its own text on
// the cards, on the page and on its pale fill (4.5:1 each); each has all four colours.
TEST(ThemeCouleurs, ChaqueRoleSeLitDansLesDeuxThemes)
{
    for (const AppTheme* t : {&AppTheme::light(), &AppTheme::dark()}) {
        QList<std::pair<QString, const TeinteRole*>> teintes;
        for (int i = 0; i < nombreRolesCouleur; ++i)
            teintes.append({QStringLiteral("rôle %1").arg(i), &roleCouleur(*t, RoleCouleur(i))});
        for (int i = 0; i < nombreSeriesCouleur; ++i)
            teintes.append({QStringLiteral("série %1").arg(i), &serieCouleur(*t, i)});
        for (const auto& [nom, teinte] : teintes) {
            const TeinteRole& r = *teinte;
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(t->sombre ? "sombre" : "clair", nom).toStdString());
            for (const QColor& c : {r.plein, r.surPlein, r.texte, r.pale}) ASSERT_TRUE(c.isValid());
            EXPECT_GE(contrasteTheme(r.surPlein, r.plein), 4.5) << r.surPlein.name().toStdString() << " sur " << r.plein.name().toStdString();
            for (const QColor& fond : {t->surface, t->fond, r.pale})
                EXPECT_GE(contrasteTheme(r.texte, fond), 4.5) << r.texte.name().toStdString() << " sur " << fond.name().toStdString();
        }
        // The warning colour written as text reads too (an orange on white did not).
        EXPECT_GE(contrasteTheme(t->attention, t->surface), 4.5);
        EXPECT_GE(contrasteTheme(t->attention, t->fond), 4.5);
    }
    // The series are told apart from each other in each theme, and differ between the themes;
    // a series past the last wraps round.
    for (const AppTheme* t : {&AppTheme::light(), &AppTheme::dark()}) {
        QSet<QRgb> vues;
        for (int i = 0; i < nombreSeriesCouleur; ++i) vues.insert(serieCouleur(*t, i).plein.rgb());
        EXPECT_EQ(vues.size(), nombreSeriesCouleur);
        EXPECT_EQ(serieCouleur(*t, nombreSeriesCouleur + 1).plein, serieCouleur(*t, 1).plein);
        EXPECT_EQ(serieCouleur(*t, -1).plein, serieCouleur(*t, nombreSeriesCouleur - 1).plein);
    }
    EXPECT_NE(serieCouleur(AppTheme::light(), 0).texte, serieCouleur(AppTheme::dark(), 0).texte);
    // The kinds that mean the same share their colours; the others are told apart.
    const AppTheme& t = AppTheme::dark();
    EXPECT_EQ(roleCouleur(t, RoleCouleur::especes).plein, roleCouleur(t, RoleCouleur::succes).plein);
    EXPECT_EQ(roleCouleur(t, RoleCouleur::credit).texte, roleCouleur(t, RoleCouleur::danger).texte);
    EXPECT_NE(roleCouleur(t, RoleCouleur::clientGrossiste).texte, roleCouleur(t, RoleCouleur::clientOrdinaire).texte);
    EXPECT_NE(roleCouleur(t, RoleCouleur::clientStandard).texte, roleCouleur(t, RoleCouleur::clientOrdinaire).texte);
}

// The text of a filled button reads on its fill in both themes: white on the dark fills, the
// dark text on the light ones (an orange, a light green), where white would not.
TEST(ThemeCouleurs, TexteSurPleinSeLitDansLesDeuxThemes)
{
    const QList<QColor> fonds{QColor(0x2E7D32), QColor(0x27AE60), QColor(0xE67E22), QColor(0xF59E0B), QColor(0x66BB6A),
                              QColor(0xE57373), QColor(0x1A3A5C), QColor(0xB08A74), QColor(0x5D4037)};
    for (const AppTheme* t : {&AppTheme::light(), &AppTheme::dark()}) {
        for (const QColor& fond : fonds) {
            const QColor texte = t->texteSurPlein(fond);
            EXPECT_GE(contrasteTheme(texte, fond), 4.5) << texte.name().toStdString() << " sur " << fond.name().toStdString()
                                                        << (t->sombre ? " (sombre)" : " (clair)");
        }
        EXPECT_EQ(t->texteSurPlein(t->primaire), t->surPlein); // white kept where it reads
    }
}
