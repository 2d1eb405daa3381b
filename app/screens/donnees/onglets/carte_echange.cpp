/*
 * Lays out one exchange card and hands back pointers to the parts that a tab goes on using. The
 * first function builds the widgets; the second takes the texts from a definition, connects the
 * button and files the button and ring by key so that the tab can find them later. Qt's parent
 * chain owns the widgets, so a CarteEchange can be copied or dropped freely.
 */
#include "screens/donnees/onglets/carte_echange.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/suivi_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CarteEchange creerCarteEchange(QWidget* parent, const QString& cle, Glyphe icone, const QString& titre,
                               const QString& texte, const QString& nomBouton, const QColor& couleurAnneau)
{
    CarteEchange c;
    c.carte = new QFrame(parent);
    // The key makes the name unique to the card: "export" would give "carte_export".
    c.carte->setObjectName(QStringLiteral("carte_") + cle);
    c.carte->setProperty("carte", true);
    c.colonne = new QVBoxLayout(c.carte);
    c.colonne->setContentsMargins(14, 12, 14, 12);
    auto* h = new QHBoxLayout;
    auto* ic = new QLabel(c.carte);
    suivreTheme(ic, [ic, icone](const AppTheme& t) { ic->setPixmap(pixmapGlyphe(icone, 28, t.primaire)); });
    h->addWidget(ic);
    auto* textes = new QVBoxLayout;
    auto* t = new QLabel(titre, c.carte);
    QFont gras = t->font();
    gras.setBold(true);
    t->setFont(gras);
    textes->addWidget(t);
    auto* desc = new QLabel(texte, c.carte);
    desc->setWordWrap(true);
    desc->setProperty("role", QStringLiteral("secondaire"));
    textes->addWidget(desc);
    h->addLayout(textes, 1);
    c.anneau = new AnneauProgression(16, couleurAnneau, c.carte);
    // A hidden widget takes no room in the row, so the button sits next to the texts until the
    // ring is shown.
    c.anneau->hide();
    h->addWidget(c.anneau);
    // The button gets an object name but no text here.
    c.bouton = new QPushButton(c.carte);
    c.bouton->setObjectName(nomBouton);
    h->addWidget(c.bouton);
    // The header row goes in first, so what a tab adds to the column later appears under it.
    c.colonne->addLayout(h);
    return c;
}

CarteEchange creerCarteEchange(QWidget* parent, const DefinitionCarte& definition, const QString& nomBouton,
                               const QColor& couleurAnneau, std::function<void()> action,
                               QHash<QString, QPushButton*>& boutons, QHash<QString, QWidget*>& anneaux)
{
    const QString cle = QLatin1String(definition.cle);
    const CarteEchange c = creerCarteEchange(parent, cle, definition.icone, QString::fromUtf8(definition.titre),
                                             QString::fromUtf8(definition.texte), nomBouton, couleurAnneau);
    // The button is also the context object, so the connection and the stored action go away with
    // it.
    QObject::connect(c.bouton, &QPushButton::clicked, c.bouton, std::move(action));
    // A second card with the same key would replace the first one's entry in both tables.
    boutons.insert(cle, c.bouton);
    anneaux.insert(cle, c.anneau);
    return c;
}
